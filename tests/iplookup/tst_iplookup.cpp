#include "common/FreePort.h"
#include "common/TempHome.h"
#include "iplookup/IpRegistry.h"
#include "iplookup/qmxnet.h"
#include "ipregistry/RegistryStandIn.h"
#include "settings/SettingsStore.h"
#include "text/Gbk.h"

#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <thread>

using namespace kv;

// Failure messages show texts rather than UTF-16 code units.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QHostAddress kPrimaryAddress(QStringLiteral("127.0.0.1"));
const QHostAddress kSecondaryAddress(QStringLiteral("127.0.0.2"));

// The service's two hosts on one port, as the client sees them: every loopback address reaches
// this machine, so the secondary listens on 127.0.0.2 beside the primary on 127.0.0.1. The port is
// chosen below the ephemeral range: a port the kernel gave the primary could meanwhile be the
// local port of another test's client on 127.0.0.2.
class RegistryPair {
public:
    // The secondary reuses primary.port(), so both hosts share one port. This works only because
    // primary is declared before secondary and is therefore constructed first.
    RegistryPair()
        : primary(kPrimaryAddress, kv::test::freePort())
        , secondary(kSecondaryAddress, primary.port())
    {
    }

    bool isListening() const { return primary.isListening() && secondary.isListening(); }

    // The default read time-out of 3000 ms is for hosts that answer. Tests with silent hosts pass
    // a short value such as 300, so that each silent host costs only that long.
    IpRegistryConfig config(int readTimeoutMs = 3000) const
    {
        IpRegistryConfig config;
        config.primaryHost = kPrimaryAddress.toString();
        config.secondaryHost = kSecondaryAddress.toString();
        config.port = primary.port();
        config.connectTimeoutMs = 3000;
        config.readTimeoutMs = readTimeoutMs;
        return config;
    }

    RegistryStandIn primary;
    RegistryStandIn secondary;
};

// The order in which requests reached any of several stand-ins.
class ArrivalLog {
public:
    // The observer appends on each exchange. The mutex keeps those appends apart from reads
    // through names().
    void watch(RegistryStandIn& standIn, const QString& name)
    {
        standIn.setObserver([this, name](const StandInExchange&) {
            QMutexLocker lock(&m_mutex);
            m_names.append(name);
        });
    }
    QStringList names() const
    {
        QMutexLocker lock(&m_mutex);
        return m_names;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_names;
};

// The server takes a kernel-chosen free port and closes it when it is destroyed on return, so
// connecting to that port is refused.
quint16 portNobodyListensOn()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Positions must ascend. For example, "abcdef" with positions {2, 4} gives "ab", "cd" and "ef". No
// positions gives the whole array as one piece.
QList<QByteArray> splitAt(const QByteArray& whole, QList<qsizetype> positions)
{
    QList<QByteArray> pieces;
    qsizetype start = 0;
    for (qsizetype position : positions) {
        pieces.append(whole.mid(start, position - start));
        start = position;
    }
    pieces.append(whole.mid(start));
    return pieces;
}

// The last piece may be shorter: 20 bytes in pieces of 7 give 7, 7 and 6. An empty array gives no
// pieces.
QList<QByteArray> fixedSizePieces(const QByteArray& whole, qsizetype size)
{
    QList<QByteArray> pieces;
    for (qsizetype start = 0; start < whole.size(); start += size)
        pieces.append(whole.mid(start, size));
    return pieces;
}

QByteArray httpReplyAround(const QByteArray& html)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n" + html;
}

} // namespace

