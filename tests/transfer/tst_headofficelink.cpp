// ConnectHeadOffice against the head office's server: the registry lookup, the registration, the
// check of this server's L_FD row and the clocks.
#include "TransferTestSupport.h"

#include "transfer/core/HeadOfficeLink.h"
#include "transfer/core/TransferTexts.h"

#include "core/ExceptionLog.h"

#include "text/IniFile.h"

#include <QFile>
#include <QRegularExpression>

using namespace kv;
using namespace kv::test;
using namespace kv::server;
using namespace kv::server::transfer;

namespace {

// Keeps the logged lines and the last caption; the gauge and the progress window are ignored.
class RecordingReport : public TransferReport {
public:
    void log(const QString& line) override { lines.append(line); }
    void clearLog() override { lines.clear(); }
    void setGauge(int, int) override {}
    void setCaption(const QString& text) override { caption = text; }
    void showProgressWindow(bool) override {}

    QStringList lines;
    QString caption;
};

// Written in the braced upper-case hex form that the registration test expects of generated guids.
const QString Guid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");

class HeadOfficeLinkTest : public TransferTest {
protected:
    HeadOfficeLink& link()
    {
        // Made on first use with the fixture's prompts, report, branch database and branch clock.
        // It then lives across connect calls, which lets tests see Kept and call close.
        if (!m_link)
            m_link = std::make_unique<HeadOfficeLink>(prompts, report, LinkOptions{m_site->databasePath(), branchClock.function()});
        return *m_link;
    }
    ConnectResult connect() { return link().connect(account().account); }

    RecordingReport report;
    std::unique_ptr<HeadOfficeLink> m_link;
};

} // namespace

