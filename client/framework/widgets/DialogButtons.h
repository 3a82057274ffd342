#pragma once
// The row of buttons at the foot of a dialog: to the right the button that does what the dialog is
// for ("确定", "保存", ...) and the one that closes it without more ("关闭", "取消"); to the left
// whatever else the dialog offers. Every dialog builds its row here, so the buttons look and answer
// the keys alike everywhere and keep the names their captions and tests find them by.
#include <QString>

#include <functional>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;

namespace kv {

// A button's name (its key in the caption file) and its caption.
struct ButtonText {
    const char* name;
    QString caption;
};

inline ButtonText okText(const QString& caption = QStringLiteral("确定"))
{
    return {"btnOK", caption};
}

inline ButtonText closeText(const QString& caption = QStringLiteral("关闭"))
{
    return {"btnClose", caption};
}

class DialogButtons {
public:
    // The confirming button runs confirm; the closing button rejects the dialog. Both are named
    // buttons that Enter never presses (namedButton).
    DialogButtons(QDialog& dialog, std::function<void()> confirm, ButtonText ok = okText(),
                  ButtonText close = closeText());

    // The row, to be added to the dialog's layout (or set on a widget of its own).
    QHBoxLayout* row() const { return m_row; }
    QPushButton* ok() const { return m_ok; }
    QPushButton* close() const { return m_close; }

    // A widget at the left end, after those placed there before.
    void addLeft(QWidget* widget, int stretch = 0);
    // A button on the right, just before the confirming button.
    void addBeforeOk(QWidget* widget);
    // A button on the right, between the confirming and the closing button, also in the tab order.
    void addBeforeClose(QWidget* widget);

private:
    QHBoxLayout* m_row = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_close = nullptr;
    int m_leftCount = 0;
};

} // namespace kv