// The rows pin the accepted length of a primary answer. 3 and 21 bytes are rejected, while 4 and
// 20 bytes are taken. The length is counted in GBK bytes, so 3 characters (6 bytes) pass and 11
// characters (22 bytes) do not.
TEST(IpRegistryLookup, ChoosesBetweenPrimaryAndSecondaryAnswer)
{
    struct Row {
        const char* intent;
        StandInReply primary;
        StandInReply secondary;
        QString expected;
        bool secondaryAsked;
    };
    // A lookup returns this text only when the secondary answers Error. An unreachable host gives
    // an empty answer instead.
    const QString failure = QStringLiteral("无法连接服务器");
    const StandInReply secondaryAddress = StandInReply::page("10.0.0.2");
    const std::vector<Row> rows = {
        {"3-byte primary answer is not an address", StandInReply::page("1.2"), secondaryAddress, "10.0.0.2", true},
        {"21-byte primary answer is not an address", StandInReply::page("123456789012345678901"), secondaryAddress, "10.0.0.2", true},
        {"4-byte primary answer is accepted", StandInReply::page("1.23"), secondaryAddress, "1.23", false},
        {"20-byte primary answer is accepted", StandInReply::page("vpn.example-host.com"), secondaryAddress, "vpn.example-host.com", false},
        {"length counts GBK bytes, 3 characters are 6 bytes", StandInReply::page(toGbk(u"服务器")), secondaryAddress, QStringLiteral("服务器"), false},
        {"length counts GBK bytes, 11 characters are 22 bytes", StandInReply::page(toGbk(u"一二三四五六七八九十甲")), secondaryAddress, "10.0.0.2", true},
        {"primary Error asks the secondary", StandInReply::page("Error"), secondaryAddress, "10.0.0.2", true},
        {"primary closing at once asks the secondary", StandInReply::closeAtOnce(), secondaryAddress, "10.0.0.2", true},
        {"secondary Error is the failure text", StandInReply::page("Error"), StandInReply::page("Error"), failure, true},
        {"secondary short answer is returned as it is", StandInReply::page("Error"), StandInReply::page("1.2"), "1.2", true},
        {"secondary empty body is returned empty", StandInReply::page("Error"), StandInReply::page(""), "", true},
        {"secondary reply without a body is returned empty", StandInReply::page("Error"),
         StandInReply::inPieces({"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}, 0), "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.intent);
        RegistryPair pair;
        ASSERT_TRUE(pair.isListening());
        pair.primary.setReply(row.primary);
        pair.secondary.setReply(row.secondary);

        EXPECT_EQ(lookupServerAddress("公司", "account", "password", pair.config()), row.expected);
        // The secondary is asked exactly once when the primary's answer is rejected, and never
        // otherwise.
        EXPECT_EQ(pair.secondary.requests().size(), row.secondaryAsked ? 1 : 0);
    }
}

// A refused port, names under the reserved .invalid domain, and empty host names all end the same
// way: an empty answer rather than the failure text, and a registration that does not throw.
TEST(IpRegistryLookup, UnreachableHostsGiveAnEmptyAnswer)
{
    IpRegistryConfig refused;
    refused.primaryHost = refused.secondaryHost = QStringLiteral("127.0.0.1");
    refused.port = portNobodyListensOn();
    IpRegistryConfig unresolvable;
    unresolvable.primaryHost = QStringLiteral("registry.invalid");
    unresolvable.secondaryHost = QStringLiteral("backup-registry.invalid");
    IpRegistryConfig unnamed;
    unnamed.primaryHost = unnamed.secondaryHost = QString();

    for (const IpRegistryConfig& config : {refused, unresolvable, unnamed}) {
        SCOPED_TRACE(config.primaryHost.toStdString());
        EXPECT_EQ(lookupServerAddress("公司", "account", "password", config), QString());
        EXPECT_NO_THROW(registerServer("公司", "account", "password", config));
    }
}

// With pair.config(300), each silent host costs one 300 ms read time-out. Both hosts still receive
// one request each.
TEST(IpRegistryLookup, SilentHostsCostNoMoreThanTheReadTimeOut)
{
    RegistryPair pair;
    ASSERT_TRUE(pair.isListening());
    pair.primary.setReply(StandInReply::silent());
    pair.secondary.setReply(StandInReply::silent());

    // Silent hosts keep the connection open: only the read time-out ends the lookup.
    EXPECT_EQ(lookupServerAddress("公司", "account", "password", pair.config(300)), QString());
    EXPECT_EQ(pair.primary.requests().size(), 1);
    EXPECT_EQ(pair.secondary.requests().size(), 1);
}

TEST(IpRegistryLookup, FindsTheAddressHoweverTheReplyArrives)
{
    const QByteArray page = registryPage("10.20.30.40");
    // Gives an offset into the first match of marker. For example, at("<body>", 3) cuts between
    // "<bo" and "dy>".
    const auto at = [&page](const char* marker, qsizetype into) { return page.indexOf(marker) + into; };
    const QByteArray upperCase = httpReplyAround("<HTML><BODY>10.20.30.40</BODY></HTML>");
    const QByteArray lineBreaks = httpReplyAround("<html><body>\r\n  10.20.30.40 \r\n\r\n</body></html>\r\n");
    struct Row {
        const char* intent;
        QList<QByteArray> pieces;
    };
    // Each row cuts the reply at an awkward place, or changes the tag case or whitespace. The rows
    // show that tags are matched without regard to case, that line breaks and spaces around the
    // address are dropped, and that arrival in pieces changes nothing.
    const std::vector<Row> rows = {
        {"body split across two pieces", splitAt(page, {at("30.40", 0)})},
        {"opening tag split across pieces", splitAt(page, {at("<body>", 3)})},
        {"closing tag split across pieces", splitAt(page, {at("</body>", 4)})},
        {"both tags split, header apart", splitAt(page, {at("\r\n\r\n", 2), at("<body>", 1), at("</body>", 6)})},
        {"seven-byte pieces", fixedSizePieces(page, 7)},
        {"upper-case tags in pieces", splitAt(upperCase, {upperCase.indexOf("<BODY>") + 2, upperCase.indexOf("</BODY>") + 3})},
        {"address between line breaks", {lineBreaks}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.intent);
        RegistryPair pair;
        ASSERT_TRUE(pair.isListening());
        pair.primary.setReply(StandInReply::inPieces(row.pieces, 15));
        pair.secondary.setReply(StandInReply::page("Error"));

        EXPECT_EQ(lookupServerAddress("公司", "account", "password", pair.config()), QStringLiteral("10.20.30.40"));
        // The primary's answer must always be taken, so the secondary, which would answer Error,
        // is never asked.
        EXPECT_TRUE(pair.secondary.requests().isEmpty());
    }
}

// The values contain spaces, '&', '#', '=', CR LF and a would-be header. These must all be
// percent-encoded so that they stay inside the query.
TEST(IpRegistryLookup, SendsTheRequestWithEncodedValues)
{
    RegistryPair pair;
    ASSERT_TRUE(pair.isListening());
    pair.primary.setReply(StandInReply::page("10.0.0.1"));
    const QString company = QStringLiteral("演示 公司&#\r\nX");
    const QString account = QStringLiteral("a b&c=d");
    const QString password = QStringLiteral("p#w\r\nHost: x~-._9Z");

    ASSERT_EQ(lookupServerAddress(company, account, password, pair.config()), QStringLiteral("10.0.0.1"));

    const QByteArray authority = "127.0.0.1:" + QByteArray::number(pair.primary.port());
    // The request uses the absolute URI form and encodes a space as %20, not '+'. It leaves
    // letters, digits and ~-._ as they are, and sends the company as percent-encoded GBK bytes.
    // Parameters come in the order UserName, UserPWD, Company.
    const QByteArray expected = "GET http://" + authority
        + "/regip.asp?action=query"
          "&UserName=a%20b%26c%3Dd"
          "&UserPWD=p%23w%0D%0AHost%3A%20x~-._9Z"
          "&Company=%D1%DD%CA%BE%20%B9%AB%CB%BE%26%23%0D%0AX"
          " HTTP/1.1\r\nHost: " + authority + "\r\nConnection: Close\r\n\r\n";
    ASSERT_EQ(pair.primary.requests().size(), 1);
    EXPECT_EQ(pair.primary.requests().first(), expected);

    // A service that decodes the query gets the GBK bytes back unchanged.
    const RegistryQuery decoded = RegistryQuery::parse(pair.primary.requests().first());
    EXPECT_EQ(decoded.action, "query");
    EXPECT_EQ(decoded.company, toGbk(company));
    EXPECT_EQ(decoded.account, toGbk(account));
    EXPECT_EQ(decoded.password, toGbk(password));
}

// A registration goes to both hosts, one after the other, whatever the primary replies.
// pair.config(300) keeps the silent-primary row to one short time-out.
TEST(IpRegistryRegistration, GoesToPrimaryThenSecondaryWhateverThePrimaryAnswers)
{
    struct Row {
        const char* intent;
        StandInReply primary;
        QStringList arrivals;
    };
    // A primary that closes at once records no arrival, so only the secondary appears in that
    // row's log.
    const std::vector<Row> rows = {
        {"primary accepts", StandInReply::page("OK"), {"primary", "secondary"}},
        {"primary answers Error", StandInReply::page("Error"), {"primary", "secondary"}},
        {"primary stays silent", StandInReply::silent(), {"primary", "secondary"}},
        {"primary closes at once", StandInReply::closeAtOnce(), {"secondary"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.intent);
        RegistryPair pair;
        ASSERT_TRUE(pair.isListening());
        ArrivalLog log;
        log.watch(pair.primary, QStringLiteral("primary"));
        log.watch(pair.secondary, QStringLiteral("secondary"));
        pair.primary.setReply(row.primary);

        registerServer("公司", "demo", "secret", pair.config(300));

        EXPECT_EQ(log.names(), row.arrivals);
        ASSERT_EQ(pair.secondary.requests().size(), 1);
        // In the registration, action is regupdate. The ASCII values pass unencoded, and the
        // company is still sent as GBK bytes.
        EXPECT_TRUE(pair.secondary.requests().first().startsWith(
            "GET http://127.0.0.2:" + QByteArray::number(pair.primary.port())
            + "/regip.asp?action=regupdate&UserName=demo&UserPWD=secret&Company=%B9%AB%CB%BE HTTP/1.1\r\n"));
    }
}

TEST(IpRegistryRegistration, RegisteredAddressIsFoundOnlyWithTheSameValues)
{
    RegistryPair pair;
    ASSERT_TRUE(pair.isListening());
    const IpRegistryConfig config = pair.config();

    registerServer("演示公司", "demo", "secret", config);

    EXPECT_EQ(lookupServerAddress("演示公司", "demo", "secret", config), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(lookupServerAddress("演示公司", "demo", "wrong", config), lookupFailureText());
    EXPECT_EQ(lookupServerAddress("其他公司", "demo", "secret", config), lookupFailureText());
}

class QmxnetInterface : public ::testing::Test {
protected:
    // The settings go under the temporary home, because m_home is declared before m_pair and so
    // exists first. The C functions then read these hosts, this port and this read time-out.
    void SetUp() override
    {
        ASSERT_TRUE(m_pair.isListening());
        SettingsKey key = SettingsKey::open(QString::fromLatin1(IpRegistryConfig::settingsKeyPath));
        const IpRegistryConfig config = m_pair.config();
        ASSERT_TRUE(key.writeString("PrimaryHost", config.primaryHost));
        ASSERT_TRUE(key.writeString("SecondaryHost", config.secondaryHost));
        ASSERT_TRUE(key.writeInteger("Port", config.port));
        ASSERT_TRUE(key.writeInteger("ReadTimeoutMs", config.readTimeoutMs));
    }

    test::TempHome m_home;
    RegistryPair m_pair;
    // The C interface takes GBK-encoded char strings and returns GBK text, so the company and the
    // expected failure text are kept as GBK bytes.
    const QByteArray m_company = toGbk(u"演示公司");
    const QByteArray m_failure = toGbk(u"无法连接服务器");
};

TEST_F(QmxnetInterface, RegistersAndLooksUpThroughTheSettings)
{
    qmxrefreshIP(m_company.constData(), "demo", "secret");
    EXPECT_EQ(m_pair.primary.requests().size(), 1);
    EXPECT_EQ(m_pair.secondary.requests().size(), 1);

    EXPECT_STREQ(qmxgetIP(m_company.constData(), "demo", "secret"), "127.0.0.1");
    EXPECT_EQ(QByteArray(qmxgetIP(m_company.constData(), "demo", "wrong")), m_failure);

    QuitExe(m_company.constData(), "demo", "secret");
    // The primary has seen 4 requests: one from qmxrefreshIP, one for each of the two qmxgetIP
    // calls, and one regupdate from QuitExe, which is the last.
    EXPECT_EQ(m_pair.primary.requests().size(), 4);
    EXPECT_TRUE(m_pair.primary.requests().last().contains("action=regupdate"));
}

// A null company, account or password makes each of the three functions send nothing. qmxgetIP
// then gives the failure text.
TEST_F(QmxnetInterface, MissingArgumentSendsNothing)
{
    const char* company = m_company.constData();
    const std::vector<std::array<const char*, 3>> rows = {
        {nullptr, "demo", "secret"}, {company, nullptr, "secret"}, {company, "demo", nullptr}};
    for (const auto& args : rows) {
        EXPECT_EQ(QByteArray(qmxgetIP(args[0], args[1], args[2])), m_failure);
        qmxrefreshIP(args[0], args[1], args[2]);
        QuitExe(args[0], args[1], args[2]);
    }
    EXPECT_TRUE(m_pair.primary.requests().isEmpty());
    EXPECT_TRUE(m_pair.secondary.requests().isEmpty());
}

// The pointer from qmxgetIP still holds its text after another thread has called qmxgetIP and got
// a different answer. It stays valid until this thread calls again.
TEST_F(QmxnetInterface, AnswerStaysUntilTheSameThreadCallsAgain)
{
    m_pair.primary.setReply(StandInReply::page("10.0.0.1"));
    const char* answer = qmxgetIP(m_company.constData(), "demo", "secret");
    std::thread([this] {
        m_pair.primary.setReply(StandInReply::page("10.9.9.9"));
        EXPECT_STREQ(qmxgetIP(m_company.constData(), "demo", "secret"), "10.9.9.9");
    }).join();
    EXPECT_STREQ(answer, "10.0.0.1");
}

// A home with no settings has no hosts, so a lookup returns empty and a registration does nothing
// that throws. hasHosts is true even when only the secondary host is set.
TEST(IpRegistryConfig, NoHostIsBuiltInAndWithoutOneNobodyIsAsked)
{
    test::TempHome home;
    const IpRegistryConfig config = IpRegistryConfig::fromSettings();
    EXPECT_TRUE(config.primaryHost.isEmpty());
    EXPECT_TRUE(config.secondaryHost.isEmpty());
    EXPECT_FALSE(config.hasHosts());
    EXPECT_EQ(lookupServerAddress("公司", "account", "password"), QString());
    EXPECT_NO_THROW(registerServer("公司", "account", "password"));

    IpRegistryConfig oneHost;
    oneHost.secondaryHost = QStringLiteral("ip.venue.example");
    EXPECT_TRUE(oneHost.hasHosts());
}

TEST(IpRegistryConfig, ReadsTheSettingsAndKeepsDefaultsForUnusableValues)
{
    test::TempHome home;
    const IpRegistryConfig defaults;
    const IpRegistryConfig untouched = IpRegistryConfig::fromSettings();
    EXPECT_EQ(untouched.primaryHost, defaults.primaryHost);
    EXPECT_EQ(untouched.port, 80);
    // Reading the settings must not create the settings file.
    EXPECT_FALSE(QFile::exists(home.settingsFile()));   // reading creates nothing

    SettingsKey key = SettingsKey::open(QString::fromLatin1(IpRegistryConfig::settingsKeyPath));
    key.writeString("PrimaryHost", "ip.venue.example");
    key.writeString("SecondaryHost", "ip2.venue.example");
    key.writeInteger("Port", 8080);
    key.writeInteger("ConnectTimeoutMs", 1500);
    key.writeInteger("ReadTimeoutMs", 2500);
    const IpRegistryConfig configured = IpRegistryConfig::fromSettings();
    EXPECT_EQ(configured.primaryHost, QStringLiteral("ip.venue.example"));
    EXPECT_EQ(configured.secondaryHost, QStringLiteral("ip2.venue.example"));
    EXPECT_EQ(configured.port, 8080);
    EXPECT_EQ(configured.connectTimeoutMs, 1500);
    EXPECT_EQ(configured.readTimeoutMs, 2500);

    // A port of 0, one above 65535, a negative port or text all keep the default port.
    for (const char* unusablePort : {"0", "65536", "-1", "eighty"}) {
        SCOPED_TRACE(unusablePort);
        key.writeString("Port", unusablePort);
        EXPECT_EQ(IpRegistryConfig::fromSettings().port, defaults.port);
    }
    // A time-out of 0, a negative time-out or text keeps the default for both time-outs.
    for (const char* unusableTimeOut : {"0", "-1", "ten"}) {
        SCOPED_TRACE(unusableTimeOut);
        key.writeString("ConnectTimeoutMs", unusableTimeOut);
        key.writeString("ReadTimeoutMs", unusableTimeOut);
        const IpRegistryConfig config = IpRegistryConfig::fromSettings();
        EXPECT_EQ(config.connectTimeoutMs, defaults.connectTimeoutMs);
        EXPECT_EQ(config.readTimeoutMs, defaults.readTimeoutMs);
    }
}

// dladdr finds the file of the shared object that defines qmxgetIP. nm then lists its defined
// dynamic symbols, demangled, and every symbol must begin with one of the interface prefixes.
TEST(QmxnetLibrary, ExportsOnlyItsInterface)
{
    const QString nm = QStandardPaths::findExecutable(QStringLiteral("nm"));
    if (nm.isEmpty())
        GTEST_SKIP() << "nm is not installed";
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&qmxgetIP), &info), 0);

    QProcess process;
    process.start(nm, {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral("-C"), QFile::decodeName(info.dli_fname)});
    ASSERT_TRUE(process.waitForFinished(30000));
    QStringList names;
    // Each nm line is address, type, name. section from the third field to the end keeps demangled
    // names that contain spaces whole.
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        names.append(line.section(u' ', 2));

    for (const char* cName : {"qmxgetIP", "qmxrefreshIP", "QuitExe"})
        EXPECT_TRUE(names.contains(QLatin1StringView(cName))) << cName;
    const QStringList interfacePrefixes = {"qmxgetIP", "qmxrefreshIP", "QuitExe", "kv::IpRegistryConfig::",
                                           "kv::lookupFailureText(", "kv::lookupServerAddress(", "kv::registerServer("};
    for (const QString& name : names) {
        const bool belongs = std::any_of(interfacePrefixes.begin(), interfacePrefixes.end(),
                                         [&name](const QString& prefix) { return name.startsWith(prefix); });
        EXPECT_TRUE(belongs) << "exported by accident: " << name.toStdString();
    }
}
