#pragma once
// The row of command buttons at the top of a front desk window, each with the function key that
// presses it.
#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace kv {

struct CommandButton {
    const char* name;
    QString text;
    std::function<void()> command;
    QKeySequence key = {};
};

QWidget* makeCommandBar(QWidget& window, const QList<CommandButton>& buttons);

// A key that runs command wherever the focus is inside window.
void bindKey(QWidget& window, const QKeySequence& key, std::function<void()> command);

} // namespace kv
