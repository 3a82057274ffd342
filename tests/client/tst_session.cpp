// The session object without a server: INI helpers, messages by code, workstation options and
// settings, the workstation identity, the default files and the start options.
#include "client/ClientTestSupport.h"
#include "framework/session/DefaultFiles.h"
#include "framework/session/ProgramOptions.h"
#include "framework/session/WorkstationIdentity.h"
#include "text/Gbk.h"
#include "text/IniFile.h"

#include <QFile>

using namespace kv;
using namespace kv::test;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file shows up as a failed
// comparison.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the text GBK-encoded, the same encoding the session reads from, and truncates any earlier
// content.
void writeGbk(const QString& path, const QString& text)
{
    QFile file(path);
    // Inside a void helper, a failing ASSERT returns only from the helper; the calling test goes
    // on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(toGbk(text));
}

} // namespace

TEST(SessionIniText, MissingKeyReadsAsItsNameAndIsRecordedOnce)
{
    ClientSession client;
    const QString path = client.home.path(QStringLiteral("test.ini"));
    writeGbk(path, QStringLiteral("[Win]\nlblName=名称\nSelf=Self\n"));

    // The section and key lookups ignore case: "win" and "LBLNAME" find [Win] lblName.
    EXPECT_EQ(client.session.ReadIniText(QStringLiteral("test.ini"), QStringLiteral("win"), QStringLiteral("LBLNAME")),
              QStringLiteral("名称"));
    EXPECT_EQ(client.session.ReadIniText(QStringLiteral("test.ini"), QStringLiteral("Win"), QStringLiteral("lblMissing")),
              QStringLiteral("lblMissing"));
    // A value equal to its key name is returned as it is, and the key is not appended again.
    EXPECT_EQ(client.session.ReadIniText(QStringLiteral("test.ini"), QStringLiteral("Win"), QStringLiteral("Self")),
              QStringLiteral("Self"));
    // A second read of the same missing key shows that it is recorded only once.
    client.session.ReadIniText(QStringLiteral("test.ini"), QStringLiteral("Win"), QStringLiteral("lblMissing"));

    // The original lines are kept, and exactly one lblMissing=lblMissing line is appended, still
    // in GBK.
    EXPECT_EQ(fromGbk(fileBytes(path)), QStringLiteral("[Win]\nlblName=名称\nSelf=Self\nlblMissing=lblMissing\n"));
}

TEST(SessionIniText, WriteEnsureAndCaptionWritesFollowTheirRules)
{
    ClientSession client;
    TCanYinPublic& s = client.session;
    const QString file = QStringLiteral("opt.ini");
    const QString section = QStringLiteral("S");

    s.WriteIniText(file, section, QStringLiteral("a"), QStringLiteral("1"));
    // A second write replaces the first value, so "a" ends up as 2.
    s.WriteIniText(file, section, QStringLiteral("a"), QStringLiteral("2"));
    s.EnsureIniText(file, section, QStringLiteral("a"), QStringLiteral("3"));      // has a value: kept
    s.EnsureIniText(file, section, QStringLiteral("b"), QStringLiteral("4"));      // missing: written
    s.WriteIniText(file, section, QStringLiteral("c"), QString());                 // missing equals empty
    // The caption file is named without ".ini"; it ends up in captions.ini.
    s.WriteCaptionText(QStringLiteral("captions"), section, QStringLiteral("k"), QStringLiteral("v"));

    IniFile ini(s.iniPath(file));
    EXPECT_EQ(ini.readString(section, QStringLiteral("a")), QStringLiteral("2"));
    EXPECT_EQ(ini.readString(section, QStringLiteral("b")), QStringLiteral("4"));
    // Writing an empty value leaves the key out of the file entirely.
    EXPECT_FALSE(ini.keys(section).contains(QStringLiteral("c")));
    EXPECT_EQ(IniFile(s.iniPath(QStringLiteral("captions.ini"))).readString(section, QStringLiteral("k")),
              QStringLiteral("v"));

    // Because "c" was never written, Ensure counts it as missing and stores 5. The same IniFile
    // object sees that later write.
    s.EnsureIniText(file, section, QStringLiteral("c"), QStringLiteral("5"));
    EXPECT_EQ(ini.readString(section, QStringLiteral("c")), QStringLiteral("5"));
}

