#pragma once
// Reservations, open bills and timed service lines laid out by our own SQL, for the refresh pass,
// the reservation windows and the start of business.
#include "frontdesk/FrontDeskTestSupport.h"

namespace kv::test {

class ReservationTest : public FrontDeskTest {
protected:
    struct Order {
        Order(QString number, QDateTime arrival, int persons = 1, QString rooms = {}, int state = 0,
              QString branch = Branch, bool automatic = true)
            : number(std::move(number)), arrival(std::move(arrival)), persons(persons), rooms(std::move(rooms)),
              state(state), branch(std::move(branch)), automatic(automatic)
        {
        }
        QString number;
        QDateTime arrival;
        int persons;
        QString rooms;
        int state;
        QString branch;
        bool automatic;
    };

    // The arrival is stored as the reservation editor stores it: the day in ODTime, the time of
    // day (on day 0) in OOTime.
    qint64 addOrder(const Order& order)
    {
        serverSql(QStringLiteral("insert into D_XFOrder(ONO,ODate,OName,OTel,OMNum,ORType,ODTime,OOTime,ORooms,OType,OStatus,"
                                 "isAuto,EFD) values(?,?,'刘女士','13700000003',?,'包厢',?,?,?,?,?,?,?)"),
                  {order.number, FixedNow.addDays(-1), order.persons, QDateTime(order.arrival.date(), QTime(0, 0)),
                   order.arrival.time(), order.rooms, order.state, orderWord(order.state), order.automatic ? -1 : 0,
                   order.branch});
        return serverValue(QStringLiteral("select max(Aut_ID) from D_XFOrder")).toLongLong();
    }

    static QString orderWord(int state)
    {
        static const QStringList words{QStringLiteral("在订"), QStringLiteral("安排"), QStringLiteral("取消"),
                                       QStringLiteral("作废"), QStringLiteral("完成")};
        return words.value(state);
    }

    int orderState(const QString& number)
    {
        return serverValue(QStringLiteral("select OType from D_XFOrder where ONO=?"), {number}).toInt();
    }

    // An open bill (header and one row) on a room of a branch.
    void addOpenBill(const QString& billNo, const QString& room, const QString& branch = Branch, bool finished = false)
    {
        for (const char* table : {"D_XFMaster", "D_XFMasterRoom"}) {
            serverSql(QStringLiteral("insert into %1(BNo,OpenDate,XFBeginDate,R_ID,XFMnum,isFinish,EFD) values(?,?,?,?,1,?,?)")
                          .arg(QLatin1String(table)),
                      {billNo, FixedNow.date(), FixedNow.addSecs(-3 * 3600), room, finished ? -1 : 0, branch});
        }
    }

    // A timed service line: begun minutesAgo before now (not begun when negative).
    qint64 addService(const QString& billNo, const QString& room, int useTime, int minutesAgo, const QString& technician = {},
                      const char* amount = "1", const QString& branch = Branch)
    {
        const QVariant begin = minutesAgo >= 0 ? QVariant(FixedNow.addSecs(-60 * qint64(minutesAgo))) : QVariant();
        serverSql(QStringLiteral("insert into D_XFDetail(BNo,R_ID,G_ID,G_Name,Amount,UseTime,BeginDate,EID,EName,TotalTime,EFD) "
                                 "values(?,?,'S001','足疗60分钟',?,?,?,?,?,0,?)"),
                  {billNo, room, money(amount).toDouble(), useTime, begin, technician,
                   technician.isEmpty() ? QString() : QStringLiteral("技师") + technician, branch});
        return serverValue(QStringLiteral("select max(Aut_ID) from D_XFDetail")).toLongLong();
    }

    QStringList roomsHolding(const QString& prefix)
    {
        return column(QStringLiteral("select R_ID||'='||BNo from B_XFRoom where RStatus=2 and substr(BNo,1,length(?))=? "
                                     "and EFD=? order by R_ID"),
                      {prefix, prefix, Branch});
    }
};

} // namespace kv::test
