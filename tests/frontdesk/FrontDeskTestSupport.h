#pragma once
// A session of branch 总店 on a real server over a fresh company database, with helpers that lay
// out rooms, goods, technicians and reservations by our own SQL, and a second workstation on the
// same server.
#include "business/BusinessTestSupport.h"
#include "frontdesk/openbill/BillOpening.h"

#include <memory>

namespace kv::test {

inline const QString Branch = QStringLiteral("总店");

// Another workstation: its own connection, data module and session, logged in as operator 02.
struct SecondWorkstation {
    explicit SecondWorkstation(const TestServer& server)
    {
        dm.SocketCon().connectTo(QStringLiteral("127.0.0.1"), server.port());
        dm.openGridSettings();
        session.UserID = QStringLiteral("02");
        session.UserName = QStringLiteral("二号收银");
        session.BranchID = Branch;
        session.interaction() = ui.interaction();
        session.setClock([] { return FixedNow; });
    }

    TDM dm;
    TCanYinPublic session{&dm};
    ScriptedInteraction ui;
};

class FrontDeskTest : public BusinessTest {
protected:
    void SetUp() override
    {
        BusinessTest::SetUp();
        session().BranchID = Branch;
    }

    // A room charged by the hour unless per visit; prices as in the demo rooms.
    void addRoom(const QString& code, const QString& type = QStringLiteral("包厢"), int state = 0,
                 const QVariant& billNo = {}, const QString& branch = Branch, const QString& floor = QStringLiteral("二楼"))
    {
        serverSql(QStringLiteral("insert into B_XFRoom(R_ID,R_Name,RType,RFloor,MNum,TPrice,MPrice,MinTotal,JFType,"
                                 "InITotal,RTime,RStatus,BNo,EFD) values(?,?,?,?,4,88,30,100,'按时消费',10,0,?,?,?)"),
                  {code, type + code, type, floor, state, billNo, branch});
    }

    void addGoods(const QString& code, const char* price, int useTime = 0, bool stock = true)
    {
        serverSql(QStringLiteral("insert into B_Goods(G_ID,G_Name,GType,G_Unit,I_Price,S_Price,TCMoney,FLMoney,isCH,"
                                 "UseTime,isStore) values(?,?,'酒水饮料','瓶',1,?,2,1,0,?,?)"),
                  {code, QStringLiteral("商品") + code, money(price).toDouble(), useTime, stock ? -1 : 0});
    }

    void addTechnician(const QString& code, const QString& state = QStringLiteral("空闲"))
    {
        serverSql(QStringLiteral("insert into B_Emp(EID,EName,EFD,EStatus,isJS) values(?,?,?,?,-1)"),
                  {code, QStringLiteral("技师") + code, Branch, state});
    }

    void addReservation(const QString& number, int state = 1)
    {
        serverSql(QStringLiteral("insert into D_XFOrder(ONO,OName,OMNum,OType,OStatus,isAuto,EFD) "
                                 "values(?,'刘女士',2,?,'安排',-1,?)"),
                  {number, state, Branch});
    }

    // A bill opened on room with more rooms, as the front desk opens it; its number.
    QString openBill(const QString& room, const QStringList& more = {})
    {
        BillOpening opening(session(), client.dm);
        EXPECT_TRUE(opening.startNew(room, QString()));
        for (const QString& other : more)
            opening.addRoom(other);
        EXPECT_EQ(opening.save(), BillOpening::Outcome::Saved);
        return opening.billNo();
    }

    int roomState(const QString& room, const QString& branch = Branch)
    {
        return serverValue(QStringLiteral("select RStatus from B_XFRoom where R_ID=? and EFD=?"), {room, branch}).toInt();
    }

    QVariant roomBill(const QString& room)
    {
        return serverValue(QStringLiteral("select BNo from B_XFRoom where R_ID=? and EFD=?"), {room, Branch});
    }

    int count(const QString& sql, const QVariantList& params = {}) { return serverValue(sql, params).toInt(); }

    QStringList column(const QString& sql, const QVariantList& params = {})
    {
        db::Database database = server.openDatabase();
        db::Statement statement = database.prepare(sql);
        if (!params.isEmpty())
            statement.bindAll(params);
        QStringList values;
        while (statement.step())
            values << statement.value(0).toString();
        return values;
    }

    QStringList messages() const { return client.ui.prompter->messages(); }
    QStringList questions() const { return client.ui.prompter->questions(); }
    QString message(const char* code) { return session().GetMessageText(QStringLiteral("china"), QString::fromLatin1(code)); }
};

} // namespace kv::test
