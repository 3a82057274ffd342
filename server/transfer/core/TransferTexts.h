/*
 * Holds the branch transfer's texts as inline QString constants, so every file that includes this
 * header shares one definition of each. Texts containing %1 or %2 are templates that callers fill
 * with QString::arg, and the rest are used exactly as written. A few values are bare ASCII words
 * rather than sentences: TradError, PSErrorData and file1. The constants are grouped by the screen
 * or step that uses them, in the same order as the console's pages.
 */
#pragma once
// The texts of the branch transfer, as the console has always shown and logged them, beside the
// console's own (ServerTexts.h).
#include <QString>

namespace kv::server::texts {

// The page and its account box.
inline const QString TransferPageTitle = QStringLiteral("【 连锁服务器 】");
inline const QString AccountBoxTitle = QStringLiteral("【服务器账号】");
inline const QString LogBoxTitle = QStringLiteral("日志记录");
// Takes one argument: arg("X") gives LogBoxTitle's text followed by "--X", with no space on either
// side of the dashes.
inline const QString LogBoxTitleWithBranch = QStringLiteral("日志记录--%1");
inline const QString LogPageTitle = QStringLiteral("【传输记录】");
inline const QString OperationPageTitle = QStringLiteral("【传输操作】");
inline const QString ClearLog = QStringLiteral("清除事件日志");
// The port goes after a full-width colon: arg(8080) ends the label in "：8080".
inline const QString PortLabel = QStringLiteral("连接端口：%1");

// The account check and the login.
inline const QString ChainAccountConnected = QStringLiteral("连锁账号连接成功！");
inline const QString ChainAccountUnreachable = QStringLiteral("无法连接连锁账号！");
// This is the bare phrase inside ChainAccountConnected, without the lead and the exclamation mark.
// The two are separate constants, so editing one leaves the other unchanged.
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
// ServerTimeIs ends in a full-width colon and LocalTimeIs ends in an ASCII colon and a space, so
// the two lines differ in spacing when a time is appended.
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
// PicturesBusy is a separate constant from TransferBusy, not an alias, and its wording differs by
// one character; each must be edited on its own.
inline const QString PicturesBusy = QStringLiteral("系统正在数据转中.....");
inline const QString FetchingData = QStringLiteral("系统正在获取数据，请稍后！");

// The settings, time and content editors.
inline const QString SettingsTitle = QStringLiteral("系统设置");
inline const QString SchedulePageTitle = QStringLiteral("自动传输设置");
inline const QString RunAtStart = QStringLiteral("运行即下载");
inline const QString ConnectionPortLabel = QStringLiteral("连接端口");
inline const QString SaveButton = QStringLiteral("保存");
inline const QString Saved = QStringLiteral("保存成功！");
inline const QString TimesTitle = QStringLiteral("传输时间");
// TimesSaved is Saved without the exclamation mark; the two are kept apart.
inline const QString TimesSaved = QStringLiteral("保存成功");
inline const QString ContentTitle = QStringLiteral("内容设置");
inline const QString ImportFields = QStringLiteral("导入字段");
inline const QString MasterNotSaved = QStringLiteral("主表还没有保存");

// The steps' log, as the transfer has always written it (the repeated texts of other steps
// included).
inline const QString Downloading = QStringLiteral("正在下载....%1 资料");
inline const QString DownloadingRow = QStringLiteral("在下载....%1 数据");
inline const QString UpdatingRow = QStringLiteral("在更新....%1 数据");
inline const QString UploadingRow = QStringLiteral("在上传....%1 数据");
inline const QString UploadTook = QStringLiteral("上传用时：%1");
// UnderASecond has no placeholder, Seconds takes one and MinutesAndSeconds takes two in order:
// MinutesAndSeconds.arg(1).arg(15) yields "1 分 15 秒". UploadTook takes one %1, filled after its
// full-width colon.
inline const QString UnderASecond = QStringLiteral("不到 1 秒");
inline const QString Seconds = QStringLiteral("%1 秒");
inline const QString MinutesAndSeconds = QStringLiteral("%1 分 %2 秒");
// A run that a failure stopped; the console's error log holds the details.
inline const QString TransferInterruptedLost =
    QStringLiteral("传输中断：与总部服务器的连接中断或总部没有及时应答。没有送到总部的数据，下次传输时会再送。");
// The file name errorlog.ini appears only inside the message text here; nothing in this header
// ties it to a path.
inline const QString TransferInterruptedError = QStringLiteral("传输中断：传输出错，详情已记入错误日志 errorlog.ini。");
inline const QString TablesDone = QStringLiteral("下载....基础数据数据.完成！");
inline const QString NewRowsDone = QStringLiteral("下载....数据.第二类.完成！");
// The %1 sits inside full-width quotation marks, so the argument should be a bare name without
// quotes of its own.
inline const QString TriggersStayOn = QStringLiteral("“%1”的存储规则保持开启。");

inline const QString DeliveryDone = QStringLiteral("下载....数据.配送单.完成！");
inline const QString DeliveryFailed = QStringLiteral("下载....数据.配送单.更新出错！");
// The single %1 stands where the sentence names the head office's document number.
inline const QString DeliveryNumberTaken =
    QStringLiteral("总部单据 %1 与本店自己的单据同号，不能保存；请总部改用其他单号后再下载。");
inline const QString DeliveryHeads = QStringLiteral("正在下载....配送单(主表) 资料");
inline const QString DeliveryLines = QStringLiteral("正在下载....配送单(从表) 资料");
inline const QString TransferHeads = QStringLiteral("正在下载....调货单(主表) 资料");
inline const QString TransferLines = QStringLiteral("正在下载....调货单(从表) 资料");
inline const QString TransferInDone = QStringLiteral("下载....数据.调货单.完成！");
inline const QString TransferInClaimFailed = QStringLiteral("下载....数据.调货单..更新出错！");
inline const QString SaveErrorSection = QStringLiteral("配送单保存错误");
// TradeErrorFile and FailedRowsFolder are plain ASCII words with no placeholders. Any code that
// uses them as file or folder names depends on their exact spelling.
inline const QString TradeErrorFile = QStringLiteral("TradError");
inline const QString FailedRowsFolder = QStringLiteral("PSErrorData");
inline const QString OnCredit = QStringLiteral("欠款");
inline const QString Settled = QStringLiteral("付讫");
inline const QString Receipt = QStringLiteral("收据");

inline const QString RequisitionsFailed = QStringLiteral("下载....数据.请货单..上传出错！");
inline const QString RequisitionsDone = QStringLiteral("上传....数据.请货单.完成！");
inline const QString AcceptancesFailed = QStringLiteral("更新....数据.配送验收单.出错！");
inline const QString AcceptancesDone = QStringLiteral("更新....数据.配送验收单.完成！");
inline const QString BranchStockDone = QStringLiteral("上传....数据.分店库存.完成！");
inline const QString SalesStarted = QStringLiteral("上传....数据.往来帐.开始！");
inline const QString SalesFailed = QStringLiteral("上传....数据.往来帐.错误！");
inline const QString SalesDone = QStringLiteral("上传....数据.往来帐.完成！");
inline const QString RetailStarted = QStringLiteral("上传....数据.零售数据.开始！");
inline const QString RetailDone = QStringLiteral("上传....数据.零售数据.完成！");
inline const QString GiftsStarted = QStringLiteral("上传....数据.赠品处理.开始！");
inline const QString GiftsDone = QStringLiteral("上传....数据.赠品处理.完成！");
inline const QString PointsStarted = QStringLiteral("上传....数据.加减积分处理.开始！");
inline const QString PointsDone = QStringLiteral("上传....数据.加减积分处理.完成！");
inline const QString RegistrationsFailed = QStringLiteral("更新....数据.会员登记 错误！");
inline const QString RegistrationsDone = QStringLiteral("更新....数据.会员登记 完成！");

inline const QString OtherRetailStarted = QStringLiteral("下载....数据.零售数据1.开始！");
inline const QString HeadOfficeRetailStarted = QStringLiteral("下载....数据.零售数据2.开始！");
// RetailHistoryDone's wording, 零售数据2, matches HeadOfficeRetailStarted rather than
// OtherRetailStarted.
inline const QString RetailHistoryDone = QStringLiteral("下载....数据.零售数据2.完成！");
inline const QString GiftHistoryStarted = QStringLiteral("下载....数据.赠品历史.开始！");
inline const QString GiftHistoryDone = QStringLiteral("下载....数据.赠品历史.完成！");
inline const QString PointsHistoryStarted = QStringLiteral("下载....数据.积分加减处理.开始！");

inline const QString PointsRules = QStringLiteral("积分规则");
inline const QString StoredValueRules = QStringLiteral("储值卡规则");
inline const QString TopUpOffers = QStringLiteral("储值卡优惠策略");
// The %1 follows 消费 directly, with no space, unlike the fixed failure and done texts below, which
// insert a space before their last word.
inline const QString StoredValueUploading = QStringLiteral("正在上传....储值卡消费%1");
inline const QString StoredValueUploadFailed = QStringLiteral("正在上传....储值卡消费 错误");
inline const QString StoredValueUploadDone = QStringLiteral("正在上传....储值卡消费 完成");
inline const QString SharedStoredValue = QStringLiteral("各店通用");
inline const QString OwnedBranch = QStringLiteral("直营店");

// The picture download and the branch-stock window.
inline const QString PicturesTitle = QStringLiteral("下载图片");
inline const QString PicturesDownloading = QStringLiteral("图片下载中(请耐心等候)....");
inline const QString DownloadButton = QStringLiteral("下载");
inline const QString BranchStockTitle = QStringLiteral("查询分店库存");
inline const QString BranchTree = QStringLiteral("指定分店");
inline const QString AllBranches = QStringLiteral("全部");
inline const QString SearchPrompt = QStringLiteral("请输入货品编码，名称，条码，货号查找分店库存");
inline const QString SearchButton = QStringLiteral("查找");
inline const QString SearchTextMissing = QStringLiteral("请输入查询条件");
// The search text goes inside full-width quotes in the middle of the sentence.
inline const QString SearchFoundNothing = QStringLiteral("没有找到编码、名称、条码或货号中含有“%1”的商品库存。");
inline const QString ExportButton = QStringLiteral("导出");
inline const QString ExportExcel = QStringLiteral("导出EXCEL");
inline const QString ExportWord = QStringLiteral("导出WORD");
inline const QString ExportPage = QStringLiteral("导出网页");
inline const QString ExportText = QStringLiteral("导出文本");
// ExportFirstName is the plain ASCII word file1.
inline const QString ExportFirstName = QStringLiteral("file1");
// Takes one %1, placed inside full-width quotes.
inline const QString ExportFailed = QStringLiteral("文件“%1”未能导出。");

// Why a head-office value was not taken as a file name.
inline const QString UnsafeFileName = QStringLiteral("文件名“%1”不是单纯的文件名，已拒绝。");

} // namespace kv::server::texts
