#pragma once
// The text each contact receives and the length counter of the message editor.
#include <QString>

namespace kv::sms {

// With the salutation: the name, "先生" for "男" or "女士" for "女" (nothing for another sex),
// "您好 ", then the text; without it the text alone.
QString composeMessage(const QString& name, const QString& sex, const QString& text, bool withSalutation);

// The length in bytes the message takes in GBK: a Chinese character counts 2.
int gbkByteLength(const QString& text);

// "可输入50汉字，已输入<n>字": the caption of the message box; the length is not limited.
QString lengthCaption(const QString& text);

} // namespace kv::sms
