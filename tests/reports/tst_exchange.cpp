// Report files: a round trip into a fresh database, the file's own layout, refusals, and an import
// that fails part-way storing nothing.
#include "reports/ReportTestSupport.h"

#include "appserver/InProcessTransport.h"
#include "schema/LocalDatabases.h"
#include "framework/reports/ReportExchange.h"
#include "framework/reports/URepInOut.h"

#include <QFile>

using namespace kv;
using namespace kv::test;

namespace {

// Tests report export and import: TFrmRepInOut writes a report, its filter rows and grid column
// settings into a .kvrep database file, readReportFile loads such a file into a ReportPackage, and
// importReport or the window's importFile stores it on a server and a workstation. exportReport
// sets the name client.ui.files hands back and returns the name the window ends up with; rows
// reads any query into plain value lists so whole tables can be compared. The tests cover the
// round trip into a new database, yes/no encoding, refusals, permissions and an all-or-nothing
// import.
class ExchangeTest : public ReportSessionTest {
protected:
    QString exportReport(const QString& rid, const QString& name)
    {
        // The window takes the report's RID and a display name; exportFile writes to the name set
        // on client.ui.files just before.
        TFrmRepInOut window(client.session, client.dm, rid, name);
        client.ui.files->name = client.home.path(name);
        window.exportFile();
        return window.fileName();
    }

    // Every column of every row is read by index, in the order the query returns them, so callers
    // sort in SQL to compare tables.
    QList<QVariantList> rows(db::Database& database, const QString& sql)
    {
        db::Statement select = database.prepare(sql);
        QList<QVariantList> result;
        while (select.step()) {
            QVariantList row;
            for (int i = 0; i < select.columnCount(); ++i)
                row << select.value(i);
            result << row;
        }
        return result;
    }
};

// Source and target are read with the same three queries, so they compare equal only if every
// listed column matches; ordering by iOrder and ShowOrder keeps the comparison independent of
// insertion order.
const QString ReportColumns = QStringLiteral(
    "select iClass,iTag,RID,RName,FrmName,isProce,SQL0,SQL1,SQL2,sWhere,sOrder,sDate,FDField from S_Rep where RID='YY003'");
const QString FilterColumns = QStringLiteral(
    "select RID,iOrder,FieldName,FieldTitle,DataType,iWidth,FTabName,FKeyField,FListField,FWhere from S_RepFilter "
    "where RID='YY003' order by iOrder");
const QString GridColumns = QStringLiteral(
    "select TableName,FileName,FileTitle,ShowOrder,GridWidth1,DataType,isShow1,isSum,isCount from dit_Grid "
    "where TableName='RepYY003' order by ShowOrder");

TEST_F(ExchangeTest, AnExportedReportImportsIntoAFreshDatabaseWithIdenticalRows)
{
    // Two known grid rows give the file something to encode: the first has isShow1 true and isSum
    // false, the second both true, which the file must hold as {-1, 0} and {-1, -1}.
    localSql(QStringLiteral("insert into dit_Grid(TableName,FileName,FileTitle,ShowOrder,GridWidth1,DataType,isShow1,isSum) "
                            "values('RepYY003','GathDay','营业日期',0,111,1,true,false),"
                            "('RepYY003','GSum','实收金额',1,99,2,true,true)"));
    const QString file = exportReport(QStringLiteral("YY003"), QStringLiteral("每日营业额"));
    EXPECT_EQ(messages().last(), message("0023"));
    // The returned name has the .kvrep extension added to the name handed back by client.ui.files.
    ASSERT_EQ(file, client.home.path(QStringLiteral("每日营业额.kvrep")));

    // The file: one report row, yes/no stored as 0 and -1, no journal beside it.
    {
        // The file is opened read-only inside a block, so it is closed again before the journal
        // check below.
        db::Database opened = db::Database::open(file, db::OpenMode::ReadOnly);
        EXPECT_EQ(rows(opened, QStringLiteral("select count(*) from S_Rep"))[0][0].toInt(), 1);
        EXPECT_EQ(rows(opened, QStringLiteral("select isShow1,isSum from Dit_Grid order by ShowOrder")),
                  (QList<QVariantList>{{qint64(-1), qint64(0)}, {qint64(-1), qint64(-1)}}));
    }
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));

    // The source rows are captured before the import; the report has one S_Rep row and one
    // S_RepFilter row.
    db::Database source = db::Database::open(databasePath());
    const auto sourceReport = rows(source, ReportColumns);
    const auto sourceFilters = rows(source, FilterColumns);
    ASSERT_EQ(sourceReport.size(), 1);
    ASSERT_EQ(sourceFilters.size(), 1);

    // A fresh database without that report and a fresh workstation.
    const QString freshPath = client.home.path(QStringLiteral("Data/fresh.db"));
    // A new company database with its report tables emptied stands in for a site that has never
    // had YY003.
    schema::CompanyDatabaseOptions options;
    options.adminPassword = QStringLiteral("x");
    schema::createCompanyDatabase(freshPath, options);
    {
        db::Database fresh = db::Database::open(freshPath);
        fresh.exec(u"delete from S_Rep; delete from S_RepFilter; delete from dit_Grid;");
    }
    // A second in-process server session over the new database gives importReport its own
    // connection, separate from the client's.
    remote::Connection freshServer;
    server::SessionOptions session;
    session.databasePath = freshPath;
    session.logFolder = client.home.root();
    freshServer.connectTo(std::make_unique<server::InProcessTransport>(session));
    const QString freshLocalPath = client.home.path(QStringLiteral("fresh-dit.db"));
    // A new grid settings database plays the importing workstation.
    schema::ensureGridSettingsDatabase(freshLocalPath);
    db::Database freshLocal = db::Database::open(freshLocalPath);

    EXPECT_EQ(importReport(freshServer, freshLocal, readReportFile(file)), ImportResult::Imported);
    db::Database fresh = db::Database::open(freshPath);
    EXPECT_EQ(rows(fresh, ReportColumns), sourceReport);
    EXPECT_EQ(rows(fresh, FilterColumns), sourceFilters);
    // The grid columns reach both the workstation's file and the server's copy, and each matches
    // the exporting workstation's rows.
    EXPECT_EQ(rows(freshLocal, GridColumns), rows(client.dm.DBDitCon(), GridColumns));
    EXPECT_EQ(rows(fresh, GridColumns), rows(client.dm.DBDitCon(), GridColumns));   // the server's master rows too

    // A second import of the same file is refused.
    EXPECT_EQ(importReport(freshServer, freshLocal, readReportFile(file)), ImportResult::AlreadyThere);
    // The refused second import leaves the single report row in place.
    EXPECT_EQ(rows(fresh, QStringLiteral("select count(*) from S_Rep"))[0][0].toInt(), 1);
}

