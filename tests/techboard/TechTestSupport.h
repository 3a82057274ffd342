#pragma once
// A KVTech workstation (its own message, caption and option files) of branch 总店 over a real
// server at a time the test moves, with helpers that lay out technicians, open bills and their
// timed services by our own SQL and read back what the server stored.
#include "business/BusinessTestSupport.h"
#include "techboard/ServiceBoard.h"

namespace kv::test {

inline const QString TechBranch = QStringLiteral("总店");

class TechTest : public BusinessTest {
protected:
    explicit TechTest(TestServerOptions options = {}) : BusinessTest(options, SessionFiles::tech()) {}

    void SetUp() override
    {
        BusinessTest::SetUp();
        session().setClock([this] { return now; });
    }

    void addTechnician(const QString& code, const QString& state = QStringLiteral("空闲"),
                       const QString& branch = TechBranch, bool technician = true, const QString& card = {})
    {
        serverSql(QStringLiteral("insert into B_Emp(EID,EName,EFD,EStatus,Sex,isJS,P_Code) values(?,?,?,?,'女',?,?)"),
                  {code, QStringLiteral("技师") + code, branch, state, technician ? -1 : 0, card});
    }

    void openBill(const QString& billNo, const QString& room, const QString& branch = TechBranch)
    {
        serverSql(QStringLiteral("insert into D_XFMaster(BNo,R_ID,XFBeginDate,isFinish,EFD) values(?,?,?,0,?)"),
                  {billNo, room, now.addSecs(-3600), branch});
    }

    void settleBill(const QString& billNo)
    {
        serverSql(QStringLiteral("update D_XFMaster set isFinish=-1 where BNo=?"), {billNo});
    }

    // A timed service of the bill; waiting without a begin, running with one. Returns its Aut_ID.
    qint64 addService(const QString& billNo, const QString& room, const QString& item, const QString& technician = {},
                      const QDateTime& begin = {}, int minutes = 60)
    {
        serverSql(QStringLiteral("insert into D_XFDetail(BNo,R_ID,G_ID,G_Name,YPrice,Amount,Discount,Total,UseTime,EID,"
                                 "EName,BeginDate,EFD) values(?,?,'S001',?,100,1,1,100,?,?,?,?,?)"),
                  {billNo, room, item, minutes, technician.isEmpty() ? QVariant() : QVariant(technician),
                   technician.isEmpty() ? QVariant() : QVariant(QStringLiteral("技师") + technician),
                   begin.isValid() ? QVariant(begin) : QVariant(), TechBranch});
        return serverValue(QStringLiteral("select max(Aut_ID) from D_XFDetail")).toLongLong();
    }

    QVariant line(qint64 autId, const char* column)
    {
        return serverValue(QStringLiteral("select %1 from D_XFDetail where Aut_ID=?").arg(QLatin1String(column)), {autId});
    }

    QString employeeState(const QString& code)
    {
        return serverValue(QStringLiteral("select EStatus from B_Emp where EID=?"), {code}).toString();
    }

    QStringList messages() const { return client.ui.prompter->messages(); }
    QStringList questions() const { return client.ui.prompter->questions(); }
    QString message(const char* code) { return session().GetMessageText(QStringLiteral("china"), QString::fromLatin1(code)); }

    QDateTime now = FixedNow;
};

// The board with a technician lookup that answers from a queue (nullopt: nobody found) and an
// item picker that moves to a chosen row.
class ServiceBoardTest : public TechTest {
protected:
    using Outcome = techboard::ServiceBoard::Outcome;

    void SetUp() override
    {
        TechTest::SetUp();
        board.dialogs().identify = [this]() -> std::optional<techboard::FoundTechnician> {
            ++lookups;
            pausedDuringLookup = board.cycle().bPaused;
            if (atTheBoard.isEmpty())
                return std::nullopt;
            const QString code = atTheBoard.takeFirst();
            if (code.isEmpty())
                return std::nullopt;
            return techboard::FoundTechnician{0, code, QStringLiteral("技师") + code};
        };
        board.dialogs().pickItem = [this](ClientDataset& items) {
            pickerRows << items.recordCount();
            items.moveTo(pickedRow);
        };
    }

    // The technicians the lookup finds, one per lookup; an empty code finds nobody.
    QStringList atTheBoard;
    int lookups = 0;
    bool pausedDuringLookup = false;
    QList<int> pickerRows;   // how many items each picking offered
    int pickedRow = 0;
    techboard::ServiceBoard board{client.session, client.dm};
};

} // namespace kv::test
