#include "ServerCommandLine.h"

namespace kv::server {

namespace {

std::optional<bool*> switchOf(const QString& argument, ServerStartOptions& options)
{
    if (argument.size() < 2 || (argument[0] != QLatin1Char('/') && argument[0] != QLatin1Char('-')))
        return std::nullopt;
    const QString name = argument.mid(1);
    if (name.compare(QStringLiteral("INSTALL"), Qt::CaseInsensitive) == 0)
        return &options.install;
    if (name.compare(QStringLiteral("UNINSTALL"), Qt::CaseInsensitive) == 0)
        return &options.uninstall;
    return std::nullopt;
}

void fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

std::optional<ServerStartOptions> parseServerArguments(const QStringList& arguments, QString* error)
{
    ServerStartOptions options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--home") || argument == QStringLiteral("--settings")) {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
                fail(error, QStringLiteral("%1 needs a value").arg(argument));
                return std::nullopt;
            }
            (argument == QStringLiteral("--home") ? options.home : options.settings) = arguments[++i];
        } else if (argument == QStringLiteral("--service")) {
            options.service = true;
        } else if (argument == QStringLiteral("--head-office")) {
            options.headOffice = true;
        } else if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
            options.help = true;
        } else if (std::optional<bool*> flag = switchOf(argument, options)) {
            **flag = true;
        } else {
            fail(error, QStringLiteral("unknown argument \"%1\"").arg(argument));
            return std::nullopt;
        }
    }
    if (options.install && options.uninstall) {
        fail(error, QStringLiteral("/INSTALL and /UNINSTALL exclude each other"));
        return std::nullopt;
    }
    return options;
}

QString serverUsage()
{
    return QStringLiteral(
        "usage: kvserver [--home DIR] [--settings FILE] [--service] [--head-office]\n"
        "       kvserver [--home DIR] [--settings FILE] /INSTALL | /UNINSTALL\n"
        "\n"
        "KVServer, the Tarnel Socket Server: serves the company database Data/VIZuvo.db of the home\n"
        "folder to KVDesk, KVTech and KVSms on the ports of the settings key\n"
        "\"SOFTWARE\\Tarnel\\Socket Server\" (211 when none is set).\n"
        "\n"
        "  --home DIR       the home folder (default $KV_HOME, else $XDG_DATA_HOME/kv)\n"
        "  --settings FILE  the settings file (default $KV_SETTINGS, else\n"
        "                   $XDG_CONFIG_HOME/kv/settings.ini)\n"
        "  --service        run without a display as the service: no window, no tray icon;\n"
        "                   messages go to standard error; SIGTERM stops it\n"
        "  /INSTALL         write the systemd unit SocketServer.service, which runs\n"
        "                   \"kvserver --service\" with this home folder and settings file, into\n"
        "                   the settings value UnitFolder of the key above (default\n"
        "                   /etc/systemd/system); also -INSTALL, in any letter case\n"
        "  /UNINSTALL       remove that unit; also -UNINSTALL\n"
        "  --head-office    serve the head office's database on PostgreSQL (settings key\n"
        "                   \"SOFTWARE\\Tarnel\\HeadOffice\": PgHost, PgPort, PgDatabase, PgUser,\n"
        "                   PgPassword) to the branches' servers instead of Data/VIZuvo.db\n"
        "  --help           show this text\n"
        "\n"
        "Without --service the server runs as a window program behind a tray icon.\n"
        "Only one server runs per home folder.\n");
}

} // namespace kv::server
