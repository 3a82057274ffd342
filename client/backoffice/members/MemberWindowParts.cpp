/*
 * Shared pieces of the member windows: amount and discount boxes checked by regular expressions,
 * grid columns titled and sized from a fixed table of P_VIP fields, and a helper that applies a
 * grid's kept settings once and saves them only after that.
 */
#include "members/MemberWindowParts.h"

#include "dataset/ClientDataset.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "remote/Connection.h"

#include <QHash>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace kv::members {

namespace {

QLineEdit* amountBox(QWidget* parent, const char* name, const char* pattern)
{
    auto* box = named(new QLineEdit(parent), name);
    // The validator is parented to the box and is deleted with it.
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(pattern)), box));
    box->setAlignment(Qt::AlignRight);
    return box;
}

// The title, width and money flag of a grid column; a field missing from the table shows its own
// name at width 80.
struct MemberColumn {
    QString title;
    int width = 80;
    bool money = false;
};

const QHash<QString, MemberColumn>& memberColumnTable()
{
    static const QHash<QString, MemberColumn> table = {
        {QStringLiteral("P_VIP"), {QStringLiteral("会员卡号"), 90}},
        {QStringLiteral("VIPName"), {QStringLiteral("姓名"), 80}},
        {QStringLiteral("VIPType"), {QStringLiteral("卡类型"), 70}},
        {QStringLiteral("VIPClass"), {QStringLiteral("会员等级"), 70}},
        {QStringLiteral("VIPStatus"), {QStringLiteral("状态"), 70}},
        {QStringLiteral("VIPRecord"), {QStringLiteral("累计积分"), 80}},
        {QStringLiteral("VIPNoRecord"), {QStringLiteral("可用积分"), 80}},
        {QStringLiteral("VIPUseRecord"), {QStringLiteral("已兑积分"), 80}},
        {QStringLiteral("VIPTotal"), {QStringLiteral("累计消费"), 90, true}},
        {QStringLiteral("VIPMoney"), {QStringLiteral("储值余额"), 90, true}},
        {QStringLiteral("VIPTimes"), {QStringLiteral("总次数"), 60}},
        {QStringLiteral("VIPUseTimes"), {QStringLiteral("已用次数"), 70}},
        {QStringLiteral("VIPSex"), {QStringLiteral("性别"), 45}},
        {QStringLiteral("VIPMobile"), {QStringLiteral("手机"), 110}},
        {QStringLiteral("VIPBirthDate"), {QStringLiteral("生日"), 90}},
        {QStringLiteral("VIPNBirthDate"), {QStringLiteral("农历生日"), 90}},
        {QStringLiteral("isXQ"), {QStringLiteral("限期"), 45}},
        {QStringLiteral("JoinDate"), {QStringLiteral("入会日期"), 90}},
        {QStringLiteral("EndDate"), {QStringLiteral("到期日期"), 90}},
        {QStringLiteral("EFD"), {QStringLiteral("分店"), 70}},
        {QStringLiteral("Discount"), {QStringLiteral("折扣"), 55}},
        {QStringLiteral("ResumeVIP"), {QStringLiteral("介绍人"), 80}},
    };
    return table;
}

} // namespace

QLineEdit* wholeAmountBox(QWidget* parent, const char* name)
{
    // An optional minus and up to nine digits, no decimals; an empty box is accepted too.
    return amountBox(parent, name, "-?\\d{0,9}");
}

QLineEdit* positiveAmountBox(QWidget* parent, const char* name)
{
    // No sign, up to nine whole digits and two decimals: "12.5" and "3." pass, while "-1" and
    // "1.234" do not.
    return amountBox(parent, name, "\\d{0,9}(\\.\\d{0,2})?");
}

QValidator* discountValidator(QObject* parent)
{
    // A value from 0 to 1 with at most four decimals: ".85", "0.8500" and "1.0" pass, "1.5" does
    // not.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("0?(\\.\\d{0,4})?|1(\\.0{0,4})?")), parent);
}

QList<DataGridColumn> memberColumns(const QStringList& fields)
{
    QList<DataGridColumn> columns;
    for (const QString& field : fields) {
        const MemberColumn shown = memberColumnTable().value(field, {field, 80});
        DataGridColumn column(field, shown.title, shown.width);
        column.money = shown.money;
        columns << column;
    }
    return columns;
}

KeptGridSettings::KeptGridSettings(TCanYinPublic& session, DataGrid& grid, QString key)
    : m_session(session)
    , m_grid(grid)
    , m_key(std::move(key))
{
}

void KeptGridSettings::applyOnce()
{
    // std::exchange sets the flag and returns its old value, so only the first call applies the
    // settings.
    if (std::exchange(m_applied, true))
        return;
    m_session.ApplyGridSettings(m_grid, m_key);
}

void KeptGridSettings::save()
{
    // Saving waits until the settings were applied, so a grid whose kept settings were not applied
    // does not overwrite them.
    if (m_applied)
        m_session.SaveGridSettings(m_grid, m_key);
}

} // namespace kv::members
