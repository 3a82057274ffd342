/*
 * Builds the SQL statements that fill a newly made database with demo rows, then runs them. Fixed
 * statement tables and small row structs are turned into Jet SQL text by typeInsert, goodsInsert,
 * stockLineInsert and memberSaleStatements. demoStatements joins them in an order where rows that
 * later statements copy or join are written first. writeDemoRows executes that list, optionally
 * followed by the front-desk evening statements. Most dates are left to the database as Date() and
 * Now() expressions, so the rows fall relative to the day they are written. Placeholders are plain
 * text that is replaced before any statement runs.
 */
#include "schema/DemoRows.h"

#include "db/Database.h"
#include "schema/TypeKinds.h"
#include "text/DateCn.h"
#include "text/SqlText.h"

#include <QDate>

namespace kv::schema {

namespace {

// One entry of the type dictionary. typeInsert writes the kind's caption as BType, the code as TID
// and the name as TName into B_BaseType.
struct DemoType {
    TypeKind kind;
    // Kept as text and quoted on insert, so a code such as "01" keeps its leading zero.
    const char16_t* code;
    const char16_t* name;
};

// The type dictionary entries the demo rows below refer to.
constexpr DemoType kTypes[] = {
    {TypeKind::Branch, u"01", u"一分店"},
    {TypeKind::MemberClass, u"01", u"普通会员"},
    {TypeKind::MemberClass, u"02", u"金卡会员"},
    {TypeKind::GoodsCategory, u"01", u"酒水"},
    {TypeKind::GoodsCategory, u"02", u"足疗按摩"},
    {TypeKind::Brand, u"01", u"自营"},
    {TypeKind::Unit, u"01", u"瓶"},
    {TypeKind::Unit, u"02", u"次"},
    {TypeKind::EmployeeType, u"01", u"技师"},
    {TypeKind::EmployeeType, u"02", u"管理人员"},
    {TypeKind::PaymentWay, u"01", u"现金"},
    {TypeKind::PaymentWay, u"02", u"转账"},
    {TypeKind::Bank, u"01", u"工商银行"},
    {TypeKind::Department, u"01", u"前厅"},
    {TypeKind::Department, u"02", u"技师部"},
    {TypeKind::RoomType, u"01", u"包厢"},
    {TypeKind::RoomType, u"02", u"大厅"},
    {TypeKind::Floor, u"01", u"一楼"},
    {TypeKind::Floor, u"02", u"二楼"},
    {TypeKind::ConsumptionReason, u"01", u"客人要求"},
    {TypeKind::CheckoutReason, u"01", u"老客户优惠"},
    {TypeKind::PartnerCategory, u"01", u"饮料供应"},
    {TypeKind::PartnerPaymentContent, u"01", u"货款"},
    {TypeKind::IncomeContent, u"01", u"房租"},
    {TypeKind::IncomeContent, u"02", u"水电"},
};

// Everything else, as a client would send it. ":password" stands for the scrambled password.
const char16_t* const kStatements[] = {
    u"update B_AccountInf set CompanyName='示范休闲会所',CompanyTel='020-12345678',CompanyAddr='示范路1号' "
    u"where Aut_ID=1",
    // The head office sees every branch.
    u"update B_BaseType set isFD=true where BType='分店资料' and TName='总店'",

    // Rooms: private rooms charged by the hour, hall seats charged per visit.
    u"insert into B_XFRoom(R_ID,R_Name,RType,RFloor,MNum,TPrice,MPrice,MinTotal,JFType,InITotal,RTime,EFD) "
    u"values('A01','包厢A01','包厢','二楼',4,88,0,100,'按时消费',0,0,'总店')",
    u"insert into B_XFRoom(R_ID,R_Name,RType,RFloor,MNum,TPrice,MPrice,MinTotal,JFType,InITotal,RTime,EFD) "
    u"values('A02','包厢A02','包厢','二楼',6,128,0,150,'按时消费',0,0,'总店')",
    u"insert into B_XFRoom(R_ID,R_Name,RType,RFloor,MNum,TPrice,MPrice,MinTotal,JFType,InITotal,RTime,EFD) "
    u"values('B01','大厅B01','大厅','一楼',1,0,38,0,'按次消费',10,0,'总店')",
    u"insert into B_XFRoom(R_ID,R_Name,RType,RFloor,MNum,TPrice,MPrice,MinTotal,JFType,InITotal,RTime,EFD) "
    u"values('B02','大厅B02','大厅','一楼',1,0,38,0,'按次消费',10,0,'一分店')",
    // Goods kept in stock, and timed services (UseTime minutes).
    u"insert into B_Goods(G_ID,G_Name,GType,TypeName,MarkName,G_Unit,G_BarCode,G_PY,I_Price,S_Price,TCMoney,"
    u"FLMoney,isCH,UseTime,isStore,MaxStoreNum,MinStoreNum) "
    u"values('G001','矿泉水','酒水饮料','酒水','自营','瓶','6900000000011','KQS',1.2,5,0,1,false,0,true,200,10)",
    u"insert into B_Goods(G_ID,G_Name,GType,TypeName,MarkName,G_Unit,G_BarCode,G_PY,I_Price,S_Price,TCMoney,"
    u"FLMoney,isCH,UseTime,isStore,MaxStoreNum,MinStoreNum) "
    u"values('G002','绿茶','酒水饮料','酒水','自营','瓶','6900000000028','LC',2.5,8,0,1,true,0,true,200,10)",
    u"insert into B_Goods(G_ID,G_Name,GType,TypeName,MarkName,G_Unit,G_PY,I_Price,S_Price,TCMoney,FLMoney,isCH,"
    u"UseTime,isStore) values('S001','足疗60分钟','服务项目','足疗按摩','自营','次','ZL',0,128,30,10,false,60,false)",
    u"insert into B_Goods(G_ID,G_Name,GType,TypeName,MarkName,G_Unit,G_PY,I_Price,S_Price,TCMoney,FLMoney,isCH,"
    u"UseTime,isStore) values('S002','全身按摩90分钟','服务项目','足疗按摩','自营','次','QSAM',0,198,50,20,false,90,false)",

    // Technicians and the manager who signs bills off.
    u"insert into B_Emp(EID,EName,EFD,EType,EDep,Sex,Tel,EStatus,isManger,isJS) "
    u"values('J001','技师小李','总店','技师','技师部','女','13800000001','空闲',false,true)",
    u"insert into B_Emp(EID,EName,EFD,EType,EDep,Sex,Tel,EStatus,isManger,isJS) "
    u"values('J002','技师小周','总店','技师','技师部','男','13800000002','空闲',false,true)",
    u"insert into B_Emp(EID,EName,EFD,EType,EDep,Sex,Tel,EPW,isManger,isJS) "
    u"values('M001','王经理','总店','管理人员','前厅','男','13800000009',:password,true,false)",

    u"insert into B_VC(VCID,VCName,VCType,TypeName,Man,Tel) "
    u"values('VC001','示范饮料公司','供应商','饮料供应','李先生','020-87654321')",

    // A stored-value card with points, and the voucher that put its money on it.
    u"insert into P_VIP(P_VIP,P_Code,VIPName,VIPType,VIPClass,VIPPWD,VIPStatus,VIPRecord,VIPTotal,VIPUseRecord,"
    u"VIPNoRecord,VIPMoney,VIPTimes,VIPUseTimes,VIPUpgrad,VIPSex,VIPMobile,Discount,JoinDate,isXQ,EndDate,EFD) "
    u"values('V0001','','张先生','储值卡','金卡会员','','正常使用',120,1200,0,120,500,0,0,'不升级','男',"
    u"'13900000001',0.9,Date(),true,Date()+365,'总店')",
    u"insert into P_VIPMoney(PYID,P_Date,PAut_ID,P_VIP,VIPMoney,P_Money,SJMoney,TotalMoney,PRemark,EFD,Operator) "
    u"select 'CZ0001',Now(),Aut_ID,P_VIP,0,500,500,500,'制卡初始金额','总店','系统管理员' from P_VIP "
    u"where P_VIP='V0001'",

    // Members of the other card types, each card issued with its code (number and time of issue): a
    // count card with uses left, a points card, a discount card with a password (the one chosen for
    // the system operator), a period card and a stopped stored-value card.
    u"update P_VIP set P_Code='V0001240101093000' where P_VIP='V0001'",
    u"insert into P_VIP(P_VIP,P_Code,VIPName,VIPType,VIPClass,VIPPWD,VIPStatus,VIPRecord,VIPTotal,VIPUseRecord,"
    u"VIPNoRecord,VIPMoney,VIPTimes,VIPUseTimes,VIPUpgrad,VIPSex,VIPMobile,VIPCardType,Discount,JoinDate,isXQ,EndDate,"
    u"EFD) values('V0002','V0002240115103000','李女士','计次卡','普通会员','','正常使用',30,300,0,30,0,10,3,'不升级',"
    u"'女','13900000002','身份证',1,Date(),false,Date()+365,'总店')",
    u"insert into P_VIP(P_VIP,P_Code,VIPName,VIPType,VIPClass,VIPPWD,VIPStatus,VIPRecord,VIPTotal,VIPUseRecord,"
    u"VIPNoRecord,VIPMoney,VIPTimes,VIPUseTimes,VIPUpgrad,VIPSex,VIPMobile,VIPCardType,Discount,JoinDate,isXQ,EndDate,"
    u"EFD) values('V0003','V0003240120150000','王先生','积分卡','普通会员','','正常使用',260,2600,60,200,0,0,0,'自动升级',"
    u"'男','13900000003','身份证',1,Date(),false,Date()+365,'总店')",
    u"insert into P_VIP(P_VIP,P_Code,VIPName,VIPType,VIPClass,VIPPWD,VIPStatus,VIPRecord,VIPTotal,VIPUseRecord,"
    u"VIPNoRecord,VIPMoney,VIPTimes,VIPUseTimes,VIPUpgrad,VIPSex,VIPMobile,VIPCardType,Discount,JoinDate,isXQ,EndDate,"
    u"EFD) values('V0004','V0004240201120000','赵女士','折扣卡','金卡会员',:password,'正常使用',50,800,0,50,0,0,0,"
    u"'不升级','女','13900000004','身份证',0.8,Date(),false,Date()+365,'总店')",
    u"insert into P_VIP(P_VIP,P_Code,VIPName,VIPType,VIPClass,VIPPWD,VIPStatus,VIPRecord,VIPTotal,VIPUseRecord,"
    u"VIPNoRecord,VIPMoney,VIPTimes,VIPUseTimes,VIPUpgrad,VIPSex,VIPMobile,VIPCardType,Discount,JoinDate,isXQ,EndDate,"
    u"EFD) values('V0005','V0005240210180000','钱先生','包年卡','普通会员','','正常使用',0,1980,0,0,0,0,12,'不升级','男',"
    u"'13900000005','身份证',1,Date(),true,Date()+365,'总店')",
    u"insert into P_VIP(P_VIP,P_Code,VIPName,VIPType,VIPClass,VIPPWD,VIPStatus,VIPRecord,VIPTotal,VIPUseRecord,"
    u"VIPNoRecord,VIPMoney,VIPTimes,VIPUseTimes,VIPUpgrad,VIPSex,VIPMobile,VIPCardType,Discount,JoinDate,isXQ,EndDate,"
    u"EFD) values('V0006','V0006240301110000','孙女士','储值卡','普通会员','','停止使用',0,150,0,0,0,0,0,'不升级','女',"
    u"'13900000006','身份证',1,Date(),false,Date()+365,'总店')",

    // A front-desk cashier: the front desk and member commands, handing the desk over to another
    // operator and changing the own password, and the business reports only.
    u"insert into B_User(U_ID,U_Name,U_PWD,U_Right,isSys) values('01','前台收银',:password,0,false)",
    u"insert into B_UserRight(UserAut_ID,M_ID,MType,MName,MTag,isSys,isUse) "
    u"select U.Aut_ID,M.M_ID,M.MType,M.MName,M.MTag,U.isSys,false from B_User U,S_Model M where U.U_ID='01'",
    u"update B_UserRight set isUse=true where (MType in ('营业消费','会员管理') or MTag in ('1001','1002')) "
    u"and UserAut_ID in (select Aut_ID from B_User where U_ID='01')",
    u"insert into B_UserRPRight(UserAut_ID,RID,RName,iTag,isSys,isUse) "
    u"select U.Aut_ID,M.RID,M.RName,M.iTag,U.isSys,false from B_User U,S_Rep M where U.U_ID='01'",
    u"update B_UserRPRight set isUse=true where iTag like '1%' "
    u"and UserAut_ID in (select Aut_ID from B_User where U_ID='01')",
};

// The front desk in the middle of an evening: more rooms, two private rooms and a hall seat in use
// (A02's bill also holds A03) with drinks, a running foot massage and a massage waiting for a
// technician, a third technician, a room reserved for a party and one out of service.
const char16_t* const kFrontDeskEvening[] = {
    u"insert into B_XFRoom(R_ID,R_Name,RType,RFloor,MNum,TPrice,MPrice,MinTotal,JFType,InITotal,RTime,EFD) "
    u"select 'A0'&N,'包厢A0'&N,'包厢','二楼',4,88,0,100,'按时消费',0,0,'总店' from "
    u"(select 3 as N from S_Sys union select 4 from S_Sys union select 5 from S_Sys union select 6 from S_Sys "
    u"union select 7 from S_Sys union select 8 from S_Sys)",
    u"insert into B_XFRoom(R_ID,R_Name,RType,RFloor,MNum,TPrice,MPrice,MinTotal,JFType,InITotal,RTime,EFD) "
    u"select 'B0'&N,'大厅B0'&N,'大厅','一楼',1,0,38,0,'按次消费',10,0,'总店' from "
    u"(select 3 as N from S_Sys union select 4 from S_Sys union select 5 from S_Sys union select 6 from S_Sys "
    u"union select 7 from S_Sys union select 8 from S_Sys)",
    u"insert into D_XFMaster(BNo,OpenDate,XFBeginDate,Discount,R_ID,RType,JFType,XFMnum,InITotal,MPrice,TPrice,"
    u"MinTotal,RTime,Total,OpenUser,EFD) "
    u"select 'XF0001',Date(),Now()-95/1440,1,R_ID,RType,JFType,2,InITotal,MPrice,TPrice,MinTotal,0,0,'前台收银',EFD "
    u"from B_XFRoom where R_ID='A01' and EFD='总店'",
    u"insert into D_XFMaster(BNo,OpenDate,XFBeginDate,Discount,R_ID,RType,JFType,XFMnum,InITotal,MPrice,TPrice,"
    u"MinTotal,RTime,Total,OpenUser,EFD) "
    u"select 'XF0002',Date(),Now()-40/1440,1,R_ID,RType,JFType,2,InITotal,MPrice,TPrice,MinTotal,0,0,'前台收银',EFD "
    u"from B_XFRoom where R_ID='A02' and EFD='总店'",
    u"insert into D_XFMaster(BNo,OpenDate,XFBeginDate,Discount,R_ID,RType,JFType,XFMnum,InITotal,MPrice,TPrice,"
    u"MinTotal,RTime,Total,OpenUser,EFD) "
    u"select 'XF0003',Date(),Now()-20/1440,1,R_ID,RType,JFType,1,InITotal,MPrice,TPrice,MinTotal,0,48,'前台收银',EFD "
    u"from B_XFRoom where R_ID='B03' and EFD='总店'",
    u"insert into D_XFMasterRoom(BNo,OpenDate,XFBeginDate,Discount,R_ID,RType,JFType,XFMnum,InITotal,MPrice,TPrice,"
    u"MinTotal,RTime,Total,OpenUser,GType,EFD) "
    u"select M.BNo,M.OpenDate,M.XFBeginDate,1,R.R_ID,M.RType,M.JFType,1,M.InITotal,M.MPrice,M.TPrice,M.MinTotal,0,"
    u"M.InITotal+M.MPrice,M.OpenUser,-1,M.EFD from D_XFMaster M,B_XFRoom R where R.EFD=M.EFD and "
    u"((M.BNo='XF0001' and R.R_ID='A01') or (M.BNo='XF0002' and R.R_ID in ('A02','A03')) "
    u"or (M.BNo='XF0003' and R.R_ID='B03'))",
    u"insert into D_XFMasterRoom(BNo,OpenDate,XFBeginDate,Discount,R_ID,RType,JFType,XFMnum,InITotal,MPrice,TPrice,"
    u"MinTotal,RTime,Total,OpenUser,GType,EFD) "
    u"select BNo,OpenDate,XFBeginDate,1,R_ID,RType,JFType,1,InITotal,MPrice,TPrice,MinTotal,0,InITotal+MPrice,OpenUser,"
    u"-1,EFD from D_XFMaster where BNo='XF0001'",
    u"update B_XFRoom set RStatus=1,BNo='XF0001' where R_ID='A01' and EFD='总店'",
    u"update B_XFRoom set RStatus=1,BNo='XF0002' where R_ID in ('A02','A03') and EFD='总店'",
    u"update B_XFRoom set RStatus=1,BNo='XF0003' where R_ID='B03' and EFD='总店'",
    // The lines: drinks, a running foot massage with its technician, and a waiting massage.
    u"insert into D_XFDetail(BNo,XFAut_ID,R_ID,AG_ID,GType,G_ID,G_Name,G_Unit,I_Price,S_Price,TCMoney,FLMoney,isCH,"
    u"YPrice,Amount,Discount,Total,EID,EName,BeginDate,UseTime,OpenUser,TotalTime,isStore,EFD) "
    u"select M.BNo,M.Aut_ID,M.R_ID,G.AG_ID,G.GType,G.G_ID,G.G_Name,G.G_Unit,G.I_Price,G.S_Price,G.TCMoney,G.FLMoney,"
    u"G.isCH,G.S_Price,iif(G.G_ID='G001',4,1),1,G.S_Price*iif(G.G_ID='G001',4,1),iif(G.G_ID='S001','J001',Null),"
    u"iif(G.G_ID='S001','技师小李',Null),iif(G.G_ID='S001',Now()-50/1440,Null),G.UseTime,'前台收银',"
    u"iif(G.G_ID='S001',50,0),G.isStore,M.EFD from D_XFMaster M,B_Goods G where "
    u"(M.BNo='XF0001' and G.G_ID in ('G001','G002','S001')) or (M.BNo='XF0002' and G.G_ID in ('G002','S002')) "
    u"or (M.BNo='XF0003' and G.G_ID='G001')",
    u"update B_Emp set EStatus='上钟' where EID='J001'",
    // A third technician on the board by the technicians' door, booked for a guest.
    u"insert into B_Emp(EID,EName,EFD,EType,EDep,Sex,Tel,EStatus,isManger,isJS) "
    u"values('J003','技师小陈','总店','技师','技师部','女','13800000003','预订',false,true)",
    // Reservations taken today: the party arriving within the hour (its room reserved), a booked
    // table for later, a void and a finished one. Arrival is a day and a time of day; a demo made
    // just after midnight still takes them today.
    u"insert into D_XFOrder(ONO,ODate,OName,OTel,OMNum,ORType,ODTime,OOTime,ORooms,OPay,isFinish,OType,OpenUser,"
    u"isAuto,OStatus,EFD) values('YD0001',iif(Now()-50/1440<Date(),Date(),Now()-50/1440),'刘女士','13700000003',6,'包厢',Int(Now()+40/1440),"
    u"Now()+40/1440-Int(Now()+40/1440),'A05;',200,false,1,'前台收银',true,'安排','总店')",
    u"insert into D_XFOrder(ONO,ODate,OName,OTel,OMNum,ORType,ODTime,OOTime,ORooms,OPay,isFinish,OType,OpenUser,"
    u"isAuto,OStatus,EFD) values('YD0002',iif(Now()-30/1440<Date(),Date(),Now()-30/1440),'赵先生','13700000005',2,'大厅',Int(Now()+180/1440),"
    u"Now()+180/1440-Int(Now()+180/1440),'',0,false,0,'前台收银',true,'在订','总店')",
    u"insert into D_XFOrder(ONO,ODate,OName,OTel,OMNum,ORType,ODTime,OOTime,ORooms,OPay,isFinish,OType,OpenUser,"
    u"isAuto,OStatus,EFD) values('YD0003',iif(Now()-90/1440<Date(),Date(),Now()-90/1440),'孙女士','13700000006',1,'包厢',Int(Now()-60/1440),"
    u"Now()-60/1440-Int(Now()-60/1440),'',0,true,3,'前台收银',true,'作废','总店')",
    u"insert into D_XFOrder(ONO,ODate,OName,OTel,OMNum,ORType,ODTime,OOTime,ORooms,OPay,isFinish,OType,OpenUser,"
    u"isAuto,OStatus,EFD) values('YD0004',iif(Now()-120/1440<Date(),Date(),Now()-120/1440),'周先生','13700000007',2,'包厢',Int(Now()-100/1440),"
    u"Now()-100/1440-Int(Now()-100/1440),'A01;',100,true,4,'前台收银',true,'完成','总店')",
    u"update B_XFRoom set RStatus=2,BNo='YD0001' where R_ID='A05' and EFD='总店'",
    u"update B_XFRoom set RStatus=3 where R_ID='B07' and EFD='总店'",
};

// ---- the catalogues: more entries of the type dictionary, goods and services, partners, staff ----

constexpr DemoType kCatalogueTypes[] = {
    {TypeKind::GoodsCategory, u"03", u"茶饮"},
    {TypeKind::GoodsCategory, u"04", u"小吃"},
    {TypeKind::GoodsCategory, u"05", u"香烟"},
    {TypeKind::GoodsCategory, u"06", u"洗浴"},
    {TypeKind::Brand, u"02", u"南岭饮料"},
    {TypeKind::Brand, u"03", u"青山茶业"},
    {TypeKind::Brand, u"04", u"金穗食品"},
    {TypeKind::Brand, u"05", u"星河烟草"},
    {TypeKind::Unit, u"03", u"杯"},
    {TypeKind::Unit, u"04", u"包"},
    {TypeKind::Unit, u"05", u"份"},
    {TypeKind::EmployeeType, u"03", u"收银员"},
    {TypeKind::EmployeeType, u"04", u"服务员"},
    {TypeKind::Department, u"03", u"财务部"},
    {TypeKind::Department, u"04", u"后勤部"},
    {TypeKind::PartnerCategory, u"02", u"食品供应"},
    {TypeKind::PartnerCategory, u"03", u"团体客户"},
};

// One catalogue row for goodsInsert. The fields map in order onto the fifteen columns of its
// B_Goods insert: text fields are quoted, flags are written as true or false, and numbers go
// through QString::arg.
struct DemoGoods {
    const char16_t* code;
    const char16_t* name;
    const char16_t* kind;       // the field dictionary's list "Gtype"
    const char16_t* category;
    const char16_t* brand;
    const char16_t* unit;
    const char16_t* barCode;    // empty: none
    const char16_t* initials;
    // Purchase and sale prices are written as I_Price and S_Price. The member sales later multiply
    // S_Price by the amount and the discount.
    double purchasePrice;
    double salePrice;
    double commission;          // TCMoney
    double points;              // FLMoney
    bool noDiscount;            // isCH
    int minutes;                // UseTime; 0: not a timed service
    bool stockControlled;       // isStore
};

// The codes continue after G001, G002, S001 and S002 from kStatements, so no G_ID repeats. Each
// category, brand and unit used here is a name that kTypes or kCatalogueTypes puts into the
// dictionary.
constexpr DemoGoods kCatalogueGoods[] = {
    {u"G003", u"可乐", u"酒水饮料", u"酒水", u"南岭饮料", u"瓶", u"6900000000035", u"KL", 1.8, 6, 0, 1, false, 0, true},
    {u"G004", u"橙汁", u"酒水饮料", u"酒水", u"南岭饮料", u"瓶", u"6900000000042", u"CZ", 2.5, 8, 0, 1, false, 0, true},
    {u"G005", u"啤酒", u"酒水饮料", u"酒水", u"自营", u"瓶", u"6900000000059", u"PJ", 3, 10, 0, 1, false, 0, true},
    {u"G006", u"红酒", u"酒水饮料", u"酒水", u"自营", u"瓶", u"6900000000066", u"HJ", 45, 168, 10, 10, true, 0, true},
    {u"G007", u"苏打水", u"酒水饮料", u"酒水", u"南岭饮料", u"瓶", u"6900000000073", u"SDS", 2, 7, 0, 1, false, 0, true},
    {u"G008", u"功能饮料", u"酒水饮料", u"酒水", u"南岭饮料", u"瓶", u"6900000000080", u"GNYL", 3.5, 10, 0, 1, false, 0, true},
    {u"G009", u"菊花茶", u"酒水饮料", u"茶饮", u"青山茶业", u"杯", u"", u"JHC", 3, 18, 0, 2, false, 0, false},
    {u"G010", u"铁观音", u"酒水饮料", u"茶饮", u"青山茶业", u"杯", u"", u"TGY", 6, 38, 0, 4, false, 0, false},
    {u"G011", u"普洱茶", u"酒水饮料", u"茶饮", u"青山茶业", u"杯", u"", u"PEC", 8, 48, 0, 5, true, 0, false},
    {u"G012", u"柠檬茶", u"酒水饮料", u"茶饮", u"自营", u"杯", u"", u"NMC", 2, 15, 0, 2, false, 0, false},
    {u"G013", u"瓜子", u"商品", u"小吃", u"金穗食品", u"包", u"6900000000134", u"GZ", 3, 12, 0, 1, false, 0, true},
    {u"G014", u"花生", u"商品", u"小吃", u"金穗食品", u"包", u"6900000000141", u"HS", 3, 12, 0, 1, false, 0, true},
    {u"G015", u"薯片", u"商品", u"小吃", u"金穗食品", u"包", u"6900000000158", u"SP", 4, 15, 0, 1, false, 0, true},
    {u"G016", u"牛肉干", u"商品", u"小吃", u"金穗食品", u"包", u"6900000000165", u"NRG", 12, 38, 0, 3, false, 0, true},
    {u"G017", u"水果拼盘", u"商品", u"小吃", u"自营", u"份", u"", u"SGPP", 15, 58, 0, 5, false, 0, false},
    {u"G018", u"炒面", u"商品", u"小吃", u"自营", u"份", u"", u"CM", 6, 25, 0, 2, false, 0, false},
    {u"G019", u"水饺", u"商品", u"小吃", u"自营", u"份", u"", u"SJ", 8, 28, 0, 2, false, 0, false},
    {u"G020", u"星河香烟(软)", u"商品", u"香烟", u"星河烟草", u"包", u"6900000000202", u"XHXY", 11, 15, 0, 0, true, 0, true},
    {u"G021", u"星河香烟(硬)", u"商品", u"香烟", u"星河烟草", u"包", u"6900000000219", u"XHXY", 18, 25, 0, 0, true, 0, true},
    {u"S003", u"足浴45分钟", u"服务项目", u"足疗按摩", u"自营", u"次", u"", u"ZY", 0, 88, 20, 8, false, 45, false},
    {u"S004", u"泰式按摩90分钟", u"服务项目", u"足疗按摩", u"自营", u"次", u"", u"TSAM", 0, 238, 60, 20, false, 90, false},
    {u"S005", u"肩颈按摩30分钟", u"服务项目", u"足疗按摩", u"自营", u"次", u"", u"JJAM", 0, 68, 15, 5, false, 30, false},
    {u"S006", u"精油开背60分钟", u"服务项目", u"足疗按摩", u"自营", u"次", u"", u"JYKB", 0, 168, 40, 15, false, 60, false},
    {u"S007", u"修脚", u"服务项目", u"足疗按摩", u"自营", u"次", u"", u"XJ", 0, 48, 10, 4, false, 30, false},
    {u"S008", u"采耳", u"服务项目", u"足疗按摩", u"自营", u"次", u"", u"CE", 0, 38, 10, 3, false, 20, false},
    {u"S009", u"洗浴", u"服务项目", u"洗浴", u"自营", u"次", u"", u"XY", 0, 58, 0, 5, true, 0, false},
    {u"S010", u"汗蒸60分钟", u"服务项目", u"洗浴", u"自营", u"次", u"", u"HZ", 0, 78, 10, 6, false, 60, false},
};

// Suppliers and a customer, and staff of both branches who are no technicians, among them the
// branch's manager. ":password" stands for the scrambled password.
const char16_t* const kCatalogueStatements[] = {
    u"insert into B_VC(VCID,VCName,VCType,TypeName,Man,Tel,Mobile,Address,Account1) "
    u"values('VC101','青山茶业有限公司','供应商','饮料供应','陈先生','020-83330001','13600000002','示范路18号',"
    u"'6222000000000002')",
    u"insert into B_VC(VCID,VCName,VCType,TypeName,Man,Tel,Mobile,Address) "
    u"values('VC102','金穗食品商行','供应商','食品供应','吴女士','020-83330002','13600000003','南岭街6号')",
    u"insert into B_VC(VCID,VCName,VCType,TypeName,Man,Tel,Fax,Address) "
    u"values('VC103','星河贸易公司','供应商','食品供应','黄先生','020-83330003','020-83330004','星河大道99号')",
    u"insert into B_VC(VCID,VCName,VCType,TypeName,Man,Tel,E_Mail,CreidMoney) "
    u"values('KH001','示范科技有限公司','客户','团体客户','郑经理','020-86660001','hr@example.com',5000)",

    u"insert into B_Emp(EID,EName,EFD,EType,EDep,Sex,Marry,BirthDate,Tel,Wage,isManger,isJS) "
    u"values('E001','赵小红','总店','收银员','前厅','女','未婚','1996-04-12','13800000011',3800,false,false)",
    u"insert into B_Emp(EID,EName,EFD,EType,EDep,Sex,Marry,BirthDate,Tel,Wage,isManger,isJS) "
    u"values('E002','孙丽','总店','管理人员','财务部','女','已婚','1988-09-03','13800000012',5200,false,false)",
    u"insert into B_Emp(EID,EName,EFD,EType,EDep,Sex,Marry,Tel,Wage,isManger,isJS) "
    u"values('E003','周强','总店','服务员','后勤部','男','未婚','13800000013',3200,false,false)",
    u"insert into B_Emp(EID,EName,EFD,EType,EDep,Sex,Marry,Tel,Wage,EPW,isManger,isJS) "
    u"values('M002','林经理','一分店','管理人员','前厅','男','已婚','13800000021',6800,:password,true,false)",
    u"insert into B_Emp(EID,EName,EFD,EType,EDep,Sex,Marry,Tel,Wage,isManger,isJS) "
    u"values('E101','何小燕','一分店','收银员','前厅','女','未婚','13800000022',3600,false,false)",
    u"insert into B_Emp(EID,EName,EFD,EType,EDep,Sex,Marry,Tel,Wage,isManger,isJS) "
    u"values('E102','马军','一分店','服务员','后勤部','男','已婚','13800000023',3100,false,false)",
};

// ---- member sales over the past week: goods and services bought on the cards, booked ----------

struct DemoSaleLine {
    const char16_t* goods;   // G_ID; null: no line
    // Ignored when goods is null.
    int amount;
};

// One sale of the past week (daysAgo days before the database is made) and what it booked.
struct DemoSale {
    // Used twice: in the sale number, through Format(Date()-n,'yymmdd'), and as YDate. A sale's
    // number therefore carries the same day as its date.
    int daysAgo;
    // The card's P_VIP. The insert copies that card's current fields, and the update that follows
    // books the sale onto it.
    const char16_t* member;
    const char16_t* seller;       // EID
    // Written as EName beside the EID as given; B_Emp is not consulted.
    const char16_t* sellerName;
    // Three fixed slots. An unused slot holds a null goods and is skipped, so a sale may have one,
    // two or three lines.
    DemoSaleLine lines[3];
};

// A stored-value card spends its balance, the count card two of its uses and the year card one,
// the points and discount cards pay at the counter; every card earns its goods' points.
constexpr DemoSale kMemberSales[] = {
    {6, u"V0001", u"E001", u"赵小红", {{u"G010", 2}, {u"G017", 1}, {nullptr, 0}}},
    {5, u"V0002", u"J001", u"技师小李", {{u"S001", 1}, {nullptr, 0}, {nullptr, 0}}},
    {4, u"V0003", u"E001", u"赵小红", {{u"G006", 1}, {u"G013", 2}, {nullptr, 0}}},
    {3, u"V0004", u"J002", u"技师小周", {{u"S004", 1}, {u"G011", 1}, {nullptr, 0}}},
    {2, u"V0001", u"J001", u"技师小李", {{u"S003", 1}, {nullptr, 0}, {nullptr, 0}}},
    {1, u"V0002", u"J002", u"技师小周", {{u"S001", 1}, {nullptr, 0}, {nullptr, 0}}},
    {1, u"V0005", u"E003", u"周强", {{u"S009", 1}, {nullptr, 0}, {nullptr, 0}}},
};

// The sale's lines copy the goods and the member as they are, then the member is booked with
// what they add up to, so each later sale copies the balance its predecessor left.
QStringList memberSaleStatements()
{
    QStringList statements;
    // Counts across all sales and is never reset, so each line's KID is unique over the whole
    // week. The first sale's two lines get 1 and 2, and the second sale's line gets 3.
    int lineNumber = 0;
    // Numbers the sales 1 to 7 in table order, padded to four digits. The last two sales share the
    // same day but still get different numbers, ending in 0006 and 0007.
    int saleNumber = 0;
    for (const DemoSale& sale : kMemberSales) {
        // The number is a SQL expression evaluated by the database, not a fixed text. For the
        // first sale it reads 'XS01'&Format(Date()-6,'yymmdd')&'0001', so the date part comes from
        // the database's clock when the statement runs.
        const QString number = QStringLiteral("'XS01'&Format(Date()-%1,'yymmdd')&'%2'")
                                   .arg(sale.daysAgo)
                                   .arg(++saleNumber, 4, 10, QLatin1Char('0'));
        // Quoted G_IDs for the IN list that limits the select to this sale's goods.
        QStringList codes;
        // Starts as 1 and is wrapped once per line, so a single insert…select gives each goods row
        // its own amount. For the third sale it becomes
        // iif(G.G_ID='G013',2,iif(G.G_ID='G006',1,1)). The innermost 1 is never reached, because
        // the IN list admits only the listed codes.
        QString amount = QStringLiteral("1");
        // Built the same way as amount, but with the running line number, so each goods row of the
        // sale gets its own KID.
        QString kid = QStringLiteral("0");
        for (const DemoSaleLine& line : sale.lines) {
            if (!line.goods)
                continue;
            // Quoted once, then reused in both iif tests and in the IN list.
            const QString code = sql::quote(QString::fromUtf16(line.goods));
            codes << code;
            amount = QStringLiteral("iif(G.G_ID=%1,%2,%3)").arg(code).arg(line.amount).arg(amount);
            kid = QStringLiteral("iif(G.G_ID=%1,%2,%3)").arg(code).arg(++lineNumber).arg(kid);
        }
        // Goods flagged isCH keep their full price; all others take the card's Discount. On the
        // fourth sale (card V0004, discount 0.8), S004 is charged at 0.8 while G011, which has
        // isCH true, is charged at 1.
        const QString discount = QStringLiteral("iif(G.isCH,1,V.Discount)");
        // One insert…select per sale. Crossing the member row with the sale's goods gives one D_YW
        // row per line, copying the goods' and card's current fields, with Total = S_Price ×
        // amount × discount and JRecord = FLMoney × amount. Each QString::arg call fills the
        // lowest markers still left: the first fills %1 and %2, the second %3, the third %4 to %9.
        // %4 and %5 each appear twice, so the amount and discount expressions are written into
        // both places.
        statements << QStringLiteral(
            "insert into D_YW(AG_ID,BID,KID,GType,G_ID,G_Name,G_Unit,G_BarCode,G_PY,TypeName,MarkName,I_Price,S_Price,"
            "P_Price,B_Price,XNum,PArea,MaxStoreNum,MinStoreNum,TCMoney,Contraint,UseTime,Remark,FLMoney,isCH,VIPAut_ID,"
            "P_VIP,P_Code,VIPName,VIPType,VIPClass,VIPRecord,VIPTotal,VIPUseRecord,VIPNoRecord,VIPMoney,VIPTimes,"
            "VIPUseTimes,VIPImage,VIPDiscount,JoinDate,EndDate,DEFD,VIPBirthDate,VIPNBirthDate,YID,YDate,Amount,YPrice,"
            "DisCount,Total,JRecord,BillType,EID,EName,EFD,Operator,isCal,BCAut_ID) "
            "select G.AG_ID,1,%1,G.GType,G.G_ID,G.G_Name,G.G_Unit,G.G_BarCode,G.G_PY,G.TypeName,G.MarkName,G.I_Price,"
            "G.S_Price,G.P_Price,G.B_Price,G.XNum,G.PArea,G.MaxStoreNum,G.MinStoreNum,G.TCMoney,G.Contraint,G.UseTime,"
            "G.Remark,G.FLMoney,G.isCH,V.Aut_ID,V.P_VIP,V.P_Code,V.VIPName,V.VIPType,V.VIPClass,V.VIPRecord,V.VIPTotal,"
            "V.VIPUseRecord,V.VIPNoRecord,V.VIPMoney,V.VIPTimes,V.VIPUseTimes,V.VIPImage,V.Discount,V.JoinDate,"
            "V.EndDate,V.EFD,V.VIPBirthDate,V.VIPNBirthDate,%2,Date()-%3,%4,G.S_Price,%5,G.S_Price*%4*%5,"
            "G.FLMoney*%4,'会员消费',%6,%7,'总店','前台收银',true,-1 from P_VIP V,B_Goods G "
            "where V.P_VIP=%8 and G.G_ID in (%9)")
                          .arg(kid, number)
                          .arg(sale.daysAgo)
                          .arg(amount, discount, sql::quote(QString::fromUtf16(sale.seller)),
                               sql::quote(QString::fromUtf16(sale.sellerName)), sql::quote(QString::fromUtf16(sale.member)),
                               codes.join(u','));
        // A subquery over every D_YW row carrying this sale's number. Its %1 stays open and is
        // filled below with Total, Amount or JRecord, giving the sale's summed total, count or
        // points.
        const QString sum = QStringLiteral("(select Sum(%1) from D_YW where YID=") + number + u')';
        // Only stored-value cards lose the total from VIPMoney. Only count and year cards add the
        // summed amount to VIPUseTimes. Every card adds the total to VIPTotal and the points to
        // VIPRecord and VIPNoRecord. For example, V0001 starts at 500: its first sale is 2×38×0.9
        // + 58×0.9 = 120.6, leaving 379.4, and its S003 sale of 88×0.9 = 79.2 leaves 300.2.
        // V0002's use count goes from 3 to 4, then to 5.
        statements << QStringLiteral("update P_VIP set VIPMoney=VIPMoney-iif(VIPType='储值卡',%1,0),"
                                     "VIPUseTimes=VIPUseTimes+iif(VIPType in ('计次卡','包年卡'),%2,0),VIPTotal=VIPTotal+%1,"
                                     "VIPRecord=VIPRecord+%3,VIPNoRecord=VIPNoRecord+%3 where P_VIP=%4")
                          .arg(sum.arg(QStringLiteral("Total")), sum.arg(QStringLiteral("Amount")),
                               sum.arg(QStringLiteral("JRecord")), sql::quote(QString::fromUtf16(sale.member)));
    }
    return statements;
}

// The membership at work: cards ending soon and one ended, birthdays in the coming days, low
// balances, a referral, the vouchers of a top-up, a points adjustment and two redemptions (each
// card holds what its vouchers say) and two upgrade rules. ":lunarBirthday" stands for a lunar
// birthday two or three days ahead, worked out when the rows are written.
const char16_t* const kMemberStatements[] = {
    u"insert into B_BaseType(BType,TID,TName) values('会员等级','03','钻石会员')",
    u"insert into P_VIPUpgrade(RecordTotal,VIPType,VIPClass,Discount,Remark) values(1000,'积分卡','金卡会员',0.9,"
    u"'满1000分升金卡')",
    u"insert into P_VIPUpgrade(RecordTotal,VIPType,VIPClass,Discount,Remark) values(3000,'折扣卡','钻石会员',0.8,"
    u"'满3000分升钻石卡')",

    // A stored-value card ending within the month, with a birthday tomorrow, referred by V0001.
    u"insert into P_VIP(P_VIP,P_Code,VIPName,VIPType,VIPClass,VIPPWD,VIPStatus,VIPRecord,VIPTotal,VIPUseRecord,"
    u"VIPNoRecord,VIPMoney,VIPTimes,VIPUseTimes,VIPUpgrad,VIPSex,VIPMobile,VIPCardType,VIPBirthDate,Discount,JoinDate,"
    u"isXQ,EndDate,ResumeVIP,EFD) values('V0007','V0007240305100000','陈女士','储值卡','金卡会员','','正常使用',300,0,"
    u"100,200,1570,0,0,'自动升级','女','13900000007','身份证',DateAdd('yyyy',-32,Date()+1),0.9,Date()-335,true,"
    u"Date()+20,'V0001','总店')",
    u"insert into P_VIPMoney(PYID,P_Date,PAut_ID,P_VIP,VIPMoney,P_Money,SJMoney,PRemark,EFD,Operator) "
    u"select 'CZ0007',Now()-6,Aut_ID,P_VIP,0,1000,1000,'制卡初始金额','总店','前台收银' from P_VIP where P_VIP='V0007'",
    u"insert into P_VIPMoney(PYID,P_Date,PAut_ID,P_VIP,VIPMoney,P_Money,SJMoney,TotalMoney,PRemark,PMemo,EFD,Operator) "
    u"select 'JH0107',Now()-2,Aut_ID,P_VIP,1000,500,550,1550,'现金充值','充500送50','总店','前台收银' from P_VIP "
    u"where P_VIP='V0007'",
    u"insert into P_VIPRecord(PYID,P_Date,PAut_ID,P_VIP,VIPRecord,P_Record,TotalRecord,PRemark,PMemo,EFD,Operator) "
    u"select 'JF0107',Now()-3,Aut_ID,P_VIP,0,300,300,'活动奖励','周年庆','总店','前台收银' from P_VIP where P_VIP='V0007'",
    u"insert into P_VIPDHRecord(PYID,P_Date,PAut_ID,P_VIP,PType,VIPRecord,TotalRecord,P_Record,VIPMoney,P_Money,"
    u"SJMoney,PRemark,EFD,Operator,Amount) select 'DH0107',Now()-1,Aut_ID,P_VIP,'',300,300,100,1550,0,20,'积分换储值',"
    u"'总店','前台收银',0 from P_VIP where P_VIP='V0007'",

    // A stored-value card with little left, which ended three days ago, with a lunar birthday ahead.
    u"insert into P_VIP(P_VIP,P_Code,VIPName,VIPType,VIPClass,VIPPWD,VIPStatus,VIPRecord,VIPTotal,VIPUseRecord,"
    u"VIPNoRecord,VIPMoney,VIPTimes,VIPUseTimes,VIPUpgrad,VIPSex,VIPMobile,VIPCardType,VIPNBirthDate,Discount,JoinDate,"
    u"isXQ,EndDate,EFD) values('V0008','V0008240306110000','周先生','储值卡','普通会员','','正常使用',0,0,0,0,50,0,0,"
    u"'不升级','男','13900000008','身份证',:lunarBirthday,1,Date()-368,true,Date()-3,'总店')",
    u"insert into P_VIPMoney(PYID,P_Date,PAut_ID,P_VIP,VIPMoney,P_Money,SJMoney,PRemark,EFD,Operator) "
    u"select 'CZ0008',Now()-368,Aut_ID,P_VIP,0,50,50,'制卡初始金额','总店','前台收银' from P_VIP where P_VIP='V0008'",

    // A points card with a birthday in three days, points from an adjustment and a gift taken for
    // some of them.
    u"insert into P_VIP(P_VIP,P_Code,VIPName,VIPType,VIPClass,VIPPWD,VIPStatus,VIPRecord,VIPTotal,VIPUseRecord,"
    u"VIPNoRecord,VIPMoney,VIPTimes,VIPUseTimes,VIPUpgrad,VIPSex,VIPMobile,VIPCardType,VIPBirthDate,Discount,JoinDate,"
    u"isXQ,EndDate,EFD) values('V0009','V0009240307120000','吴女士','积分卡','普通会员','','正常使用',200,0,20,180,0,0,"
    u"0,'自动升级','女','13900000009','身份证',DateAdd('yyyy',-27,Date()+3),1,Date()-30,false,Date()+335,'总店')",
    u"insert into P_VIPRecord(PYID,P_Date,PAut_ID,P_VIP,VIPRecord,P_Record,TotalRecord,PRemark,EFD,Operator) "
    u"select 'JF0109',Now()-4,Aut_ID,P_VIP,0,200,200,'活动奖励','总店','前台收银' from P_VIP where P_VIP='V0009'",
    u"insert into P_VIPDHRecord(PYID,P_Date,PAut_ID,P_VIP,PType,VIPRecord,TotalRecord,P_Record,VIPMoney,P_Money,"
    u"SJMoney,PRemark,EFD,Operator,AG_ID,GType,G_ID,G_Name,G_Unit,Amount) select 'DH0109',Now()-2,V.Aut_ID,V.P_VIP,'',200,"
    u"200,20,0,0,0,'积分换赠品','总店','前台收银',G.AG_ID,G.GType,G.G_ID,G.G_Name,G.G_Unit,2 from P_VIP V,B_Goods G "
    u"where V.P_VIP='V0009' and G.G_ID='G001'",
    // A stored-value card never topped up, ending within the month.
    u"insert into P_VIP(P_VIP,P_Code,VIPName,VIPType,VIPClass,VIPPWD,VIPStatus,VIPRecord,VIPTotal,VIPUseRecord,"
    u"VIPNoRecord,VIPMoney,VIPTimes,VIPUseTimes,VIPUpgrad,VIPSex,VIPMobile,VIPCardType,Discount,JoinDate,isXQ,EndDate,"
    u"EFD) values('V0010','V0010240308130000','郑先生','储值卡','普通会员','','正常使用',0,0,0,0,0,0,0,'不升级','男',"
    u"'13900000010','身份证',1,Date()-340,true,Date()+25,'一分店')",
};

// A lunar birthday (as a date whose month and day are lunar) two or three days after today, on a
// day whose lunar day a date can hold; a date outside the lunar calendar's table gives none.
QString lunarBirthdayAhead(QDate today)
{
    // Tries two days ahead, then three. The first day whose lunar month and day make a valid date
    // is the one used.
    for (int ahead = 2; ahead <= 3; ++ahead) {
        // The result is read as month × 100 + day by the two lines below; abs drops its sign. For
        // example, 815 would give month 8, day 15.
        const int lunar = std::abs(DateCn::GetLunarMonthDay(today.addDays(ahead)));
        // The fixed year 1985 only carries the lunar month and day. A lunar day with no
        // counterpart in that solar month, such as month 2 day 30, makes an invalid QDate, and the
        // next day ahead is tried.
        const QDate birthday(1985, lunar / 100, lunar % 100);
        // A result of 0 counts as no lunar date and is rejected even before the validity check.
        if (lunar != 0 && birthday.isValid())
            return QStringLiteral("#%1#").arg(birthday.toString(QStringLiteral("yyyy-MM-dd")));
    }
    // Bare SQL Null, so V0008 gets no lunar birthday when neither day works.
    return QStringLiteral("Null");
}


// ---- the back office: stock documents of the past week and vouchers of the three journals ----

constexpr DemoType kBackOfficeTypes[] = {
    {TypeKind::IncomeContent, u"03", u"废品回收"},
    {TypeKind::IncomeContent, u"04", u"会员挂账收款"},
};

// The quantities are kept as text, so they enter the SQL exactly as written. The total is
// precomputed and never checked against the other fields: 24 × 12 × 0.95 × 113 / 100 gives the
// 309.168 written for G016.
struct DemoStockLine {
    const char16_t* goods;
    const char16_t* amount;
    const char16_t* price;
    const char16_t* taxRate;
    const char16_t* discount;
    const char16_t* total;      // amount x price x discount x (100 + taxRate) / 100
};

// One stock document. Each of its lines becomes its own D_YWStore row, sharing the document's
// number, day, kind, branch, employee and credit flag.
struct DemoStockDocument {
    const char16_t* prefix;     // JH stock-in, CK stock-out
    // Sequence number within its prefix, padded to four digits after the date.
    int number;
    // Subtracted from Date() for both YDate and the date part of the number.
    int daysAgo;
    int family;                 // BID: 0 stock-in, 2 stock-out
    // Must equal a FieldTitle in S_Dit, under FieldName Stock when family is 0 and Store
    // otherwise. A kind with no match makes every line's insert…select return no row.
    const char16_t* kind;
    const char16_t* supplier;   // empty: none (stock-out)
    // Written quoted as EFD, the branch the stock belongs to.
    const char16_t* branch;
    // The EID is looked up in B_Emp, and EName is copied from that row rather than stored here.
    const char16_t* employee;
    // Written as isPay. Only the second stock-in sets it, and that is the supplier whose goods
    // kJournalStatements pays in part.
    bool onCredit;
    std::initializer_list<DemoStockLine> lines;
};

// Beer ends above its maximum of 100 and beef jerky below its minimum of 20; the other goods stay
// within their limits whether or not the week's bills are there.
const char16_t* const kStockLimits[] = {
    u"update B_Goods set MaxStoreNum=100 where G_ID='G005'",
    u"update B_Goods set MinStoreNum=20 where G_ID='G016'",
};

// Written in table order. Lines are counted across all documents rather than per document, so KID
// runs on from one document to the next.
const DemoStockDocument kStockDocuments[] = {
    {u"JH", 1, 6, 0, u"期初入库", u"VC001", u"总店", u"E003", false,
     {{u"G001", u"150", u"1.2", u"0", u"1", u"180"},
      {u"G002", u"150", u"2.5", u"0", u"1", u"375"},
      {u"G003", u"60", u"1.8", u"0", u"1", u"108"},
      {u"G005", u"120", u"3", u"0", u"1", u"360"}}},
    {u"JH", 2, 4, 0, u"采购进货", u"VC102", u"总店", u"E003", true,
     {{u"G013", u"40", u"3", u"13", u"0.95", u"128.82"},
      {u"G014", u"40", u"3", u"13", u"0.95", u"128.82"},
      {u"G016", u"24", u"12", u"13", u"0.95", u"309.168"}}},
    {u"JH", 3, 3, 0, u"采购进货", u"VC001", u"一分店", u"E101", false,
     {{u"G001", u"60", u"1.2", u"0", u"1", u"72"},
      {u"G002", u"60", u"2.5", u"0", u"1", u"150"},
      {u"G003", u"30", u"1.8", u"0", u"1", u"54"}}},
    {u"JH", 4, 2, 0, u"采购进货", u"VC101", u"总店", u"E001", false,
     {{u"G004", u"48", u"2.5", u"0", u"1", u"120"}, {u"G007", u"36", u"2", u"0", u"1", u"72"}}},
    {u"CK", 1, 3, 2, u"领用出库", u"", u"总店", u"E003", false,
     {{u"G016", u"10", u"12", u"0", u"1", u"120"}, {u"G013", u"5", u"3", u"0", u"1", u"15"}}},
    {u"CK", 2, 1, 2, u"报损出库", u"", u"总店", u"E001", false, {{u"G005", u"2", u"3", u"0", u"1", u"6"}}},
};

// The goods' copy, the supplier's copy and the kind's direction come from their rows.
QString stockLineInsert(const DemoStockDocument& document, const DemoStockLine& line, int counter)
{
    // Only the first character is tested: an empty supplier leaves out the supplier columns and
    // the join with B_VC.
    const bool supplier = *document.supplier;
    // The same Date()-n expression serves as YDate and inside the number, so both are evaluated by
    // the database's clock when the statement runs.
    const QString day = QStringLiteral("Date()-%1").arg(document.daysAgo);
    // For the second stock-in, four days ago, this reads 'JH00'&Format(Date()-4,'yymmdd')&'0002',
    // and all three of its lines share it.
    const QString number = QStringLiteral("'%1'&Format(%2,'yymmdd')&'%3'")
                               .arg(QString::fromUtf16(document.prefix) + QStringLiteral("00"), day)
                               .arg(document.number, 4, 10, QLatin1Char('0'));
    // Columns and their G. values are listed in the same order. Anything added to one list must be
    // added to the other at the same position.
    QString columns = QStringLiteral("AG_ID,GType,G_ID,G_Name,G_Unit,G_BarCode,G_PY,TypeName,MarkName,I_Price,S_Price,"
                                     "MaxStoreNum,MinStoreNum,TCMoney,UseTime,Remark,FLMoney");
    QString values = QStringLiteral("G.AG_ID,G.GType,G.G_ID,G.G_Name,G.G_Unit,G.G_BarCode,G.G_PY,G.TypeName,G.MarkName,"
                                    "G.I_Price,G.S_Price,G.MaxStoreNum,G.MinStoreNum,G.TCMoney,G.UseTime,G.Remark,G.FLMoney");
    // S_Dit supplies the kind's row; its IOType, FieldTitle and Aut_ID are copied onto the line.
    QString from = QStringLiteral("B_Goods G,S_Dit D");
    QString where = QStringLiteral("G.G_ID=%1").arg(sql::quote(QString::fromUtf16(line.goods)));
    // The supplier block sits between the goods part and the common tail, and both lists grow
    // together.
    if (supplier) {
        columns += QStringLiteral(",VCAut_ID,VCID,VCType,VCName,VTypeName,Man,Tel,Mobile,Address,E_Mail,Fax,Account1,CreidMoney");
        values += QStringLiteral(",V.Aut_ID,V.VCID,V.VCType,V.VCName,V.TypeName,V.Man,V.Tel,V.Mobile,V.Address,V.E_Mail,"
                                 "V.Fax,V.Account1,V.CreidMoney");
        from += QStringLiteral(",B_VC V");
        where += QStringLiteral(" and V.VCID=%1").arg(sql::quote(QString::fromUtf16(document.supplier)));
    }
    // Appended after the optional supplier part, so columns and values keep matching positions
    // whether or not that part was added.
    columns += QStringLiteral(",YID,YDate,Amount,YPrice,TaxRate,DisCount,Total,isPay,IOType,BillType,DitAut_ID,EFD,"
                              "Operator,EID,EName,BID,KID");
    // The first arg call fills %1 to %9 in one pass. The two single-value calls that follow then
    // take the lowest markers left, %10 for the family and %11 for the counter.
    values += QStringLiteral(",%1,%2,%3,%4,%5,%6,%7,%8,D.IOType,D.FieldTitle,D.Aut_ID,%9,'系统管理员',E.EID,E.EName,%10,%11")
                  .arg(number, day, QString::fromUtf16(line.amount), QString::fromUtf16(line.price),
                       QString::fromUtf16(line.taxRate), QString::fromUtf16(line.discount), QString::fromUtf16(line.total),
                       document.onCredit ? QStringLiteral("true") : QStringLiteral("false"),
                       sql::quote(QString::fromUtf16(document.branch)))
                  .arg(document.family)
                  .arg(counter);
    // The employee join supplies EID and EName.
    from += QStringLiteral(",B_Emp E");
    where += QStringLiteral(" and D.FieldName=%1 and D.FieldTitle=%2 and E.EID=%3")
                 .arg(sql::quote(document.family == 0 ? QStringLiteral("Stock") : QStringLiteral("Store")),
                      sql::quote(QString::fromUtf16(document.kind)), sql::quote(QString::fromUtf16(document.employee)));
    // One insert…select per line. If the goods, supplier, kind or employee is not found, the
    // select yields no row and nothing is inserted.
    return QStringLiteral("insert into D_YWStore(%1) select %2 from %3 where %4").arg(columns, values, from, where);
}

// Rent and utilities paid in one voucher and bottles sold back, a part payment for the goods bought
// on credit, and a member paying what his bills were charged to his account.
const char16_t* const kJournalStatements[] = {
    u"insert into B_InCome(IO_ID,IO_Date,IOFD,IOEID,IOEName,IOWay,IOBank,IOContent,IMoney,OMoney,SMoney,Remark,Operator) "
    u"values('SZ00'&Format(Date()-5,'yymmdd')&'0001',Date()-5,'总店','E002','孙丽','转账','工商银行','房租',0,3000,-3000,"
    u"'本月房租','系统管理员')",
    u"insert into B_InCome(IO_ID,IO_Date,IOFD,IOEID,IOEName,IOWay,IOBank,IOContent,IMoney,OMoney,SMoney,Remark,Operator) "
    u"values('SZ00'&Format(Date()-5,'yymmdd')&'0001',Date()-5,'总店','E002','孙丽','转账','工商银行','水电',0,860.5,-860.5,"
    u"'上月水电','系统管理员')",
    u"insert into B_InCome(IO_ID,IO_Date,IOFD,IOEID,IOEName,IOWay,IOBank,IOContent,IMoney,OMoney,SMoney,Remark,Operator) "
    u"values('SZ00'&Format(Date()-2,'yymmdd')&'0002',Date()-2,'总店','E003','周强','现金','工商银行','废品回收',85,0,85,"
    u"'空瓶回收','系统管理员')",
    u"insert into B_VCInCome(IO_ID,IO_Date,IOFD,IOEID,IOEName,IOWay,IOBank,IOContent,OMoney,SMoney,Remark,Operator,VCID,"
    u"VCName) values('FK00'&Format(Date()-2,'yymmdd')&'0001',Date()-2,'总店','E002','孙丽','转账','工商银行','货款',500,-500,"
    u"'部分货款','系统管理员','VC102','金穗食品商行')",
    u"insert into P_VIPInCome(IO_ID,IO_Date,IOFD,IOEID,IOEName,IOWay,IOBank,IOContent,IMoney,SMoney,Remark,Operator,P_VIP,"
    u"CName) values('GZ00'&Format(Date()-1,'yymmdd')&'0001',Date()-1,'总店','E001','赵小红','现金','工商银行','会员挂账收款',"
    u"356,356,'挂账还款','系统管理员','V0001','张先生')",
};

// Writes every value inline: text through sql::quote, flags as true or false, numbers through
// QString::arg. The first arg call fills %1 to %8 together, and each single arg after it takes the
// lowest marker left, from %9 to %15.
QString goodsInsert(const DemoGoods& goods)
{
    const auto text = [](const char16_t* value) { return sql::quote(QString::fromUtf16(value)); };
    const auto yesNo = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    // An empty bar code is written as Null rather than an empty string. G009 gets Null, and G003
    // gets its quoted code.
    const QString barCode = *goods.barCode ? text(goods.barCode) : QStringLiteral("Null");
    return QStringLiteral("insert into B_Goods(G_ID,G_Name,GType,TypeName,MarkName,G_Unit,G_BarCode,G_PY,I_Price,S_Price,"
                          "TCMoney,FLMoney,isCH,UseTime,isStore) values(%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12,%13,%14,%15)")
        .arg(text(goods.code), text(goods.name), text(goods.kind), text(goods.category), text(goods.brand),
             text(goods.unit), barCode, text(goods.initials))
        .arg(goods.purchasePrice)
        .arg(goods.salePrice)
        .arg(goods.commission)
        .arg(goods.points)
        .arg(yesNo(goods.noDiscount))
        .arg(goods.minutes)
        .arg(yesNo(goods.stockControlled));
}

// BType holds the kind's caption text from typeKindCaption, not the enum value, so the row is
// matched by that caption.
QString typeInsert(const DemoType& type)
{
    return QStringLiteral("insert into B_BaseType(BType,TID,TName) values(%1,%2,%3)")
        .arg(sql::quote(typeKindCaption(type.kind)), sql::quote(QString::fromUtf16(type.code)),
             sql::quote(QString::fromUtf16(type.name)));
}

} // namespace

// The order is fixed: dictionary and base rows first, then the catalogue, the membership set,
// stock limits and documents, and journals. The member sales come last because they copy card and
// goods rows written earlier. :password is replaced only in kStatements and kCatalogueStatements,
// and :lunarBirthday only in kMemberStatements.
QStringList demoStatements(const QString& scrambledPassword)
{
    QStringList statements;
    for (const DemoType& type : kTypes)
        statements << typeInsert(type);
    // Quoted once, so every :password in a statement becomes the same literal; replace changes
    // each occurrence.
    const QString password = sql::quote(scrambledPassword);
    for (const char16_t* statement : kStatements)
        statements << QString::fromUtf16(statement).replace(QStringLiteral(":password"), password);
    for (const DemoType& type : kCatalogueTypes)
        statements << typeInsert(type);
    for (const DemoGoods& goods : kCatalogueGoods)
        statements << goodsInsert(goods);
    for (const char16_t* statement : kCatalogueStatements)
        statements << QString::fromUtf16(statement).replace(QStringLiteral(":password"), password);
    // Taken from the local date once, before any statement runs, while the other dates in the
    // statements come from Date() when each one executes.
    const QString lunarBirthday = lunarBirthdayAhead(QDate::currentDate());
    for (const char16_t* statement : kMemberStatements)
        statements << QString::fromUtf16(statement).replace(QStringLiteral(":lunarBirthday"), lunarBirthday);

    for (const DemoType& type : kBackOfficeTypes)
        statements << typeInsert(type);
    // Placed before the stock documents; the limits are plain updates on goods that already exist.
    for (const char16_t* statement : kStockLimits)
        statements << QString::fromUtf16(statement);
    // Runs across every document's lines, giving KID values 1 to 15 over the six documents (4 + 3
    // + 3 + 2 + 2 + 1 lines).
    int counter = 0;
    for (const DemoStockDocument& document : kStockDocuments) {
        for (const DemoStockLine& line : document.lines)
            statements << stockLineInsert(document, line, ++counter);
    }
    for (const char16_t* statement : kJournalStatements)
        statements << QString::fromUtf16(statement);
    // Last, so each sale copies goods from both lists and cards V0001 to V0005 as the earlier
    // statements left them.
    statements << memberSaleStatements();
    return statements;
}

// Copies the evening statements unchanged; none of them holds a placeholder.
QStringList frontDeskEveningStatements()
{
    QStringList statements;
    for (const char16_t* statement : kFrontDeskEvening)
        statements << QString::fromUtf16(statement);
    return statements;
}

// Executes the statements one at a time in list order. The evening rows come after demoStatements
// because they select rooms and goods and update technicians that it writes.
void writeDemoRows(db::Database& database, const QString& scrambledPassword, bool frontDeskEvening)
{
    QStringList statements = demoStatements(scrambledPassword);
    if (frontDeskEvening)
        statements << frontDeskEveningStatements();
    for (const QString& statement : statements)
        database.prepareJet(statement).execute();
}

} // namespace kv::schema
