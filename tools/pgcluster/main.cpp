// kvpgcluster: starts and stops a PostgreSQL 15 cluster of our own, for the demo and for the
// CTest run's shared cluster.
#include "PostgresCluster.h"

#include "text/ProcessTuning.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace kv::pgcluster;

namespace {

// Exit status for a bad command line; cluster failures give 1.
constexpr int UsageError = 2;

// Text is written in the locale's encoding, one line per call.
void print(FILE* stream, const QString& text)
{
    std::fputs((text + u'\n').toLocal8Bit().constData(), stream);
}

// A cluster a run that was killed left behind under the same values file is stopped first, so it
// does not outlive its run.
void stopLeftover(const QString& valuesFile)
{
    const std::optional<ClusterValues> leftover = ClusterValues::load(valuesFile);
    // A missing or incomplete values file means there is nothing to stop.
    if (!leftover)
        return;
    try {
        stopCluster(*leftover);
    } catch (const ClusterError& error) {
        print(stderr, QStringLiteral("kvpgcluster: the cluster left in %1 did not stop: %2")
                          .arg(leftover->folder, QString::fromUtf8(error.what())));
    }
    // The file is removed even when the stop failed, so later runs do not try the same cluster
    // again.
    QFile::remove(valuesFile);
}

int start(const QString& folder, const QString& valuesFile, const ClusterOptions& options)
{
    // Only a --values file can record a leftover cluster from an earlier run.
    if (!valuesFile.isEmpty())
        stopLeftover(valuesFile);
    const ClusterValues values = startCluster(folder, options);
    QString error;
    // If the extra copy cannot be written, the cluster is stopped again, so FILE never misses a
    // running cluster. A ClusterError from that stop reaches main.
    if (!valuesFile.isEmpty() && !values.save(valuesFile, &error)) {
        stopCluster(values);
        print(stderr, QStringLiteral("kvpgcluster: cannot write %1: %2").arg(valuesFile, error));
        return 1;
    }
    print(stdout, QStringLiteral("started in %1").arg(values.folder));
    // The password itself is never printed; the line points to the folder's cluster.ini instead.
    print(stdout, QStringLiteral("host=%1 port=%2 user=%3 (the password is in %4)")
                      .arg(values.host)
                      .arg(values.port)
                      .arg(values.user, valuesFileIn(values.folder)));
    print(stdout, QStringLiteral("socket folder: %1 (no password)").arg(values.folder));
    return 0;
}

int stop(const QString& folder, const QString& valuesFile)
{
    // With --values the named file is read; otherwise DIR/cluster.ini is.
    const QString file = valuesFile.isEmpty() ? valuesFileIn(folder) : valuesFile;
    const std::optional<ClusterValues> values = ClusterValues::load(file);
    if (!values && !valuesFile.isEmpty()) {
        // The values file goes with its cluster: stopped already.
        print(stdout, QStringLiteral("no cluster is recorded in %1; nothing to stop").arg(file));
        return 0;
    }
    // Given DIR, a missing or incomplete cluster.ini is an error with exit status 1.
    if (!values) {
        print(stderr, QStringLiteral("kvpgcluster: no cluster is recorded in %1").arg(file));
        return 1;
    }
    stopCluster(*values);
    // DIR/cluster.ini stays, because a later start in DIR needs it for the user and password.
    if (!valuesFile.isEmpty())
        QFile::remove(valuesFile);
    print(stdout, QStringLiteral("stopped the cluster in %1").arg(values->folder));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    kv::tuneProcess();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Starts and stops a PostgreSQL 15 cluster of KV's own.\n"
        "  start [DIR] [--values FILE] [--no-sync] [--port PORT]\n"
        "      creates the cluster in DIR when DIR holds none, and starts it on a free port of\n"
        "      127.0.0.1 (or on PORT) with its socket in DIR; without DIR a temporary folder is made, which\n"
        "      goes when the cluster stops. The connection values are written to DIR/cluster.ini\n"
        "      and to FILE. As root the cluster runs as the system user kvpg.\n"
        "  stop DIR | stop --values FILE\n"
        "      stops the cluster (and removes a temporary folder)."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("start or stop"));
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("the cluster's folder"), QStringLiteral("[DIR]"));
    parser.addOption({QStringLiteral("values"), QStringLiteral("Also write (start) or read (stop) the values here."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("no-sync"),
                      QStringLiteral("start: never wait for the disk (for throw-away clusters of tests).")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("start: listen on this port instead of a free one."),
                      QStringLiteral("PORT")});
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    const QString command = positional.value(0);
    const QString folder = positional.value(1);
    const QString valuesFile = parser.value(QStringLiteral("values"));
    // More than two positionals, an unknown command, or stop with both or neither of DIR and
    // --values is a usage error. For example, stop /srv/c --values f.ini names both and is
    // refused.
    if (positional.size() > 2 || (command != u"start" && command != u"stop")
        || (command == u"stop" && folder.isEmpty() == valuesFile.isEmpty())) {
        print(stderr, QStringLiteral("kvpgcluster: give start [DIR] or stop DIR|--values FILE; see --help"));
        return UsageError;
    }
    // portGiven stays true when --port is absent and is set by toInt otherwise; a port of 0, given
    // or not, asks for a free port.
    bool portGiven = true;
    const int port = parser.isSet(QStringLiteral("port")) ? parser.value(QStringLiteral("port")).toInt(&portGiven) : 0;
    // Only 0 to 65535 is accepted, and text such as "80a" fails toInt.
    if (!portGiven || port < 0 || port > 65535) {
        print(stderr, QStringLiteral("kvpgcluster: --port takes a port number"));
        return UsageError;
    }
    try {
        // ClusterOptions takes durable and then port, while maxConnections keeps its default.
        return command == u"start" ? start(folder, valuesFile, ClusterOptions{!parser.isSet(QStringLiteral("no-sync")), port})
                                   : stop(folder, valuesFile);
    } catch (const ClusterError& error) {
        // A ClusterError from starting or stopping ends here with exit status 1.
        print(stderr, QStringLiteral("kvpgcluster: %1").arg(QString::fromUtf8(error.what())));
    }
    return 1;
}
