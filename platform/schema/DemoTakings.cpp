#include "schema/DemoTakings.h"

#include "db/Database.h"

namespace kv::schema {

namespace {

// The days 1 to 7 before today.
#define KV_PAST_WEEK                                                                                             \
    u"(select 1 as N from S_Sys union select 2 from S_Sys union select 3 from S_Sys union select 4 from S_Sys " \
    u"union select 5 from S_Sys union select 6 from S_Sys union select 7 from S_Sys) D"

const char16_t* const kStatements[] = {
    // One evening bill per room and day, settled between nine and ten: mostly cash, the member's
    // bills on A02 every other day on his card, one signed off by the manager.
    u"insert into D_XFMaster(BNo,OpenDate,XFBeginDate,GathDate,Discount,R_ID,RType,JFType,XFMnum,InITotal,MPrice,"
    u"TPrice,MinTotal,RTime,RTotal,XFTotal,YHTotal,Total,GTotal,isFinish,GType,P_VIP,CName,OpenUser,GathUser,EFD,"
    u"CashTotal,CriedCardTotal,QEID,QEName) "
    u"select 'JZ'&Format(Date()-D.N,'yymmdd')&R.R_ID,Date()-D.N+19/24,Date()-D.N+19/24,"
    u"Date()-D.N+21/24+(D.N*7+R.MNum)/1440,1,R.R_ID,R.RType,R.JFType,2,R.InITotal,R.MPrice,R.TPrice,R.MinTotal,"
    u"120,iif(R.JFType='按时消费',R.TPrice*2,0),"
    u"iif(R.R_ID='A01',268,iif(R.R_ID='A02',356,iif(R.R_ID='B01',96,76)))+(D.N*37) Mod 60,"
    u"iif(D.N Mod 3=0,20,0),"
    u"iif(R.R_ID='A01',268,iif(R.R_ID='A02',356,iif(R.R_ID='B01',96,76)))+(D.N*37) Mod 60-iif(D.N Mod 3=0,20,0),"
    u"iif(R.R_ID='B01' and D.N=4,0,"
    u"iif(R.R_ID='A01',268,iif(R.R_ID='A02',356,iif(R.R_ID='B01',96,76)))+(D.N*37) Mod 60-iif(D.N Mod 3=0,20,0)),"
    u"true,iif(R.R_ID='A02' and D.N Mod 2=0,3,iif(R.R_ID='B01' and D.N=4,1,0)),"
    u"iif(R.R_ID='A02' and D.N Mod 2=0,'V0001',''),iif(R.R_ID='A02' and D.N Mod 2=0,'张先生',''),"
    u"'前台收银','前台收银',R.EFD,0,0,iif(R.R_ID='B01' and D.N=4,'M001',''),iif(R.R_ID='B01' and D.N=4,'王经理','') "
    u"from " KV_PAST_WEEK u",B_XFRoom R where R.R_ID in ('A01','A02','B01','B02')",
    u"update D_XFMaster set CashTotal=GTotal where isFinish=true and GType=0 and Left(BNo,2)='JZ'",
    u"update D_XFMaster set CriedCardTotal=GTotal where isFinish=true and GType=3 and Left(BNo,2)='JZ'",
    // The member's bills name his card, and their goods are not yet counted for points per item
    // by the batch member calculation.
    u"update D_XFMaster M inner join P_VIP V on M.P_VIP=V.P_VIP set M.VIPAut_ID=V.Aut_ID,M.VIPType=V.VIPType "
    u"where Left(M.BNo,2)='JZ'",
    u"insert into D_XFMasterRoom(BNo,OpenDate,XFBeginDate,GathDate,Discount,R_ID,RType,JFType,XFMnum,InITotal,MPrice,"
    u"TPrice,MinTotal,RTime,Total,isFinish,GType,OpenUser,GathUser,EFD) "
    u"select BNo,OpenDate,XFBeginDate,GathDate,1,R_ID,RType,JFType,1,InITotal,MPrice,TPrice,MinTotal,RTime,Total,true,"
    u"-1,OpenUser,GathUser,EFD from D_XFMaster where Left(BNo,2)='JZ'",
    // The lines: drinks on every bill, a foot massage by one of the two technicians on the private
    // rooms' bills, a full massage on A02's.
    u"insert into D_XFDetail(BNo,XFAut_ID,R_ID,AG_ID,GType,G_ID,G_Name,G_Unit,I_Price,S_Price,TCMoney,FLMoney,isCH,"
    u"YPrice,Amount,Discount,Total,EID,EName,BeginDate,EndDate,UseTime,TotalTime,OpenUser,isStore,EFD) "
    u"select M.BNo,M.Aut_ID,M.R_ID,G.AG_ID,G.GType,G.G_ID,G.G_Name,G.G_Unit,G.I_Price,G.S_Price,G.TCMoney,G.FLMoney,"
    u"G.isCH,G.S_Price,iif(G.isStore,2+M.Aut_ID Mod 3,1),1,G.S_Price*iif(G.isStore,2+M.Aut_ID Mod 3,1),"
    u"iif(G.isStore,Null,iif(M.Aut_ID Mod 2=0,'J001','J002')),iif(G.isStore,Null,iif(M.Aut_ID Mod 2=0,'技师小李','技师小周')),"
    u"iif(G.isStore,Null,M.XFBeginDate+10/1440),iif(G.isStore,Null,M.XFBeginDate+(10+G.UseTime)/1440),G.UseTime,"
    u"iif(G.isStore,0,G.UseTime),M.OpenUser,G.isStore,M.EFD from D_XFMaster M,B_Goods G where Left(M.BNo,2)='JZ' and "
    u"(G.G_ID in ('G001','G002') or (G.G_ID='S001' and M.RType='包厢') or (G.G_ID='S002' and M.R_ID='A02'))",
};

#undef KV_PAST_WEEK

} // namespace

QStringList demoTakingsStatements()
{
    QStringList statements;
    for (const char16_t* statement : kStatements)
        statements << QString::fromUtf16(statement);
    return statements;
}

void writeDemoTakings(db::Database& database)
{
    for (const QString& statement : demoTakingsStatements())
        database.prepareJet(statement).execute();
}

} // namespace kv::schema
