/*
 * Every caption and message the account-set tools show, kept as inline QString constants in one
 * namespace so each text has a single definition however many files include it. The windows, menu
 * and models read them by name. Several are templates whose %1, %2 and %3 places the caller fills
 * with QString::arg in order, so the places in a text must match the arg calls made on it.
 */
#pragma once
// The captions and messages of the account-set tools, as the operators know them.
#include <QString>

namespace kv::accounts::texts {

// Menu items and window captions.
inline const QString AccountsCommand = QStringLiteral("帐套管理");
// The menu item AccountMenu adds for the main set's rules; the caption of its window,
// NumberRulesCaption, reads the same.
inline const QString NumberRulesCommand = QStringLiteral("编号管理");
// Same text as AccountsCommand: the menu item and the window it opens carry one caption, and
// changing only one makes them differ.
inline const QString AccountsCaption = QStringLiteral("帐套管理");
inline const QString CreateCaption = QStringLiteral("创建帐套");
inline const QString BackupCaption = QStringLiteral("数据备份");
inline const QString RestoreCaption = QStringLiteral("数据恢复");
inline const QString ClearCaption = QStringLiteral("清除帐套");
inline const QString RepairCaption = QStringLiteral("修复帐套");
inline const QString NumberRulesCaption = QStringLiteral("编号管理");

// The list and its commands.
inline const QString NameColumn = QStringLiteral("帐套名称");
inline const QString CompanyColumn = QStringLiteral("公司名称");
inline const QString MainColumn = QStringLiteral("主数据");
inline const QString CloseButton = QStringLiteral("关闭");
inline const QString NewButton = QStringLiteral("新增");
inline const QString BackupButton = QStringLiteral("备份");
inline const QString RestoreButton = QStringLiteral("恢复");
inline const QString SetMainCommand = QStringLiteral("设置为主帐套");
inline const QString NewCommand = QStringLiteral("新增帐套");
inline const QString DeleteCommand = QStringLiteral("删除帐套");
inline const QString ClearCommand = QStringLiteral("清空帐套");
inline const QString BackupCommand = QStringLiteral("帐套备份");
inline const QString RestoreCommand = QStringLiteral("帐套恢复");
inline const QString RepairCommand = QStringLiteral("修复帐套");
inline const QString RestartNeeded = QStringLiteral("软件需重新启动，请关闭软件退出，再重新启动软件！");
inline const QString SetInUse = QStringLiteral("数据库帐套正在被其它的程序使用，请关闭其它程序！");
inline const QString MainCannotBeDeleted = QStringLiteral("主数据库不可以删除！");
inline const QString DeleteQuestion = QStringLiteral("确信要删除帐套吗？此操作是不可逆操作？");
inline const QString DeleteFailed = QStringLiteral("删除帐套失败！");

// Creating a set.
inline const QString FileNameLabel = QStringLiteral("帐套文件名称");
inline const QString SetNameLabel = QStringLiteral("帐套名称");
inline const QString CompanyLabel = QStringLiteral("公司名称");
inline const QString AdministratorLabel = QStringLiteral("管理员");
inline const QString PasswordLabel = QStringLiteral("密码");
inline const QString RepeatPasswordLabel = QStringLiteral("确认密码");
inline const QString CreateButton = QStringLiteral("确定新增");
inline const QString FileNameMissing = QStringLiteral("请输入帐套文件名称");
inline const QString SetNameMissing = QStringLiteral("请输入帐套名称");
inline const QString CompanyMissing = QStringLiteral("请输入公司名称");
inline const QString AdministratorMissing = QStringLiteral("请输入管理员名称");
inline const QString PasswordsDiffer = QStringLiteral("密码不一致，请检查");
inline const QString CreateFailed = QStringLiteral("创建帐套出错，请检查文件名称是否有重复！");
// The text of FileNameInvalid and SetNameInvalid says that only letters, digits and underscores
// are allowed in the name.
inline const QString FileNameInvalid = QStringLiteral("帐套文件名称只能由字母、数字和下划线组成！");
inline const QString SetNameInvalid = QStringLiteral("帐套名称只能由字母、数字和下划线组成！");
inline const QString SetNameTooLong = QStringLiteral("帐套名称太长，请使用较短的名称！");
inline const QString PasswordNotStorable = QStringLiteral("密码中含有不能保存的字符，请换一个密码！");

// Backup and restore.
inline const QString BackupNote = QStringLiteral("建议：应该在每天营业结束后备份一次数据！");
inline const QString BackupFileCaption = QStringLiteral("备份文件");
// A Qt file-dialog filter: the description first, then the pattern in brackets, so only .cbt files
// are offered.
inline const QString BackupFileFilter = QStringLiteral("帐套备份文件 (*.cbt)");
inline const QString BackupDataButton = QStringLiteral("备份数据");
inline const QString NoBackupFile = QStringLiteral("请选择备份文件文件名");
inline const QString BackupFailed = QStringLiteral("备份失败！");
inline const QString BackupDone = QStringLiteral("备份成功！");
inline const QString CreateDone = QStringLiteral("建立帐套成功！");
inline const QString RestoreNote = QStringLiteral("注意：恢复数据请确认备份文件，是不可逆操作！");
inline const QString RestoreDataButton = QStringLiteral("恢复数据");
inline const QString RestoreQuestion = QStringLiteral("确信要恢复数据吗？此操作是不可逆操作？");
inline const QString RestoreFailed = QStringLiteral("恢复失败！");
inline const QString RestoreDone = QStringLiteral("恢复成功！请重新启动软件");
inline const QString NotASetArchive = QStringLiteral("所选文件不是帐套的备份文件。");
// %1 is filled with the backup file that was not found.
inline const QString BackupFileMissing = QStringLiteral("备份文件不存在：%1");

// Clearing.
inline const QString ClearNote = QStringLiteral("清除数据前，请先备份数据！");
inline const QString ClearBaseData = QStringLiteral("清除基本资料");
inline const QString ClearDataButton = QStringLiteral("清除数据");
inline const QString ClearQuestion = QStringLiteral("确信要清空数据吗？此操作是不可逆操作？");
inline const QString ClearFailed = QStringLiteral("清空数据失败！");
inline const QString ClearDone = QStringLiteral("清空数据成功！");

// Repair.
inline const QString RepairTitle = QStringLiteral("修复【%1】帐套");
// The two progress captions of the repair window: one for the whole run, one for the current step.
inline const QString OverallProgress = QStringLiteral("总进度");
inline const QString DetailProgress = QStringLiteral("细进度");
inline const QString RecountStock = QStringLiteral("重新核算库存");
inline const QString RepairButton = QStringLiteral("修复");
inline const QString RepairDone = QStringLiteral("修复数据完成，程序退出，请重新软件！");
// Ends with a space, so text appended after it stands apart.
inline const QString RepairingTable = QStringLiteral("正在 修复表 ");
inline const QString RepairNotDone = QStringLiteral("修复没有完成，原帐套没有改动。");
// %1 takes the reason the recount failed.
inline const QString RecountFailed = QStringLiteral("重新核算库存失败：%1");
// %1 takes the reason the list could not be read; the backslash is doubled only for the C++
// literal, so one is shown.
inline const QString RepairListMissing = QStringLiteral("无法读取修复表清单（tmp\\Temp.db 的 UpGradeTable）：%1");

// Bill-number rules.
inline const QString TitleColumn = QStringLiteral("类型名称");
// TitleColumn above and the seven texts from here to LengthColumn are, in this order, the grid
// headers BillNumberRulesModel::headerData picks by its Column value, so their order must follow
// that enum; refusal also puts a header into its messages as the column's name.
inline const QString PrefixColumn = QStringLiteral("前缀");
inline const QString LastNumberColumn = QStringLiteral("最近号");
inline const QString UsePrefixColumn = QStringLiteral("使用前缀");
inline const QString YearColumn = QStringLiteral("年");
inline const QString MonthColumn = QStringLiteral("月");
inline const QString DayColumn = QStringLiteral("日");
inline const QString LengthColumn = QStringLiteral("长度");
inline const QString SaveButton = QStringLiteral("保存");
inline const QString DeleteRowCommand = QStringLiteral("删除");
inline const QString Saved = QStringLiteral("保存成功！");
inline const QString NotSaved = QStringLiteral("保存失败！");
// %1 is the column's header and %2 its limit; refusal fills both, so a length of 11 gives the
// length header and 10.
inline const QString NumberTooLarge = QStringLiteral("%1不能超过 %2，输入的数值没有接受！");
inline const QString NumberNegative = QStringLiteral("%1不能是负数，输入的数值没有接受！");
// %1 is the column's header and %2 the longest text allowed, 50.
inline const QString TextTooLong = QStringLiteral("%1最多 %2 个字，多出的文字没有接受！");
// Shown by manageNumberRules when mainSet() finds no main set or more than one.
inline const QString NoSingleMainSet = QStringLiteral("没有唯一的主帐套，请先在帐套管理中设置主帐套！");

// Another console's tool holds the set.
inline const QString SetHeldBy = QStringLiteral("该帐套正在由 %1 的“%2”使用（%3 开始），请等它完成后再试！");
// SetHeldBy above fills three places in order; this text has none and serves when those values are
// not given.
inline const QString SetHeldByAnother = QStringLiteral("该帐套正在被另一个控制台的帐套工具使用，请等它完成后再试！");

// A failure outside the steps above.
inline const QString DatabaseError = QStringLiteral("帐套数据库出错：%1");

} // namespace kv::accounts::texts
