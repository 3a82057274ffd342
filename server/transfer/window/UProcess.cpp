/*
 * Shows a small frameless, stay-on-top tool window with a busy bar and a fetching message, placed
 * over its owner by showOverOwner() and hidden by the caller once the wait ends.
 */
#include "transfer/window/UProcess.h"

#include "transfer/core/TransferTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace kv::server::transfer {

TFrmProcess::TFrmProcess(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_owner(owner)
{
    setObjectName(QStringLiteral("FrmProcess"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QWidget#FrmProcess { background: black; } QLabel { color: white; font-weight: bold; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    // A busy bar: the search goes on for as long as it takes.
    auto* searching = new QProgressBar(this);
    searching->setObjectName(QStringLiteral("Animate1"));
    searching->setRange(0, 0);
    searching->setTextVisible(false);
    searching->setFixedSize(64, 14);
    auto* text = new QLabel(texts::FetchingData, this);
    text->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(searching);
    layout->addWidget(text);
    adjustSize();
}

void TFrmProcess::showOverOwner()
{
    // If the owner is not visible, the window is not shown at all.
    if (m_owner && !m_owner->isVisible())
        return;
    if (m_owner) {
        // Centres by matching centres in global coordinates. An owner centred at (500, 400) and a
        // 200 by 60 window, whose rect centre is (99, 29), move the window to (401, 371).
        const QPoint centre = m_owner->mapToGlobal(m_owner->rect().center());
        move(centre - rect().center());
    }
    show();
    raise();
}

} // namespace kv::server::transfer
