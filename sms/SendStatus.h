#pragma once
// What the send log and the result list say of a message: "成功", "失败", or "失败：" with what
// the staff need to know to act (which parts of a long text went, whether a message the modem
// never answered may still have gone out, a number no message can reach).
#include "devices/SmsModem.h"

#include <QString>

namespace kv::sms {

QString sendStatus(const devices::SmsOutcome& outcome);

} // namespace kv::sms
