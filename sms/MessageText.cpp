/*
 * Builds the text each contact receives and the caption of the message box, where length is the
 * byte count of the text in GBK.
 */
#include "sms/MessageText.h"

#include "text/Gbk.h"

namespace kv::sms {

QString composeMessage(const QString& name, const QString& sex, const QString& text, bool withSalutation)
{
    if (!withSalutation)
        return text;
    QString title;
    if (sex == u"男")
        title = QStringLiteral("先生");
    else if (sex == u"女")
        title = QStringLiteral("女士");
    // Example: name 张三, sex 男 and text 明天见 give "张三先生您好 明天见"; any other sex leaves the title out.
    return name + title + QStringLiteral("您好 ") + text;
}

int gbkByteLength(const QString& text)
{
    return int(toGbk(text).size());
}

QString lengthCaption(const QString& text)
{
    return QStringLiteral("可输入50汉字，已输入%1字").arg(gbkByteLength(text));
}

} // namespace kv::sms
