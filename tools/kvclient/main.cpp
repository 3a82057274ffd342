// kvclient: connects to KVServer, runs one Open or Execute of Jet SQL text through a provider and
// prints the result: the rows as a table or CSV, or the number of rows an Execute changed.
#include "PacketText.h"

#include "remote/Connection.h"
#include "settings/AccessKey.h"
#include "settings/StartLocations.h"
#include "text/ProcessTuning.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <optional>

namespace {

constexpr int FailureExit = 1;
constexpr int UsageExit = 2;
const char AccessKeyVariable[] = "KV_ACCESS_KEY";

void print(FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
}

int usageError(const QString& message)
{
    print(stderr, QStringLiteral("kvclient: %1\nTry kvclient --help.\n").arg(message));
    return UsageExit;
}

QString kindName(kv::remote::ErrorKind kind)
{
    using kv::remote::ErrorKind;
    switch (kind) {
    case ErrorKind::ProtocolMismatch: return QStringLiteral("protocol mismatch");
    case ErrorKind::CannotConnect: return QStringLiteral("cannot connect");
    case ErrorKind::ConnectionLost: return QStringLiteral("connection lost");
    case ErrorKind::ConnectionLostDuringCall: return QStringLiteral("connection lost during the call");
    case ErrorKind::ServerError: return QStringLiteral("server error");
    case ErrorKind::Refused: return QStringLiteral("refused");
    case ErrorKind::SaveNotKept: return QStringLiteral("save not kept");
    case ErrorKind::SaveOutcomeUnknown: return QStringLiteral("save outcome unknown");
    }
    return QStringLiteral("error");
}

struct Invocation {
    QString host;
    quint16 port = kv::remote::DefaultPort;
    QString accessKey;
    kv::remote::ServerIdentity serverIdentity;
    bool csv = false;
    bool execute = false;
    QString provider;
    QString sql;
};

void defineOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Runs one SQL text on KVServer: \"open\" prints the rows, \"execute\" the number of rows changed.\n"
        "The SQL \"-\" is read from standard input. The access key is --key, else KV_ACCESS_KEY (which\n"
        "keeps it out of the process list), else the workstation's KVAccessKey in the settings file.\n"
        "With --certificate, else the workstation's KVServerCertificate, the connection speaks TLS and\n"
        "accepts only that certificate."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("host"), QStringLiteral("Server address (127.0.0.1)."), QStringLiteral("host"),
                      QStringLiteral("127.0.0.1")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("Server port (%1).").arg(kv::remote::DefaultPort),
                      QStringLiteral("port"), QString::number(kv::remote::DefaultPort)});
    parser.addOption({QStringLiteral("key"), QStringLiteral("Access key of the server."), QStringLiteral("key")});
    parser.addOption({QStringLiteral("certificate"),
                      QStringLiteral("The server's certificate (a PEM file) or its SHA-256 fingerprint: connect over TLS."),
                      QStringLiteral("file-or-fingerprint")});
    parser.addOption({QStringLiteral("settings"),
                      QStringLiteral("Settings file holding KVAccessKey (default: $KV_SETTINGS or ~/.config/kv/settings.ini)."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("csv"), QStringLiteral("Print CSV instead of a table.")});
    parser.addOption({QStringLiteral("provider"), QStringLiteral("Provider to run it through (DPSQL)."),
                      QStringLiteral("name"), QStringLiteral("DPSQL")});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("open or execute"));
    parser.addPositionalArgument(QStringLiteral("sql"), QStringLiteral("Jet SQL text, or - for standard input"));
}

QString readStandardInput()
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(input.readAll()).trimmed();
}

std::optional<Invocation> parse(const QCommandLineParser& parser, QString* error)
{
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 2) {
        *error = QStringLiteral("expected a command and one SQL text");
        return std::nullopt;
    }
    Invocation invocation;
    const QString command = arguments[0].toLower();
    if (command != QStringLiteral("open") && command != QStringLiteral("execute")) {
        *error = QStringLiteral("unknown command %1 (open or execute)").arg(arguments[0]);
        return std::nullopt;
    }
    invocation.execute = command == QStringLiteral("execute");
    bool isNumber = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&isNumber);
    if (!isNumber || port == 0 || port > 65535) {
        *error = QStringLiteral("the port must be a number from 1 to 65535");
        return std::nullopt;
    }
    invocation.port = quint16(port);
    invocation.host = parser.value(QStringLiteral("host"));
    if (parser.isSet(QStringLiteral("key")))
        invocation.accessKey = parser.value(QStringLiteral("key"));
    else if (qEnvironmentVariableIsSet(AccessKeyVariable))
        invocation.accessKey = qEnvironmentVariable(AccessKeyVariable);
    else
        invocation.accessKey = kv::accesskey::workstationKey();
    const QString certificate = parser.isSet(QStringLiteral("certificate"))
        ? parser.value(QStringLiteral("certificate"))
        : kv::accesskey::workstationCertificate();
    if (!kv::remote::ServerIdentity::parse(certificate, &invocation.serverIdentity, error))
        return std::nullopt;
    invocation.csv = parser.isSet(QStringLiteral("csv"));
    invocation.provider = parser.value(QStringLiteral("provider"));
    invocation.sql = arguments[1] == QStringLiteral("-") ? readStandardInput() : arguments[1];
    if (invocation.sql.trimmed().isEmpty()) {
        *error = QStringLiteral("the SQL text is empty");
        return std::nullopt;
    }
    return invocation;
}

QString changedText(int rows)
{
    return rows == 1 ? QStringLiteral("1 row changed\n") : QStringLiteral("%1 rows changed\n").arg(rows);
}

int run(const Invocation& invocation)
{
    kv::remote::Connection connection;
    try {
        connection.setServerIdentity(invocation.serverIdentity);
        connection.connectTo(invocation.host, invocation.port, invocation.accessKey);
        if (invocation.execute) {
            print(stdout, changedText(connection.execute(invocation.provider, invocation.sql)));
        } else {
            const kv::remote::DataPacket packet = connection.open(invocation.provider, invocation.sql);
            print(stdout, invocation.csv ? kv::tools::formatCsv(packet) : kv::tools::formatTable(packet));
        }
    } catch (const kv::remote::RemoteError& error) {
        print(stderr, QStringLiteral("kvclient: %1: %2\n").arg(kindName(error.kind()), error.message()));
        return FailureExit;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    kv::tuneProcess();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvclient"));
    QCommandLineParser parser;
    defineOptions(parser);
    parser.process(application);
    kv::applyStartLocations({QString(), parser.value(QStringLiteral("settings"))});
    QString error;
    const std::optional<Invocation> invocation = parse(parser, &error);
    if (!invocation)
        return usageError(error);
    return run(*invocation);
}
