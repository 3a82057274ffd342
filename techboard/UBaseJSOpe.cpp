/*
 * A modal picker that shows the items dataset four rows at a time, each row giving the room (R_ID)
 * and the item name (G_Name), with the current row in the chosen colour. The dataset's cursor is
 * the selection. The + key, Down, Up and a click on a panel move the cursor, and showRows then
 * slides the four-row window to follow it. Enter and the OK button both accept, and the caller
 * reads the current row afterwards.
 */
#include "techboard/UBaseJSOpe.h"

#include "dataset/ClientDataset.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/grids/PatternParts.h"
#include "framework/session/UCanYinPublic.h"
#include "frontdesk/board/RoomColors.h"
#include "techboard/BoardTiles.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::techboard {

TFrmBaseJSOpe::TFrmBaseJSOpe(ClientDataset& items, QWidget* parent)
    : TFrmBase(parent)
    , m_items(items)
{
    setObjectName(QStringLiteral("FrmBaseJSOpe"));
    setWindowTitle(QStringLiteral("选择服务项目"));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = named(new QLabel(QStringLiteral("按小键盘的“+”键选择项目，按回车键确定"), this), "Label2");
    layout->addWidget(prompt);
    // The four panels are built once and reused. showRows only refills their labels, recolours
    // them, and hides panels past the last record.
    for (int i = 0; i < VisibleRows; ++i) {
        RowPanel panel;
        panel.frame = new QFrame(this);
        panel.frame->setFrameShape(QFrame::StyledPanel);
        panel.frame->setAutoFillBackground(true);
        panel.frame->setMinimumSize(420, 54);
        // This filter turns a mouse press on the frame into a move to the row that panel shows
        // (see eventFilter).
        panel.frame->installEventFilter(this);
        auto* caption = new QLabel(QStringLiteral("手牌(房号)"), panel.frame);
        panel.room = new QLabel(panel.frame);
        panel.item = new QLabel(panel.frame);
        QFont large = panel.item->font();
        large.setPointSize(large.pointSize() + 4);
        large.setBold(true);
        panel.room->setFont(large);
        panel.item->setFont(large);
        auto* row = new QHBoxLayout(panel.frame);
        row->addWidget(caption);
        row->addWidget(panel.room);
        row->addSpacing(20);
        row->addWidget(panel.item, 1);
        layout->addWidget(panel.frame);
        m_rows << panel;
    }
    QPushButton* ok = namedButton("btnOK", QStringLiteral("确定"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addLayout(buttons);
}

void TFrmBaseJSOpe::FormShow()
{
    // Rows are filled on show, not in the constructor, so they reflect the dataset's position when
    // the dialog opens.
    ensureDefaultCaptions(golPub(), *this, findChildren<QObject*>());
    TFrmBase::FormShow();
    showRows();
}

void TFrmBaseJSOpe::nextItem()
{
    // Trace with three items and the cursor on row 2: one press calls next() and reaches eof, and
    // the following press calls first(), which makes row 0 current.
    if (m_items.eof())
        m_items.first();
    else
        m_items.next();
    showRows();
}

void TFrmBaseJSOpe::showRows()
{
    // Window example: with m_top 0 and current row 5, m_top becomes 5 - 4 + 1 = 2, so rows 2 to 5
    // show. Moving back to row 1 then sets m_top to 1.
    const int current = m_items.currentRow();
    if (current < m_top)
        m_top = current;
    else if (current >= m_top + VisibleRows)
        m_top = current - VisibleRows + 1;
    const QColor chosen = fromStoredColor(ChosenItemColorValue);
    for (int i = 0; i < m_rows.size(); ++i) {
        const int row = m_top + i;
        // With fewer than four items left below m_top, the unused panels are hidden instead of
        // shown empty.
        const bool shown = row < m_items.recordCount();
        m_rows[i].frame->setVisible(shown);
        if (!shown)
            continue;
        const RowView line = m_items.row(row);
        m_rows[i].room->setText(line.field(QStringLiteral("R_ID")).asString());
        m_rows[i].item->setText(line.field(QStringLiteral("G_Name")).asString());
        QPalette colours = m_rows[i].frame->palette();
        // Only the current row takes the chosen colour; every other shown row takes the dialog's
        // Base colour.
        colours.setColor(QPalette::Window, row == current ? chosen : palette().color(QPalette::Base));
        m_rows[i].frame->setPalette(colours);
    }
}

// Enter accepts whatever widget has focus, and the dialog has no reject path of its own.
bool TFrmBaseJSOpe::enterPressed(QWidget*)
{
    accept();
    return true;
}

void TFrmBaseJSOpe::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
        nextItem();
        return;
    case Qt::Key_Down:
        // Down stops on the last row instead of moving on to eof, unlike +.
        if (m_items.currentRow() + 1 < m_items.recordCount())
            m_items.next();
        showRows();
        return;
    case Qt::Key_Up:
        m_items.prior();
        showRows();
        return;
    default:
        TFrmBase::keyPressEvent(event);
    }
}

bool TFrmBaseJSOpe::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < m_rows.size(); ++i) {
            if (watched == m_rows[i].frame) {
                // Panel i shows row m_top + i, so a press on the third panel with m_top 2 moves to
                // row 4. The press is consumed and does not reach the frame.
                m_items.moveTo(m_top + i);
                showRows();
                return true;
            }
        }
    }
    return TFrmBase::eventFilter(watched, event);
}

} // namespace kv::techboard
