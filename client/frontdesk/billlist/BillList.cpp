/*
 * Builds the SQL for the business bill list (source, period filter, first-show filter) and
 * implements BillReopening. reopen asks for confirmation, reads the bill header and refuses card
 * bills and bills outside the settlement kinds. It then gets a manager's sign-off and, in one
 * transaction, re-checks the settlement, clears the header's and room rows' payment fields and
 * writes the log. After the commit it forgets any kept bank approval for the bill.
 */
#include "frontdesk/billlist/BillList.h"

#include "frontdesk/checkout/ReceiptPayment.h"

#include "dataset/ClientDataset.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/business/ServerTransaction.h"
#include "text/SqlText.h"

namespace kv::frontdesk {

namespace {

// Every open and execute call in this file passes this name as its first argument.
const QString Statements = QStringLiteral("DPSQL");

bool isSettlementKind(int gType)
{
    // Only GType values from SettlementKind::Cash to SettlementKind::Joint inclusive count as a
    // settlement.
    return gType >= int(SettlementKind::Cash) && gType <= int(SettlementKind::Joint);
}

QString dateTimeText(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

QString billListSource(const QString& branch)
{
    // The branch is quoted with sql::quote before it goes into the EFD comparisons.
    const QString literal = sql::quote(branch);
    // SSTotal: what the guest handed over, every kind of a joint payment counted (GTotal holds
    // its cash and bank card parts only).
    return QStringLiteral("(select D.*,G.GTName,%2 as SSTotal from (select * from D_XFMaster where EFD=%1 "
                          "union all select * from D_XFMasterRoom where EFD=%1 and GType>=0) D "
                          "inner join S_GathType G on D.GType=G.GType) DD")
        .arg(literal, frontdesk::receivedAmountSql(QStringLiteral("D")));
}

QString billListStatement(const QString& branch)
{
    return QStringLiteral("select * from ") + billListSource(branch);
}

QString billPeriodCondition(bool bySettling, const QDateTime& begin, const QDateTime& end)
{
    const QString field = bySettling ? QStringLiteral("GathDate") : QStringLiteral("OpenDate");
    // Both bounds use the #...# date literal form to the second, and field is chosen between
    // GathDate and OpenDate.
    return QStringLiteral(" %1>=#%2# and (%1)<=#%3#").arg(field, dateTimeText(begin), dateTimeText(end));
}

QString billFirstShowCondition(QDate first, QDate second)
{
    // Subtracting one day lets any time on the second day through. A bill opened at 18:00 on that
    // day gives 18:00 of the day before, which is at or below the second day's midnight.
    return QStringLiteral("OpenDate>=%1 and (OpenDate-1)<=%2").arg(sql::dateLiteral(first), sql::dateLiteral(second));
}

QColor billRowColour(int gType, const QPalette& palette)
{
    switch (gType) {
    case 3: return QColor(Qt::red);
    case 2: return QColor(Qt::blue);
    case 1: return palette.color(QPalette::Highlight);
    default: return QColor(Qt::black);
    }
}

BillReopening::BillReopening(TCanYinPublic& session, TDM& dm, std::function<std::optional<ManagerSignature>()> signOff)
    : m_session(session)
    , m_dm(dm)
    , m_signOff(std::move(signOff))
{
}

BillReopening::Outcome BillReopening::reopen(const QString& billNo)
{
    // A declined question cancels before anything is read from the server.
    if (!m_session.ShowMessageCode(QStringLiteral("2099"), true))
        return Outcome::Cancelled;
    remote::Connection& server = m_dm.SocketCon();
    ClientDataset bill;
    bill.loadPacket(server.open(Statements,
                                QStringLiteral("select R_ID,VIPAut_ID,GType,GTotal from D_XFMaster where BNo=?"), {billNo}));
    // An unknown bill number cancels without a message.
    if (bill.isEmpty())
        return Outcome::Cancelled;
    // The card was booked at checkout; settling again would book it twice.
    if (bill.field(QStringLiteral("VIPAut_ID")).asInteger() > 0) {
        m_session.ShowMessageCode(QStringLiteral("2100"));
        return Outcome::Refused;
    }
    // A bill merged into another was closed without a settlement: its room part is charged on
    // the other bill, so settling it again would charge it twice.
    if (!isSettlementKind(int(bill.field(QStringLiteral("GType")).asInteger()))) {
        m_session.ShowMessageCode(QStringLiteral("9342"));
        return Outcome::Refused;
    }
    // With no signOff function set, the request counts as declined.
    const std::optional<ManagerSignature> manager = m_signOff ? m_signOff() : std::nullopt;
    if (!manager)
        return Outcome::Cancelled;
    const auto step = [this](const char* name) {
        if (afterStep)
            afterStep(QString::fromLatin1(name));
    };
    // A throw from afterStep leaves this lambda the same way a failed statement does, so nothing
    // the earlier steps wrote is kept.
    const TransactionOutcome outcome = runInTransaction(m_session, server, [&] {
        ClientDataset settled;
        settled.loadPacket(server.open(Statements,
                                       QStringLiteral("select GType,GTotal from D_XFMaster where BNo=? and isFinish=true "
                                                      "and GType>=0 and GType<=4"),
                                       {billNo}));
        // The settlement is read again inside the transaction. A bill reopened in the meantime is
        // refused with 9200 and rolled back.
        if (settled.isEmpty())
            throw Refusal{QStringLiteral("9200")};
        const QString cleared = QStringLiteral("QEID=Null,QEName=Null,HotelID=Null,CashTotal=0,TicketTotal=0,TicketNo=Null,"
                                               "BankCardTotal=0,BankCardNo=Null,CriedCardTotal=0,CriedCardNo=Null");
        // The update uses the same conditions as the check, so only a header that is still settled
        // is reset to GType 0.
        server.execute(Statements,
                       QStringLiteral("Update D_XFMaster set isFinish=false,GType=0,%1 where BNo=? and isFinish=true "
                                      "and GType>=0 and GType<=4")
                           .arg(cleared),
                       {billNo});
        step("master");
        // Every room row of the bill gets GType -1 whatever its finish state, which takes it out
        // of the bill list's source.
        server.execute(Statements, QStringLiteral("Update D_XFMasterRoom set isFinish=false,GType=-1,%1 where BNo=?").arg(cleared),
                       {billNo});
        step("rooms");
        // The old kind and amount come from the read inside the transaction, so the log records
        // what was actually undone.
        const int oldKind = int(settled.field(QStringLiteral("GType")).asInteger());
        m_session.AddBillLog(billNo, bill.field(QStringLiteral("R_ID")).asString(),
                             QStringLiteral("反结账操作 : 经理工号:%1  经理名称:%2  原结账方式:%3  原收款金额:%4")
                                 .arg(manager->code, manager->name, settlementKindText(oldKind),
                                      settled.field(QStringLiteral("GTotal")).asMoney().format(u"0.00")));
        step("log");
    });
    // Refused and Failed both map to Refused, and in both cases the kept approval stays.
    if (outcome != TransactionOutcome::Done)
        return Outcome::Refused;
    // The payment is undone with the settlement: a kept card approval of the bill was its own.
    m_session.keptBankApprovals().forget(billNo);
    return Outcome::Reopened;
}

} // namespace kv::frontdesk
