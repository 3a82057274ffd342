-- Rows added to the demonstration company database before the statements run, written as the
-- client windows would write them. One statement per line; lines starting with -- are comments.
-- The business day is 2024-05-01; the bills, reservations, vouchers and stock documents below
-- are what the expected rows of the statements are worked out from.

-- Only the first demonstration member stays: the expected rows count the members below. The
-- other members' vouchers, the upgrade rules and the member class they use go with them.
delete from P_VIPMoney where P_VIP<>'V0001'
delete from P_VIPRecord where P_VIP<>'V0001'
delete from P_VIPDHRecord where P_VIP<>'V0001'
delete from P_VIPUpgrade
delete from B_BaseType where BType='会员等级' and TName='钻石会员'
delete from P_VIP where P_VIP<>'V0001'
-- No demonstration sales: the expected rows count the sale below, and the member holds what it
-- was made with.
delete from D_YW
update P_VIP set VIPMoney=500,VIPTotal=1200,VIPRecord=120,VIPNoRecord=120 where P_VIP='V0001'
-- Fixed dates for the demonstration member, so that no result depends on today.
update P_VIP set JoinDate=#2024-01-01#,EndDate=#2024-12-31# where P_VIP='V0001'
-- A count card that is used up and has expired, referred by V0001.
insert into P_VIP(Aut_ID,P_VIP,P_Code,VIPName,VIPType,VIPClass,VIPStatus,VIPRecord,VIPTotal,VIPUseRecord,VIPNoRecord,VIPMoney,VIPTimes,VIPUseTimes,VIPUpgrad,VIPSex,VIPMobile,Discount,JoinDate,isXQ,EndDate,ResumeVIP,EFD) values(2,'V0002','C0002','李女士','计次卡','普通会员','正常使用',50,0,0,50,0,10,10,'不升级','女','13900000002',1,#2024-01-15#,true,#2024-04-30#,'V0001','总店')
-- A stored-value card with a low balance.
insert into P_VIP(Aut_ID,P_VIP,P_Code,VIPName,VIPType,VIPClass,VIPStatus,VIPRecord,VIPTotal,VIPUseRecord,VIPNoRecord,VIPMoney,VIPTimes,VIPUseTimes,VIPUpgrad,VIPSex,VIPMobile,Discount,JoinDate,isXQ,ResumeVIP,EFD) values(3,'V0003','C0003','王先生','储值卡','普通会员','正常使用',300,0,0,300,20,0,0,'不升级','男','13900000003',1,#2024-02-01#,false,'','总店')
insert into P_VIPUpgrade(RecordTotal,VIPType,VIPClass,Discount,Remark) values(100,'储值卡','金卡会员',0.8,'满100分升金卡')

-- The front-desk operator's open shift on this workstation.
insert into D_PosBC(POSBC,Operator,BeginDate,NetMac,BCMoney,uAut_ID,isJB) values('早班','前台收银',#2024-05-01 08:00:00#,'00-1A-2B-3C-4D-5E',200,'2',false)

-- Bill 1: open, rooms A01 (main) and A02, with a deposit of 100.
insert into D_XFMaster(BCAut_ID,BNo,OpenDate,XFBeginDate,VIPAut_ID,Discount,R_ID,RType,JFType,XFMnum,InITotal,MPrice,TPrice,MinTotal,RTime,Total,YJTotal,GTotal,isFinish,OpenUser,EFD,XFTotal,YHTotal,TimeTotal) values(1,'XF012405010001',#2024-05-01 10:00:00#,#2024-05-01 10:00:00#,0,1,'A01','包厢','按时消费',2,0,0,88,100,0,0,100,0,false,'前台收银','总店',0,0,0)
insert into D_XFMasterRoom(BCAut_ID,BNo,OpenDate,XFBeginDate,Discount,R_ID,RType,JFType,isFinish,OpenUser,EFD) values(1,'XF012405010001',#2024-05-01 10:00:00#,#2024-05-01 10:00:00#,1,'A01','包厢','按时消费',false,'前台收银','总店')
insert into D_XFMasterRoom(BCAut_ID,BNo,OpenDate,XFBeginDate,Discount,R_ID,RType,JFType,isFinish,OpenUser,EFD) values(1,'XF012405010001',#2024-05-01 10:00:00#,#2024-05-01 10:00:00#,1,'A02','包厢','按时消费',false,'前台收银','总店')
-- Its lines: water, a running foot massage past its time, a waiting full massage, a green tea at half price.
insert into D_XFDetail(BNo,XFAut_ID,R_ID,AG_ID,GType,G_ID,G_Name,G_Unit,I_Price,S_Price,TCMoney,FLMoney,isCH,YPrice,Amount,Discount,Total,EID,EName,UseTime,OpenUser,TotalTime,isStore,isCal,EFD) values('XF012405010001',1,'A01',1,'酒水饮料','G001','矿泉水','瓶',1.2,5,0,1,false,5,2,1,10,'','',0,'前台收银',0,true,false,'总店')
insert into D_XFDetail(BNo,XFAut_ID,R_ID,AG_ID,GType,G_ID,G_Name,G_Unit,I_Price,S_Price,TCMoney,FLMoney,isCH,YPrice,Amount,Discount,Total,EID,EName,BeginDate,UseTime,OpenUser,TotalTime,isStore,isCal,EFD) values('XF012405010001',1,'A01',3,'服务项目','S001','足疗60分钟','次',0,128,30,10,false,128,1,1,128,'J001','技师小李',#2024-05-01 10:05:00#,60,'前台收银',70,false,false,'总店')
insert into D_XFDetail(BNo,XFAut_ID,R_ID,AG_ID,GType,G_ID,G_Name,G_Unit,I_Price,S_Price,TCMoney,FLMoney,isCH,YPrice,Amount,Discount,Total,EID,EName,UseTime,OpenUser,TotalTime,isStore,isCal,EFD) values('XF012405010001',1,'A02',4,'服务项目','S002','全身按摩90分钟','次',0,198,50,20,false,198,1,1,198,'','',90,'前台收银',0,false,false,'总店')
insert into D_XFDetail(BNo,XFAut_ID,R_ID,AG_ID,GType,G_ID,G_Name,G_Unit,I_Price,S_Price,TCMoney,FLMoney,isCH,YPrice,Amount,Discount,Total,EID,EName,UseTime,OpenUser,TotalTime,isStore,isCal,EFD) values('XF012405010001',1,'A01',2,'酒水饮料','G002','绿茶','瓶',2.5,8,0,1,true,8,1,0.5,4,'','',0,'前台收银',0,true,false,'总店')
insert into D_XFLog(R_ID,BNo,HappenTime,HLOG,Operator) values('A01','XF012405010001',#2024-05-01 10:00:00#,'开单','前台收银')
update B_XFRoom set RStatus=1,BNo='XF012405010001' where R_ID='A01'

-- Bill 2: settled in cash by member V0001; its points are not yet booked.
insert into D_XFMaster(BCAut_ID,BNo,OpenDate,XFBeginDate,P_VIP,VIPAut_ID,Discount,R_ID,RType,JFType,XFMnum,InITotal,MPrice,TPrice,MinTotal,RTime,Total,YJTotal,GTotal,isFinish,GType,OpenUser,GathUser,GathDate,EFD,XFTotal,YHTotal,TimeTotal) values(1,'XF012405010002',#2024-05-01 12:00:00#,#2024-05-01 12:00:00#,'V0001',1,1,'B01','大厅','按次消费',1,0,38,0,0,0,48,0,48,true,0,'前台收银','前台收银',#2024-05-01 13:30:00#,'总店',48,0,0)
insert into D_XFMasterRoom(BCAut_ID,BNo,OpenDate,XFBeginDate,P_VIP,VIPAut_ID,Discount,R_ID,RType,JFType,Total,GTotal,isFinish,GType,OpenUser,EFD) values(1,'XF012405010002',#2024-05-01 12:00:00#,#2024-05-01 12:00:00#,'V0001',1,1,'B01','大厅','按次消费',48,48,true,-1,'前台收银','总店')
insert into D_XFDetail(BNo,XFAut_ID,R_ID,AG_ID,GType,G_ID,G_Name,G_Unit,I_Price,S_Price,TCMoney,FLMoney,isCH,YPrice,Amount,Discount,Total,EID,EName,UseTime,OpenUser,TotalTime,isStore,isCal,EFD) values('XF012405010002',2,'B01',1,'酒水饮料','G001','矿泉水','瓶',1.2,5,0,1,false,5,2,1,10,'','',0,'前台收银',0,true,false,'总店')

-- Bill 3: at the branch, signed off by the manager; its room row was settled on its own.
insert into D_XFMaster(BCAut_ID,BNo,OpenDate,XFBeginDate,VIPAut_ID,Discount,R_ID,RType,JFType,XFMnum,InITotal,MPrice,TPrice,MinTotal,RTime,Total,YJTotal,GTotal,isFinish,GType,QEID,QEName,OpenUser,GathUser,GathDate,EFD,XFTotal,YHTotal,TimeTotal) values(1,'XF012405020001',#2024-05-02 19:00:00#,#2024-05-02 19:00:00#,0,1,'B02','大厅','按次消费',1,0,38,0,0,0,43,0,0,true,1,'M001','王经理','前台收银','前台收银',#2024-05-02 21:00:00#,'一分店',43,0,0)
insert into D_XFMasterRoom(BCAut_ID,BNo,OpenDate,XFBeginDate,VIPAut_ID,Discount,R_ID,RType,JFType,Total,GTotal,isFinish,GType,OpenUser,EFD) values(1,'XF012405020001',#2024-05-02 19:00:00#,#2024-05-02 19:00:00#,0,1,'B02','大厅','按次消费',43,0,true,1,'前台收银','一分店')
insert into D_XFDetail(BNo,XFAut_ID,R_ID,AG_ID,GType,G_ID,G_Name,G_Unit,I_Price,S_Price,TCMoney,FLMoney,isCH,YPrice,Amount,Discount,Total,EID,EName,UseTime,OpenUser,TotalTime,isStore,isCal,EFD) values('XF012405020001',3,'B02',1,'酒水饮料','G001','矿泉水','瓶',1.2,5,0,1,false,5,1,1,5,'','',0,'前台收银',0,true,true,'一分店')

-- Reservations: one due at 10:00 with a 30-minute lead, one for the evening, one arranged yesterday.
insert into D_XFOrder(ONO,ODate,OName,OTel,OMNum,ORType,ODTime,OOTime,ORooms,OPay,ORemark,isFinish,OType,OpenUser,isAuto,OStatus,EFD) values('YD012405010001',#2024-05-01 09:00:00#,'赵女士','13700000001',1,'包厢',#2024-05-01#,#10:30:00#,'A02;',0,'',false,0,'前台收银',true,'预订','总店')
insert into D_XFOrder(ONO,ODate,OName,OTel,OMNum,ORType,ODTime,OOTime,ORooms,OPay,ORemark,isFinish,OType,OpenUser,isAuto,OStatus,EFD) values('YD012405010002',#2024-04-28 15:00:00#,'钱先生','13700000002',2,'包厢',#2024-05-01#,#20:00:00#,'',50,'生日',false,0,'前台收银',true,'预订','总店')
insert into D_XFOrder(ONO,ODate,OName,OTel,OMNum,ORType,ODTime,OOTime,ORooms,OPay,ORemark,isFinish,OType,OpenUser,isAuto,OStatus,EFD) values('YD012404300001',#2024-04-29 11:00:00#,'孙女士','13700000003',1,'大厅',#2024-04-30#,#18:00:00#,'B01;',0,'',false,1,'前台收银',true,'安排','总店')

-- Stock: a purchase of water and tea, and a loss of water.
insert into D_YWStore(AG_ID,GType,G_ID,G_Name,G_Unit,I_Price,S_Price,VCAut_ID,VCID,VCName,YID,YDate,Amount,YPrice,DisCount,Total,IOType,BillType,EName,EFD,Operator,BID,KID) values(1,'酒水饮料','G001','矿泉水','瓶',1.2,5,1,'VC001','示范饮料公司','RK012405010001',#2024-05-01#,50,1.2,1,60,1,'采购进货','王经理','总店','前台收银',0,1)
insert into D_YWStore(AG_ID,GType,G_ID,G_Name,G_Unit,I_Price,S_Price,VCAut_ID,VCID,VCName,YID,YDate,Amount,YPrice,DisCount,Total,IOType,BillType,EName,EFD,Operator,BID,KID) values(2,'酒水饮料','G002','绿茶','瓶',2.5,8,1,'VC001','示范饮料公司','RK012405010001',#2024-05-01#,20,2.5,1,50,1,'采购进货','王经理','总店','前台收银',0,2)
insert into D_YWStore(AG_ID,GType,G_ID,G_Name,G_Unit,I_Price,S_Price,YID,YDate,Amount,YPrice,DisCount,Total,IOType,BillType,EName,EFD,Operator,BID,KID) values(1,'酒水饮料','G001','矿泉水','瓶',1.2,5,'CK012405010001',#2024-05-01#,5,1.2,1,6,-1,'报损出库','王经理','总店','前台收银',2,3)
-- A member sale of water to V0003.
insert into D_YW(AG_ID,BID,KID,GType,G_ID,G_Name,G_Unit,S_Price,VIPAut_ID,P_VIP,VIPName,VIPType,VIPMoney,YID,YDate,Amount,YPrice,DisCount,Total,SFTotal,IOType,BillType,EFD,Operator,BCAut_ID) values(1,1,4,'酒水饮料','G001','矿泉水','瓶',5,3,'V0003','王先生','储值卡',20,'XS012405010001',#2024-05-01 15:00:00#,3,5,1,15,15,-1,'会员消费','总店','前台收银',1)

-- Vouchers and journals of the day.
insert into P_VIPMoney(PYID,P_Date,PAut_ID,P_VIP,VIPMoney,P_Money,SJMoney,PRemark,EFD,Operator,BCAut_ID) values('CZ012405010001',#2024-05-01 11:00:00#,0,'V0003',20,100,120,'现金充值','总店','前台收银',1)
insert into P_VIPRecord(PYID,P_Date,PAut_ID,P_VIP,VIPRecord,P_Record,PRemark,EFD,Operator) values('JF012405010001',#2024-05-01 11:30:00#,1,'V0001',120,10,'活动奖励','总店','前台收银')
insert into P_VIPDHRecord(PYID,P_Date,PAut_ID,P_VIP,PType,VIPRecord,P_Record,AG_ID,G_ID,G_Name,G_Unit,Amount,PRemark,EFD,Operator) values('DH012405010001',#2024-05-01 11:40:00#,1,'V0001','积分换赠品',130,20,2,'G002','绿茶','瓶',1,'积分换赠品','总店','前台收银')
insert into B_InCome(IO_ID,IO_Date,IOFD,IOEID,IOEName,IOWay,IOContent,IMoney,OMoney,SMoney,Remark,Operator) values('SZ012405010001',#2024-05-01#,'总店','M001','王经理','现金','房租',0,3000,0,'五月房租','前台收银')
insert into B_VCInCome(IO_ID,IO_Date,IOFD,IOEID,IOEName,IOWay,IOContent,IMoney,OMoney,SMoney,Remark,Operator,VCID,VCName) values('FK012405010001',#2024-05-01#,'总店','M001','王经理','转账','货款',0,500,0,'四月货款','前台收银','VC001','示范饮料公司')
insert into P_VIPInCome(IO_ID,IO_Date,IOFD,IOEID,IOEName,IOWay,IOContent,IMoney,OMoney,SMoney,Remark,Operator,P_VIP,CName) values('HY012405010001',#2024-05-01#,'总店','M001','王经理','现金','挂账收款',200,0,0,'','前台收银','V0001','张先生')

-- Technician states and a card for the first technician.
update B_Emp set EStatus='上钟',P_Code='E0001' where EID='J001'
-- A filter field of the goods list.
insert into S_FrmFilter(RID,iOrder,FieldName,FieldTitle,DataType,iWidth) values('FrmBaseGoods',1,'G_Name','名称',1,120)
