// The session's bill rules: the recalculation of an open bill, room and technician state and the
// bill log. The arithmetic is BillCalculator's; here the bill is read and the results written.
#include "framework/session/UCanYinPublic.h"

#include "dataset/ClientDataset.h"
#include "dataset/DatasetTransaction.h"
#include "framework/session/UDM.h"
#include "framework/rules/BillCalculator.h"
#include "framework/rules/DiscountRate.h"
#include "ui/WaitCursor.h"

#include <optional>

namespace kv {

namespace {

const QString PerVisitCharging = QStringLiteral("按次消费");
const QString ReadProvider = QStringLiteral("DPSQL2");
const QString LinesProvider = QStringLiteral("DPSQL3");
const QString UpdateProvider = QStringLiteral("TPSQL1");

Money money(const ClientDataset& rows, const char* field)
{
    return rows.field(QString::fromLatin1(field)).asMoney();
}

QVariant amount(Money value)
{
    return QVariant::fromValue(value);
}

// The log keeps the time as the workstation's clock shows it, to the second.
QDateTime wholeSeconds(QDateTime time)
{
    time.setTime(QTime(time.time().hour(), time.time().minute(), time.time().second()));
    return time;
}

BillFigures readBillHeader(const ClientDataset& master, const QDateTime& now)
{
    BillFigures bill;
    // A bill without a discount of its own pays in full.
    bill.discount = discountRate(master.field(QStringLiteral("Discount")));
    bill.begin = master.field(QStringLiteral("XFBeginDate")).asDateTime();
    // A bill reopened after settlement is charged for the minutes its first settlement charged,
    // which RTime keeps however often it is settled and reopened again; not up to now.
    const FieldReader settled = master.field(QStringLiteral("GathDate"));
    const FieldReader charged = master.field(QStringLiteral("RTime"));
    if (settled.isNull())
        bill.end = now;
    else if (!charged.isNull() && bill.begin.isValid())
        bill.end = bill.begin.addSecs(std::max<qint64>(charged.asInteger(), 0) * 60);
    else
        bill.end = settled.asDateTime();
    bill.perVisit = master.field(QStringLiteral("JFType")).asString() == PerVisitCharging;
    bill.hourPrice = money(master, "TPrice");
    bill.persons = int(master.field(QStringLiteral("XFMnum")).asInteger());
    bill.personPrice = money(master, "MPrice");
    bill.openingCharge = money(master, "InITotal");
    bill.minimumCharge = money(master, "MinTotal");
    return bill;
}

// A line that takes the bill's discount, with its total at that discount.
struct DiscountedLine {
    QVariant autId;
    Money total;
};

// Works out the lines' totals at the bill's discount (those with a discount of their own keep it)
// and adds up the lines' list prices and totals; returns the lines whose discount or total must
// be written (a line already at them is left alone).
QList<DiscountedLine> discountLines(BillFigures& bill, ClientDataset& lines)
{
    const bool discounted = bill.discount != Money::fromWhole(1);
    QList<DiscountedLine> written;
    ExactProductSum listTotal;
    Money lineTotal;
    for (lines.first(); !lines.eof(); lines.next()) {
        listTotal.add(money(lines, "S_Price"), money(lines, "Amount"));
        Money total = money(lines, "Total");
        if (discounted && !lines.field(QStringLiteral("isCH")).asBoolean()) {
            const Money stored = total;
            total = BillCalculator::discountedLineTotal(money(lines, "YPrice"), money(lines, "Amount"), bill.discount);
            if (total != stored || discountRate(lines.field(QStringLiteral("Discount"))) != bill.discount)
                written.append({lines.field(QStringLiteral("Aut_ID")).value(), total});
        }
        lineTotal += total;
    }
    bill.listTotal = listTotal.total();
    bill.lineTotal = lineTotal;
    return written;
}

// Only lines still on the bill are written.
void writeLineDiscounts(remote::Connection& server, const QString& billNo, Money discount,
                        const QList<DiscountedLine>& written)
{
    if (discount != Money::fromWhole(1)) {
        server.execute(UpdateProvider, QStringLiteral("Update D_XFMasterRoom set Discount=? where BNo=?"),
                       {amount(discount), billNo});
    }
    for (const DiscountedLine& line : written) {
        server.execute(UpdateProvider,
                       QStringLiteral("Update D_XFDetail set Discount=?,Total=? where Aut_ID=? and BNo=? and isCH=false"),
                       {amount(discount), amount(line.total), line.autId, billNo});
    }
}

// How often a recalculation reads the bill again when another desk changed its card or discount
// between the reading and the writing.
constexpr int RecalcAttempts = 5;

} // namespace

// The bill is read outside the transaction, so that a desk reading it never waits for the writers;
// the writes then go in one transaction that first checks the header still holds the card and
// discount that were read, or the lines would get a discount another desk has just taken off.
// Inside a caller's transaction no other desk writes meanwhile, and the check always holds.
bool TCanYinPublic::recalcBillOnce(const QString& billNo)
{
    remote::Connection& server = dm().SocketCon();
    ClientDataset master;
    master.setConnection(&server);
    master.setProviderName(ReadProvider);
    ClientDataset lines;
    lines.setConnection(&server);
    lines.setProviderName(LinesProvider);
    // The lines come with the bill in one round trip, read for nothing only when it is settled.
    ClientDataset::openTogether(
        {{&master, QStringLiteral("Select * from D_XFMaster where isFinish=false and BNo=?"), {billNo}},
         {&lines, QStringLiteral("select Aut_ID,YPrice,S_Price,Amount,Total,isCH,Discount from D_XFDetail where BNo=?"), {billNo}}});
    if (master.isEmpty())
        return true;
    WaitCursor busy;
    BillFigures bill = readBillHeader(master, now());
    const QList<DiscountedLine> written = discountLines(bill, lines);
    const BillCharges charges = BillCalculator::compute(bill, {ChargeUnitMinutes, ChargeUnitRounding, TotalRounding});
    const FieldReader card = master.field(QStringLiteral("VIPAut_ID"));
    std::optional<DatasetTransaction> transaction;
    if (!server.inTransaction())
        transaction.emplace(server);
    // The header goes first: where it no longer holds the card and discount that were read nothing
    // is written, and the bill is read again.
    const int headers = server.execute(
        UpdateProvider,
        QStringLiteral("Update D_XFMaster set RTotal=?,RTime=?,XFTotal=?,Total=?,GTotal=?,YHTotal=? "
                       "where BNo=? and R_ID=? and isFinish=false and Nz(Discount,1)=? and Nz(VIPAut_ID,0)=?"),
        {amount(charges.roomCharge), charges.elapsedMinutes, amount(charges.beforeDiscount), amount(charges.total),
         amount(charges.amountDue), amount(charges.reduction), billNo, master.field(QStringLiteral("R_ID")).asString(),
         amount(bill.discount), card.isNull() ? qint64(0) : card.asInteger()});
    if (headers <= 0) {
        if (transaction)
            transaction->rollback();
        return false;
    }
    writeLineDiscounts(server, billNo, bill.discount, written);
    if (transaction)
        transaction->commit();
    return true;
}

void TCanYinPublic::RecalcBill(const QString& billNo)
{
    for (int attempt = 0; attempt < RecalcAttempts; ++attempt) {
        if (recalcBillOnce(billNo))
            return;
    }
}

bool TCanYinPublic::SetRoomStatus(const QString& billNo, const QString& roomId, int status)
{
    remote::Connection& server = dm().SocketCon();
    if (status != 0) {
        server.execute(QStringLiteral("DPSQL"),
                       QStringLiteral("Update B_XFRoom set RStatus=?,BNo=? where (EFD=?) and R_ID=?"),
                       {status, billNo, BranchID, roomId});
    } else if (!billNo.isEmpty()) {
        server.execute(QStringLiteral("DPSQL"),
                       QStringLiteral("Update B_XFRoom set RStatus=0,BNo=NULL where (EFD=?) and R_ID=? and BNo=?"),
                       {BranchID, roomId, billNo});
    } else {
        server.execute(QStringLiteral("DPSQL"),
                       QStringLiteral("Update B_XFRoom set RStatus=0,BNo=NULL where (EFD=?) and R_ID=?"),
                       {BranchID, roomId});
    }
    return true;
}

bool TCanYinPublic::SetEmployeeStatus(const QString& employeeId, const QString& statusWord)
{
    dm().SocketCon().execute(QStringLiteral("DPSQL"), QStringLiteral("Update B_Emp set EStatus=? where EID=?"),
                             {statusWord, employeeId});
    return true;
}

void TCanYinPublic::AddBillLog(const QString& billNo, const QString& roomId, const QString& text)
{
    dm().SocketCon().execute(
        QStringLiteral("DPSQL"),
        QStringLiteral("Insert Into D_XFLog(R_ID,BNo,HappenTime,HLOG,Operator) values (?,?,?,?,?)"),
        {roomId, billNo, wholeSeconds(now()), text, UserName});
}

} // namespace kv
