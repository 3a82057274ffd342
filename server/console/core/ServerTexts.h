#pragma once
// The names and texts KVServer shows and registers under; the operators and the clients' help know
// them as they are.
#include <QString>

namespace kv::server::texts {

inline const QString ApplicationTitle = QStringLiteral("系统服务器");
inline const QString HeadOfficeTitle = QStringLiteral("系统服务器（总部）");
inline const QString ServiceName = QStringLiteral("SocketServer");
inline const QString ServiceDisplayName = QStringLiteral("Tarnel Socket Server");
inline const QString InstanceName = QStringLiteral("KVSOCKSRV");

inline const QString AlreadyRunning = QStringLiteral("The Socket Server is already running");
// The lock file of a server that is not running cannot be written: %1 the file, %2 the system's reason.
inline const QString LockFileNoSpace = QStringLiteral("服务器无法启动：磁盘空间已满，无法写入锁文件 %1（%2）。请先清理磁盘空间。");
inline const QString LockFileNoPermission = QStringLiteral("服务器无法启动：没有写入锁文件 %1 的权限（%2）。");
inline const QString LockFileUnwritable = QStringLiteral("服务器无法启动：无法写入锁文件 %1（%2）。");
inline const QString ErrorOpeningPort = QStringLiteral("Error opening port %1 with error: %2");

inline const QString CannotConnectDatabase =
    QStringLiteral("无法连接数据库 或 数据库还没有建立，请先启动程序建立数据库！");
inline const QString WrongEdition = QStringLiteral("服务器与帐套版本不对应，不可以运行！");
inline const QString NeedsRepair = QStringLiteral("需要修复帐套，才可以正常运行！");

inline const QString KillOnExit = QStringLiteral("Cannot exit when there are active connections. Kill connections?");
inline const QString KillOnSave =
    QStringLiteral("Cannot change settings when there are active connections. Kill connections?");
inline const QString DisconnectQuestion = QStringLiteral("断开服务，可能会导致连接客户端引起应用出错，继续？");
inline const QString RestartNeeded =
    QStringLiteral("This change will not take affect until the Socket Server is restarted");

inline const QString AccountIncomplete = QStringLiteral("请输入账户，密码，公司信息！");
inline const QString SameAsHeadOffice = QStringLiteral("本地账号和连锁账号不能一样！");
inline const QString LocalAddressPrefix = QStringLiteral("[本地]");

inline const QString NoAccessKey =
    QStringLiteral("没有设置访问密钥（AccessKey）：网络上任何电脑都可以连接本服务器并读写数据。请用 kvdb create 生成的密钥，或在设置文件中填写 AccessKey。");

inline const QString SettingsNotWritten = QStringLiteral("The settings file cannot be written");

inline const QString PausedStatus = QStringLiteral("服务器暂停状态");
inline const QString PauseCommand = QStringLiteral("暂停服务");
inline const QString ResumeCommand = QStringLiteral("启动服务");
inline const QString ConnectionCount = QStringLiteral("%1 current connections");
inline const QString UnknownHost = QStringLiteral("(Unknown)");
inline const QString HostNotShown = QStringLiteral("(Not Shown)");

// The clock of the status bar and the activity column of the connection list.
inline const QString ClockFormat = QStringLiteral("yyyy年MM月dd日 HH:mm:ss");
inline const QString ActivityFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

} // namespace kv::server::texts
