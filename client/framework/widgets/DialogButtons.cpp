/*
 * Builds the row of buttons at the foot of a dialog as a horizontal layout: a stretch, then the
 * confirming and closing buttons. Widgets added later are inserted at positions relative to these.
 */
#include "framework/widgets/DialogButtons.h"

#include "framework/widgets/NamedWidget.h"

#include <QDialog>
#include <QHBoxLayout>

namespace kv {

DialogButtons::DialogButtons(QDialog& dialog, std::function<void()> confirm, ButtonText ok, ButtonText close)
    : m_row(new QHBoxLayout)
    , m_ok(namedButton(ok.name, ok.caption, &dialog))
    , m_close(namedButton(close.name, close.caption, &dialog))
{
    // The dialog is the context object, so the connection ends when the dialog is destroyed.
    QObject::connect(m_ok, &QPushButton::clicked, &dialog, std::move(confirm));
    QObject::connect(m_close, &QPushButton::clicked, &dialog, &QDialog::reject);
    m_row->addStretch();
    m_row->addWidget(m_ok);
    m_row->addWidget(m_close);
}

void DialogButtons::addLeft(QWidget* widget, int stretch)
{
    // The stretch starts at index 0, and m_leftCount places each left widget after the earlier
    // ones but still before the stretch.
    m_row->insertWidget(m_leftCount++, widget, stretch);
}

void DialogButtons::addBeforeOk(QWidget* widget)
{
    // The index is looked up at each call because earlier insertions shift the button's position.
    m_row->insertWidget(m_row->indexOf(m_ok), widget);
}

void DialogButtons::addBeforeClose(QWidget* widget)
{
    m_row->insertWidget(m_row->indexOf(m_close), widget);
    // Made after the two, it would otherwise be reached after the closing button.
    QWidget::setTabOrder(m_ok, widget);
    QWidget::setTabOrder(widget, m_close);
}

} // namespace kv
