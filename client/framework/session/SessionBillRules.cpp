// The session's bill rules: the recalculation of an open bill, room and technician state and the
// bill log. The arithmetic is BillCalculator's; here the bill is read and the results written.
#include "framework/session/UCanYinPublic.h"

#include "dataset/ClientDataset.h"
#include "framework/session/UDM.h"
#include "framework/rules/BillCalculator.h"
#include "ui/WaitCursor.h"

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
    const FieldReader discount = master.field(QStringLiteral("Discount"));
    bill.discount = discount.isNull() ? Money::fromWhole(1) : discount.asMoney();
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

// Gives the lines the bill's discount (those with a discount of their own keep it) and adds up
// the lines' list prices and totals.
void applyDiscountToLines(remote::Connection& server, const QString& billNo, BillFigures& bill, ClientDataset& lines)
{
    const bool discounted = bill.discount != Money::fromWhole(1);
    if (discounted) {
        server.execute(UpdateProvider, QStringLiteral("Update D_XFMasterRoom set Discount=? where BNo=?"),
                       {amount(bill.discount), billNo});
    }
    ExactProductSum listTotal;
    Money lineTotal;
    for (lines.first(); !lines.eof(); lines.next()) {
        listTotal.add(money(lines, "S_Price"), money(lines, "Amount"));
        Money total = money(lines, "Total");
        if (discounted && !lines.field(QStringLiteral("isCH")).asBoolean()) {
            total = BillCalculator::discountedLineTotal(money(lines, "YPrice"), money(lines, "Amount"), bill.discount);
            server.execute(UpdateProvider,
                           QStringLiteral("Update D_XFDetail set Discount=?,Total=? where Aut_ID=? and isCH=false"),
                           {amount(bill.discount), amount(total), lines.field(QStringLiteral("Aut_ID")).value()});
        }
        lineTotal += total;
    }
    bill.listTotal = listTotal.total();
    bill.lineTotal = lineTotal;
}

} // namespace

void TCanYinPublic::RecalcBill(const QString& billNo)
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
         {&lines, QStringLiteral("select Aut_ID,YPrice,S_Price,Amount,Total,isCH from D_XFDetail where BNo=?"), {billNo}}});
    if (master.isEmpty())
        return;
    WaitCursor busy;
    BillFigures bill = readBillHeader(master, now());
    applyDiscountToLines(server, billNo, bill, lines);
    const BillCharges charges =
        BillCalculator::compute(bill, {ChargeUnitMinutes, ChargeUnitRounding, TotalRounding});
    server.execute(UpdateProvider,
                   QStringLiteral("Update D_XFMaster set RTotal=?,RTime=?,XFTotal=?,Total=?,GTotal=?,YHTotal=? "
                                  "where BNo=? and R_ID=?"),
                   {amount(charges.roomCharge), charges.elapsedMinutes, amount(charges.beforeDiscount),
                    amount(charges.total), amount(charges.amountDue), amount(charges.reduction), billNo,
                    master.field(QStringLiteral("R_ID")).asString()});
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
