// The error records of the bill downloads: TradError.ini and the failed rows of PSErrorData.
#include "StepTestSupport.h"

#include "transfer/core/TransferErrors.h"

#include "headoffice/HeadOfficeSession.h"
#include "settings/Home.h"
#include "text/Gbk.h"

#include <QFile>

using namespace kv;
using namespace kv::test;
using namespace kv::server::transfer;

namespace {

class TransferErrorsTest : public StepsTest {
protected:
    // The release of a claimed delivery, as a download keeps it.
    FailedRows releaseOf(const QString& number)
    {
        // Reads the bill's head row from the head office.
        const Rows heads = readHeadOffice(headOffice(), headoffice::BillsProvider,
                                          QStringLiteral("select * from L_SaleOut where O_ID = $1"), {number});
        DeltaBuilder release(heads.packet().fields);
        // The delta changes only isDown, to false, from that row's current values.
        release.modify(heads.packet().row(0), {{QStringLiteral("isDown"), false}});
        return {QStringLiteral("DownloadDeliveryBills"), BranchGuid, headoffice::BillsProvider, release.delta()};
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        // An ASSERT in a static void helper returns only from write.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(TransferErrorsTest, OnlyBaseNamesBecomeFileNames)
{
    const struct {
        const char* name;
        bool base;
    } cases[] = {
        {"PS20240506001", true}, {"配送单-1", true},  {"a.b", true},     {"", false},      {"..", false},
        {"../x", false},         {"..\\x", false},   {"a/b", false},     {"a\\b", false}, {"x..y", false},
        {"/etc/passwd", false},  {"C:x", false},     {"a\nb", false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(isBaseName(QString::fromUtf8(row.name)), row.base) << row.name;
}

TEST_F(TransferErrorsTest, SaveErrorsOfOneSecondAreAllKept)
{
    const QDateTime when(QDate(2024, 5, 6), QTime(9, 0, 1));
    EXPECT_TRUE(writeTransferError(QStringLiteral("TradError"), QStringLiteral("配送单保存错误"), QStringLiteral("一"), when));
    EXPECT_TRUE(writeTransferError(QStringLiteral("TradError"), QStringLiteral("配送单保存错误"), QStringLiteral("二"), when));
    // A section name with a path part is refused and nothing is written.
    EXPECT_FALSE(writeTransferError(QStringLiteral("../TradError"), QStringLiteral("配送单保存错误"), QStringLiteral("三"), when));
    QFile file(Home::path(QStringLiteral("TradError.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // TradError.ini is decoded as GBK.
    const QString text = fromGbk(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("2024-05-06 09:00:01=一")));
    // A second error in the same second gets a "#2" suffix on its key, so both are kept.
    EXPECT_TRUE(text.contains(QStringLiteral("2024-05-06 09:00:01#2=二")));
    EXPECT_FALSE(text.contains(QStringLiteral("三")));
}

TEST_F(TransferErrorsTest, FailedRowsLoadBackAndApply)
{
    headOfficeExecute(QStringLiteral("INSERT INTO l_saleout (o_id, l_id, billtype, o_date, total, remark, isdown) VALUES "
                                     "('PS1', $1, 1, '2024-05-05 10:00:01', 12.3456, '备注''s', 1)"),
                      {BranchName});
    const QString path = saveFailedRows(releaseOf(QStringLiteral("PS1")), QStringLiteral("PSErrorData"), QStringLiteral("PS1"));
    // Saves to the home folder's PSErrorData/<number>.xml.
    EXPECT_EQ(path, Home::path(QStringLiteral("PSErrorData/PS1.xml")));

    // The branch GUID is accepted in lower case too.
    const remote::ApplyResult applied = loadFailedRows(headOffice(), path, BranchGuid.toLower());

    EXPECT_EQ(applied.errorCount, 0);
    // The release applies as saved: isdown becomes 0 and total keeps its four decimals.
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_saleout"), QStringLiteral("isdown = 0 AND total = 12.3456")), 1);
    // Applied once: the row's original values no longer match.
    EXPECT_EQ(loadFailedRows(headOffice(), path, BranchGuid).errorCount, 1);
}

TEST_F(TransferErrorsTest, ADamagedFileOrAnotherBranchsIsRefusedAndNothingApplied)
{
    headOfficeExecute(QStringLiteral("INSERT INTO l_saleout (o_id, l_id, billtype, isdown) VALUES ('PS1', $1, 1, 1)"),
                      {BranchName});
    const QString good = saveFailedRows(releaseOf(QStringLiteral("PS1")), QStringLiteral("PSErrorData"), QStringLiteral("PS1"));
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    const QString broken = Home::pathForWriting(QStringLiteral("PSErrorData/broken.xml"));
    const struct {
        const char* name;
        QByteArray bytes;
        QString guid;
    } cases[] = {
        {"another branch's", bytes, QStringLiteral("{00000000-0000-0000-0000-000000000000}")},
        {"cut off", bytes.left(bytes.size() / 2), BranchGuid},
        {"not ours", QByteArray("{\"format\": \"something\"}"), BranchGuid},
        {"a value of the wrong type", QByteArray(bytes).replace("\"PS1\"", "17"), BranchGuid},
        {"a row too short", QByteArray(bytes).replace("\"PS1\",", ""), BranchGuid},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        write(broken, row.bytes);
        EXPECT_THROW(loadFailedRows(headOffice(), broken, row.guid), StepError);
        // After every refusal the row still has isdown = 1, so nothing from a refused file is
        // applied.
        EXPECT_EQ(headOfficeCount(QStringLiteral("l_saleout"), QStringLiteral("isdown = 1")), 1);
    }
    // A bill number with a path part is refused when saving.
    EXPECT_THROW(saveFailedRows(releaseOf(QStringLiteral("PS1")), QStringLiteral("PSErrorData"), QStringLiteral("../PS1")),
                 StepError);
}

} // namespace
