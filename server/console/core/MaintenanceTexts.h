#pragma once
// The captions and messages of the console's database tools, as the operators know them.
#include <QString>

namespace kv::server::texts {

// Menu items and dialog captions.
inline const QString BackupCommand = QStringLiteral("数据备份");
inline const QString RestoreCommand = QStringLiteral("数据恢复");
inline const QString ClearDataCommand = QStringLiteral("数据操作");
inline const QString RepairCommand = QStringLiteral("修复数据库");
inline const QString BranchRightsCommand = QStringLiteral("分店权限");
inline const QString ClearDataCaption = QStringLiteral("清空数据操作");
inline const QString RepairCaption = QStringLiteral("修复数据帐套");
inline const QString BranchRightsCaption = QStringLiteral("分店权限");
inline const QString AdministratorCaption = QStringLiteral("系统级管理员确认");
inline const QString SaveFileCaption = QStringLiteral("Save file");
inline const QString OpenFileCaption = QStringLiteral("Open file");
inline const QString BackupFileFilter = QStringLiteral("备份文件 (*.QDB)");

// Backup and restore.
inline const QString BackupDone = QStringLiteral("数据备份成功！");
inline const QString BackupFailed = QStringLiteral("数据备份失败：%1");
inline const QString RestoreDone = QStringLiteral("数据恢复成功！");
inline const QString RestoreFailed = QStringLiteral("数据恢复失败，原数据没有改动：%1");
inline const QString RestoreFileMissing = QStringLiteral("备份文件不存在：%1");
inline const QString RestoreJetFile =
    QStringLiteral("所选文件是旧版（Access）格式的数据库，不能直接恢复，请先用数据转换工具转换！");
inline const QString RestoreNotDatabase = QStringLiteral("所选文件不是数据备份文件，不能恢复！");
inline const QString RestoreDamaged = QStringLiteral("所选备份文件已损坏，不能恢复：%1");
inline const QString RestoreWrongEdition = QStringLiteral("所选备份文件与服务器版本不对应，不能恢复！");
inline const QString SafetyCopyFailed = QStringLiteral("无法保存当前数据的安全副本，恢复已取消：%1");

// Clearing data and the administrator check.
inline const QString ClearWarning = QStringLiteral("请谨慎操作此功能，数据清空不可以复原，请先备份数据！");
inline const QString ClearCommand = QStringLiteral("清空数据");
inline const QString ClearDone = QStringLiteral("数据清空完成！");
inline const QString ClearFailed = QStringLiteral("数据清空失败，数据没有改动：%1");
inline const QString AdministratorCodeLabel = QStringLiteral("管理员编号");
inline const QString AdministratorPasswordLabel = QStringLiteral("口令");
inline const QString AdministratorCodeMissing = QStringLiteral("请输入管理员编号！");
inline const QString AdministratorPasswordMissing = QStringLiteral("请输入管理员口令！");
inline const QString AdministratorWrong = QStringLiteral("管理员编号或口令错误！");

// Repair.
inline const QString RepairCommandButton = QStringLiteral("修复帐套");
inline const QString TemplateMissing = QStringLiteral("帐套模版不存在，请检查！");
inline const QString CannotConnectOld = QStringLiteral("无法连接旧帐套");
inline const QString CannotConnectNew = QStringLiteral("无法连接新帐套");
inline const QString RepairingTable = QStringLiteral("正在 修复表 ");
inline const QString RepairDone = QStringLiteral("修复完成，请重新启动软件！");
inline const QString RepairNotDone = QStringLiteral("修复没有完成，原帐套没有改动。");
inline const QString RepairCheckFailed = QStringLiteral("修复后的帐套没有通过完整性检查：%1");

// Branch rights.
inline const QString SaveBranchRightsCommand = QStringLiteral("保存权限");
inline const QString BranchRightsSaved = QStringLiteral("保存分店权限成功!");
inline const QString BranchRightsNotSaved = QStringLiteral("保存失败!");

// Buttons.
inline const QString ConfirmButton = QStringLiteral("确定");
inline const QString CloseButton = QStringLiteral("关闭");

} // namespace kv::server::texts
