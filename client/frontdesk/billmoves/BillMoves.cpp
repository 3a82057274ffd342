/*
 * Carries out changing a room, merging bills and splitting bills as sequences of server
 * statements. Each operation runs its statements inside inTransaction. There, throwing Refusal
 * with a message code aborts the work and yields Refused, and any other failure yields Failed.
 * step() runs the afterStep hook after each stage, so a test can abort at any point. openBillAutId
 * both checks that a bill is still open and returns the header's Aut_ID, which moved lines are
 * linked to.
 */
#include "frontdesk/billmoves/BillMoves.h"

#include "dataset/ClientDataset.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/business/ServerTransaction.h"

namespace kv::frontdesk {

namespace {

// The provider name passed with every open and execute call.
const QString Statements = QStringLiteral("DPSQL");
// The item name of the line that carries a merged bill's room part.
const QString MergedRoomCharge = QStringLiteral("合并账单房费");

// Wraps Money in a QVariant so it can be passed as a statement parameter.
QVariant amount(Money value)
{
    return QVariant::fromValue(value);
}

} // namespace

BillMoves::BillMoves(TCanYinPublic& session, TDM& dm)
    : m_session(session)
    , m_dm(dm)
{
}

// Does nothing without a hook; because it runs between statements, a throw from the hook aborts
// the transaction at that stage.
void BillMoves::step(const QString& name)
{
    if (afterStep)
        afterStep(name);
}

// Any result other than Done or Refused, including ones added later, maps to Failed.
BillMoves::Outcome BillMoves::inTransaction(const std::function<void()>& work)
{
    switch (runInTransaction(m_session, m_dm.SocketCon(), work)) {
    case TransactionOutcome::Done: return Outcome::Done;
    case TransactionOutcome::Refused: return Outcome::Refused;
    default: return Outcome::Failed;
    }
}

// Reads column 0 of every row as a string; no rows give an empty list, so value(0) then yields an
// empty string.
QStringList BillMoves::firstColumn(const QString& sql, const QVariantList& params)
{
    ClientDataset rows;
    rows.loadPacket(m_dm.SocketCon().open(Statements, sql, params));
    QStringList values;
    for (rows.first(); !rows.eof(); rows.next())
        values << rows.field(0).asString();
    return values;
}

// Throws Refusal 9171 when no open header has this number; inside a transaction this aborts all
// the work done so far.
qint64 BillMoves::openBillAutId(const QString& billNo)
{
    ClientDataset bill;
    bill.loadPacket(m_dm.SocketCon().open(
        Statements, QStringLiteral("Select Aut_ID from D_XFMaster where BNo=? and isFinish=false"), {billNo}));
    if (bill.isEmpty())
        throw Refusal{QStringLiteral("9171")};
    return bill.field(QStringLiteral("Aut_ID")).asInteger();
}

// ---- change room ----------------------------------------------------------------------------------------

BillMoves::Outcome BillMoves::changeRoom(const QString& billNo, const QString& fromRoom, const QString& typedRoom)
{
    // The typed room is trimmed; an empty result shows 2071 and returns before any transaction
    // starts.
    const QString toRoom = typedRoom.trimmed();
    if (toRoom.isEmpty()) {
        m_session.ShowMessageCode(QStringLiteral("2071"));
        return Outcome::Refused;
    }
    remote::Connection& server = m_dm.SocketCon();
    const Outcome outcome = inTransaction([&] {
        // Called only for its check: a settled or missing bill is refused before any room is
        // claimed.
        openBillAutId(billNo);
        // Only a free room of this branch is taken; another workstation may have opened it since
        // the operator looked.
        const int claimed = server.execute(
            Statements, QStringLiteral("Update B_XFRoom set RStatus=1,BNo=? where (EFD=?) and R_ID=? and RStatus=0"),
            {billNo, m_session.BranchID, toRoom});
        // Zero rows means the room is busy, belongs to another branch or does not exist; all of
        // these refuse the whole move.
        if (claimed != 1)
            throw Refusal{QStringLiteral("2087")};
        step(QStringLiteral("claim"));
        // Each update is limited to rows of fromRoom, so the other rooms of a multi-room bill keep
        // their rows and lines.
        for (const char* table : {"D_XFMaster", "D_XFMasterRoom", "D_XFDetail"}) {
            server.execute(Statements,
                           QStringLiteral("Update %1 set R_ID=? where BNo=? and R_ID=?").arg(QString::fromLatin1(table)),
                           {toRoom, billNo, fromRoom});
            step(QString::fromLatin1(table));
        }
        // Frees the old room only while it still holds this bill, so a room another bill has taken
        // is left alone.
        server.execute(Statements,
                       QStringLiteral("Update B_XFRoom set RStatus=0,BNo=NULL where (EFD=?) and R_ID=? and BNo=?"),
                       {m_session.BranchID, fromRoom, billNo});
        step(QStringLiteral("free"));
        m_session.AddBillLog(billNo, toRoom,
                             QStringLiteral("更换房间房号操作:  %1  更换房间为  %2").arg(fromRoom, toRoom));
    });
    // 1029 is shown only on success; on Refused and Failed the message comes from inside the
    // transaction.
    if (outcome == Outcome::Done)
        m_session.ShowMessageCode(QStringLiteral("1029"));
    return outcome;
}

// ---- merge ------------------------------------------------------------------------------------------------

QString BillMoves::mainRoom(const QString& billNo)
{
    // The main room is the header's R_ID; without a header this is an empty string.
    return firstColumn(QStringLiteral("Select R_ID from D_XFMaster where BNo=?"), {billNo}).value(0);
}

QStringList BillMoves::roomRows(const QString& billNo)
{
    return firstColumn(QStringLiteral("Select R_ID from D_XFMasterRoom where BNo=? order by Aut_ID"), {billNo});
}

// Lists only open bills of this branch, excluding this bill, in room order.
QList<OpenBillEntry> BillMoves::mergeCandidates(const QString& billNo)
{
    ClientDataset rows;
    rows.loadPacket(m_dm.SocketCon().open(
        Statements,
        QStringLiteral("Select R_ID,BNo from D_XFMaster where (EFD=?) and BNo<>? and isFinish=false order by R_ID"),
        {m_session.BranchID, billNo}));
    QList<OpenBillEntry> bills;
    for (rows.first(); !rows.eof(); rows.next())
        bills << OpenBillEntry{rows.field(QStringLiteral("R_ID")).asString(), rows.field(QStringLiteral("BNo")).asString()};
    return bills;
}

BillMoves::Outcome BillMoves::merge(const QString& billNo, const QString& roomId, const OpenBillEntry& other)
{
    // An empty choice or this same bill cancels the merge without asking; declining 2088 also
    // cancels.
    if (other.billNo.isEmpty() || other.billNo == billNo)
        return Outcome::Cancelled;
    if (!m_session.ShowMessageCode(QStringLiteral("2088"), true))
        return Outcome::Cancelled;
    remote::Connection& server = m_dm.SocketCon();
    return inTransaction([&] {
        // Confirms that this bill is still open and gives the Aut_ID that the moved and added
        // lines point to.
        const qint64 here = openBillAutId(billNo);
        const QString mainRoomHere = mainRoom(billNo);
        // The other bill's room part is charged only through its own header: recompute it now
        // and carry it over, or closing that header would drop it.
        m_session.RecalcBill(other.billNo);
        ClientDataset closing;
        closing.loadPacket(server.open(
            Statements,
            QStringLiteral("Select Aut_ID,YJTotal,XFMnum,MPrice,InITotal,RTotal from D_XFMaster "
                           "where BNo=? and (EFD=?) and isFinish=false"),
            {other.billNo, m_session.BranchID}));
        if (closing.isEmpty())
            throw Refusal{QStringLiteral("9171")};
        // The room part is price times persons plus the opening charge and room time; for example,
        // 30 × 4 + 50 + 20 = 190.
        const Money deposit = closing.field(QStringLiteral("YJTotal")).asMoney();
        const Money roomPart = closing.field(QStringLiteral("MPrice")).asMoney() * closing.field(QStringLiteral("XFMnum")).asInteger()
                               + closing.field(QStringLiteral("InITotal")).asMoney()
                               + closing.field(QStringLiteral("RTotal")).asMoney();
        // The closed header's totals are zeroed and GTotal is set to minus the deposit, since the
        // deposit moves here. The isFinish=false guard gives zero rows if another workstation
        // closed it first, and that case is refused.
        const int closed = server.execute(
            Statements,
            QStringLiteral("Update D_XFMaster set XFTotal=0,Total=0,YHTotal=0,GTotal=?,isFinish=true "
                           "where Aut_ID=? and isFinish=false"),
            {amount(-deposit), closing.field(QStringLiteral("Aut_ID")).value()});
        if (closed != 1)
            throw Refusal{QStringLiteral("9171")};
        step(QStringLiteral("close"));
        // Nz counts a null deposit as 0, so the sum is not null.
        server.execute(Statements, QStringLiteral("Update D_XFMaster set YJTotal=Nz(YJTotal,0)+? where Aut_ID=?"),
                       {amount(deposit), here});
        step(QStringLiteral("deposit"));
        // RMemo keeps the old bill number on each room row that moves.
        server.execute(Statements, QStringLiteral("Update D_XFMasterRoom set RMemo=?,BNo=? where BNo=?"),
                       {other.billNo, billNo, other.billNo});
        step(QStringLiteral("rooms"));
        // A line keeps its reasons and move notes; the old bill number is added to them.
        server.execute(Statements,
                       QStringLiteral("Update D_XFDetail set DMemo=IIf(DMemo Is Null Or DMemo='',?,DMemo & ' ' & ?),"
                                      "BNo=?,XFAut_ID=? where BNo=?"),
                       {other.billNo, other.billNo, billNo, here, other.billNo});
        step(QStringLiteral("lines"));
        // A zero room part adds no line. Otherwise one line is added at quantity 1 and discount 1,
        // with price and total equal to the room part, booked to this bill's main room.
        if (roomPart.sign() != 0) {
            server.execute(Statements,
                           QStringLiteral("Insert into D_XFDetail(BNo,XFAut_ID,R_ID,G_Name,S_Price,YPrice,Amount,Discount,"
                                          "Total,OpenUser,DMemo,EFD) values (?,?,?,?,?,?,1,1,?,?,?,?)"),
                           {billNo, here, mainRoomHere, MergedRoomCharge, amount(roomPart), amount(roomPart),
                            amount(roomPart), m_session.UserName, other.billNo, m_session.BranchID});
            step(QStringLiteral("roomCharge"));
        }
        m_session.AddBillLog(billNo, roomId,
                             QStringLiteral("整单合并账单操作:  %1 账单  %2 合并到本单: %3").arg(other.roomId, other.billNo, billNo));
        // The guests of the other bill are on this one now: every room it held is free.
        server.execute(Statements, QStringLiteral("Update B_XFRoom set RStatus=0,BNo=NULL where (EFD=?) and BNo=?"),
                       {m_session.BranchID, other.billNo});
        step(QStringLiteral("free"));
    });
}

// ---- split --------------------------------------------------------------------------------------------------

QStringList BillMoves::splittableRooms(const QString& billNo)
{
    // mainRoom is queried first, so the main room is excluded; distinct lists a room once even
    // with several rows.
    return firstColumn(QStringLiteral("Select distinct R_ID from D_XFMasterRoom where BNo=? and R_ID<>?"),
                       {billNo, mainRoom(billNo)});
}

BillMoves::Outcome BillMoves::split(const QString& billNo, const QStringList& rooms, QString* newBillNo)
{
    // Nothing is asked when no rooms are given, and no number is allocated when the operator
    // declines.
    if (rooms.isEmpty() || !m_session.ShowMessageCode(QStringLiteral("2089"), true))
        return Outcome::Cancelled;
    // The new number is allocated before the transaction begins.
    const QString number = m_session.NewBillNo(QStringLiteral("XFMaster"), QStringLiteral("D_XFMaster"), QStringLiteral("BNo"));
    remote::Connection& server = m_dm.SocketCon();
    const Outcome outcome = inTransaction([&] {
        ClientDataset header;
        header.loadPacket(
            server.open(Statements, QStringLiteral("select * from D_XFMaster where BNo=? and isFinish=false"), {billNo}));
        if (header.isEmpty())
            throw Refusal{QStringLiteral("9171")};
        // The values follow the insert's column list: the first chosen room, the new number, then
        // the ten header columns. RTime 0, XFMnum 0 and Discount 1 are written as literals.
        QVariantList values{rooms.first(), number};
        for (const char* column : {"RType", "JFType", "InITotal", "MinTotal", "OpenDate", "XFBeginDate", "OpenUser",
                                   "MPrice", "TPrice", "EFD"})
            values << header.field(QString::fromLatin1(column)).value();
        server.execute(Statements,
                       QStringLiteral("Insert into D_XFMaster(R_ID,BNo,RType,JFType,InITotal,MinTotal,OpenDate,XFBeginDate,"
                                      "OpenUser,MPrice,TPrice,EFD,RTime,XFMnum,Discount) "
                                      "values (?,?,?,?,?,?,?,?,?,?,?,?,0,0,1)"),
                       values);
        // Reads back the new header's Aut_ID so the moved lines can point to it.
        const qint64 created = openBillAutId(number);
        step(QStringLiteral("header"));
        for (const QString& room : rooms) {
            // A room the bill no longer holds (split off already) would leave an empty bill.
            if (server.execute(Statements, QStringLiteral("Update D_XFMasterRoom set BNo=? where BNo=? and R_ID=?"),
                               {number, billNo, room})
                == 0)
                throw Refusal{QStringLiteral("9376")};
            // Moves only this room's lines and relinks them to the new header.
            server.execute(Statements, QStringLiteral("Update D_XFDetail set BNo=?,XFAut_ID=? where BNo=? and R_ID=?"),
                           {number, created, billNo, room});
            // The room goes with its guests, unless a third bill holds it.
            server.execute(Statements,
                           QStringLiteral("Update B_XFRoom set RStatus=1,BNo=? where (EFD=?) and R_ID=? and "
                                          "(BNo=? or RStatus=0)"),
                           {number, m_session.BranchID, room, billNo});
            step(QStringLiteral("room ") + room);
        }
        // Persons are recounted from room rows for both bills; a bill with 3 rows that splits off
        // 1 ends with 2 and 1.
        for (const QString& bill : {billNo, number}) {
            const QString persons = firstColumn(
                QStringLiteral("Select count(*) from D_XFMasterRoom where BNo=?"), {bill}).value(0);
            server.execute(Statements, QStringLiteral("Update D_XFMaster set XFMnum=? where BNo=?"),
                           {persons.toInt(), bill});
        }
        step(QStringLiteral("persons"));
    });
    // The number is handed back only on success, and only when a pointer was given.
    if (outcome == Outcome::Done && newBillNo)
        *newBillNo = number;
    return outcome;
}

} // namespace kv::frontdesk
