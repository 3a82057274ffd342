// KVServer, the Tarnel Socket Server: a window program behind a tray icon, or with --service a
// service without a display; /INSTALL and /UNINSTALL write and remove its systemd unit.
#include "core/DatabaseCheck.h"
#include "core/ExceptionLog.h"
#include "core/ListenerStore.h"
#include "core/ServerCommandLine.h"
#include "core/ServerController.h"
#include "core/ServerTexts.h"
#include "core/ServiceUnit.h"
#include "core/SingleInstance.h"
#include "core/TerminationSignal.h"
#include "window/AccountMenu.h"
#include "window/MaintenanceMenu.h"
#include "window/ServerGuiApplication.h"
#include "window/ServerTray.h"
#include "window/UFrmMisServer.h"

#include "transfer/core/BranchSteps.h"
#include "transfer/core/ServicePrompts.h"
#include "transfer/core/TransferController.h"
#include "transfer/window/TransferPage.h"
#include "transfer/window/TransferWindowPrompts.h"

#include "appserver/ServiceLog.h"
#include "headoffice/HeadOfficeDatabase.h"
#include "headoffice/HeadOfficeSession.h"
#include "headoffice/HeadOfficeSettings.h"

#include "settings/Home.h"
#include "settings/SettingsStore.h"
#include "ui/ChineseDesktop.h"
#include "ui/Interaction.h"
#include "text/ProcessTuning.h"

#include <QMessageBox>

#include <cstdio>
#include <optional>
#include <pwd.h>
#include <unistd.h>

using namespace kv::server;

