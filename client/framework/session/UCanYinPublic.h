#pragma once
// The client's session object (golPub): company, branch, operator, cashier shift, points rules and
// workstation options of this run, and the helpers many windows share - INI files beside the
// program, the workstation settings, and messages by code.
#include "framework/session/KeptBankApprovals.h"
#include "framework/session/SessionDialogs.h"
#include "framework/session/TillDevices.h"
#include "framework/session/WorkstationIdentity.h"
#include "text/Money.h"
#include "ui/Interaction.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QTreeWidget;
class QWidget;

namespace kv {

class DataGrid;
class FieldReader;
class TCanYinPublic;
class TDM;

// What sets the two client programs apart where they share the framework: the files they keep
// their messages, captions and workstation options in, and what KVTech leaves out (its login is
// for system operators only, its options window has no bill-number rules and a fixed list of
// display kinds, a lost connection ends it without the settings dialog).
struct SessionFiles {
    QString messages = QStringLiteral("language.ini");
    QString captions = QStringLiteral("language.cs");
    QString options = QStringLiteral("VIPOPT.ini");
    // The built-in texts (UTF-8 resources) a new home's message and caption files start with.
    QString defaultMessages = QStringLiteral(":/kv/defaults/language.ini");
    QString defaultCaptions = QStringLiteral(":/kv/defaults/language.cs");

    bool systemOperatorsOnly = false;        // the login accepts only isSys operators
    bool captionCapture = true;              // "INIT" in the status bar records captions
    bool numberingRules = true;              // the options window's bill-number page and Ctrl+F2
    QStringList displayKinds;                // empty: "无设备" and the lines of CUST.txt
    bool settingsOnConnectionLoss = true;    // a lost connection offers the settings dialog
    bool memberCalculationAtExit = true;     // bCloseCalc runs the batch member calculation
    // Gives a new home the print templates it starts with, beside the default files; the
    // program's main installs it (the printing library's installSeedTemplates).
    std::function<void(TCanYinPublic&)> seedTemplates;

    static SessionFiles tech();
};

// The state of one run, under the names every window knows it by.
struct SessionFields {
    // The company, from the server's B_AccountInf.
    QString CompanyName;
    QString CompanyAddr;
    QString CompanyTel;
    QString CompanyFax;
    // Offered to print templates; nothing fills them.
    QString CompanyPostCode;
    QString CompanyFMan;
    QString CompanyCardNo;
    QString CompanyBank;
    QString CompanyBankNo;
    QString CompanyBankAddr;
    QString CompanyRemark;
    // This branch's own company data, from the local B_AccountInf.
    QString LocalCompanyName;
    QString LocalCompanyAddr;
    QString LocalCompanyTel;
    QString LocalCompanyFax;

    // The branch code written as EFD; BranchFilter is empty when the branch may see every branch.
    QString BranchID;
    QString BranchFilter;

    // The logged-in operator.
    int UserAutID = 0;
    QString UserID;
    QString UserName;
    bool UserIsSys = false;

    // The open cashier shift of this workstation; -1 when none is open.
    int ShiftAutID = -1;
    int ShiftUserAutID = -1;

    // Points rules.
    int RecordMoney = 1;
    int CHRecordType = 0;
    int RecordType = 0;
    int ResumeVIPType = 0;
    int ResumeVIPRecord = 0;
    int VIPRecord = 1;
    int VIPAddRecord = 0;

    // Workstation options.
    int CardInputMode = 0;          // 0 card swipe, 1 typed card number
    QString HouseCardNo;
    bool SaleChangeWindow = false;
    bool AskSalesperson = false;
    bool PosMode = false;
    bool PosPrint = false;
    bool AllDiscount = false;
    Money AllDiscountRate = Money::fromWhole(1);
    int DrawerType = 0;             // 0 none, 1 LPT1, 2 LPT2, 3 external program
    QString DrawerProgram;
    int CustDisplayType = -1;       // -1 no customer display, else the display kind
    QString CustDisplayPort = QStringLiteral("COM1");
    int ChargeUnitMinutes = 30;
    int ChargeUnitRounding = 0;     // 0 a begun unit counts, 1 it is dropped
    int TotalRounding = 0;          // 0 whole yuan, 1 tenths, 2 two decimals
    int OrderLeadMinutes = 30;
    int OrderExpireMinutes = 30;
    int CardReaderType = 0;         // 0 keyboard reader, 1 the card reader device
    int CardReaderPort = 0;         // 0-7 for COM1-COM8
    int CardChipType = 0;

    // Run-time state.
    bool CustDisplayOpen = false;
    int CardReaderHandle = 0;       // 0 or less: the card reader is not open
    QString AppDir;                 // the home folder
    bool CaptureCaptions = false;
};

class TCanYinPublic : public SessionFields {
public:
    // dm serves the loading operations; without one only the file helpers work.
    explicit TCanYinPublic(TDM* dm = nullptr, SessionFiles files = {});
    ~TCanYinPublic();
    TCanYinPublic(const TCanYinPublic&) = delete;
    TCanYinPublic& operator=(const TCanYinPublic&) = delete;

