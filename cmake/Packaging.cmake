# The Debian package: cpack -G DEB (or the "package" target) on a configured and built tree. Everything
# the install rules put under the prefix goes in; the tests and benchmarks have no install rules.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brellis)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the brellis developers")
set(CPACK_PACKAGE_CONTACT "brellis maintainers <maintainers@users.noreply.c-seed-081a1381.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator's tool for programmable street-lighting controllers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Four desktop programs (brellis-gprs, brellis-serial, brellis-modbus,
brellis-modbus-internal) manage programmable street-lighting controllers
(RTUs): a register of stations, one controller at a time over a serial
port or through GPRS terminals over UDP, every controller setting read
and written, switching schedules kept in a theme library, all stations
polled, and every command and reply shown in a data monitor.
.
brellis-cli runs the same core without windows, and rtu-sim plays
controllers and GPRS terminals for trying everything without hardware.
The daily automatic sending comes as a systemd timer template.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Shared libraries by dpkg-shlibdeps; beyond them the programs need a Qt platform plugin, fonts with
# Chinese glyphs, Qt's own translations (standard dialog buttons in Chinese) and xdg-open (the time
# table opened in the desktop's editor).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk | fonts-wqy-zenhei, qt6-translations-l10n, xdg-utils")
if(BRELLIS_GUI)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", qt6-qpa-plugins")
endif()
# systemd sees the unit templates as soon as they are installed or removed.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
    ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
include(CPack)
