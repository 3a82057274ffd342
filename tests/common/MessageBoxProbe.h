#pragma once
// Answers the next real message box as a user who presses Enter, and keeps what it showed: the
// tests of the message boxes themselves, where no scripted prompter stands in.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace kv::test {

struct SeenMessageBox {
    bool seen = false;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton preselected = QMessageBox::NoButton;
};

// Watches for the box until it is shown (the caller's exec() starts the event loop), records it
// and presses Enter on it.
inline std::shared_ptr<SeenMessageBox> pressEnterOnNextMessageBox()
{
    auto seen = std::make_shared<SeenMessageBox>();
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [seen, poll] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        *seen = {true, box->windowTitle(), box->text(), box->icon(),
                 box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton};
        poll->deleteLater();
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll->start();
    return seen;
}

} // namespace kv::test
