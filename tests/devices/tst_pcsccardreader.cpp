// The PC/SC card reader against pcscd with the virtual reader of vsmartcard-vpcd and a virtual
// ISO 7816 card of vsmartcard-vpicc (both installed by scripts/setup). Where they cannot run
// here the test is skipped and says why.
#include "common/FreePort.h"
#include "common/TempHome.h"
#include "devices/PcscCardReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <winscard.h>

#include <csignal>
#include <unistd.h>

using namespace kv;
using namespace kv::devices;
using namespace kv::test;

namespace {

const QString DaemonSocket = QStringLiteral("/run/pcscd/pcscd.comm");
const QString DaemonPidFile = QStringLiteral("/run/pcscd/pcscd.pid");
const QString VirtualReaderDriver = QStringLiteral("/usr/lib/pcsc/drivers/serial/libifdvpcd.so");
// Debian 12 installs the emulator's package outside Python's search path.
const QString EmulatorPackageFolder = QStringLiteral("/usr/lib/python3/site-packages/virtualsmartcard");

QString findProgram(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                           : found;
}

bool daemonRunning()
{
    QFile pidFile(DaemonPidFile);
    if (!pidFile.open(QIODevice::ReadOnly))
        return false;
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toLongLong());
    return pid > 0 && ::kill(pid, 0) == 0;
}


void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

// The state of the first reader pcscd lists: whether it exists and holds a card.
struct ReaderState {
    bool listed = false;
    bool cardPresent = false;
};

ReaderState firstReaderState()
{
    ReaderState state;
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return state;
    char names[1024] = {};
    DWORD length = sizeof names;
    if (SCardListReaders(context, nullptr, names, &length) == SCARD_S_SUCCESS && names[0] != '\0') {
        state.listed = true;
        SCARD_READERSTATE reader{};
        reader.szReader = names;
        reader.dwCurrentState = SCARD_STATE_UNAWARE;
        if (SCardGetStatusChange(context, 0, &reader, 1) == SCARD_S_SUCCESS)
            state.cardPresent = (reader.dwEventState & SCARD_STATE_PRESENT) != 0;
    }
    SCardReleaseContext(context);
    return state;
}

// pcscd with one virtual reader on a free port, and the virtual card in it.
class VirtualCardSetup {
public:
    ~VirtualCardSetup()
    {
        stop(m_card);
        stop(m_daemon);
    }

    // Empty when the reader holds the card; otherwise why it cannot run here.
    QString start(const TempHome& home)
    {
        const QString daemon = findProgram(QStringLiteral("pcscd"));
        const QString emulator = findProgram(QStringLiteral("vicc"));
        if (daemon.isEmpty() || emulator.isEmpty() || !QFileInfo::exists(VirtualReaderDriver))
            return QStringLiteral("pcscd, vicc or the vpcd driver is not installed (scripts/setup installs them)");
        if (daemonRunning())
            return QStringLiteral("another pcscd is running on this machine; the test needs its own");
        if (::geteuid() != 0)
            return QStringLiteral("pcscd must run as root to create its socket in /run/pcscd");
        const quint16 port = freePort();
        if (port == 0)
            return QStringLiteral("no free local TCP port for the virtual reader");

        const QString config = home.path(QStringLiteral("reader.conf.d"));
        QDir().mkpath(config);
        QFile readerConf(config + QStringLiteral("/vpcd"));
        if (!readerConf.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the reader configuration");
        readerConf.write(QStringLiteral("FRIENDLYNAME \"Virtual PCD\"\nDEVICENAME /dev/null:0x%1\nLIBPATH %2\nCHANNELID 0x%1\n")
                             .arg(port, 4, 16, QLatin1Char('0'))
                             .arg(VirtualReaderDriver)
                             .toLatin1());
        readerConf.close();

        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        m_daemon.start(daemon, {QStringLiteral("--foreground"), QStringLiteral("--config"), config});
        if (!m_daemon.waitForStarted(5000))
            return QStringLiteral("pcscd did not start: ") + m_daemon.errorString();
        if (!QTest::qWaitFor([&] { return firstReaderState().listed || m_daemon.state() == QProcess::NotRunning; }, 10000)
            || !firstReaderState().listed)
            return QStringLiteral("pcscd did not list the virtual reader: ") + QString::fromLocal8Bit(m_daemon.readAll());

        writeEmulatorShim(home);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QStringList pythonPath{home.path(QStringLiteral("python"))};
        if (QFileInfo::exists(EmulatorPackageFolder))
            pythonPath << EmulatorPackageFolder;
        environment.insert(QStringLiteral("PYTHONPATH"), pythonPath.join(u':'));
        m_card.setProcessEnvironment(environment);
        m_card.setProcessChannelMode(QProcess::MergedChannels);
        m_card.start(emulator, {QStringLiteral("--type"), QStringLiteral("iso7816"), QStringLiteral("--port"),
                                QString::number(port)});
        if (!m_card.waitForStarted(5000))
            return QStringLiteral("vicc did not start: ") + m_card.errorString();
        if (!QTest::qWaitFor([&] { return firstReaderState().cardPresent || m_card.state() == QProcess::NotRunning; },
                             20000)
            || !firstReaderState().cardPresent)
            return QStringLiteral("the virtual card did not come up: ") + QString::fromLocal8Bit(m_card.readAll());
        return {};
    }

    // Takes the card out of the reader.
    bool removeCard()
    {
        stop(m_card);
        return QTest::qWaitFor([] { return !firstReaderState().cardPresent; }, 10000);
    }

private:
    // The emulator imports its crypto library under its old name (Debian ships it as
    // Cryptodome), and it fails on a command without Le such as UPDATE BINARY; both are mended
    // for the emulator's process only.
    static void writeEmulatorShim(const TempHome& home)
    {
        const QString folder = home.path(QStringLiteral("python"));
        QDir().mkpath(folder + QStringLiteral("/Crypto"));
        QFile crypto(folder + QStringLiteral("/Crypto/__init__.py"));
        if (crypto.open(QIODevice::WriteOnly))
            crypto.write("import Cryptodome\n__path__ = Cryptodome.__path__\n");
        QFile site(folder + QStringLiteral("/sitecustomize.py"));
        if (site.open(QIODevice::WriteOnly)) {
            site.write("try:\n"
                       "    from virtualsmartcard.VirtualSmartcard import Iso7816OS\n"
                       "    _format = Iso7816OS.formatResult\n"
                       "    def _formatResult(self, seekable, le, data, sw, sm):\n"
                       "        return _format(self, seekable, 0 if le is None else le, data, sw, sm)\n"
                       "    Iso7816OS.formatResult = _formatResult\n"
                       "except ImportError:\n"
                       "    pass\n");
        }
    }

    QProcess m_daemon;
    QProcess m_card;
};

} // namespace

