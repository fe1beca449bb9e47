// Loading Qt's Chinese translations (Debian's qt6-translations-l10n) for the whole application.
#include "mainwindow/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace brellis {

bool InstallQtTranslations() {
    static bool installed = false;
    if (installed)
        return true;
    auto* app = QCoreApplication::instance();
    if (app == nullptr)
        return false;
    // The program speaks Chinese only, so Qt's texts follow zh_CN even under LANG=C or an English desktop:
    // a message box with Chinese text and an "OK" button reads as unfinished.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* qtbase = new QTranslator(app);
    if (!qtbase->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete qtbase;
        return false;
    }
    QCoreApplication::installTranslator(qtbase);
    // Dates and sizes in the file dialog's list follow the same language.
    QLocale::setDefault(chinese);
    installed = true;
    return true;
}

} // namespace brellis