TEST_F(ExchangeTest, AnyNonZeroInAFileReadsAsYes)
{
    const QString file = exportReport(QStringLiteral("YY001"), QStringLiteral("明细"));
    {
        db::Database opened = db::Database::open(file);
        // The file is changed to hold 1 and 7 where export wrote -1, plus an extra grid row with
        // isSum 1; reading must turn each of these into true.
        opened.exec(u"update Dit_Grid set isSum=1; update S_Rep set isProce=7;");
        opened.exec(u"insert into Dit_Grid(TableName,FileName,isSum) values('RepYY001','X',1)");
    }
    const ReportPackage package = readReportFile(file);
    EXPECT_EQ(package.report.value(0, QStringLiteral("isProce")), QVariant(true));
    ASSERT_FALSE(package.gridColumns.rows.isEmpty());
    // Every grid row now has isSum 1, so checking the first row does not depend on row order.
    EXPECT_EQ(package.gridColumns.value(0, QStringLiteral("isSum")), QVariant(true));
}

TEST_F(ExchangeTest, FilesThatAreNoReportFilesAreRefusedWith0015)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // One file starts with the legacy header bytes, one is plain text and one is empty; none is a
    // report file.
    const QList<Case> cases = {
        {"legacy.kvrep", QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2000, '\0')},
        {"text.kvrep", QByteArray("not a database at all")},
        {"empty.kvrep", QByteArray()},
    };
    // One window serves every case; setFileName points it at each file in turn.
    TFrmRepInOut window(client.session, client.dm, QStringLiteral("YY001"), QStringLiteral("明细"));
    for (const Case& row : cases) {
        const QString path = client.home.path(QString::fromLatin1(row.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.bytes);
        file.close();
        window.setFileName(path);
        window.importFile();
        EXPECT_EQ(messages().last(), message("0015")) << row.name;
    }
    // The first file is still told apart as a legacy file by isLegacyJetFile, though the import
    // refuses it with the same 0015.
    EXPECT_TRUE(isLegacyJetFile(client.home.path(QStringLiteral("legacy.kvrep"))));
}

