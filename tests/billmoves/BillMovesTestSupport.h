#pragma once
// Rooms A01-A06 of this branch and C01 of another, bills opened through the bill opening, and
// readers of the server's rows for the tests of moves, merges, splits, the bill list and reopening.
#include "frontdesk/FrontDeskTestSupport.h"
#include "frontdesk/openbill/BillOpening.h"

namespace kv::test {

inline const QString OtherBranch = QStringLiteral("一分店");

class BillMovesTest : public FrontDeskTest {
protected:
    void SetUp() override
    {
        FrontDeskTest::SetUp();
        for (const char* room : {"A01", "A02", "A03", "A04", "A05", "A06"})
            addRoom(QString::fromLatin1(room));
        addRoom(QStringLiteral("C01"), QStringLiteral("包厢"), 0, {}, OtherBranch);
        addGoods(QStringLiteral("G001"), "20");
    }

    // A bill on the rooms (the first is the main room), one person per room.
    QString openBill(const QStringList& rooms, const char* deposit = "0")
    {
        BillOpening opening(session(), client.dm);
        EXPECT_TRUE(opening.startNew(rooms.first(), QString()));
        for (const QString& room : rooms.mid(1))
            opening.addRoom(room);
        opening.setDeposit(money(deposit));
        EXPECT_EQ(opening.save(), BillOpening::Outcome::Saved);
        return opening.billNo();
    }

    // A saved line of the bill under room.
    void addLine(const QString& bill, const QString& room, const QString& name, const char* price, const char* amount,
                 const QString& memo = {})
    {
        const qint64 header = serverValue(QStringLiteral("select Aut_ID from D_XFMaster where BNo=?"), {bill}).toLongLong();
        serverSql(QStringLiteral("insert into D_XFDetail(BNo,XFAut_ID,R_ID,G_ID,G_Name,S_Price,YPrice,Amount,Discount,Total,"
                                 "DMemo,EFD) values(?,?,?,'G001',?,?,?,?,1,?,?,?)"),
                  {bill, header, room, name, money(price).toDouble(), money(price).toDouble(), money(amount).toDouble(),
                   (money(price) * money(amount)).toDouble(), memo.isEmpty() ? QVariant() : QVariant(memo), Branch});
    }

    QVariant header(const QString& bill, const char* column)
    {
        return serverValue(QStringLiteral("select %1 from D_XFMaster where BNo=?").arg(QString::fromLatin1(column)), {bill});
    }
    Money headerMoney(const QString& bill, const char* column) { return Money::fromDouble(header(bill, column).toDouble()); }

    // What the tables hold of a bill, to see that a failed sequence kept nothing.
    QString snapshot()
    {
        QStringList parts;
        for (const char* sql : {"select BNo,R_ID,XFMnum,YJTotal,GTotal,isFinish,GType,QEID from D_XFMaster order by Aut_ID",
                                "select BNo,R_ID,RMemo,isFinish,GType from D_XFMasterRoom order by Aut_ID",
                                "select BNo,R_ID,XFAut_ID,Amount,DMemo from D_XFDetail order by Aut_ID",
                                "select R_ID,EFD,RStatus,BNo from B_XFRoom order by Aut_ID", "select HLOG from D_XFLog"}) {
            db::Database database = server.openDatabase();
            db::Statement statement = database.prepare(QString::fromLatin1(sql));
            while (statement.step()) {
                QStringList values;
                for (int column = 0; column < statement.columnCount(); ++column)
                    values << statement.value(column).toString();
                parts << values.join(u'|');
            }
        }
        return parts.join(u'\n');
    }
};

} // namespace kv::test