namespace {

// Writes the text as UTF-8 and ends it with a newline.
void print(FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
}

// The name of the effective user from the password database, or an empty text when the id has no
// entry.
QString userName()
{
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// With uninstall it only removes the unit; otherwise the unit is written for this executable, the
// home root and the default settings file, to run as the current user. Exit code 0 on success, 1
// on either failure.
int runInstaller(const ServerStartOptions& options, int argc, char** argv)
{
    // The core application must exist before applicationFilePath below can answer.
    QCoreApplication app(argc, argv);
    const ServiceUnit unit;
    QString error;
    if (options.uninstall) {
        if (!unit.uninstall(&error)) {
            print(stderr, QStringLiteral("kvserver: cannot remove the service %1: %2").arg(texts::ServiceName, error));
            return 1;
        }
        print(stdout, QStringLiteral("Removed %1.").arg(unit.unitPath()));
        return 0;
    }
    ServiceInstallation installation{QCoreApplication::applicationFilePath(), kv::Home::root(),
                                     kv::SettingsKey::defaultStoreFile(), userName()};
    // The head office switch is carried into the unit, so the installed service starts in the same
    // mode.
    installation.headOffice = options.headOffice;
    if (!unit.install(installation, &error)) {
        print(stderr, QStringLiteral("kvserver: cannot install the service %1: %2").arg(texts::ServiceName, error));
        return 1;
    }
    print(stdout, QStringLiteral("Wrote %1.\nStart it with: systemctl daemon-reload && systemctl enable --now %2")
                      .arg(unit.unitPath(), ServiceUnit::unitFileName()));
    return 0;
}

// The head office's server: the branches' sessions on its PostgreSQL database, which must answer
// before any port opens.
ControllerOptions controllerOptions(const ServerStartOptions& start)
{
    // A branch server gets only the service switch; the head office also gets its session factory
    // and the database check that prepare runs.
    ControllerOptions options;
    options.serviceMode = start.service;
    if (!start.headOffice)
        return options;
    // The connection values are read once and copied into both the session factory and the check.
    const kv::pg::ConnectionValues database = kv::headoffice::headOfficeDatabase();
    options.headOffice = true;
    options.sessionFactory = kv::headoffice::headOfficeSessionFactory({database, {}});
    // On failure the reason goes to both the exception log and the service journal before the
    // check reports CannotConnect.
    options.databaseCheck = [database] {
        QString why;
        if (kv::headoffice::headOfficeDatabaseReady(database, &why))
            return DatabaseCheck::Passed;
        ExceptionLog::record(why);
        ServiceLog::write(why);
        return DatabaseCheck::CannotConnect;
    };
    return options;
}

// Reports through report; false when the program must end.
bool startServer(ServerController& controller, const std::function<void(const QString&)>& report)
{
    // Any outcome other than Passed is reported, but endsProgram decides whether it also stops the
    // start.
    const DatabaseCheck check = controller.prepare();
    if (check != DatabaseCheck::Passed)
        report(databaseCheckMessage(check));
    if (endsProgram(check))
        return false;
    QStringList errors;
    try {
        // A ListenerStoreError ends the start at once, while the errors returned here are per port
        // and are recorded and reported one by one.
        errors = controller.initListeners();
    } catch (const ListenerStoreError& error) {
        report(error.message());
        return false;
    }
    for (const QString& error : errors) {
        ExceptionLog::record(error);
        report(error);
    }
    // In the service the other ports go on serving; the window program ends with the first error.
    return errors.isEmpty() || controller.isServiceMode();
}

// The journal hears of the start and of the signal that ends the program.
void logStart(TerminationSignal& termination, const QString& mode)
{
    // Called only after startServer succeeds, so a failed start is never journalled as started.
    ServiceLog::write(QStringLiteral("KVServer started (%1), home %2, settings %3")
                          .arg(mode, kv::Home::root(), kv::SettingsKey::defaultStoreFile()));
    // The connection has no context object and lives as long as termination.
    QObject::connect(&termination, &TerminationSignal::received, [](int signalNumber) {
        ServiceLog::write(QStringLiteral("KVServer stopping on signal %1").arg(signalNumber));
    });
}

// The service mode: errors go to standard error and the exit code is 1 when another instance runs
// or the start fails.
int runService(const ServerStartOptions& start, int argc, char** argv)
{
    ServerCoreApplication app(argc, argv);
    SingleInstance instance;
    // The instance is held before the controller is built, so a second copy never touches the
    // ports or the database.
    if (instance.acquire() != SingleInstance::Outcome::Acquired) {
        print(stderr, instance.failure());
        return 1;
    }
    TerminationSignal termination;
    ServerController controller(controllerOptions(start));
    if (!startServer(controller, [](const QString& text) { print(stderr, text); }))
        return 1;
    logStart(termination, start.headOffice ? QStringLiteral("head office, service") : QStringLiteral("service"));
    // A branch's transfer runs unattended when the settings switch it on; the head office has none.
    kv::server::transfer::ServicePrompts prompts;
    // Empty for the head office; emplaced only for a branch.
    std::optional<kv::server::transfer::TransferController> transfer;
    if (!start.headOffice) {
        transfer.emplace(controller, prompts, kv::server::transfer::TransferOptions{kv::server::transfer::branchTransferSteps(), {}});
        QObject::connect(&transfer->log(), &kv::server::transfer::TransferLog::appended,
                         [](const QString& line) { ServiceLog::write(QStringLiteral("branch transfer: %1").arg(line)); });
        transfer->start();
    }
    const int status = app.exec();
    // The listeners are closed only after the event loop has returned, then the stop is
    // journalled.
    controller.closeOpenListeners();
    ServiceLog::write(QStringLiteral("KVServer stopped"));
    return status;
}

// The window mode: failures are shown in message boxes, and the console lives behind a tray icon
// when the desktop has one.
int runWindow(const ServerStartOptions& start, int argc, char** argv)
{
    ServerGuiApplication app(argc, argv);
    // Hiding the console into the tray must not end the program; it ends only through
    // exitRequested below.
    app.setQuitOnLastWindowClosed(false);
    kv::installChineseDesktop(app);
    SingleInstance instance;
    if (instance.acquire() != SingleInstance::Outcome::Acquired) {
        QMessageBox::critical(nullptr, texts::ServiceDisplayName, instance.failure());
        return 1;
    }
    TerminationSignal termination;
    ServerController controller(controllerOptions(start));
    kv::MessageBoxPrompter prompter;
    if (!startServer(controller, [&prompter](const QString& text) { prompter.error(texts::ApplicationTitle, text); }))
        return 1;

    logStart(termination, start.headOffice ? QStringLiteral("head office, window") : QStringLiteral("window"));
    TFrmMisServer console(controller);
    // The prompts are built in both modes, but only the transfer emplaced for a branch uses them.
    kv::server::transfer::TransferWindowPrompts prompts(console.interaction(), &console);
    std::optional<kv::server::transfer::TransferController> transfer;
    if (!start.headOffice) {
        new MaintenanceMenu(console);   // owned by the console
        new kv::accounts::AccountMenu(console);
        // The transfer is created after the console so that installTransfer can add its page to
        // the console before start.
        transfer.emplace(controller, prompts, kv::server::transfer::TransferOptions{kv::server::transfer::branchTransferSteps(), {}});
        kv::server::transfer::installTransfer(console, *transfer);
        transfer->start();
    }
    // Queued, so the quit runs after the console's own handling of the request has returned.
    QObject::connect(&console, &TFrmMisServer::exitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    const bool trayAvailable = ServerTray::isAvailable();
    console.setTrayAvailable(trayAvailable);
    // Without a tray there is nothing to reopen the console from, so it is shown at once.
    if (trayAvailable)
        new ServerTray(console);
    else
        console.showConsole();
    return app.exec();
}

} // namespace

// Exit code 2 for arguments that do not parse, 0 after --help, otherwise the chosen mode's code.
int main(int argc, char** argv)
{
    kv::tuneProcess();
    kv::tuneServerProcess();
    QStringList arguments;
    // All of argv, the program name included, is handed to the parser.
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QString error;
    const std::optional<ServerStartOptions> options = parseServerArguments(arguments, &error);
    if (!options) {
        print(stderr, QStringLiteral("kvserver: %1\nTry kvserver --help.").arg(error));
        return 2;
    }
    if (options->help) {
        std::fputs(serverUsage().toUtf8().constData(), stdout);
        return 0;
    }
    // The start locations must be applied before anything reads the home or the settings file, the
    // installer included.
    kv::applyStartLocations(*options);
    ServiceLog::enableStandardError();
    // Installing and removing run before the single instance check, so they work while a server is
    // running.
    if (options->installing())
        return runInstaller(*options, argc, argv);
    return options->service ? runService(*options, argc, argv) : runWindow(*options, argc, argv);
}