TEST(PcscCardReader, ReadsAndWritesTheTextFileOfAVirtualCard)
{
    TempHome home;
    VirtualCardSetup setup;
    const QString notHere = setup.start(home);
    if (!notHere.isEmpty())
        GTEST_SKIP() << "PC/SC test skipped: " << notHere.toStdString();

    PcscCardReader reader;
    const int handle = reader.InitCardDev(0, 0);
    ASSERT_GT(handle, 0) << reader.lastError().toStdString();
    EXPECT_EQ(reader.InitCardDev(7, 0), 0);   // vpcd offers two readers, not eight

    // A new card has no text file yet: nothing to read, and the first write makes it.
    EXPECT_TRUE(reader.readcard(handle, 0, 30, 50).isEmpty());
    EXPECT_EQ(reader.testCardType(handle), UnknownChip);   // a processor card
    ASSERT_EQ(reader.writecard(handle, 0, QStringLiteral("8001240305140709"), 30, 50), 0) << reader.lastError().toStdString();
    EXPECT_EQ(reader.readcard(handle, 0, 30, 50), QStringLiteral("8001240305140709"));
    EXPECT_EQ(reader.writecard(handle, 0, QStringLiteral("技师E01"), 30, 50), 0);
    EXPECT_EQ(reader.readcard(handle, 0, 30, 50), QStringLiteral("技师E01"));
    EXPECT_LT(reader.writecard(handle, 0, QString(CardTextCapacity + 1, u'9'), 30, 50), 0);
    EXPECT_EQ(reader.readcard(handle, 0, 30, 50), QStringLiteral("技师E01"));

    // A second handle on the same reader sees the same card; a closed one sees nothing.
    const int second = reader.InitCardDev(0, 0);
    ASSERT_GT(second, 0);
    reader.closeCardDev(handle, 0);
    EXPECT_TRUE(reader.readcard(handle, 0, 30, 50).isEmpty());
    EXPECT_LT(reader.writecard(handle, 0, QStringLiteral("1234"), 30, 50), 0);
    EXPECT_EQ(reader.readcard(second, 0, 30, 50), QStringLiteral("技师E01"));

    ASSERT_TRUE(setup.removeCard());
    EXPECT_TRUE(reader.readcard(second, 0, 30, 50).isEmpty());
    EXPECT_LT(reader.writecard(second, 0, QStringLiteral("1234"), 30, 50), 0);
}

TEST(PcscCardReader, OpensNothingWithoutThePcscService)
{
    PcscCardReader reader;
    EXPECT_EQ(reader.InitCardDev(-1, 0), 0);
    EXPECT_EQ(reader.InitCardDev(8, 0), 0);
    // Handles that were never opened.
    EXPECT_TRUE(reader.readcard(5, 0, 30, 50).isEmpty());
    EXPECT_LT(reader.writecard(5, 0, QStringLiteral("1234"), 30, 50), 0);
    EXPECT_EQ(reader.testCardType(5), UnknownChip);
}