    // The session of this program; throws std::logic_error when none was made current.
    static TCanYinPublic& current();
    static bool hasCurrent();
    void makeCurrent();

    const SessionFiles& files() const { return m_files; }
    // Writes the default message and caption files into the home folder where they are missing,
    // and the seed print templates when the files name their installer.
    void InstallDefaultFiles();

    // ---- loading (after login and after the options window) -------------------------------------
    // Company, branch, then LoadVIPRule, LoadCurrentShift and LoadWorkstationOptions. Server
    // errors (remote::RemoteError) are not caught.
    void LoadCompanyInfo();
    void LoadVIPRule();
    void LoadCurrentShift();
    void LoadWorkstationOptions();

    // ---- INI files in the home folder (file names relative to AppDir) -----------------------------
    // A missing key reads as its own name and is added to the file as key=key, so that a missing
    // caption shows and can be filled in later.
    QString ReadIniText(const QString& file, const QString& section, const QString& key);
    // Writes only when the stored value differs.
    void WriteIniText(const QString& file, const QString& section, const QString& key, const QString& value);
    // Writes only when the stored value is empty or missing.
    void EnsureIniText(const QString& file, const QString& section, const QString& key, const QString& value);
    // Always writes, into file + ".ini".
    void WriteCaptionText(const QString& file, const QString& section, const QString& key, const QString& value);
    // The full path of a file beside the program.
    QString iniPath(const QString& file) const;
    // Bank card approvals of settlements that did not save, by bill number: they outlive the
    // checkout window and the program, so the bill's next settlement does not charge again.
    KeptBankApprovals keptBankApprovals() const { return KeptBankApprovals(iniPath(QStringLiteral("BankApprovals.ini"))); }

    // ---- workstation settings (key "SOFTWARE\\Microsoft\\vk") -----------------------------------------
    QString ReadClientSetting(const QString& name) const;
    void WriteClientSetting(const QString& name, const QString& text);

    // ---- messages ------------------------------------------------------------------------------------
    // The text of a code in the message file; a missing code answers the code itself and is added
    // to the file.
    QString GetMessageText(const QString& section, const QString& code);
    // The text of code in section "china", as a Yes/No question (true for Yes) or as information
    // (false).
    bool ShowMessageCode(const QString& code, bool ask = false);

    // ---- grid settings, filter panels and dictionary trees (bodies in framework/session/SessionGrids.cpp) -----------------
    // Shows the grid's columns as the workstation's dit_Grid rows of key say; the first time, when
    // key has no rows, writes one row per grid column from the grid's design instead.
    void ApplyGridSettings(DataGrid& grid, const QString& key);
    // Stores the grid's column order and widths into the rows of key.
    void SaveGridSettings(DataGrid& grid, const QString& key);
    // The column editor of key, modal; true when it saved. An empty key gives false, no window.
    bool EditGridColumns(const QString& key);
    // The filter editors of the list window key in box (S_FrmFilter rows in iOrder order).
    void BuildFilterPanel(QWidget& box, const QString& key);
    // The condition of the filled filter editors of box; empty when none takes part.
    QString BuildFilterWhere(const QWidget& box);
    // A flat tree: the dictionary's root title ("all") first, then one node per row. Mode 0 reads
    // the S_Dit rows whose keyColumn holds value; mode 1 reads keyColumn and textColumn of table
    // where prefix + value (value is an SQL literal, made by kv::sql). hint is the field that a
    // chosen node filters.
    void FillDictTree(QTreeWidget& tree, int mode, const QString& prefix, const QString& table, const QString& hint,
                      const QString& textColumn, const QString& value, const QString& keyColumn);
    // The filter field editor of the list window key, modal. The rows it edits are SQL that every
    // workstation runs, so only system operators may open it (others get message 0011).
    void EditFilterFields(const QString& key);

    // ---- workstation identity ------------------------------------------------------------------------
    // The workstation setting "WorkstationIdentity" when set, else the hardware address of the
    // first network card, else the machine id (WorkstationIdentity.h).
    QString getNetMac() const;
    void setNetMacSource(std::function<QString()> source)
    {
        m_netMacSource = std::move(source);
        m_saveStation.clear();
    }
    // The interfaces getNetMac chooses from; this machine's unless replaced.
    void setNetworkInterfaceSource(std::function<QList<NetworkInterfaceAddress>()> source)
    {
        m_interfaceSource = std::move(source);
        m_saveStation.clear();
    }

    // ---- what the session asks of the desktop ----------------------------------------------------------
    Interaction& interaction() { return m_interaction; }
    Prompter& prompter() { return *m_interaction.prompter; }
    DesktopOpener& opener() { return *m_interaction.opener; }
    FileDialogs& fileDialogs() { return *m_interaction.fileDialogs; }
    int runModal(QDialog& dialog) { return m_interaction.modalRunner->run(dialog); }

private:
    TDM& dm() const;
    void resolveBranch();

