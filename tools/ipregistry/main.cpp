// kvipregistry: runs the local stand-in of the IP registry service, or calls the registry client
// against a registry, to try either side by hand and for the demo.
#include "iplookup/IpRegistry.h"
#include "ipregistry/RegistryStandIn.h"
#include "text/Gbk.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace {

constexpr int kUsageError = 2;

void printLine(const QString& line)
{
    static QMutex mutex;   // the stand-in reports from its own thread
    QMutexLocker lock(&mutex);
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void printError(const QString& line)
{
    std::fputs((QStringLiteral("kvipregistry: ") + line + u'\n').toUtf8().constData(), stderr);
}

// One line per request; the password is left out on purpose.
QString describe(const kv::StandInExchange& exchange)
{
    const kv::RegistryQuery query = kv::RegistryQuery::parse(exchange.request);
    const QString kind = query.action == "regupdate" ? QStringLiteral("registration")
                       : query.action == "query"     ? QStringLiteral("lookup")
                                                     : QStringLiteral("request");
    return QStringLiteral("registry: %1 from %2 for company \"%3\", account \"%4\"; answered \"%5\"")
        .arg(kind, exchange.peer, kv::fromGbk(query.company), kv::fromGbk(query.account), kv::fromGbk(exchange.answer));
}

int serve(const QCommandLineParser& parser, QCoreApplication& app)
{
    bool portOk = true;
    const uint port = parser.isSet(QStringLiteral("port")) ? parser.value(QStringLiteral("port")).toUInt(&portOk) : 0;
    if (!portOk || port > 65535) {
        printError(QStringLiteral("--port needs a number from 0 to 65535"));
        return kUsageError;
    }
    kv::RegistryStandIn standIn(QHostAddress::LocalHost, quint16(port));
    if (!standIn.isListening()) {
        printError(QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(standIn.errorString()));
        return 1;
    }
    standIn.setFallbackAddress(kv::toGbk(parser.value(QStringLiteral("address"))));
    standIn.setObserver([](const kv::StandInExchange& exchange) { printLine(describe(exchange)); });
    printLine(QStringLiteral("registry: listening on 127.0.0.1:%1").arg(standIn.port()));
    return app.exec();
}

kv::IpRegistryConfig configFrom(const QCommandLineParser& parser, bool* ok)
{
    kv::IpRegistryConfig config = kv::IpRegistryConfig::fromSettings();
    if (parser.isSet(QStringLiteral("host")))
        config.primaryHost = config.secondaryHost = parser.value(QStringLiteral("host"));
    if (parser.isSet(QStringLiteral("port"))) {
        const uint port = parser.value(QStringLiteral("port")).toUInt(ok);
        *ok = *ok && port > 0 && port <= 65535;
        config.port = quint16(port);
    }
    return config;
}

int callRegistry(const QString& command, const QCommandLineParser& parser)
{
    const QStringList values = parser.positionalArguments().mid(1);
    if (values.size() != 3) {
        printError(QStringLiteral("%1 needs COMPANY ACCOUNT PASSWORD").arg(command));
        return kUsageError;
    }
    bool ok = true;
    const kv::IpRegistryConfig config = configFrom(parser, &ok);
    if (!ok) {
        printError(QStringLiteral("--port needs a number from 1 to 65535"));
        return kUsageError;
    }
    if (command == u"register") {
        kv::registerServer(values[0], values[1], values[2], config);
        return 0;
    }
    const QString answer = kv::lookupServerAddress(values[0], values[1], values[2], config);
    printLine(answer);
    return answer.isEmpty() || answer == kv::lookupFailureText() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs a local stand-in of the IP registry service, or asks a registry through the client library.\n"
        "  serve [--port N] [--address TEXT]            answer on 127.0.0.1:N (0 or none: a free port)\n"
        "  register [--host H] [--port N] COMPANY ACCOUNT PASSWORD\n"
        "  lookup [--host H] [--port N] COMPANY ACCOUNT PASSWORD\n"
        "Without --host the registry hosts come from the settings."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("serve, register or lookup"));
    parser.addOption({QStringLiteral("port"), QStringLiteral("The registry's TCP port."), QStringLiteral("N")});
    parser.addOption({QStringLiteral("host"), QStringLiteral("The registry host, primary and secondary."), QStringLiteral("H")});
    parser.addOption({QStringLiteral("address"),
                      QStringLiteral("serve: the address a lookup answers when nothing was registered."),
                      QStringLiteral("TEXT")});
    parser.process(app);

    const QString command = parser.positionalArguments().value(0);
    if (command == u"serve")
        return serve(parser, app);
    if (command == u"lookup" || command == u"register")
        return callRegistry(command, parser);
    printError(QStringLiteral("unknown command \"%1\"; see --help").arg(command));
    return kUsageError;
}
