#pragma once
// The two buttons at the foot of the transfer's dialogs: the dialog's own action (bsSkinButton1)
// and "关闭" (bsSkinButton2), which closes it without more.
#include <QString>

#include <functional>

class QDialog;
class QHBoxLayout;

namespace kv::server::transfer {

QHBoxLayout* actionAndCloseButtons(QDialog& dialog, const QString& action, std::function<void()> onAction);

} // namespace kv::server::transfer