    TDM* m_dm = nullptr;
    SessionFiles m_files;
    Interaction m_interaction;
    std::function<QString()> m_netMacSource;
    std::function<QList<NetworkInterfaceAddress>()> m_interfaceSource;
    // The workstation identity written beside each save key, looked up once (getNetMac reads the
    // settings and the network cards).
    mutable QString m_saveStation;

    // ==== bill numbers, bill rules, session dialogs and devices =====================================
    // Bodies in framework/session/Session*.cpp.
public:
    // ---- numbers and checks ----------------------------------------------------------------------
    // The next number of the document kind key (a row of the local Dit_BillID) that column of
    // table on the server does not hold yet; numbers found taken are used up.
    QString NewBillNo(const QString& key, const QString& table, const QString& column);
    // The first code after start (its trailing digits counted up, width kept) that column of
    // table does not hold; empty for an empty start or one that does not end in a digit.
    QString NextFreeCode(const QString& start, const QString& table, const QString& column);
    // Whether another record of table holds value in column. keyField is the key of the record
    // being edited (its own row does not count); null or NULL-valued for a new record. extra is a
    // further condition of the caller's own SQL text (empty for none).
    bool ValueExists(const FieldReader* keyField, const QString& table, const QString& extra,
                     const QString& value, const QString& column);
    bool ValueExists(const QString& keyFieldName, const QVariant& keyValue, const QString& table,
                     const QString& extra, const QString& value, const QString& column);
    // The highest line group number KID of the member sale lines, 0 when there are none.
    int GetMaxYWKID();

    // ---- bill rules ------------------------------------------------------------------------------
    // Recomputes the money of the open bill billNo and writes it into the bill in one transaction
    // that checks the bill still holds the card and discount it was computed for; a finished or
    // unknown bill is left as it is.
    void RecalcBill(const QString& billNo);
    // Sets the state of room roomId of this branch (0 free, 1 in use, 2 reserved, 3 out of
    // service) with billNo as its bill; freeing a room with a bill number frees it only while it
    // still holds that bill.
    bool SetRoomStatus(const QString& billNo, const QString& roomId, int status);
    bool SetEmployeeStatus(const QString& employeeId, const QString& statusWord);
    void AddBillLog(const QString& billNo, const QString& roomId, const QString& text);

    // ---- shared dialogs (see SessionDialogs.h) -----------------------------------------------------
    QString FindEmployee(const QString& filter);
    QString FindGoods(const QString& filter, bool stockItemsOnly);
    QString FindPartner(bool partnerKind, const QString& kindFilter);
    QString PickSurnameTitle();
    // True when confirmed; then payWay (and for the Ex form tendered and change) are set, else
    // they are left as they were.
    bool AskGathReturn(Money due, QString& payWay);
    bool AskGathReturnEx(Money due, QString& tendered, QString& change, QString& payWay);
    QString InputNumber(bool amountMode, Money limit);
    QString AskReason(int mode);
    void PrintWithTemplate(const PrintRequest& request);
    // The member dialogs (SessionDialogs.h): the found member's Aut_ID or 0, the swiped card's
    // text, the typed password, and the editor (-1: a new member).
    qint64 FindMember();
    std::optional<QString> SwipeCard();
    std::optional<QString> AskMemberPassword();
    void EditMember(qint64 memberAutId, bool readOnly);
    SessionDialogs& dialogs() { return m_dialogs; }

    // ---- devices ----------------------------------------------------------------------------------
    // Opens the cash drawer as DrawerType says; message 1041 when its port fails.
    void OpenCashDrawer();
    // Whether the device or file can be opened for writing; message 1041 when not.
    bool CanOpenDevice(const QString& name);
    TillDevices& devices() { return m_devices; }
    kv::devices::CardReader& cardReader() { return *m_devices.cardReader; }
    kv::devices::CustomerDisplay& customerDisplay() { return *m_devices.customerDisplay; }
    // The kinds of customer display this workstation knows (CUST.txt beside the program).
    QString displayKindFile() const { return iniPath(QStringLiteral("CUST.txt")); }

    // ---- clock ------------------------------------------------------------------------------------
    // The workstation's time, for bill numbers, bill time and the bill log; tests fix it.
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    // One reading and checked writing of RecalcBill; false when the bill changed in between.
    bool recalcBillOnce(const QString& billNo);

    SessionDialogs m_dialogs = SessionDialogs::standIns([this] { ShowMessageCode(QStringLiteral("9101")); });
    TillDevices m_devices = TillDevices::fromSettings([this] { return displayKindFile(); });
    std::function<QDateTime()> m_clock;
    // ==== end of bill numbers, bill rules, session dialogs and devices ===============================
};

// The session object of this program (TCanYinPublic::current()).
inline TCanYinPublic& golPub()
{
    return TCanYinPublic::current();
}

} // namespace kv
