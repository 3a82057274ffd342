#pragma once
// A client session over a fresh demo company database in the same process (the grids' fixture),
// with the report viewer's and designer's windows at hand.
#include "grids/GridTestSupport.h"

#include "dataset/ClientDataset.h"
#include "framework/reports/ReportCatalog.h"
#include "schema/DemoTakings.h"

namespace kv::test {

class ReportSessionTest : public GridSessionTest {
protected:
    void SetUp() override
    {
        GridSessionTest::SetUp();
        // The demo's past week of settled bills, which the takings reports show.
        db::Database database = db::Database::open(databasePath());
        schema::writeDemoTakings(database);
    }

    // The shipped report with that number, as the main window hands it to the viewer.
    ReportDefinition shippedReport(const QString& tag)
    {
        ClientDataset list;
        list.setConnection(&client.dm.SocketCon());
        list.open(QStringLiteral("select * from S_Rep"));
        std::optional<ReportDefinition> report = findReport(list, tag);
        if (!report)
            throw std::runtime_error("no shipped report " + tag.toStdString());
        return *report;
    }

    int localCount(const QString& key)
    {
        return localValue(QStringLiteral("select count(*) from dit_Grid where TableName=?"), {key}).toInt();
    }

    // Logs in as the front-desk operator of the demo rows, who has no report design right.
    void becomeFrontDesk()
    {
        client.session.UserAutID = serverValue(QStringLiteral("select Aut_ID from B_User where U_ID='01'")).toInt();
        client.session.UserIsSys = false;
    }
};

} // namespace kv::test
