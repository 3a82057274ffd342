#pragma once
// The texts of the branch transfer, as the console has always shown and logged them, beside the
// console's own (ServerTexts.h).
#include <QString>

namespace kv::server::texts {

// The page and its account box.
inline const QString TransferPageTitle = QStringLiteral("【 连锁服务器 】");
inline const QString AccountBoxTitle = QStringLiteral("【服务器账号】");
inline const QString LogBoxTitle = QStringLiteral("日志记录");
inline const QString LogBoxTitleWithBranch = QStringLiteral("日志记录--%1");
inline const QString LogPageTitle = QStringLiteral("【传输记录】");
inline const QString OperationPageTitle = QStringLiteral("【传输操作】");
inline const QString ClearLog = QStringLiteral("清除事件日志");
inline const QString PortLabel = QStringLiteral("连接端口：%1");

// The account check and the login.
inline const QString ChainAccountConnected = QStringLiteral("连锁账号连接成功！");
inline const QString ChainAccountUnreachable = QStringLiteral("无法连接连锁账号！");
inline const QString ChainAccountConnectedMark = QStringLiteral("连接成功");
inline const QString CompanyMissing = QStringLiteral("公司不能为空");
inline const QString AccountMissing = QStringLiteral("账号不能为空");
inline const QString PasswordMissing = QStringLiteral("密码不能为空");
inline const QString PortMissing = QStringLiteral("端口不能为空");

// The connection to the head office.
inline const QString HeadOfficeUnreachable = QStringLiteral("无法连接总部服务器,请询问总店或稍后再重试！");
inline const QString RegistrationCheckFailed = QStringLiteral("注册信息检查错误，不可以连接服务器，请重新登陆注册！");
inline const QString ClockMismatch = QStringLiteral("服务器的时间不符合，不可以传输数据！");
inline const QString ServerTimeIs = QStringLiteral("服务器的时间是：");
inline const QString LocalTimeIs = QStringLiteral("本机器的时间是: ");
// Minutes without a leading zero, as the log has always shown the two times.
inline const QString ClockLogFormat = QStringLiteral("yyyy-MM-dd HH:m");
inline const QString NoBranchName = QStringLiteral("分部没有注册信息，请检查");

// The registration dialog.
inline const QString RegistrationTitle = QStringLiteral("注册分店");
inline const QString BranchNumberLabel = QStringLiteral("店编号");
inline const QString BranchPasswordLabel = QStringLiteral("店密码");
inline const QString RegistrationHint = QStringLiteral("向总部获得注册店编号，和注册密码");
inline const QString RegisterButton = QStringLiteral("注册");
inline const QString CloseButton = QStringLiteral("关闭");
inline const QString BranchNumberMissing = QStringLiteral("请输入分店编号！");
inline const QString BranchPasswordMissing = QStringLiteral("请输入店注册密码！");
inline const QString NoIdentity = QStringLiteral("没有唯一ID不可以注册，请尝试重新启动软件！");
inline const QString RegistrationRefused = QStringLiteral("分店编号或密码错误，或此店编号已经给注册，请确认！");
inline const QString RegistrationNotStored = QStringLiteral("注册更新出例外！注册不成功！");

// The operations.
inline const QString TransferBusy = QStringLiteral("系统正在数据运转中.....");
inline const QString PicturesBusy = QStringLiteral("系统正在数据转中.....");
inline const QString FetchingData = QStringLiteral("系统正在获取数据，请稍后！");
inline const QString StepNotBuilt = QStringLiteral("“%1”的传输功能尚未提供，本次没有传输。");
inline const QString WindowNotBuilt = QStringLiteral("“%1”窗口尚未提供。");

// The settings, time and content editors.
inline const QString SettingsTitle = QStringLiteral("系统设置");
inline const QString SchedulePageTitle = QStringLiteral("自动传输设置");
inline const QString RunAtStart = QStringLiteral("运行即下载");
inline const QString ConnectionPortLabel = QStringLiteral("连接端口");
inline const QString SaveButton = QStringLiteral("保存");
inline const QString Saved = QStringLiteral("保存成功！");
inline const QString TimesTitle = QStringLiteral("传输时间");
inline const QString TimesSaved = QStringLiteral("保存成功");
inline const QString ContentTitle = QStringLiteral("内容设置");
inline const QString ImportFields = QStringLiteral("导入字段");
inline const QString MasterNotSaved = QStringLiteral("主表还没有保存");

} // namespace kv::server::texts