TEST(SessionMessages, CodesReadFromTheMessageFileAndMissingOnesShowThemselves)
{
    ClientSession client;
    TCanYinPublic& s = client.session;

    EXPECT_EQ(s.GetMessageText(QStringLiteral("china"), QStringLiteral("0007")), QStringLiteral("确定要退出系统吗？"));
    // An unknown code returns the code itself and records code=code under [china] in language.ini.
    EXPECT_EQ(s.GetMessageText(QStringLiteral("china"), QStringLiteral("9999")), QStringLiteral("9999"));
    EXPECT_EQ(IniFile(s.iniPath(QStringLiteral("language.ini"))).readString(QStringLiteral("china"), QStringLiteral("9999")),
              QStringLiteral("9999"));
    // An empty language or an empty code gives the fixed "no such ID" text instead of the code.
    EXPECT_EQ(s.GetMessageText(QString(), QStringLiteral("0007")), QStringLiteral("没有对应ID值"));
    EXPECT_EQ(s.GetMessageText(QStringLiteral("china"), QString()), QStringLiteral("没有对应ID值"));
}

TEST(SessionMessages, ShowMessageCodeAsksOrInforms)
{
    ClientSession client;
    ScriptedPrompter& prompter = *client.ui.prompter;
    // Ask prompts take these answers in order: the first call gets true, the second false.
    prompter.answers = {true, false};

    EXPECT_TRUE(client.session.ShowMessageCode(QStringLiteral("0007"), true));
    EXPECT_FALSE(client.session.ShowMessageCode(QStringLiteral("0007"), true));
    // Without the ask flag the call only informs, and it returns false.
    EXPECT_FALSE(client.session.ShowMessageCode(QStringLiteral("1029")));

    ASSERT_EQ(prompter.prompts.size(), 3);
    EXPECT_EQ(prompter.prompts[0].kind, Prompt::Kind::Ask);
    EXPECT_EQ(prompter.prompts[2].kind, Prompt::Kind::Inform);
    EXPECT_EQ(prompter.prompts[2].text, QStringLiteral("保存成功！"));
}

// ---- workstation options ---------------------------------------------------------------------------

struct OptionCase {
    const char* intent;
    const char* key;
    // A null string means the key is not written at all; an empty string means it is written with
    // no value. The two are tested as separate cases.
    QString stored;   // null: the key is missing
    std::function<bool(const SessionFields&)> holds;
};

