/*
 * Turns a modem outcome into the status of the send log and the result list, adding a reason after
 * 失败 where there is more to say than a refusal.
 */
#include "sms/SendStatus.h"

#include "sms/SmsTexts.h"

namespace kv::sms {

namespace {

using namespace devices;

// The reason of a failure that says more than "失败"; empty for the network's or the modem's refusal.
QString reason(const SmsOutcome& outcome)
{
    // A long text that went out in part takes precedence over the result code. Example: parts 3,
    // partsSent 1 and uncertain give 长短信共3条，只发出了前1条，第2条无法确认是否已发出.
    if (outcome.partsSent > 0) {
        QString text = QString::fromUtf16(texts::PartsSent).arg(outcome.parts).arg(outcome.partsSent);
        if (outcome.uncertain)
            text += QString::fromUtf16(texts::NextPartUnknown).arg(outcome.partsSent + 1);
        return text;
    }
    switch (outcome.result) {
    case SmsInvalidNumber:
        return QString::fromUtf16(texts::InvalidNumber);
    case SmsTextUnsupported:
        return QString::fromUtf16(texts::TextUnsupported);
    case SmsNotActive:
        return QString::fromUtf16(texts::ModemAbsent);
    case SmsPortLost:
        return QString::fromUtf16(outcome.uncertain ? texts::ModemLostUnknown : texts::ModemLostNotSent);
    case SmsTimedOut:
        return QString::fromUtf16(outcome.uncertain ? texts::NoAnswerUnknown : texts::NoAnswerNotSent);
    default:
        return {};
    }
}

} // namespace

QString sendStatus(const SmsOutcome& outcome)
{
    if (outcome.sent())
        return QString::fromUtf16(texts::Sent);
    const QString why = reason(outcome);
    // A reason follows the separator, e.g. 失败：设备未连接，没有发送; without one the status is 失败 alone.
    return why.isEmpty() ? QString::fromUtf16(texts::Failed)
                         : QString::fromUtf16(texts::Failed) + QString::fromUtf16(texts::ReasonSeparator) + why;
}

} // namespace kv::sms
