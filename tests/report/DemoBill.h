#pragma once
// A settled demo bill on a real server over the demo company database, and the datasets the
// front-desk windows print it from, opened as those windows open them.
#include "common/server/TestServer.h"
#include "dataset/ClientDataset.h"
#include "framework/session/PrintRequest.h"
#include "report/template/Expression.h"

#include <memory>

namespace kv::test {

inline const QString DemoBillNo = QStringLiteral("XF202403050001");

class DemoBill {
public:
    DemoBill()
    {
        for (const char* sql : {
                 "insert into D_XFMaster(BNo,R_ID,RType,JFType,XFMnum,OpenDate,XFBeginDate,GathDate,TPrice,RTime,RTotal,"
                 "XFTotal,YHTotal,Total,GTotal,Discount,isFinish,GType,GWay,OpenUser,GathUser,EFD,BCAut_ID,MPrice,InITotal,"
                 "CashTotal) values('XF202403050001','A01','包厢','按时消费',2,#2024-03-05#,#2024-03-05 19:30:00#,"
                 "#2024-03-05 21:05:00#,88,95,176,648,0,648,648,1,true,0,'现金','前台小张','前台小张','总店',1,0,0,700)",
                 "insert into D_XFMasterRoom(BNo,R_ID,XFMnum,OpenDate,Discount,isFinish,GType,EFD) values("
                 "'XF202403050001','A01',2,#2024-03-05 19:30:00#,1,true,-1,'总店')",
                 "insert into D_XFDetail(BNo,R_ID,G_ID,G_Name,G_Unit,S_Price,YPrice,Amount,Discount,Total,EID,EName,"
                 "UseTime,OpenUser,EFD) values('XF202403050001','A01','S001','足疗60分钟','次',128,128,2,1,256,'J001',"
                 "'技师小李',60,'前台小张','总店')",
                 "insert into D_XFDetail(BNo,R_ID,G_ID,G_Name,G_Unit,S_Price,YPrice,Amount,Discount,Total,EID,EName,"
                 "UseTime,OpenUser,EFD) values('XF202403050001','A01','S002','全身按摩90分钟','次',198,198,1,1,198,"
                 "'J002','技师小周',90,'前台小张','总店')",
                 "insert into D_XFDetail(BNo,R_ID,G_ID,G_Name,G_Unit,S_Price,YPrice,Amount,Discount,Total,OpenUser,EFD) "
                 "values('XF202403050001','A01','G001','矿泉水','瓶',5,5,2,1,10,'前台小张','总店')",
                 "insert into D_XFDetail(BNo,R_ID,G_ID,G_Name,G_Unit,S_Price,YPrice,Amount,Discount,Total,OpenUser,EFD) "
                 "values('XF202403050001','A01','G002','绿茶','瓶',8,8,1,1,8,'前台小张','总店')",
                 "insert into D_XFDetail(BNo,R_ID,G_ID,G_Name,G_Unit,S_Price,YPrice,Amount,Discount,Total,OpenUser,EFD) "
                 "values('XF202403050001','A01','G003','水果拼盘[赠]','份',0,0,1,1,0,'前台小张','总店')",
             })
            connection->execute(QStringLiteral("DPSQL"), QString::fromUtf8(sql));
        open(master, "Select * from D_XFMaster where BNo='XF202403050001'");
        open(rooms, "Select * from D_XFMasterRoom where BNo='XF202403050001'");
        open(lines, "Select * from D_XFDetail where BNo='XF202403050001' order by Aut_ID");
        open(saleMember, "Select * from P_VIP where P_VIP='V0001'");
        open(saleLines, "Select * from D_YW where YID=(select Min(YID) from D_YW where P_VIP='V0001') order by KID");
    }

    // What the checkout says of the cash it took for this bill.
    static QVariantMap checkoutVariables()
    {
        return {{QStringLiteral("PaidSummary"), QStringLiteral("现金：700.00    找零：52.00")},
                {QStringLiteral("Received"), QStringLiteral("648.00")}};
    }
    // What it says had the bill been paid from member V0001's stored value.
    static QVariantMap storedValueVariables()
    {
        return {{QStringLiteral("PaidSummary"), QStringLiteral("储值卡 V0001：648.00\n储值卡余额：1352.00")},
                {QStringLiteral("Received"), QStringLiteral("648.00")}};
    }

    // The checkout window's datasets in its order (the receipt).
    std::vector<PrintDataset> checkoutDatasets() const
    {
        return {{QStringLiteral("TCDMaster"), &master}, {QStringLiteral("TCDMasterRoom"), &rooms},
                {QStringLiteral("TCDDetail"), &lines}};
    }

    // The top-up window's after saving the demo's top-up of V0007: the member, the points voucher
    // of the top-up (one earning points, given here) and the voucher.
    std::vector<PrintDataset> topUpDatasets()
    {
        if (!topUp.isOpen()) {
            connection->execute(QStringLiteral("DPSQL"),
                                QStringLiteral("insert into P_VIPRecord(PYID,P_Date,PAut_ID,P_VIP,VIPRecord,P_Record,PRemark,"
                                               "EFD,Operator) select 'JF0207',P_Date,PAut_ID,P_VIP,300,55,'充值积分',EFD,"
                                               "Operator from P_VIPMoney where PYID='JH0107'"));
            open(topUpMember, "select * from P_VIP where P_VIP='V0007'");
            open(topUpPoints, "select * from P_VIPRecord where PYID='JF0207'");
            open(topUp, "select * from P_VIPMoney where PYID='JH0107'");
        }
        return {{QStringLiteral("CDVIP"), &topUpMember}, {QStringLiteral("CDRecord"), &topUpPoints},
                {QStringLiteral("CDMoney"), &topUp}};
    }

    // The consumption window's: the bill header, then its lines TCD (the slip).
    std::vector<PrintDataset> consumptionDatasets() const
    {
        return {{QStringLiteral("TCDMaster"), &master}, {QStringLiteral("TCD"), &lines}};
    }

    // The member sale window's: the member, then the lines of the demo's first sale on the
    // stored-value card (the sale slip).
    std::vector<PrintDataset> saleDatasets() const
    {
        return {{QStringLiteral("CDVIP"), &saleMember}, {QStringLiteral("TCDSale"), &saleLines}};
    }

    // As the print window names them for the templates.
    static report::ReportData reportData(const std::vector<PrintDataset>& datasets, QVariantMap variables = {})
    {
        report::ReportData data;
        for (const PrintDataset& dataset : datasets)
            data.datasets.push_back({QStringLiteral("RMDS") + dataset.name, dataset.dataset});
        data.variables = variables;
        data.now = QDateTime(QDate(2024, 3, 5), QTime(21, 6, 12));
        return data;
    }

    void open(ClientDataset& dataset, const char* sql)
    {
        dataset.setConnection(connection.get());
        dataset.open(QString::fromUtf8(sql));
    }

    static TestServerOptions withDemoRows()
    {
        TestServerOptions options;
        options.demoRows = true;
        return options;
    }

    TestServer server{withDemoRows()};
    std::unique_ptr<remote::Connection> connection = server.connect();
    ClientDataset master;
    ClientDataset rooms;
    ClientDataset lines;
    ClientDataset saleMember;
    ClientDataset saleLines;
    ClientDataset topUpMember;
    ClientDataset topUpPoints;
    ClientDataset topUp;
};

} // namespace kv::test