TEST(SessionOptions, EachKeyConvertsWithItsDefault)
{
    // For example, "3x" in JSTime fails to parse, so ChargeUnitMinutes falls back to 30.
    // comCustBoxType 3 becomes display type 2, and 0 or a missing value becomes -1.
    const QList<OptionCase> cases = {
        {"integer as stored", "comSKType", QStringLiteral("1"), [](auto& f) { return f.CardInputMode == 1; }},
        {"missing integer takes the default", "JSTime", QString(), [](auto& f) { return f.ChargeUnitMinutes == 30; }},
        {"empty integer takes the default", "JSTime", QStringLiteral(""), [](auto& f) { return f.ChargeUnitMinutes == 30; }},
        {"key name as value takes the default", "JSTime", QStringLiteral("JSTime"),
         [](auto& f) { return f.ChargeUnitMinutes == 30; }},
        {"non-number takes the default", "JSTime", QStringLiteral("3x"), [](auto& f) { return f.ChargeUnitMinutes == 30; }},
        {"display kind 0 is none", "comCustBoxType", QStringLiteral("0"), [](auto& f) { return f.CustDisplayType == -1; }},
        {"display kind 3 is 2", "comCustBoxType", QStringLiteral("3"), [](auto& f) { return f.CustDisplayType == 2; }},
        {"missing display kind is none", "comCustBoxType", QString(), [](auto& f) { return f.CustDisplayType == -1; }},
        {"only lower-case true is yes", "bPOS", QStringLiteral("TRUE"), [](auto& f) { return !f.PosMode; }},
        {"true is yes", "bPOS", QStringLiteral("true"), [](auto& f) { return f.PosMode; }},
        {"discount rate as money", "ADiscount", QStringLiteral("0.85"),
         [](auto& f) { return f.AllDiscountRate == *Money::parse(u"0.85"); }},
        {"bad discount rate is 1", "ADiscount", QStringLiteral("abc"),
         [](auto& f) { return f.AllDiscountRate == Money::fromWhole(1); }},
        {"port text default", "comPort", QString(), [](auto& f) { return f.CustDisplayPort == u"COM1"; }},
        {"port text as stored", "comPort", QStringLiteral("COM3"), [](auto& f) { return f.CustDisplayPort == u"COM3"; }},
        {"house card text", "edtVIP", QStringLiteral("888"), [](auto& f) { return f.HouseCardNo == u"888"; }},
        {"missing house card is empty", "edtVIP", QString(), [](auto& f) { return f.HouseCardNo.isEmpty(); }},
        {"card reader port", "ComCardPort", QStringLiteral("7"), [](auto& f) { return f.CardReaderPort == 7; }},
        // An empty reservation lead or expiry is 30 minutes, as the options window shows it: 0 and 0
        // would arrange and void an automatic reservation in the same pass.
        {"order lead default", "XFOrder", QString(), [](auto& f) { return f.OrderLeadMinutes == 30; }},
        {"order expiry default", "XFOrderOut", QStringLiteral(""), [](auto& f) { return f.OrderExpireMinutes == 30; }},
        {"order lead as stored", "XFOrder", QStringLiteral("0"), [](auto& f) { return f.OrderLeadMinutes == 0; }},
    };
    // A fresh ClientSession for each row, so no option loaded by an earlier row leaks into the
    // next one.
    for (const OptionCase& row : cases) {
        SCOPED_TRACE(row.intent);
        ClientSession client;
        // The value is written only for rows that store one; null rows test the missing-key path.
        if (!row.stored.isNull())
            IniFile(client.session.iniPath(QStringLiteral("VIPOPT.ini")))
                .writeString(QStringLiteral("VIPSet"), QString::fromLatin1(row.key), row.stored);
        client.session.LoadWorkstationOptions();
        // The session is passed as its SessionFields, and the row's predicate checks the single
        // field that its key sets.
        EXPECT_TRUE(row.holds(client.session));
    }
}

TEST(SessionOptions, MissingKeysAreRecordedInTheOptionsFile)
{
    ClientSession client;
    client.session.LoadWorkstationOptions();
    const QStringList keys =
        IniFile(client.session.iniPath(QStringLiteral("VIPOPT.ini"))).keys(QStringLiteral("VIPSet"));
    // A load from an empty home records all 20 keys. Their order, from comSKType to RGCarType, is
    // the order in which the loader reads them.
    EXPECT_EQ(keys.size(), 20);
    EXPECT_EQ(keys.first(), QStringLiteral("comSKType"));
    EXPECT_EQ(keys.last(), QStringLiteral("RGCarType"));
}

TEST(SessionFilesForTech, OptionsComeFromTheTechFiles)
{
    TempHome home;
    // The tech file set reads JSVIPOPT.ini and JSlanguage.ini instead of the front-desk files.
    TCanYinPublic tech(nullptr, SessionFiles::tech());
    IniFile(tech.iniPath(QStringLiteral("JSVIPOPT.ini"))).writeString(QStringLiteral("VIPSet"), QStringLiteral("JSTime"), QStringLiteral("15"));
    IniFile(tech.iniPath(QStringLiteral("JSlanguage.ini"))).writeString(QStringLiteral("china"), QStringLiteral("0007"), QStringLiteral("技师端退出？"));

    tech.LoadWorkstationOptions();

    EXPECT_EQ(tech.ChargeUnitMinutes, 15);
    EXPECT_EQ(tech.GetMessageText(QStringLiteral("china"), QStringLiteral("0007")), QStringLiteral("技师端退出？"));
    // Even while recording missing keys, the tech session never creates the front-desk VIPOPT.ini.
    EXPECT_FALSE(QFile::exists(tech.iniPath(QStringLiteral("VIPOPT.ini"))));
}

