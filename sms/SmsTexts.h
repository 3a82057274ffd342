#pragma once
// Every text KVSms shows, in one table: its windows' captions and messages as the program has
// always worded them, and the few it adds where it reports what it did not do before.
namespace kv::sms::texts {

inline constexpr char16_t ApplicationTitle[] = u"手机群发系统";
inline constexpr char16_t MainCaption[] = u"手机短信群发系统";

// Start and the main database.
inline constexpr char16_t NoLocalDatabase[] = u"无法连接短信数据库，系统退出！";
inline constexpr char16_t NoServer[] = u"无法连接服务器，系统退出！";
inline constexpr char16_t NoDatabase[] = u"无法连接数据库，系统退出！";
inline constexpr char16_t SeveralMainSets[] = u"多个主帐套，不可以使用，系统退出！";
inline constexpr char16_t NoBranding[] = u"数据库连接失败，系统退出！";

// The modem.
inline constexpr char16_t ModemStateLabel[] = u"设备连接状态：";
inline constexpr char16_t ModemConnected[] = u"设备连接成功!";
inline constexpr char16_t ModemFailed[] = u"设备连接失败!";
inline constexpr char16_t CannotSend[] = u"设备连接失败，不可以发送短信！";
inline constexpr char16_t AlreadyConnected[] = u"设备已经连接！";
inline constexpr char16_t IncompleteSettings[] = u"请输入完整设置信息！";
inline constexpr char16_t TestSucceeded[] = u"设备连接成功，可以保存！";
inline constexpr char16_t TestFailed[] = u"设备连接失败！";
inline constexpr char16_t ModemLost[] = u"设备连接已断开!";
inline constexpr char16_t SendingStopped[] =
    u"设备连接已断开，短信发送已停止。已发出或无法确认是否发出的联系人已取消选中；"
    u"请在“设备设置”中重新连接设备后，再次点击“短信发送”继续发送其余联系人。";

// Results.
inline constexpr char16_t Sent[] = u"成功";
inline constexpr char16_t Failed[] = u"失败";
// A failure's reason after "失败", where it is more than the network's refusal.
inline constexpr char16_t ReasonSeparator[] = u"：";
inline constexpr char16_t InvalidNumber[] = u"号码不是有效的手机号码或短信服务号码，没有发送";
inline constexpr char16_t TextUnsupported[] = u"设备不支持中文短信，没有发送";
inline constexpr char16_t ModemAbsent[] = u"设备未连接，没有发送";
inline constexpr char16_t ModemLostUnknown[] = u"设备连接断开，无法确认是否已发出";
inline constexpr char16_t ModemLostNotSent[] = u"设备连接断开，没有发送";
inline constexpr char16_t NoAnswerUnknown[] = u"设备没有应答，无法确认是否已发出";
inline constexpr char16_t NoAnswerNotSent[] = u"设备没有应答，没有发送";
inline constexpr char16_t PartsSent[] = u"长短信共%1条，只发出了前%2条";
inline constexpr char16_t NextPartUnknown[] = u"，第%1条无法确认是否已发出";

// Added: what the program reports where it used to fail without a word.
inline constexpr char16_t ImportFailed[] = u"导入失败：";
inline constexpr char16_t ImportColumnMissing[] = u"导入语句的结果缺少字段 %1";
inline constexpr char16_t ExportFailed[] = u"导出失败：";
inline constexpr char16_t PhrasesNotSaved[] = u"常用短语未能保存：";
inline constexpr char16_t LocalWriteFailed[] = u"短信数据库写入失败：";
inline constexpr char16_t SettingsNotSaved[] = u"设置未能保存：";
inline constexpr char16_t NoMainDatabaseToImport[] = u"未连接主数据库";
// A line of errorlog.ini: PostgreSQL has no named instances.
inline constexpr char16_t InstanceIgnored[] = u"主数据库地址 %1 中的实例名 %2 已忽略";

} // namespace kv::sms::texts
