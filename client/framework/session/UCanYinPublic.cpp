/*
 * Holds one client run's session and fills it. LoadCompanyInfo reads the company from the server
 * and the branch's own data from the local store, then resolves the branch and loads the points
 * rules, this workstation's open shift and its options. Every INI file name is resolved against
 * AppDir, and messages, captions and options are all read through ReadIniText. A file-scope
 * pointer makes one object reachable as current().
 */
#include "framework/session/UCanYinPublic.h"

#include "dataset/ClientDataset.h"
#include "framework/session/DefaultFiles.h"
#include "framework/session/UDM.h"
#include "framework/session/WorkstationIdentity.h"
#include "schema/TypeKinds.h"
#include "settings/Home.h"
#include "settings/SettingsStore.h"
#include "text/IniFile.h"

#include <stdexcept>
#include <type_traits>
#include <variant>

namespace kv {

namespace {

// Set by makeCurrent and cleared only by the destructor of that same object, so destroying another
// session leaves it in place.
TCanYinPublic* g_current = nullptr;

const QString ClientSettingsKey = QStringLiteral("SOFTWARE\\Microsoft\\vk");
const QString MessageSection = QStringLiteral("china");
const QString OptionsSection = QStringLiteral("VIPSet");
// The tabs of the type dictionary; the branch tab's caption is the BType of branch rows.
const QString TypeTabSection = QStringLiteral("FrmBTypebsSkinTabControl1");

// ---- workstation options -------------------------------------------------------------------------

int integerOr(const QString& text, int fallback)
{
    // Blanks around the number are ignored; text that does not read gives the fallback, so "abc"
    // for JSTime reads as 30.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

bool isTrue(const QString& text)
{
    // Only the exact lowercase text counts: "True", "1" or an empty value read as false.
    return text == u"true";
}

using OptionField =
    std::variant<int SessionFields::*, bool SessionFields::*, QString SessionFields::*, Money SessionFields::*>;

// One option of the options file; the field is a member pointer of one of four types, so one table
// drives every read.
struct OptionRule {
    const char* key;
    const char* fallback;
    OptionField field;
    int offset = 0;   // added to an integer option
};

// Each option's key in VIPOPT.ini, its default and its field, in the order they are read.
const OptionRule kOptionRules[] = {
    {"comSKType", "0", &SessionFields::CardInputMode},
    {"edtVIP", "", &SessionFields::HouseCardNo},
    {"bGathReturn", "", &SessionFields::SaleChangeWindow},
    {"bGathEmp", "", &SessionFields::AskSalesperson},
    {"bPOS", "", &SessionFields::PosMode},
    {"bPOSPrint", "", &SessionFields::PosPrint},
    {"comBOXType", "0", &SessionFields::DrawerType},
    {"edtFile", "", &SessionFields::DrawerProgram},
    {"comCustBoxType", "0", &SessionFields::CustDisplayType, -1},   // the list's first entry is "none"
    {"comPort", "COM1", &SessionFields::CustDisplayPort},
    {"bAllDiscount", "", &SessionFields::AllDiscount},
    {"ADiscount", "1", &SessionFields::AllDiscountRate},
    {"JSTime", "30", &SessionFields::ChargeUnitMinutes},
    {"JSType", "0", &SessionFields::ChargeUnitRounding},
    {"HJMolin", "0", &SessionFields::TotalRounding},
    {"XFOrder", "30", &SessionFields::OrderLeadMinutes},
    {"XFOrderOut", "30", &SessionFields::OrderExpireMinutes},
    {"comCarType", "0", &SessionFields::CardReaderType},
    {"ComCardPort", "0", &SessionFields::CardReaderPort},
    {"RGCarType", "0", &SessionFields::CardChipType},
};

// Converts value to the rule's field; a number that does not read takes the default.
void storeOption(SessionFields& fields, const OptionRule& rule, const QString& value)
{
    // The default serves the int and Money fields when the value does not read: ADiscount stored
    // as "x" takes the parsed "1".
    const QString fallback = QString::fromLatin1(rule.fallback);
    std::visit(
        [&](auto member) {
            using Field = std::remove_reference_t<decltype(fields.*member)>;
            // std::visit passes the rule's member pointer, and if constexpr keeps only the
            // conversion for that field's type.
            if constexpr (std::is_same_v<Field, int>)
                fields.*member = integerOr(value, fallback.toInt()) + rule.offset;
            else if constexpr (std::is_same_v<Field, bool>)
                fields.*member = isTrue(value);
            else if constexpr (std::is_same_v<Field, Money>)
                fields.*member = Money::parse(value).value_or(*Money::parse(fallback));
            else
                fields.*member = value;
        },
        rule.field);
}

// ---- server and local rows -------------------------------------------------------------------------

// Opens sql on the server; the cursor stands on the first row, if any.
void openServer(ClientDataset& rows, TDM& dm, const QString& sql, const QVariantList& params = {})
{
    rows.setConnection(&dm.SocketCon());
    rows.open(sql, params);
}

QString text(const ClientDataset& rows, const char* field)
{
    return rows.field(QString::fromLatin1(field)).asString();
}

int integer(const ClientDataset& rows, const char* field)
{
    return int(rows.field(QString::fromLatin1(field)).asInteger());
}

int atLeastOne(int value)
{
    // A zero in the rule table becomes 1; negative values are kept as read.
    return value == 0 ? 1 : value;
}

} // namespace

// Starts from SessionFiles' defaults and replaces every file name and every switch; seedTemplates
// stays unset here.
SessionFiles SessionFiles::tech()
{
    SessionFiles tech;
    tech.messages = QStringLiteral("JSlanguage.ini");
    tech.captions = QStringLiteral("JSlanguage.cs");
    tech.options = QStringLiteral("JSVIPOPT.ini");
    tech.defaultMessages = QStringLiteral(":/kv/techboard/JSlanguage.ini");
    tech.defaultCaptions = QStringLiteral(":/kv/techboard/JSlanguage.cs");
    tech.systemOperatorsOnly = true;
    tech.captionCapture = false;
    tech.numberingRules = false;
    // The stored index is the kind + 1, as with CUST.txt's list; the last entry is a second "none".
    tech.displayKinds = {QStringLiteral("无设备"), QStringLiteral("通用LED8"), QStringLiteral("无设备")};
    tech.settingsOnConnectionLoss = false;
    tech.memberCalculationAtExit = false;
    return tech;
}

TCanYinPublic::TCanYinPublic(TDM* dm, SessionFiles files)
    : m_dm(dm)
    , m_files(std::move(files))
{
    // m_dialogs and m_devices are already built by now, but the display kind path is worked out by
    // a lambda when it is called, so it reads AppDir then.
    AppDir = Home::root();
}

TCanYinPublic::~TCanYinPublic()
{
    if (g_current == this)
        g_current = nullptr;
}

TCanYinPublic& TCanYinPublic::current()
{
    if (!g_current)
        throw std::logic_error("no session object is current");
    return *g_current;
}

bool TCanYinPublic::hasCurrent()
{
    return g_current != nullptr;
}

void TCanYinPublic::makeCurrent()
{
    g_current = this;
}

void TCanYinPublic::InstallDefaultFiles()
{
    installDefaultFile(iniPath(m_files.messages), builtInFile(m_files.defaultMessages));
    installDefaultFile(iniPath(m_files.captions), builtInFile(m_files.defaultCaptions));
    if (m_files.seedTemplates)
        m_files.seedTemplates(*this);
}

TDM& TCanYinPublic::dm() const
{
    // A session built without a data module throws here on its first server or local-store access,
    // while the INI and settings helpers keep working.
    if (!m_dm)
        throw std::logic_error("the session has no data module");
    return *m_dm;
}

// ---- loading ---------------------------------------------------------------------------------------

void TCanYinPublic::LoadCompanyInfo()
{
    // The company as the server holds it; openServer leaves the cursor on the first row, which
    // text() reads.
    ClientDataset company;
    openServer(company, dm(), QStringLiteral("select * from B_AccountInf"));
    CompanyName = text(company, "CompanyName");
    CompanyAddr = text(company, "CompanyAddr");
    CompanyTel = text(company, "CompanyTel");
    CompanyFax = text(company, "CompanyFax");

    ClientDataset local;
    // The branch's own copy of B_AccountInf comes from the local store, and first() puts the
    // cursor on its first row before the fields are read.
    local.loadPacket(TDM::openLocal(dm().DBDitCon(), QStringLiteral("select * from B_AccountInf")));
    local.first();
    LocalCompanyName = text(local, "CompanyName");
    LocalCompanyAddr = text(local, "CompanyAddr");
    LocalCompanyTel = text(local, "CompanyTel");
    LocalCompanyFax = text(local, "CompanyFax");
    BranchID = text(local, "F_ID");

    resolveBranch();
    LoadVIPRule();
    LoadCurrentShift();
    LoadWorkstationOptions();
}

void TCanYinPublic::resolveBranch()
{
    // The BType of branch rows is a caption read through ReadIniText, so a missing caption adds
    // key=key and the lookup uses the key name.
    const QString branchKind =
        ReadIniText(m_files.captions, TypeTabSection, schema::typeKindCaptionKey(schema::TypeKind::Branch));
    // With no branch in the local data, the first branch row on the server by Aut_ID supplies the
    // code.
    if (BranchID.isEmpty()) {
        ClientDataset first;
        openServer(first, dm(), QStringLiteral("Select top 1 * from B_BaseType where BType=? order by Aut_ID"),
                   {branchKind});
        BranchID = text(first, "TName");
    }
    // Cleared first, so a branch that fails the check below is left with no filter rather than the
    // previous one.
    BranchFilter.clear();
    ClientDataset branch;
    openServer(branch, dm(), QStringLiteral("Select * from B_BaseType where BType=? and TName=?"),
               {branchKind, BranchID});
    // Zero rows, or several with this kind and name, leave BranchID empty.
    if (branch.recordCount() != 1) {
        BranchID.clear();
        return;
    }
    // A row whose isFD is false restricts the filter to the branch's own code; isFD true keeps it
    // empty.
    if (!branch.field(QStringLiteral("isFD")).asBoolean())
        BranchFilter = BranchID;
}

void TCanYinPublic::LoadVIPRule()
{
    ClientDataset rule;
    openServer(rule, dm(), QStringLiteral("select * from P_VIPRule"));
    // RecordMoney and VIPRecord read as 0 become 1; the other rules are taken as stored.
    RecordMoney = atLeastOne(integer(rule, "RecordMoney"));
    CHRecordType = integer(rule, "CHRecordType");
    RecordType = integer(rule, "RecordType");
    ResumeVIPType = integer(rule, "ResumeVIPType");
    ResumeVIPRecord = integer(rule, "ResumeVIPRecord");
    VIPRecord = atLeastOne(integer(rule, "VIPRecord"));
    VIPAddRecord = integer(rule, "VIPAddRecord");
}

void TCanYinPublic::LoadCurrentShift()
{
    ClientDataset shift;
    // An open shift is a row of this workstation's NetMac whose isJB is false.
    openServer(shift, dm(), QStringLiteral("select * from D_PosBC where NetMac=? and isJB=false"), {getNetMac()});
    if (shift.isEmpty()) {
        ShiftAutID = -1;
        ShiftUserAutID = -1;
        return;
    }
    ShiftAutID = integer(shift, "Aut_ID");
    ShiftUserAutID = integer(shift, "uAut_ID");
}

void TCanYinPublic::LoadWorkstationOptions()
{
    for (const OptionRule& rule : kOptionRules) {
        const QString key = QString::fromLatin1(rule.key);
        const QString value = ReadIniText(m_files.options, OptionsSection, key);
        // A missing key reads as its own name, so an empty value or one equal to the key takes the
        // default; for comCustBoxType, 0 plus offset -1 gives -1.
        storeOption(*this, rule, value.isEmpty() || value == key ? QString::fromLatin1(rule.fallback) : value);
    }
}

// ---- INI files -------------------------------------------------------------------------------------

QString TCanYinPublic::iniPath(const QString& file) const
{
    return Home::resolve(AppDir, file);
}

QString TCanYinPublic::ReadIniText(const QString& file, const QString& section, const QString& key)
{
    IniFile ini(iniPath(file));
    const QString value = ini.readString(section, key, key);
    // Only a key that is really absent from the section is written; a stored key=key line is found
    // by the case-insensitive check and left alone.
    if (value == key && !ini.keys(section).contains(key, Qt::CaseInsensitive))
        ini.writeString(section, key, key);
    return value;
}

void TCanYinPublic::WriteIniText(const QString& file, const QString& section, const QString& key, const QString& value)
{
    IniFile ini(iniPath(file));
    if (ini.readString(section, key) != value)
        ini.writeString(section, key, value);
}

void TCanYinPublic::EnsureIniText(const QString& file, const QString& section, const QString& key, const QString& value)
{
    IniFile ini(iniPath(file));
    if (ini.readString(section, key).isEmpty())
        ini.writeString(section, key, value);
}

void TCanYinPublic::WriteCaptionText(const QString& file, const QString& section, const QString& key,
                                     const QString& value)
{
    IniFile(iniPath(file + QStringLiteral(".ini"))).writeString(section, key, value);
}

// ---- workstation settings -------------------------------------------------------------------------

QString TCanYinPublic::ReadClientSetting(const QString& name) const
{
    const SettingsKey key = SettingsKey::open(ClientSettingsKey, false);
    // Opened without creating it; a workstation with no key reads every setting as empty.
    return key.exists() ? key.readString(name) : QString();
}

void TCanYinPublic::WriteClientSetting(const QString& name, const QString& text)
{
    SettingsKey::open(ClientSettingsKey, true).writeString(name, text);
}

// ---- messages -----------------------------------------------------------------------------------------

QString TCanYinPublic::GetMessageText(const QString& section, const QString& code)
{
    // Either part empty answers a fixed text without opening the message file, so no empty key is
    // added to it.
    if (section.isEmpty() || code.isEmpty())
        return QStringLiteral("没有对应ID值");
    return ReadIniText(m_files.messages, section, code);
}

bool TCanYinPublic::ShowMessageCode(const QString& code, bool ask)
{
    const QString text = GetMessageText(MessageSection, code);
    // As a question the operator's choice is returned; as information the result is always false.
    if (ask)
        return prompter().askYesNo(QStringLiteral("确认"), text);
    prompter().inform(QStringLiteral("提示"), text);
    return false;
}

// ---- workstation identity ----------------------------------------------------------------------------

QString TCanYinPublic::getNetMac() const
{
    // An installed source overrides everything, including the WorkstationIdentity setting; without
    // one, the interfaces come from the replaceable source or from this machine.
    if (m_netMacSource)
        return m_netMacSource();
    return workstationIdentity(ReadClientSetting(QStringLiteral("WorkstationIdentity")),
                               m_interfaceSource ? m_interfaceSource() : machineInterfaces());
}

} // namespace kv