TEST(SessionSettings, ClientSettingsRoundTripAndMissingOnesAreEmpty)
{
    ClientSession client;
    // Unlike INI text, a missing client setting reads as an empty string, not as its own name.
    EXPECT_EQ(client.session.ReadClientSetting(QStringLiteral("ClientNavIndex")), QString());
    client.session.WriteClientSetting(QStringLiteral("VIPAlter"), QStringLiteral("true"));
    // Setting names ignore case: "vipalter" reads what "VIPAlter" stored.
    EXPECT_EQ(client.session.ReadClientSetting(QStringLiteral("vipalter")), QStringLiteral("true"));
}

TEST(WorkstationIdentity, FirstNamedNetworkCardWithARealHardwareAddress)
{
    struct Row {
        const char* intent;
        QList<NetworkInterfaceAddress> interfaces;
        QString expected;
    };
    // Each row lists interfaces in a given order, and the result is the chosen address in upper
    // case. In the first row, eth0 sorts before wlan0, so "bb:…" comes back as "BB:…".
    const QList<Row> rows = {
        {"sorted by name, not by listing order",
         {{"wlan0", "AA:AA:AA:AA:AA:AA", false, true}, {"eth0", "bb:bb:bb:bb:bb:bb", false, true}},
         QStringLiteral("BB:BB:BB:BB:BB:BB")},
        {"loopback and zero addresses are skipped",
         {{"lo", "00:00:00:00:00:00", true, false}, {"dummy0", "00:00:00:00:00:00", false, true},
          {"eth1", "12:34:56:78:9a:bc", false, true}},
         QStringLiteral("12:34:56:78:9A:BC")},
        {"a card without an address is skipped",
         {{"enp0s1", "", false, true}, {"enp0s2", "02:00:00:00:00:01", false, true}}, QStringLiteral("02:00:00:00:00:01")},
        {"bridges, containers, tunnels and virtual links are skipped",
         {{"br-x", "02:42:00:00:00:01", false, false}, {"docker0", "02:42:00:00:00:02", false, false},
          {"tun0", "", false, false}, {"veth1a2b", "02:42:00:00:00:03", false, false},
          {"virbr0", "52:54:00:00:00:04", false, false}, {"eth0", "52:54:00:12:34:56", false, true}},
         QStringLiteral("52:54:00:12:34:56")},
        {"none qualifies", {{"lo", "", true, false}, {"docker0", "02:42:00:00:00:02", false, false}}, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.intent);
        EXPECT_EQ(pickWorkstationIdentity(row.interfaces), row.expected);
    }
}

TEST(WorkstationIdentity, AddingBridgesOrContainerNetworksDoesNotChangeIt)
{
    ClientSession client;
    QList<NetworkInterfaceAddress> interfaces{{"lo", "00:00:00:00:00:00", true, false},
                                              {"eth0", "52:54:00:12:34:56", false, true}};
    // The source captures the list by reference, so later calls see each interface added below.
    client.session.setNetworkInterfaceSource([&] { return interfaces; });
    const QString before = client.session.getNetMac();
    EXPECT_EQ(before, QStringLiteral("52:54:00:12:34:56"));

    for (const NetworkInterfaceAddress& added :
         {NetworkInterfaceAddress{"docker0", "02:42:ac:11:00:01", false, false},
          NetworkInterfaceAddress{"br-x", "02:42:ac:11:00:02", false, false},
          NetworkInterfaceAddress{"veth0", "02:42:ac:11:00:03", false, false}}) {
        interfaces << added;
        // Every added entry has its second flag false, as the skipped bridge rows do, so eth0
        // stays the answer.
        EXPECT_EQ(client.session.getNetMac(), before) << added.name.toStdString();
    }
}

