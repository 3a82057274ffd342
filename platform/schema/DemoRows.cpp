#include "schema/DemoRows.h"

#include "db/Database.h"
#include "schema/TypeKinds.h"
#include "text/SqlText.h"

namespace kv::schema {

namespace {

struct DemoType {
    TypeKind kind;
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

QString typeInsert(const DemoType& type)
{
    return QStringLiteral("insert into B_BaseType(BType,TID,TName) values(%1,%2,%3)")
        .arg(sql::quote(typeKindCaption(type.kind)), sql::quote(QString::fromUtf16(type.code)),
             sql::quote(QString::fromUtf16(type.name)));
}

} // namespace

QStringList demoStatements(const QString& scrambledPassword)
{
    QStringList statements;
    for (const DemoType& type : kTypes)
        statements << typeInsert(type);
    const QString password = sql::quote(scrambledPassword);
    for (const char16_t* statement : kStatements)
        statements << QString::fromUtf16(statement).replace(QStringLiteral(":password"), password);
    return statements;
}

void writeDemoRows(db::Database& database, const QString& scrambledPassword)
{
    for (const QString& statement : demoStatements(scrambledPassword))
        database.prepareJet(statement).execute();
}

} // namespace kv::schema
