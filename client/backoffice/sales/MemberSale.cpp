/*
 * Drives a member sale: TCDSale holds the sale's lines, CDVIP the member, and CDGoods and CDEmp
 * the catalogues, all on one server connection. A member is found with LoadMember and copied onto
 * the lines. Goods are added or entered as lines, each carrying the member's columns and discount.
 * checkout re-reads the member and checks card state, password, balance and uses, then asks for
 * change. In one server transaction it checks again, writes the lines and books the card. Kind
 * decides whether a sale number is kept across lines and whether removing the last empty line
 * closes the sale.
 */
#include "sales/MemberSale.h"

#include "dataset/DatasetTransaction.h"
#include "framework/operators/OperatorRights.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/business/ServerTransaction.h"
#include "framework/business/ShiftGate.h"
#include "framework/business/MemberLedger.h"
#include "framework/rules/DiscountRate.h"
#include "framework/rules/MemberWords.h"
#include "scramble/Scramble.h"

#include <QSet>

#include <stdexcept>

namespace kv::sales {

namespace {

// Right code checked as a command right before topUp opens the member's top-up.
const QString TopUpRight = QStringLiteral("3005");
// The change window's way for a bank card payment; every other answer is cash.
const QString BankCardWay = QStringLiteral("银联刷卡");
// Template suffix print uses when it is given no command tag.
constexpr int SaleCommand = 3002;

// The goods columns a line copies from the catalogue, in the lines' order.
const QStringList GoodsColumns = {
    QStringLiteral("AG_ID"),    QStringLiteral("GType"),     QStringLiteral("G_ID"),        QStringLiteral("G_Name"),
    QStringLiteral("G_Unit"),   QStringLiteral("G_BarCode"), QStringLiteral("G_PY"),        QStringLiteral("TypeName"),
    QStringLiteral("MarkName"), QStringLiteral("I_Price"),   QStringLiteral("S_Price"),     QStringLiteral("P_Price"),
    QStringLiteral("B_Price"),  QStringLiteral("XNum"),      QStringLiteral("PArea"),       QStringLiteral("MaxStoreNum"),
    QStringLiteral("MinStoreNum"), QStringLiteral("TCMoney"), QStringLiteral("Contraint"),  QStringLiteral("UseTime"),
    QStringLiteral("Remark"),   QStringLiteral("FLMoney"),   QStringLiteral("isCH")};

// What a cleared line loses besides the goods.
const QStringList LineValueColumns = {QStringLiteral("DisCount"), QStringLiteral("Amount"), QStringLiteral("YPrice"),
                                      QStringLiteral("Total"), QStringLiteral("JRecord")};

// The member columns a line copies: line column, member column. The password stays with the
// member: a line never carries it.
const QList<QPair<QString, QString>> MemberColumns = {
    {QStringLiteral("VIPAut_ID"), QStringLiteral("Aut_ID")},
    {QStringLiteral("P_VIP"), QStringLiteral("P_VIP")},
    {QStringLiteral("P_Code"), QStringLiteral("P_Code")},
    {QStringLiteral("VIPName"), QStringLiteral("VIPName")},
    {QStringLiteral("VIPType"), QStringLiteral("VIPType")},
    {QStringLiteral("VIPClass"), QStringLiteral("VIPClass")},
    {QStringLiteral("VIPRecord"), QStringLiteral("VIPRecord")},
    {QStringLiteral("VIPTotal"), QStringLiteral("VIPTotal")},
    {QStringLiteral("VIPUseRecord"), QStringLiteral("VIPUseRecord")},
    {QStringLiteral("VIPNoRecord"), QStringLiteral("VIPNoRecord")},
    {QStringLiteral("VIPMoney"), QStringLiteral("VIPMoney")},
    {QStringLiteral("VIPTimes"), QStringLiteral("VIPTimes")},
    {QStringLiteral("VIPUseTimes"), QStringLiteral("VIPUseTimes")},
    {QStringLiteral("VIPImage"), QStringLiteral("VIPImage")},
    {QStringLiteral("VIPDiscount"), QStringLiteral("Discount")},
    {QStringLiteral("JoinDate"), QStringLiteral("JoinDate")},
    {QStringLiteral("EndDate"), QStringLiteral("EndDate")},
    {QStringLiteral("DEFD"), QStringLiteral("EFD")},
    {QStringLiteral("VIPBirthDate"), QStringLiteral("VIPBirthDate")},
    {QStringLiteral("VIPNBirthDate"), QStringLiteral("VIPNBirthDate")},
};

// The query openMember runs; every re-read of the member by id goes through it.
const QString MemberById = QStringLiteral("Select * from P_VIP where Aut_ID=?");

// Both helpers read the dataset's current row, so its row position decides which line or member is
// read.
Money moneyOf(const ClientDataset& rows, const char* field)
{
    return rows.field(QString::fromLatin1(field)).asMoney();
}

QString textOf(const ClientDataset& rows, const char* field)
{
    return rows.field(QString::fromLatin1(field)).asString();
}

} // namespace

// Gathers the card state that memberRefusal and usesRefusal judge, from the member's current row;
// EndDate loses its time of day.
MemberStanding standingOf(const ClientDataset& member)
{
    MemberStanding standing;
    standing.type = textOf(member, "VIPType");
    standing.status = textOf(member, "VIPStatus");
    standing.usesBought = moneyOf(member, "VIPTimes");
    standing.usesTaken = moneyOf(member, "VIPUseTimes");
    standing.expires = member.field(QStringLiteral("isXQ")).asBoolean();
    standing.endDate = member.field(QStringLiteral("EndDate")).asDateTime().date();
    return standing;
}

MemberSale::MemberSale(TCanYinPublic& session, remote::Connection& server, Kind kind)
    : m_session(session), m_server(server), m_kind(kind)
{
    // The lines and the member have their own providers, the two catalogues share DPSQL, and all
    // four use the same server.
    const QList<QPair<ClientDataset*, const char*>> datasets = {
        {&TCDSale, "DPSQL1"}, {&CDVIP, "DPSQL5"}, {&CDGoods, "DPSQL"}, {&CDEmp, "DPSQL"}};
    for (const auto& [dataset, provider] : datasets) {
        dataset->setConnection(&server);
        dataset->setProviderName(QString::fromLatin1(provider));
    }
}

// ---- datasets ---------------------------------------------------------------------------------------

void MemberSale::loadCatalogues()
{
    // Loaded whole; SaveLine and addGoods locate goods here and return false until this has run.
    CDGoods.open(QStringLiteral("select * from B_Goods"));
    CDEmp.open(QStringLiteral("select * from B_Emp"));
}

void MemberSale::openEmpty()
{
    // 1<>1 matches no row, giving an empty dataset with D_YW's columns, ready for append.
    TCDSale.open(QStringLiteral("Select * from D_YW where 1<>1"));
    CDVIP.close();
}

void MemberSale::openSaved(const QString& yid, const QString& billType)
{
    // The member id comes from the reopened lines or, when they hold none, from whatever CDVIP
    // holds; zero or less closes CDVIP.
    TCDSale.open(QStringLiteral("Select * from D_YW where YID=? and BillType=?"), {yid, billType});
    const qint64 member = memberAutId();
    if (member > 0)
        openMember(member);
    else
        CDVIP.close();
}

void MemberSale::close()
{
    TCDSale.close();
    CDVIP.close();
}

bool MemberSale::hasNumber() const
{
    // These three test the current line only, so with several lines the answer follows the row
    // position.
    return hasLines() && !textOf(TCDSale, "YID").isEmpty();
}

bool MemberSale::hasMember() const
{
    return hasLines() && !textOf(TCDSale, "P_VIP").isEmpty();
}

bool MemberSale::lineHasGoods() const
{
    return hasLines() && !textOf(TCDSale, "G_Name").isEmpty();
}

QString MemberSale::cardType() const
{
    // The lines' copy comes before CDVIP, so a member looked up but not yet copied does not change
    // the type of a sale that already carries one.
    if (hasMember())
        return textOf(TCDSale, "VIPType");
    return CDVIP.isOpen() && !CDVIP.isEmpty() ? textOf(CDVIP, "VIPType") : QString();
}

bool MemberSale::isUseCard() const
{
    const QString type = cardType();
    return type == CountCard || type == PeriodCard;
}

SaleSums MemberSale::sums() const
{
    SaleSums sums;
    // A closed sale sums to a default SaleSums.
    if (!TCDSale.isOpen())
        return sums;
    // Every line counts, saved or not; e.g. lines with Total 10 and 15 give a total of 25.
    for (int row = 0; row < TCDSale.recordCount(); ++row) {
        const RowView line = TCDSale.row(row);
        sums.total += line.field(QStringLiteral("Total")).asMoney();
        sums.points += line.field(QStringLiteral("JRecord")).asMoney();
        sums.amount += line.field(QStringLiteral("Amount")).asMoney();
    }
    return sums;
}

PointsRules MemberSale::pointsRules() const
{
    // The points rules are the session's current settings, not values stored on the lines.
    return {m_session.RecordMoney, m_session.RecordType, m_session.CHRecordType};
}

// ---- member -----------------------------------------------------------------------------------------

bool MemberSale::LoadMember(const QString& text, bool byCard, qint64 memberAutId)
{
    // Card input is matched exactly as read; a typed number or mobile is trimmed first.
    const QString typed = byCard ? text : text.trimmed();
    // An explicit Aut_ID comes before the text, with -1 meaning none is given; empty text and no
    // id close CDVIP.
    if (memberAutId != -1)
        openMember(memberAutId);
    else if (typed.isEmpty())
        CDVIP.close();
    else if (byCard)
        CDVIP.open(QStringLiteral("Select * from P_VIP where P_Code=?"), {typed});
    else
        CDVIP.open(QStringLiteral("Select * from P_VIP where P_VIP=? or VIPMobile=?"), {typed, typed});
    // No row, or several rows when a number matches another member's mobile, counts as not found
    // and brings back the sale's member.
    if (!CDVIP.isOpen() || CDVIP.recordCount() != 1) {
        showSaleMember();
        return false;
    }
    QString refusal = memberRefusal(standingOf(CDVIP), m_session.now().date());
    // The goods chosen were priced at the discount of the member they were chosen for.
    if (refusal.isEmpty() && hasUnsavedGoods()
        && CDVIP.field(QStringLiteral("Aut_ID")).asInteger() != TCDSale.field(QStringLiteral("VIPAut_ID")).asInteger())
        refusal = QStringLiteral("9382");
    if (!refusal.isEmpty()) {
        m_session.ShowMessageCode(refusal);
        showSaleMember();
        return false;
    }
    return true;
}

bool MemberSale::hasUnsavedGoods() const
{
    // Only lines without a server Aut_ID are unsaved; with no member on the current line there are
    // none.
    if (!hasMember())
        return false;
    for (int row = 0; row < TCDSale.recordCount(); ++row) {
        const RowView line = TCDSale.row(row);
        if (line.field(QStringLiteral("Aut_ID")).isNull() && !line.field(QStringLiteral("G_Name")).asString().isEmpty())
            return true;
    }
    return false;
}

// A text that finds nobody, or a card refused, leaves the sale with the member its lines hold, and
// that member stays on screen: a blank panel would hide who pays for the sale.
void MemberSale::showSaleMember()
{
    if (hasMember())
        openMember(TCDSale.field(QStringLiteral("VIPAut_ID")).asInteger());
    else
        CDVIP.close();
}

void MemberSale::CopyMemberToLine()
{
    if (!CDVIP.isOpen() || CDVIP.isEmpty())
        return;
    // Without a sale number the lines are replaced by a fresh sale of one line, which then
    // receives the member.
    if (!hasNumber())
        StartNewSale();
    copyMember(CDVIP);
}

void MemberSale::copyMember(const ClientDataset& member)
{
    // Writes into the current line only; other lines keep their member columns.
    TCDSale.edit();
    for (const auto& [lineColumn, memberColumn] : MemberColumns)
        copyValue(lineColumn, member.field(memberColumn));
    TCDSale.post();
}

// An empty value goes only where the line holds one, so a new line sends the server no column it
// would leave empty anyway.
void MemberSale::copyValue(const QString& lineColumn, const FieldReader& source)
{
    const Field target = TCDSale.field(lineColumn);
    // Null onto null is skipped; a non-null line value is always overwritten, even by null, so no
    // value of an earlier member stays on the line.
    if (!source.isNull() || !target.isNull())
        target.setValue(source.value());
}

void MemberSale::reloadMemberIntoLines()
{
    // Zero or less means no member, so nothing is re-read.
    const qint64 member = memberAutId();
    if (member <= 0)
        return;
    openMember(member);
    // Used after a top-up, so unsaved lines carry the member's new balance and uses.
    if (CDVIP.recordCount() == 1 && hasLines())
        copyMemberIntoLines(CDVIP);
}

// Lines saved already keep the member as they booked it. Only lines whose copy differs are
// written: as a rule the member has not changed.
void MemberSale::copyMemberIntoLines(const ClientDataset& member)
{
    QList<QPair<int, int>> columns;   // field indexes of the line's column and the member's
    for (const auto& [lineColumn, memberColumn] : MemberColumns)
        columns.append({TCDSale.fieldIndex(lineColumn), member.fieldIndex(memberColumn)});
    // True when every copied column on the line already equals the member's value.
    const auto copies = [&member, &columns](const RowView& line) {
        for (const auto& [lineField, memberField] : columns) {
            if (line.field(lineField).value() != member.field(memberField).value())
                return false;
        }
        return true;
    };
    // The row position is restored, since copyMember writes to the current row.
    const int current = TCDSale.currentRow();
    for (int row = 0; row < TCDSale.recordCount(); ++row) {
        const RowView line = TCDSale.row(row);
        if (!line.field(QStringLiteral("Aut_ID")).isNull() || copies(line))
            continue;
        TCDSale.moveTo(row);
        copyMember(member);
    }
    TCDSale.moveTo(current);
}

void MemberSale::topUp(qint64 member)
{
    if (member <= 0)
        return;
    // The right is checked on the server for the logged-in operator; without it 0011 is shown and
    // nothing opens.
    if (!operatorHasRight(m_server, m_session.UserAutID, m_session.UserIsSys, TopUpRight, RightKind::Command)) {
        m_session.ShowMessageCode(QStringLiteral("0011"));
        return;
    }
    m_session.dialogs().memberActions.topUp(member);
    // The member is re-read whether or not the top-up changed anything.
    reloadMemberIntoLines();
}

void MemberSale::showMember(const QString& memberNumber)
{
    if (memberNumber.isEmpty())
        return;
    ClientDataset found;
    found.setConnection(&m_server);
    // Only a card number matching one member opens the member editor; no match or several do
    // nothing.
    found.open(QStringLiteral("Select Aut_ID from P_VIP where P_VIP=?"), {memberNumber});
    if (found.recordCount() == 1)
        m_session.EditMember(found.field(QStringLiteral("Aut_ID")).asInteger(), true);
}

void MemberSale::openMember(qint64 memberAutId)
{
    CDVIP.open(MemberById, {memberAutId});
}

qint64 MemberSale::memberAutId() const
{
    if (hasMember())
        return TCDSale.field(QStringLiteral("VIPAut_ID")).asInteger();
    // The lines' member first, then CDVIP's; 0 when neither holds one.
    return CDVIP.isOpen() && !CDVIP.isEmpty() ? CDVIP.field(QStringLiteral("Aut_ID")).asInteger() : 0;
}

// ---- lines ------------------------------------------------------------------------------------------

void MemberSale::StartNewSale()
{
    // Clearing the kept number makes newSaleNumber draw a new one for the first line.
    KeptYID.clear();
    KeptBillType.clear();
    TCDSale.open(QStringLiteral("Select * from D_YW where 1<>1"));
    appendLine();
}

QString MemberSale::newSaleNumber()
{
    // The cashier always continues the kept number, the sale window only when keepNumber is set;
    // e.g. a cashier's second line reuses KeptYID, so both lines form one sale.
    if (!KeptYID.isEmpty() && (m_kind == Kind::Cashier || keepNumber))
        return KeptYID;
    return m_session.NewBillNo(QStringLiteral("Sale"), QStringLiteral("D_YW"), QStringLiteral("YID"));
}

void MemberSale::appendLine()
{
    const QString number = newSaleNumber();
    QString branch = m_session.BranchID;
    // fallbackBranch is asked only when the session has no branch and the callback is set;
    // otherwise EFD gets the session's value, even if empty.
    if (branch.isEmpty() && fallbackBranch)
        branch = fallbackBranch();
    TCDSale.append();
    // KID numbers lines locally in append order and keeps counting across sales, since
    // StartNewSale does not reset it.
    TCDSale.field(QStringLiteral("KID")).setAsInteger(++NextKID);
    TCDSale.field(QStringLiteral("YID")).setAsString(number);
    // Date only, at midnight.
    TCDSale.field(QStringLiteral("YDate")).setAsDateTime(QDateTime(m_session.now().date(), QTime(0, 0)));
    TCDSale.field(QStringLiteral("BCAut_ID")).setAsInteger(m_session.ShiftAutID);
    TCDSale.field(QStringLiteral("BillType")).setAsString(MemberSaleBillType);
    TCDSale.field(QStringLiteral("EFD")).setAsString(branch);
    TCDSale.field(QStringLiteral("BID")).setAsInteger(MemberSaleKind);
    // Amount and DisCount start at 1 until goods are chosen.
    TCDSale.field(QStringLiteral("Amount")).setAsMoney(Money::fromWhole(1));
    TCDSale.field(QStringLiteral("DisCount")).setAsMoney(Money::fromWhole(1));
    // A line is saved only together with the booking of its card, so a saved line is booked.
    TCDSale.field(QStringLiteral("isCal")).setAsBoolean(true);
    TCDSale.post();
}

void MemberSale::appendLineOfSale()
{
    QVariantList member;
    // The member columns are read from the current line before appendLine moves to the new row.
    for (const auto& column : MemberColumns)
        member << TCDSale.field(column.first).value();
    // The kept number and bill type let newSaleNumber hand the same number to the new line.
    KeptYID = textOf(TCDSale, "YID");
    KeptBillType = textOf(TCDSale, "BillType");
    appendLine();
    TCDSale.edit();
    for (int i = 0; i < MemberColumns.size(); ++i) {
        // Only non-null member values are written onto the new line.
        if (!member[i].isNull())
            TCDSale.field(MemberColumns[i].first).setValue(member[i]);
    }
    TCDSale.post();
}

QString MemberSale::FindGoodsByCode(const QString& text)
{
    const QString code = text.trimmed();
    if (code.isEmpty())
        return {};
    ClientDataset found;
    found.setConnection(&m_server);
    // Matches the code, barcode or pinyin; no hit or several hits give an empty result.
    found.open(QStringLiteral("Select G_ID from B_Goods where G_ID=? or G_BarCode=? or G_PY=?"), {code, code, code});
    return found.recordCount() == 1 ? textOf(found, "G_ID") : QString();
}

void MemberSale::writeGoods(const RowView& goods)
{
    for (const QString& column : GoodsColumns)
        copyValue(column, goods.field(column));
}

bool MemberSale::SaveLine(const LineEntry& entry)
{
    // Returns false without touching the line when there is no line, the catalogue is not loaded,
    // or the code is not in it.
    if (!hasLines() || !CDGoods.isOpen() || !CDGoods.locate(QStringLiteral("G_ID"), entry.goodsCode))
        return false;
    TCDSale.edit();
    // locate left CDGoods on the found row, which is the one copied.
    writeGoods(CDGoods.row(CDGoods.currentRow()));
    TCDSale.field(QStringLiteral("Amount")).setAsMoney(entry.amount);
    TCDSale.field(QStringLiteral("YPrice")).setAsMoney(entry.price);
    TCDSale.field(QStringLiteral("DisCount")).setAsMoney(entry.discount);
    TCDSale.field(QStringLiteral("JRecord")).setAsMoney(entry.points);
    // Total follows from the entry's amount, price and discount through lineTotal.
    TCDSale.field(QStringLiteral("Total")).setAsMoney(lineTotal(entry.amount, entry.price, entry.discount));
    // An empty employee code leaves any salesperson already on the line.
    if (!entry.employeeCode.isEmpty()) {
        TCDSale.field(QStringLiteral("EID")).setAsString(entry.employeeCode);
        TCDSale.field(QStringLiteral("EName")).setAsString(entry.employeeName);
    }
    TCDSale.field(QStringLiteral("Operator")).setAsString(m_session.UserName);
    TCDSale.post();
    return true;
}

bool MemberSale::addGoods(const QString& goodsCode)
{
    // Goods need a member on the current line, since the discount comes from the line's
    // VIPDiscount.
    if (!hasMember() || !CDGoods.isOpen() || !CDGoods.locate(QStringLiteral("G_ID"), goodsCode))
        return false;
    // A line that already holds goods is kept, and the new goods go onto a new line of the same
    // sale; an empty line is filled in place.
    if (lineHasGoods())
        appendLineOfSale();
    const RowView goods = CDGoods.row(CDGoods.currentRow());
    TCDSale.edit();
    writeGoods(goods);
    // The discount follows from the goods' isCH flag and the member's discount rate copied onto
    // the line.
    TCDSale.field(QStringLiteral("DisCount"))
        .setAsMoney(lineDiscount(goods.field(QStringLiteral("isCH")).asBoolean(),
                                 discountRate(TCDSale.field(QStringLiteral("VIPDiscount")))));
    TCDSale.field(QStringLiteral("Amount")).setAsMoney(Money::fromWhole(1));
    TCDSale.field(QStringLiteral("YPrice")).setAsMoney(goods.field(QStringLiteral("S_Price")).asMoney());
    TCDSale.field(QStringLiteral("Operator")).setAsString(m_session.UserName);
    // Runs before post, so Total and JRecord are stored together with the new values.
    computeCashierLine();
    TCDSale.post();
    return true;
}

void MemberSale::computeCashierLine()
{
    // Amount, YPrice and DisCount are read from the row being edited, so callers set them first.
    const Money total = lineTotal(moneyOf(TCDSale, "Amount"), moneyOf(TCDSale, "YPrice"), moneyOf(TCDSale, "DisCount"));
    TCDSale.field(QStringLiteral("Total")).setAsMoney(total);
    // Points depend on the total, the quantity, the goods' FLMoney, the line's card type and the
    // session's points rules.
    TCDSale.field(QStringLiteral("JRecord"))
        .setAsMoney(cashierPoints(total, moneyOf(TCDSale, "Amount"), moneyOf(TCDSale, "FLMoney"), textOf(TCDSale, "VIPType"),
                                  pointsRules()));
}

void MemberSale::setQuantity(Money amount)
{
    TCDSale.edit();
    TCDSale.field(QStringLiteral("Amount")).setAsMoney(amount);
    computeCashierLine();
    TCDSale.post();
}

void MemberSale::setPrice(Money price)
{
    TCDSale.edit();
    TCDSale.field(QStringLiteral("YPrice")).setAsMoney(price);
    computeCashierLine();
    TCDSale.post();
}

void MemberSale::setSalesperson(const QString& employeeCode, const QString& employeeName)
{
    TCDSale.edit();
    TCDSale.field(QStringLiteral("EID")).setAsString(employeeCode);
    TCDSale.field(QStringLiteral("EName")).setAsString(employeeName);
    TCDSale.post();
}

void MemberSale::removeLine()
{
    if (!hasLines())
        return;
    // With several lines the current one is deleted outright.
    if (TCDSale.recordCount() > 1) {
        TCDSale.deleteRecord();
        return;
    }
    // For a single line without goods, the cashier closes the sale and the sale window keeps it.
    if (!lineHasGoods()) {
        if (m_kind == Kind::Cashier)
            close();
        return;
    }
    // The totals go with the goods, so that the sums shown and booked are those of what is left.
    TCDSale.edit();
    // The member columns stay, so the emptied line still belongs to its member.
    for (const QString& column : GoodsColumns + LineValueColumns)
        TCDSale.field(column).clear();
    TCDSale.post();
}

// ---- checkout ---------------------------------------------------------------------------------------

bool MemberSale::checkLines()
{
    // Stops at the first bad line and moves to it, so it is the one shown: 2010 for a line without
    // goods, 9280 when acceptableLine rejects its amount and price.
    for (int row = 0; row < TCDSale.recordCount(); ++row) {
        const RowView line = TCDSale.row(row);
        if (line.field(QStringLiteral("G_Name")).asString().isEmpty()) {
            TCDSale.moveTo(row);
            m_session.ShowMessageCode(QStringLiteral("2010"));
            return false;
        }
        if (!acceptableLine(line.field(QStringLiteral("Amount")).asMoney(), line.field(QStringLiteral("YPrice")).asMoney())) {
            TCDSale.moveTo(row);
            m_session.ShowMessageCode(QStringLiteral("9280"));
            return false;
        }
    }
    return true;
}

bool MemberSale::askPassword()
{
    // A member without a stored password is not asked.
    const QString stored = textOf(CDVIP, "VIPPWD");
    if (stored.isEmpty())
        return true;
    const std::optional<QString> typed = m_session.AskMemberPassword();
    // Cancelling shows 2034 and a wrong password 2035; both stop the checkout.
    if (!typed) {
        m_session.ShowMessageCode(QStringLiteral("2034"));
        return false;
    }
    if (*typed != unscramblePassword(stored)) {
        m_session.ShowMessageCode(QStringLiteral("2035"));
        return false;
    }
    return true;
}

bool MemberSale::askChange(const QString& type, ChangeGiven* change, bool* cashPaid)
{
    *cashPaid = false;
    // Other card types get no change dialog, and cashPaid stays false.
    if (type != PointsCard && type != DiscountCard)
        return true;
    const Money total = sums().total;
    QString payWay;
    // The sale window asks only when the session's SaleChangeWindow is on; otherwise payWay stays
    // empty, which is not BankCardWay, so the sale counts as cash.
    if (m_kind == Kind::SaleWindow) {
        if (m_session.SaleChangeWindow && !m_session.AskGathReturn(total, payWay))
            return false;
        *cashPaid = payWay != BankCardWay;
        return true;
    }
    ChangeGiven given;
    given.shown = true;
    given.total = total;
    // The cashier always asks; tendered and change reach the caller only when it passed change.
    given.confirmed = m_session.AskGathReturnEx(total, given.tendered, given.change, payWay);
    if (change)
        *change = given;
    *cashPaid = given.confirmed && payWay != BankCardWay;
    return given.confirmed;
}

MemberSale::CheckoutResult MemberSale::checkout(ChangeGiven* change)
{
    // The shift gate comes first and an unchanged sale returns next, so a sale with nothing to
    // save never asks for a password or change.
    if (!shiftAllows(m_session))
        return CheckoutResult::Stopped;
    if (!TCDSale.isOpen() || !TCDSale.hasChanges())
        return CheckoutResult::NothingToSave;
    // A line still being edited is posted, so its values are checked and saved.
    if (TCDSale.state() != ClientDataset::State::Browse)
        TCDSale.post();
    if (!checkLines())
        return CheckoutResult::Stopped;
    const qint64 member = memberAutId();
    // Re-read from the server, so the checks below see the member's current balance, uses and
    // state rather than the copy made at lookup.
    openMember(member);
    if (CDVIP.recordCount() != 1) {
        m_session.ShowMessageCode(QStringLiteral("2051"));
        return CheckoutResult::Stopped;
    }
    // Unsaved lines get the fresh member before the checks, so they carry what they will be booked
    // with.
    copyMemberIntoLines(CDVIP);
    const MemberStanding standing = standingOf(CDVIP);
    if (const QString refusal = memberRefusal(standing, m_session.now().date()); !refusal.isEmpty()) {
        m_session.ShowMessageCode(refusal);
        return CheckoutResult::Stopped;
    }
    if (!askPassword())
        return CheckoutResult::Stopped;
    const SaleSums saleSums = sums();
    // A stored-value balance below the sale total, e.g. 40 against 55, shows 2036 and opens the
    // top-up; the sale stays unsaved and can be checked out again.
    if (standing.type == StoredValueCard && moneyOf(CDVIP, "VIPMoney") < saleSums.total) {
        m_session.ShowMessageCode(QStringLiteral("2036"));
        topUp(member);
        return CheckoutResult::Stopped;
    }
    if (const QString refusal = usesRefusal(standing, saleSums.amount); !refusal.isEmpty()) {
        m_session.ShowMessageCode(refusal);
        return CheckoutResult::Stopped;
    }
    bool cashPaid = false;
    // The change dialog comes after every refusal, so payment is asked for only once the sale has
    // passed all checks.
    if (!askChange(standing.type, change, &cashPaid))
        return CheckoutResult::Stopped;
    // Lines and card booking run together in one transaction; only a Done outcome counts as Saved.
    const TransactionOutcome outcome =
        runInTransaction(m_session, m_server, [&](DatasetTransaction& transaction) {
            writeCheckout(saleSums, cashPaid);
            // A non-zero result from apply throws before the card is booked.
            if (transaction.apply(TCDSale) != 0)
                throw std::runtime_error("the sale's lines were not saved");
            // step reports progress points to the afterStep hook, when one is set.
            step(QStringLiteral("lines"));
            // Taken from CDVIP as writeCheckout re-read it inside the transaction.
            const MemberStanding booked = standingOf(CDVIP);
            MemberLedger ledger(m_session, m_server);
            // Each booking failure becomes a Refusal with a message code; NoMember and
            // CardNotInUse share 2051.
            switch (ledger.bookCard(saleBooking(member, booked.type, booked.usesBought, saleSums))) {
            case CardBookingResult::Booked: break;
            case CardBookingResult::BalanceTooLow: throw Refusal{QStringLiteral("2036")};
            case CardBookingResult::UsesExceeded: throw Refusal{QStringLiteral("2098")};
            case CardBookingResult::NoMember:
            case CardBookingResult::CardNotInUse: throw Refusal{QStringLiteral("2051")};
            case CardBookingResult::NotStoredValueCard: throw Refusal{QStringLiteral("9380")};
            }
            step(QStringLiteral("card"));
        });
    return outcome == TransactionOutcome::Done ? CheckoutResult::Saved : CheckoutResult::Stopped;
}

// Inside the transaction: the member as it is now decides, and the lines carry it as booked.
void MemberSale::writeCheckout(const SaleSums& sums, bool cashPaid)
{
    // The checks made before the change dialog run again on this read; a row count other than one
    // throws 2051.
    openMember(memberAutId());
    if (CDVIP.recordCount() != 1)
        throw Refusal{QStringLiteral("2051")};
    const MemberStanding standing = standingOf(CDVIP);
    if (const QString refusal = memberRefusal(standing, m_session.now().date()); !refusal.isEmpty())
        throw Refusal{refusal};
    if (standing.type == StoredValueCard && moneyOf(CDVIP, "VIPMoney") < sums.total)
        throw Refusal{QStringLiteral("2036")};
    if (const QString refusal = usesRefusal(standing, sums.amount); !refusal.isEmpty())
        throw Refusal{refusal};
    // Comes after the member checks and before any line is changed.
    requireUnsavedNumbers();
    copyMemberIntoLines(CDVIP);
    markCashPaid(cashPaid);
}

// SFTotal of each new line: the cash it brought into the drawer, which the shift's handover counts.
void MemberSale::markCashPaid(bool cashPaid)
{
    const int current = TCDSale.currentRow();
    for (int row = 0; row < TCDSale.recordCount(); ++row) {
        TCDSale.moveTo(row);
        if (!TCDSale.field(QStringLiteral("Aut_ID")).isNull())
            continue;
        // A cash sale records each new line's Total as SFTotal, and any other sale leaves it null;
        // e.g. a line of 30 paid in cash gets SFTotal 30.
        const QVariant paid = cashPaid ? TCDSale.field(QStringLiteral("Total")).value() : QVariant();
        // Lines that already hold the right value are not edited, so they are not marked as
        // changed.
        if (TCDSale.field(QStringLiteral("SFTotal")).value() == paid)
            continue;
        TCDSale.edit();
        TCDSale.field(QStringLiteral("SFTotal")).setValue(paid);
        TCDSale.post();
    }
    TCDSale.moveTo(current);
}

// A sale whose number has lines saved already is not saved again: two tills that drew one number
// would otherwise make one sale of two. (A checkout whose answer was lost is settled by its save
// key before the window goes on.)
void MemberSale::requireUnsavedNumbers()
{
    // Distinct numbers, so a sale of several lines under one YID is queried once.
    QSet<QString> numbers;
    for (int row = 0; row < TCDSale.recordCount(); ++row)
        numbers.insert(TCDSale.row(row).field(QStringLiteral("YID")).asString());
    for (const QString& number : numbers) {
        ClientDataset saved;
        saved.setConnection(&m_server);
        saved.setProviderName(QStringLiteral("DPSQL1"));
        saved.open(QStringLiteral("Select count(*) as Saved from D_YW where YID=?"), {number});
        // Any saved line under any of the numbers refuses the whole checkout with 9281.
        if (saved.field(QStringLiteral("Saved")).asInteger() > 0)
            throw Refusal{QStringLiteral("9281")};
    }
}

void MemberSale::print(QWidget* window, int commandTag)
{
    if (!hasLines())
        return;
    PrintRequest request;
    // 88 followed by the tag, or by 3002 when the tag is 0; e.g. tag 0 gives 883002.
    request.templateNumber = QStringLiteral("88") + QString::number(commandTag != 0 ? commandTag : SaleCommand);
    request.sourceWindow = window;
    // The template sees the member and the lines under these names.
    request.datasets = {{QStringLiteral("CDVIP"), &CDVIP}, {QStringLiteral("TCDSale"), &TCDSale}};
    m_session.PrintWithTemplate(request);
}

void MemberSale::step(const QString& name)
{
    if (afterStep)
        afterStep(name);
}

} // namespace kv::sales