TEST_F(HeadOfficeLinkTest, ClocksMayBeAtMostThreeThousandthsOfADayApart)
{
    addBranch(false);
    registerAs(Guid);
    struct Case {
        const char* name;
        qint64 headOfficeAheadMs;
        qint64 branchAheadMs;
        bool passes;
    };
    // The limit is 0.003 day, i.e. 259,200 ms. With 260000 against 800 the gap is exactly 259,200
    // ms and passes; against 799 it is 259,201 ms and fails. Being 5 minutes behind fails as well,
    // so the limit applies in both directions.
    const Case cases[] = {
        {"the same", 0, 0, true},
        {"4 minutes ahead", 240000, 0, true},
        {"exactly 259.2 s ahead", 260000, 800, true},
        {"a millisecond more", 260000, 799, false},
        {"5 minutes ahead", 300000, 0, false},
        {"5 minutes behind", -300000, 0, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        headOfficeClock.setOffset(row.headOfficeAheadMs);
        branchClock.setOffset(row.branchAheadMs);
        // The earlier line is absent from the expected lines, so a failing connect is expected to
        // clear the log before writing. Closing first makes every case a new connection.
        report.lines = {QStringLiteral("an earlier line")};
        link().close();
        if (row.passes) {
            EXPECT_EQ(connect(), ConnectResult::Connected);
            // The caption names the branch from its L_FD row.
            EXPECT_EQ(report.caption, QStringLiteral("日志记录--一分店"));
            continue;
        }
        EXPECT_EQ(connect(), ConnectResult::Failed);
        EXPECT_FALSE(link().isOpen());
        // Both times are expected in local time, formatted with ClockLogFormat.
        const QString serverTime = headOfficeClock.now().toLocalTime().toString(texts::ClockLogFormat);
        const QString localTime = branchClock.now().toLocalTime().toString(texts::ClockLogFormat);
        EXPECT_EQ(report.lines, (QStringList{texts::ClockMismatch, texts::ServerTimeIs + serverTime,
                                             texts::LocalTimeIs + localTime}));
        EXPECT_EQ(netValue(QStringLiteral("FDGUID")), Guid) << "a clock apart is no reason to register again";
    }
}

TEST_F(HeadOfficeLinkTest, RegistrationTakesTheBranchsUnregisteredRowWithBoundValues)
{
    addBranch(false);
    struct Case {
        const char* name;
        RegistrationEntry entry;
    };
    // Two of the entries carry quotes and SQL words. They must be refused as plain values, and the
    // test name says the values are bound.
    const Case refused[] = {
        {"wrong password", {QStringLiteral("FD01"), QStringLiteral("Secret")}},
        {"injection text as password", {QStringLiteral("FD01"), QStringLiteral("' or '1'='1")}},
        {"injection text as number", {QStringLiteral("' or isReg=0 or '"), QStringLiteral("x")}},
        {"unknown number", {QStringLiteral("FD09"), QStringLiteral("secret")}},
    };
    for (const Case& row : refused)
        prompts.entries.push_back(row.entry);
    // Then the dialog is closed.
    EXPECT_EQ(connect(), ConnectResult::Failed);
    // One refusal message per refused entry, and one more ask after the last, answered by the
    // empty queue as a closed dialog.
    EXPECT_EQ(prompts.messages, QStringList(std::size(refused), texts::RegistrationRefused));
    EXPECT_EQ(prompts.askedGuids.size(), std::size(refused) + 1);
    EXPECT_TRUE(link().isOpen()) << "the connection stays for the next attempt";
    EXPECT_TRUE(netValue(QStringLiteral("FDGUID")).isEmpty());
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_fd"), QStringLiteral("isreg = 1")), 0);

    // The lower-case number is accepted, and FDID below is expected in the head office's spelling
    // FD01.
    prompts.entries.push_back(RegistrationEntry{QStringLiteral("fd01"), QStringLiteral("secret")});
    EXPECT_EQ(connect(), ConnectResult::Connected);
    const QString guid = prompts.askedGuids.back();
    // The newly made guid must be upper-case hex in braces.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$")).match(guid).hasMatch())
        << guid.toStdString();
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_fd"), QStringLiteral("l_id = 'FD01' AND isreg = 1 AND guid = '%1'").arg(guid)), 1);
    EXPECT_EQ(netValue(QStringLiteral("FDGUID")), guid);
    EXPECT_EQ(netValue(QStringLiteral("FDID")), QStringLiteral("FD01"));
    EXPECT_EQ(netValue(QStringLiteral("FDPWD")), QStringLiteral("secret"));
    // Registration is also expected to write the branch's number and name into the company
    // database's first B_AccountInf row.
    EXPECT_EQ(companyRecord(QStringLiteral("F_ID")), QStringLiteral("FD01"));
    EXPECT_EQ(companyRecord(QStringLiteral("L_ID")), QStringLiteral("FD01"));
    EXPECT_EQ(companyRecord(QStringLiteral("L_Name")), QStringLiteral("一分店"));
    EXPECT_EQ(link().branchName(), QStringLiteral("一分店"));

    // Registered and open: the next step keeps the connection.
    EXPECT_EQ(connect(), ConnectResult::Kept);
}

TEST_F(HeadOfficeLinkTest, AResetRowClearsTheIdentityAndAsksForRegistrationAgain)
{
    // Two ways to reset the row: clear isreg, or give it another guid.
    const QString resets[] = {QStringLiteral("UPDATE l_fd SET isreg = 0"),
                              QStringLiteral("UPDATE l_fd SET guid = '{00000000-0000-0000-0000-000000000001}'")};
    for (const QString& reset : resets) {
        SCOPED_TRACE(reset.toStdString());
        headOfficeDatabase().execute(QStringLiteral("DELETE FROM l_fd"));
        addBranch(false);
        registerAs(Guid);
        // Clears the queued answers and the recorded guids and messages left by the previous case.
        prompts = {};
        headOfficeDatabase().execute(reset);
        link().close();
        // A reset row fails without asking, clears FDGUID and closes the link.
        EXPECT_EQ(connect(), ConnectResult::Failed);
        EXPECT_EQ(prompts.messages, QStringList{texts::RegistrationCheckFailed});
        EXPECT_TRUE(netValue(QStringLiteral("FDGUID")).isEmpty());
        EXPECT_FALSE(link().isOpen());
        EXPECT_TRUE(prompts.askedGuids.isEmpty());

        // The next connection asks for registration once; the empty queue closes the dialog, so it
        // fails again.
        EXPECT_EQ(connect(), ConnectResult::Failed);
        EXPECT_EQ(prompts.askedGuids.size(), 1) << "the next connection asks for registration";
    }
}

TEST_F(HeadOfficeLinkTest, ABranchWithoutNameIsNoBranch)
{
    addBranch(false);
    // An empty l_name is expected to fail the connection like a missing branch, clearing the
    // identity.
    headOfficeDatabase().execute(QStringLiteral("UPDATE l_fd SET l_name = ''"));
    registerAs(Guid);
    EXPECT_EQ(connect(), ConnectResult::Failed);
    EXPECT_EQ(report.lines, QStringList{texts::NoBranchName});
    EXPECT_TRUE(netValue(QStringLiteral("FDGUID")).isEmpty());
    EXPECT_FALSE(link().isOpen());
}

TEST_F(HeadOfficeLinkTest, AServerRegisteredBeforeCredentialsGetsOneAtItsNextConnection)
{
    addBranch(false);
    // Registered the older way: guid, FDID and FDPWD are set, but no credential or hash.
    headOfficeDatabase().execute(QStringLiteral("UPDATE l_fd SET isreg = 1, guid = $1 WHERE l_id = 'FD01'"), {Guid});
    setNetValue(QStringLiteral("FDGUID"), Guid);
    setNetValue(QStringLiteral("FDID"), QStringLiteral("FD01"));
    setNetValue(QStringLiteral("FDPWD"), QStringLiteral("secret"));

    EXPECT_EQ(connect(), ConnectResult::Connected);
    EXPECT_TRUE(prompts.askedGuids.isEmpty()) << "nobody is asked";
    const QString credential = netValue(QStringLiteral("FDCredential"));
    EXPECT_FALSE(credential.isEmpty());
    // The head office is expected to store a hash prefixed with sha256:.
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_fd"), QStringLiteral("credentialhash LIKE 'sha256:%'")), 1);
    EXPECT_EQ(link().branchName(), QStringLiteral("一分店"));

    // Its credential stands from now on.
    link().close();
    // A later connection reuses the stored credential instead of issuing a new one.
    EXPECT_EQ(connect(), ConnectResult::Connected);
    EXPECT_EQ(netValue(QStringLiteral("FDCredential")), credential);
}

TEST_F(HeadOfficeLinkTest, AHeadOfficeThatCannotBeReachedIsLogged)
{
    addBranch(false);
    registerAs(Guid);
    // The registry knows no address for the account.
    m_registry->setFallbackAddress(QByteArray());
    EXPECT_EQ(connect(), ConnectResult::Failed);
    EXPECT_EQ(report.lines, QStringList{texts::HeadOfficeUnreachable});

    // An address, but a port that is no number: 211, where nothing answers.
    m_registry->setFallbackAddress("127.0.0.1");
    // Not a number, so connecting is expected to fail and log to the exception log.
    setNetValue(QStringLiteral("LSPort"), QStringLiteral("二一一"));
    report.lines.clear();
    EXPECT_EQ(connect(), ConnectResult::Failed);
    ASSERT_EQ(report.lines.size(), 3);
    EXPECT_EQ(report.lines[0], texts::HeadOfficeUnreachable);
    // The third report line is expected to be a timestamp.
    EXPECT_TRUE(QDateTime::fromString(report.lines[2], QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());
    // The FDServer section's last entry is expected to name the LSPort setting.
    const QList<IniEntry> logged = IniFile(ExceptionLog::path()).readSection(QStringLiteral("FDServer"));
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_TRUE(logged.back().value.contains(QStringLiteral("LSPort"))) << logged.back().value.toStdString();

    // The wrong access key is refused like a server that is not there.
    setNetValue(QStringLiteral("LSPort"), QString::number(m_headOffice->port()));
    setNetValue(QStringLiteral("LSAccessKey"), QStringLiteral("wrong"));
    report.lines.clear();
    EXPECT_EQ(connect(), ConnectResult::Failed);
    // Only the first line is checked, as whatever follows it is not fixed here.
    EXPECT_EQ(report.lines.value(0), texts::HeadOfficeUnreachable);
}

namespace {

// headOfficeTls is set before the base SetUp, which builds the head office's server.
class TlsHeadOfficeLinkTest : public HeadOfficeLinkTest {
protected:
    void SetUp() override
    {
        headOfficeTls = true;
        HeadOfficeLinkTest::SetUp();
    }
};

} // namespace

TEST_F(TlsHeadOfficeLinkTest, AHeadOfficeOverTlsIsReachedOnlyWithItsCertificate)
{
    addBranch(false);
    registerAs(Guid);
    const QString fingerprint = m_headOffice->serverIdentity().fingerprintText();
    struct Case {
        const char* name;
        QString certificate;
        bool connects;
    };
    // Only the head office's own fingerprint connects. An empty setting means plain TCP to the TLS
    // listener; the other cases are a fingerprint of 64 zeros and a path to a missing file.
    const Case cases[] = {
        {"plain TCP to a TLS listener", {}, false},
        {"another server's fingerprint", QString(64, u'0'), false},
        {"no certificate at all", QStringLiteral("/no/such/file.pem"), false},
        {"the head office's fingerprint", fingerprint, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        setNetValue(QStringLiteral("LSServerCertificate"), row.certificate);
        link().close();
        report.lines.clear();
        // A success may come back as Connected or Kept, so only the absence of Failed is checked.
        EXPECT_EQ(connect() != ConnectResult::Failed, row.connects);
        if (!row.connects) {
            EXPECT_EQ(report.lines.value(0), texts::HeadOfficeUnreachable);
        }
    }
}
