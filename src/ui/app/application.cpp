#include "application.h"
#include "approot.h"
#include "core/i18n/catalog.h"
#include "core/settings/settingsstore.h"
#include "host/files/documenthandover.h"
#include "host/startup/terminationsignals.h"
#include "host/storage/paths.h"
#include "host/storage/userstorage.h"
#include "mainwindow.h"
#include "qttranslations.h"
#include "recoverycontroller.h"
#include "taveloapplication.h"
#include "ui/common/appicon.h"
#include "ui/common/uiconstants.h"

#include <QDebug>
#include <QTimer>

namespace tavelo {

int runApplication(int argc, char **argv)
{
    TaveloApplication app(argc, argv);
    QApplication::setApplicationName(uitext::appName);
    QApplication::setApplicationVersion(uitext::appVersion);
    QApplication::setOrganizationName(uitext::appName);
    QApplication::setOrganizationDomain(QStringLiteral("tavelo.app"));
    QApplication::setWindowIcon(appIcon());

    // The language is settled before the first text is made.
    UserStorage &storage = UserStorage::instance();
    Catalog::instance().setLanguage(SettingsStore::startupLanguage(storage));
    // Qt's own dialogs and buttons follow the same language.
    QtTranslations qtTranslations;

    MainWindow window(nullptr, &storage);
    app.setMainWindow(&window);

    // The assistant keeps its chats there; the window works without it.
    if (!paths::ensureChatFolder())
        qWarning().noquote() << QStringLiteral("Failed to create chat folder:")
                             << paths::chatFolder();

    DocumentHandover handover;
    app.setHandover(&handover);
    QObject::connect(&handover, &DocumentHandover::openFile, &window,
                     &MainWindow::openFileRequested);

    window.setForceQuit([] { QCoreApplication::exit(0); });
    // Asked to end from outside (logout, kill, Ctrl+C): unsaved work is kept as a recovery copy
    // that the next start offers back.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &window, [&window](int number) {
        window.recovery().keepForTermination();
        QCoreApplication::exit(128 + number);
    });
    window.show();
    // Loading starts once the window is up, so "読み込み中..." is what appears first; then any
    // work left unsaved by an earlier run that ended abruptly is offered back. The window listens
    // from its construction on, so a document named on the command line is handed over right
    // after that, without waiting.
    QTimer::singleShot(0, &window, [&window, &handover] {
        window.root().startUp();
        window.recovery().offerRestore(window.dialogs(), &window);
        handover.handOverArguments(QApplication::arguments());
    });
    const int status = app.exec();
    app.setMainWindow(nullptr);
    app.setHandover(nullptr);
    return status;
}

} // namespace tavelo