TEST_F(ExchangeTest, ReimportingIsRefusedAndClearsTheFileField)
{
    const QString file = exportReport(QStringLiteral("YY001"), QStringLiteral("明细"));
    // YY001 is still on the server, so importing its own export is refused with 0016 and the file
    // field is cleared.
    TFrmRepInOut window(client.session, client.dm, QStringLiteral("YY001"), QStringLiteral("明细"));
    window.setFileName(file);
    window.importFile();
    EXPECT_EQ(messages().last(), message("0016"));
    EXPECT_TRUE(window.fileName().isEmpty());
}

TEST_F(ExchangeTest, AFailedStepStoresNothingAnywhere)
{
    const QString file = exportReport(QStringLiteral("YY002"), QStringLiteral("项目"));
    serverSql(QStringLiteral("delete from S_Rep where RID='YY002'"));
    serverSql(QStringLiteral("delete from S_RepFilter where RID='YY002'"));
    // The trigger makes every insert into S_RepFilter abort, so the import fails once it reaches
    // the exported filter rows.
    serverSql(QStringLiteral("create trigger NoFilters before insert on S_RepFilter begin select raise(abort,'refused'); end"));
    localSql(QStringLiteral("delete from dit_Grid where TableName='RepYY002'"));

    TFrmRepInOut window(client.session, client.dm, QStringLiteral("YY002"), QStringLiteral("项目"));
    window.setFileName(file);
    window.importFile();
    EXPECT_EQ(messages().last(), message("0018"));
    // After the 0018 failure neither the server's report row nor the workstation's grid rows
    // remain.
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from S_Rep where RID='YY002'")).toInt(), 0);
    EXPECT_EQ(localCount(QStringLiteral("RepYY002")), 0);
}

TEST_F(ExchangeTest, ImportIsForOperatorsWhoMayDesignReportsAndChecksTheNumber)
{
    const QString file = exportReport(QStringLiteral("YY002"), QStringLiteral("项目"));
    serverSql(QStringLiteral("delete from S_Rep where RID='YY002'"));
    TFrmRepInOut window(client.session, client.dm, QStringLiteral("YY002"), QStringLiteral("项目"));

    // The permission check comes first, so the front-desk operator gets 0011 before the file is
    // looked at.
    becomeFrontDesk();
    window.setFileName(file);
    window.importFile();
    EXPECT_EQ(messages().last(), message("0011"));

    client.session.UserIsSys = true;
    {
        db::Database opened = db::Database::open(file);
        opened.exec(u"update S_Rep set iTag='10a'");
    }
    // A tag that is not a number gets the designer's 9141.
    window.importFile();
    EXPECT_EQ(messages().last(), message("9141"));
    {
        db::Database opened = db::Database::open(file);
        opened.exec(u"update S_Rep set iTag='0101'");   // 101 is the bill list's
    }
    // The tags are compared as numbers, so 0101 clashes with 101 despite the leading zero and gets
    // 9142.
    window.importFile();
    EXPECT_EQ(messages().last(), message("9142"));
    // None of the refused imports stored the report.
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from S_Rep where RID='YY002'")).toInt(), 0);
}

TEST_F(ExchangeTest, ExportNamesAndFailures)
{
    // The extension is added only when the name lacks it.
    EXPECT_EQ(reportFileName(QStringLiteral("/a/b")), QStringLiteral("/a/b.kvrep"));
    EXPECT_EQ(reportFileName(QStringLiteral("/a/b.kvrep")), QStringLiteral("/a/b.kvrep"));

    TFrmRepInOut missing(client.session, client.dm, QStringLiteral("NOPE"), QStringLiteral("没有"));
    client.ui.files->name = client.home.path(QStringLiteral("没有"));
    // An RID with no report gives 0022.
    missing.exportFile();
    EXPECT_EQ(messages().last(), message("0022"));

    TFrmRepInOut window(client.session, client.dm, QStringLiteral("YY001"), QStringLiteral("明细"));
    // A folder that does not exist gives 0021 and leaves no file behind.
    client.ui.files->name = client.home.path(QStringLiteral("no/such/folder/明细"));
    window.exportFile();
    EXPECT_EQ(messages().last(), message("0021"));
    EXPECT_FALSE(QFile::exists(client.home.path(QStringLiteral("no/such/folder/明细.kvrep"))));
}

} // namespace
