// Entry of the four programs: the edition this program was built as, the data folder (--data-dir DIR),
// the refusal of a second running copy, then the main window until it closes.
#include <QApplication>
#include <QIcon>

#include <cstring>
#include <iostream>
#include <string>

#include "app/Editions.h"
#include "dialogs/DialogService.h"
#include "mainwindow/QtTranslations.h"
#include "mainwindow/ufrmTest.h"
#include "util/Log.h"
#include "util/Paths.h"
#include "util/SingleInstance.h"
#include "widgets/ScreenFit.h"

#ifndef BRELLIS_EDITION
#error "BRELLIS_EDITION names the program being built"
#endif
#ifndef BRELLIS_VERSION
#error "BRELLIS_VERSION is the version of project()"
#endif

namespace {

// The application-wide handler: an exception that no handler of the windows caught only reaches the day
// log, and the program goes on.
class Application : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            brellis::LogError("AppException:", e.what());
        } catch (...) {
            brellis::LogError("AppException:", "");
        }
        return false;
    }
};

// The value of --data-dir DIR or --data-dir=DIR; empty when not given.
std::string DataDirArgument(int argc, char** argv) {
    const std::string option = "--data-dir";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == option && i + 1 < argc)
            return argv[i + 1];
        if (arg.rfind(option + "=", 0) == 0)
            return arg.substr(option.size() + 1);
    }
    return {};
}

// --help and --version answer on standard output without a window (and without a display); -1 when
// neither is given.
int AnswerWithoutWindow(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version") {
            std::cout << BRELLIS_EDITION " " BRELLIS_VERSION "\n";
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::cout
                << "usage: " BRELLIS_EDITION " [--data-dir DIR] [QT-OPTION...]\n"
                   "       " BRELLIS_EDITION " --help | --version\n"
                   "The street-lighting controller tool (edition " BRELLIS_EDITION
                   "). Settings, store files and the\n"
                   "day log live in the data folder: DIR, else the program's folder when writable, else\n"
                   "$XDG_DATA_HOME/brellis (~/.local/share/brellis). Qt's options (-platform NAME, ...) "
                   "apply.\n"
                   "See brellis(1).\n";
            return 0;
        }
    }
    return -1;
}

// The window icon of every window, from the pictures of the installed icon theme.
QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/brellis/%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

int main(int argc, char** argv) {
    using namespace brellis;
    if (const int status = AnswerWithoutWindow(argc, argv); status >= 0)
        return status;
    Application app(argc, argv);
    QApplication::setWindowIcon(ProgramIcon());
    // Lets the desktop match the windows to the menu entry (and its icon).
    QGuiApplication::setDesktopFileName(QStringLiteral(BRELLIS_EDITION));
    InstallQtTranslations();
    // Every window and dialog opens inside its screen, however small the desk.
    InstallScreenFit();

    const Edition* edition = FindEdition(BRELLIS_EDITION);
    if (edition == nullptr)
        return 2;
    ApplyEdition(*edition);
    QApplication::setApplicationName(QString::fromUtf8(edition->title));
    InitPaths(DataDirArgument(argc, argv));

    SingleInstanceLock instance;
    if (HasSingleInstanceCheck(*edition) && !instance.TryAcquire(ProgramName())) {
        // Also for whoever started it from a terminal or a script, where a message box may go unseen.
        std::cerr << ProgramName() << ": " << kSecondCopyMessage << std::endl;
        ShowWarning(kSecondCopyMessage);
        return 1;
    }

    TfrmTest window;
    if (window.StartFailed())
        return 1;
    window.show();
    return app.exec();
}
