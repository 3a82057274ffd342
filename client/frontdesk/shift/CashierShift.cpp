/*
 * Keeps this workstation's cashier shift in CDBC, a client dataset over D_PosBC, on the session's
 * socket connection. show must run first: it reads the shift not yet handed over, or appends an
 * unposted row for a new one. On a new row, openShift posts and saves it. On an open shift,
 * buildReport counts bills and top-ups through single-value queries, keeps the report text and
 * posts the handover fields. handOver then saves those fields. print sends the kept report to the
 * handover template.
 */
#include "frontdesk/shift/CashierShift.h"

#include "framework/rules/NumberBounds.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"

namespace kv::frontdesk {

namespace {

const QString Statements = QStringLiteral("DPSQL");
const QString HandoverTemplate = QStringLiteral("883008");
const QString BankCardWay = QStringLiteral("银联刷卡");
// Top-ups paid in cash into the drawer: the cash kind and a new card's first balance.
const QString CashTopUp = QStringLiteral("现金充值");
const QString FirstBalance = QStringLiteral("制卡初始金额");
const QString MemberSale = QStringLiteral("会员消费");

// The finished bills and separately settled room rows of a shift. Every row counts: a header and
// a room row with equal values are two settlements.
const QString ShiftBills = QStringLiteral(
    "(select GType,BNo,GTotal,Total,GWay,CashTotal,BCAut_ID,isFinish from D_XFMaster union all "
    "select GType,BNo,GTotal,Total,GWay,CashTotal,BCAut_ID,isFinish from D_XFMasterRoom where GType>=0) M "
    "where BCAut_ID=? and isFinish=true");

// Formats to the second without milliseconds, for the report lines.
QString wholeSeconds(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Drops the milliseconds but keeps the date, so saved BeginDate and EndDate match the report text.
// For example, 10:15:30.789 becomes 10:15:30.
QDateTime toSecond(QDateTime moment)
{
    moment.setTime(QTime(moment.time().hour(), moment.time().minute(), moment.time().second()));
    return moment;
}

// Bill kinds 0 to 6 have labels. Any other GType returns an empty label and buildReport skips it.
QString kindLabel(int gType)
{
    switch (gType) {
    case 0: return QStringLiteral("【现    金】 消费单数:  ");
    case 1: return QStringLiteral("【签    单】 消费单数:  ");
    case 2: return QStringLiteral("【免    单】 消费单数:  ");
    case 3: return QStringLiteral("【挂    账】 消费单数:  ");
    case 4: return QStringLiteral("【联合结账】 消费单数:  ");
    case 5: return QStringLiteral("【跑    单】 消费单数:  ");
    case 6: return QStringLiteral("【作    废】 消费单数:  ");
    default: return {};
    }
}

} // namespace

CashierShift::CashierShift(TCanYinPublic& session, TDM& dm)
    : m_session(session)
    , m_dm(dm)
{
    CDBC.setObjectName(QStringLiteral("CDBC"));
    CDBC.setConnection(&dm.SocketCon());
    CDBC.setProviderName(QStringLiteral("DPSQL5"));
}

QStringList CashierShift::shiftNames() const
{
    return m_dm.CDS_Dit().titlesFor(QStringLiteral("POSBC"));
}

void CashierShift::show()
{
    // A row of this workstation's NetMac with isJB false is the open shift.
    CDBC.open(QStringLiteral("select * from D_PosBC where NetMac=? and isJB=false"), {m_session.getNetMac()});
    m_openShift = !CDBC.isEmpty();
    // The report is cleared on every show, so print sends nothing until buildReport has run again.
    m_report.clear();
    if (m_openShift)
        return;
    // The new row stays in insert state, unposted, until openShift. uAut_ID is written as the
    // number's text.
    CDBC.append();
    CDBC.field(QStringLiteral("Operator")).setAsString(m_session.UserName);
    CDBC.field(QStringLiteral("NetMac")).setAsString(m_session.getNetMac());
    CDBC.field(QStringLiteral("BeginDate")).setAsDateTime(toSecond(m_session.now()));
    CDBC.field(QStringLiteral("uAut_ID")).setAsString(QString::number(m_session.UserAutID));
    CDBC.field(QStringLiteral("isJB")).setAsBoolean(false);
    const QStringList names = shiftNames();
    // The first dictionary name is preset only when the dictionary has names; otherwise POSBC
    // stays empty.
    if (!names.isEmpty())
        CDBC.field(QStringLiteral("POSBC")).setAsString(names.first());
}

bool CashierShift::openShift(const QString& name, Money openingFloat)
{
    // Refused when a shift is already open, or when show has not opened CDBC.
    if (m_openShift || !CDBC.isOpen())
        return false;
    if (name.trimmed().isEmpty()) {
        m_session.ShowMessageCode(QStringLiteral("2058"));
        return false;
    }
    if (!acceptNumber(m_session, NumberKind::Float, openingFloat))
        return false;
    // A shift whose save the server did not keep is still here, posted: OK saves it again.
    if (CDBC.state() == ClientDataset::State::Browse)
        CDBC.edit();
    // The trimmed name is stored, so " Day " is saved as "Day".
    CDBC.field(QStringLiteral("POSBC")).setAsString(name.trimmed());
    CDBC.field(QStringLiteral("BCMoney")).setAsMoney(openingFloat);
    CDBC.post();
    // A positive applyUpdates(0) result counts as failure. Message 1030 is shown, and the posted
    // row stays for another OK.
    if (CDBC.applyUpdates(0) > 0) {
        m_session.ShowMessageCode(QStringLiteral("1030"));
        return false;
    }
    m_openShift = true;
    m_session.ShowMessageCode(QStringLiteral("1040"));
    m_session.LoadCurrentShift();
    return true;
}

QString CashierShift::singleValue(const QString& sql, const QVariantList& params)
{
    ClientDataset rows;
    rows.loadPacket(m_dm.SocketCon().open(Statements, sql, params));
    // An empty string comes back when there is no row or the first field is null. For example, a
    // sum over no matching bills gives "".
    return rows.isEmpty() || rows.field(0).isNull() ? QString() : rows.field(0).asString();
}

ShiftFigures CashierShift::figures(qint64 shift)
{
    ShiftFigures figures;
    const QVariantList thisShift{shift};
    // The count runs over the union all of headers and room rows, so one settlement in each table
    // counts 2.
    figures.bills = singleValue(QStringLiteral("Select count(BNo) as YID from ") + ShiftBills, thisShift);
    figures.topUps = singleValue(QStringLiteral("Select count(PYID) as YID from P_VIPMoney where BCAut_ID=?"), thisShift);
    ClientDataset kinds;
    kinds.loadPacket(m_dm.SocketCon().open(
        Statements, QStringLiteral("Select GType,Count(BNo) as YID from ") + ShiftBills + QStringLiteral(" group by GType order by GType"),
        thisShift));
    // One pair per GType, in ascending order, with the count kept as text.
    for (kinds.first(); !kinds.eof(); kinds.next())
        figures.billsByKind << std::pair{int(kinds.field(0).asInteger()), kinds.field(1).asString()};
    // Collected sums GTotal of cash (0) and joint (4) settlements. The three kind totals below sum
    // Total instead.
    figures.collected = singleValue(QStringLiteral("Select sum(GTotal) as Total from ") + ShiftBills
                                        + QStringLiteral(" and (GType=0 or GType=4)"),
                                    thisShift);
    const QString kindTotal = QStringLiteral("Select sum(Total) as Total from ") + ShiftBills + QStringLiteral(" and (GType=?)");
    figures.signedOff = singleValue(kindTotal, {shift, 1});
    figures.free = singleValue(kindTotal, {shift, 2});
    figures.memberCredit = singleValue(kindTotal, {shift, 3});
    figures.topUpTotal = singleValue(QStringLiteral("Select sum(P_Money) as Total from P_VIPMoney where BCAut_ID=?"), thisShift);

    // The drawer holds cash only: bank card takings, vouchers and stored value are elsewhere.
    const auto amount = [](const QString& text) { return Money::parse(text).value_or(Money()); };
    // Rows with a null GWay are added explicitly: GWay<>? alone would drop them, since the
    // comparison with null is not true.
    const Money cashSettled = amount(singleValue(QStringLiteral("Select sum(GTotal) as Total from ") + ShiftBills
                                                     + QStringLiteral(" and GType=0 and (GWay Is Null or GWay<>?)"),
                                                 {shift, BankCardWay}));
    // Joint settlements add only their cash share, CashTotal, not GTotal.
    const Money jointCash = amount(
        singleValue(QStringLiteral("Select sum(CashTotal) as Total from ") + ShiftBills + QStringLiteral(" and GType=4"), thisShift));
    const Money cashTopUps = amount(singleValue(
        QStringLiteral("Select sum(P_Money) as Total from P_VIPMoney where BCAut_ID=? and (PRemark=? or PRemark=?)"),
        {shift, CashTopUp, FirstBalance}));
    // A member sale keeps in SFTotal what it took in cash; stored value and uses leave it empty.
    figures.memberSaleCash = singleValue(
        QStringLiteral("Select sum(SFTotal) as Total from D_YW where BCAut_ID=? and BillType=?"), {shift, MemberSale});
    // Text that does not parse, including "", counts as zero. Example: 300 cash bills + 50 joint
    // cash + 200 cash top-ups + 20 member cash = 570. The float is added in buildReport.
    figures.cash = cashSettled + jointCash + cashTopUps + amount(figures.memberSaleCash);
    return figures;
}

QString CashierShift::buildReport(const ShiftCaptions& captions)
{
    // Without an open shift nothing is built, and m_report stays empty.
    if (!m_openShift)
        return {};
    const QString separator(39, u'-');
    const qint64 shift = CDBC.field(QStringLiteral("Aut_ID")).asInteger();
    const Money openingFloat = CDBC.field(QStringLiteral("BCMoney")).asMoney();
    const QDateTime now = toSecond(m_session.now());
    const ShiftFigures counted = figures(shift);
    // Example: an opening float of 100 and counted cash of 570 give 670 expected in the drawer.
    const Money cash = openingFloat + counted.cash;

    QStringList lines{separator};
    // Each line reads caption, ":  ", value.
    const auto line = [&lines](const QString& caption, const QString& value) { lines << caption + QStringLiteral(":  ") + value; };
    line(captions.number, QString::number(shift));
    line(captions.name, CDBC.field(QStringLiteral("POSBC")).asString());
    line(captions.openingFloat, openingFloat.toString());
    line(captions.begin, wholeSeconds(CDBC.field(QStringLiteral("BeginDate")).asDateTime()));
    line(captions.cashier, CDBC.field(QStringLiteral("Operator")).asString());
    lines << separator;
    line(QStringLiteral("交班时间"), wholeSeconds(now));
    lines << separator;
    line(QStringLiteral("消费单数"), counted.bills);
    line(QStringLiteral("充值单数"), counted.topUps);
    lines << separator;
    for (const auto& [kind, count] : counted.billsByKind) {
        if (const QString label = kindLabel(kind); !label.isEmpty())
            lines << label + count;
    }
    lines << separator;
    line(QStringLiteral("消费收款金额"), counted.collected);
    line(QStringLiteral("签单消费金额"), counted.signedOff);
    line(QStringLiteral("免单消费金额"), counted.free);
    line(QStringLiteral("挂账消费金额"), counted.memberCredit);
    line(QStringLiteral("储值充值收款"), counted.topUpTotal);
    line(QStringLiteral("会员消费现金"), counted.memberSaleCash);
    lines << separator;
    line(QStringLiteral("实际现金"), cash.toString());
    // Kept for print() and report().
    m_report = lines.join(u'\n');

    // The handover fields are only posted, not saved: EndDate now, MoneyTotal the drawer cash,
    // isJB true. handOver saves them. Closing without handOver leaves them unsaved in CDBC.
    CDBC.edit();
    CDBC.field(QStringLiteral("EndDate")).setAsDateTime(now);
    CDBC.field(QStringLiteral("MoneyTotal")).setAsMoney(cash);
    CDBC.field(QStringLiteral("isJB")).setAsBoolean(true);
    CDBC.post();
    return m_report;
}

bool CashierShift::handOver()
{
    // There are no changes until buildReport has posted the handover.
    if (!m_openShift || !CDBC.hasChanges())
        return false;
    // Only the operator of the session's current shift may hand it over.
    if (m_session.ShiftUserAutID != m_session.UserAutID) {
        m_session.ShowMessageCode(QStringLiteral("2062"));
        return false;
    }
    // Same failure rule as opening: a positive result shows 1030, and the posted handover stays
    // pending.
    if (CDBC.applyUpdates(0) > 0) {
        m_session.ShowMessageCode(QStringLiteral("1030"));
        return false;
    }
    m_session.ShowMessageCode(QStringLiteral("1040"));
    m_session.LoadCurrentShift();
    return true;
}

void CashierShift::print(QWidget* window)
{
    // Nothing prints until buildReport has produced text.
    if (m_report.isEmpty())
        return;
    PrintRequest request;
    request.templateNumber = HandoverTemplate;
    request.sourceWindow = window;
    // The template gets CDBC under its object name "CDBC" and the report text as POSBC.
    request.datasets = {{CDBC.objectName(), &CDBC}};
    request.variables.insert(QStringLiteral("POSBC"), m_report);
    m_session.PrintWithTemplate(request);
}

} // namespace kv::frontdesk
