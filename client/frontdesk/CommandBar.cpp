/*
 * Builds a horizontal bar of named buttons. Each click runs its command with the window as the
 * connection context. A button that has a key gets a window-wide shortcut that clicks the button,
 * so the key and the mouse follow the same path.
 */
#include "frontdesk/CommandBar.h"

#include "framework/widgets/NamedWidget.h"

#include <QAction>
#include <QHBoxLayout>

namespace kv {

QWidget* makeCommandBar(QWidget& window, const QList<CommandButton>& buttons)
{
    auto* bar = named(new QWidget(&window), "bsSkinToolBar1");
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const CommandButton& button : buttons) {
        QPushButton* widget = namedButton(button.name, button.text, bar);
        widget->setMinimumHeight(30);
        QObject::connect(widget, &QPushButton::clicked, &window, button.command);
        if (!button.key.isEmpty())
            bindKey(window, button.key, [widget] { widget->click(); });
        layout->addWidget(widget);
    }
    // The trailing stretch keeps the buttons packed at the left.
    layout->addStretch();
    return bar;
}

void bindKey(QWidget& window, const QKeySequence& key, std::function<void()> command)
{
    auto* action = new QAction(&window);
    action->setShortcut(key);
    // With this context the shortcut fires only while focus is inside the window, so two open
    // windows can bind the same key.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    window.addAction(action);
    QObject::connect(action, &QAction::triggered, &window, std::move(command));
}

} // namespace kv