TEST(WorkstationIdentity, ASetIdentityWinsAndTheMachineIdStandsInForAMissingCard)
{
    ClientSession client;
    // docker0 is the only interface, and it does not qualify, so the identity must come from
    // elsewhere.
    client.session.setNetworkInterfaceSource([] {
        return QList<NetworkInterfaceAddress>{{"docker0", "02:42:ac:11:00:01", false, false}};
    });
    const QString withoutCard = client.session.getNetMac();
    EXPECT_FALSE(withoutCard.isEmpty());
    EXPECT_NE(withoutCard, QStringLiteral("02:42:AC:11:00:01"));
    // The fallback identity is the same on every call.
    EXPECT_EQ(client.session.getNetMac(), withoutCard);
    QFile machineId(QStringLiteral("/etc/machine-id"));
    // Checked only where /etc/machine-id can be read: the fallback is then its trimmed content.
    if (machineId.open(QIODevice::ReadOnly)) {
        EXPECT_EQ(withoutCard, QString::fromLatin1(machineId.readAll()).trimmed());
    }

    // A session using the real machine's interfaces still gets a non-empty identity that stays the
    // same between calls.
    TCanYinPublic thisMachine;
    EXPECT_FALSE(thisMachine.getNetMac().isEmpty());
    EXPECT_EQ(thisMachine.getNetMac(), thisMachine.getNetMac());

    // A stored WorkstationIdentity overrides the interface lookup and is trimmed of its spaces.
    client.session.WriteClientSetting(QStringLiteral("WorkstationIdentity"), QStringLiteral(" 前台-1 "));
    EXPECT_EQ(client.session.getNetMac(), QStringLiteral("前台-1"));
}

TEST(SessionIdentity, TheNetworkIdentityCanBeReplaced)
{
    ClientSession client;
    client.session.setNetMacSource([] { return QStringLiteral("WS-1"); });
    EXPECT_EQ(client.session.getNetMac(), QStringLiteral("WS-1"));
}

TEST(DefaultFiles, InstalledInGbkAndNeverOverwritten)
{
    TempHome home;
    TCanYinPublic session;
    // A caption file written before installing, to show that the install leaves an existing file
    // alone.
    const QString captions = session.iniPath(QStringLiteral("language.cs"));
    writeGbk(captions, QStringLiteral("[FrmAbout]\ncaption=我的关于\n"));

    session.InstallDefaultFiles();

    const QByteArray messages = fileBytes(session.iniPath(QStringLiteral("language.ini")));
    // The built-in message text must be representable in GBK; otherwise the installed bytes would
    // lose characters.
    EXPECT_TRUE(isGbkEncodable(QString::fromUtf8(defaultMessageText())));
    EXPECT_EQ(messages, toGbk(QString::fromUtf8(defaultMessageText())));
    EXPECT_EQ(fromGbk(fileBytes(captions)), QStringLiteral("[FrmAbout]\ncaption=我的关于\n"));
}

TEST(StartOptions, HomeAndSettingsFromTheCommandLine)
{
    // The list has argv form, so its first element is the program name.
    const auto parsed = parseStartOptions({QStringLiteral("kvdesk"), QStringLiteral("--home"), QStringLiteral("/tmp/h"),
                                           QStringLiteral("--settings"), QStringLiteral("/tmp/s.ini")});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->home, QStringLiteral("/tmp/h"));
    EXPECT_EQ(parsed->settings, QStringLiteral("/tmp/s.ini"));

    QString error;
    // An unknown option fails, and it fills in the error text when a pointer is given.
    EXPECT_FALSE(parseStartOptions({QStringLiteral("kvdesk"), QStringLiteral("--bogus")}, &error));
    EXPECT_FALSE(error.isEmpty());
    // A stray positional argument and an option without its value both fail, also when no error
    // pointer is passed.
    EXPECT_FALSE(parseStartOptions({QStringLiteral("kvdesk"), QStringLiteral("stray")}));
    EXPECT_FALSE(parseStartOptions({QStringLiteral("kvdesk"), QStringLiteral("--home")}));
}
