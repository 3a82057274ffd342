/*
 * Shows the workstation's surnames in a grid of 9 columns and at least 6 rows, loaded afresh on
 * every showing, most recently used first. Typing initials filters the rows in memory. A double
 * click, Enter in the grid or a title button closes the dialog with the surname plus 先生 or 女士 in
 * ChosenText and Chosen set. The event filter moves arrow keys from the initials box to the grid
 * and turns Enter in the grid into the 先生 choice.
 */
#include "framework/lookup/UFrmFindXSName.h"

#include "dataset/ClientDataset.h"
#include "framework/session/UDM.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kv {

namespace {

// The two titles appended to the chosen surname; the double click and Enter both use Mister.
const QString Mister = QStringLiteral("先生");
const QString Madam = QStringLiteral("女士");

} // namespace

TFrmFindXSName::TFrmFindXSName(TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_dm(dm)
    , m_rows(new ClientDataset(this))
    , m_initials(new QLineEdit(this))
    , m_grid(new QTableWidget(Rows, Columns, this))
{
    setObjectName(QStringLiteral("FrmFindXSName"));
    setWindowTitle(QStringLiteral("选择姓氏"));
    m_initials->setObjectName(QStringLiteral("edtPY"));
    // Filtered so the arrow keys can jump from the initials box into the grid.
    m_initials->installEventFilter(this);
    // Each edit refilters at once; before FormShow has loaded the rows the filter returns without
    // doing anything.
    connect(m_initials, &QLineEdit::textChanged, this, &TFrmFindXSName::filterByInitials);

    m_grid->setObjectName(QStringLiteral("SGName"));
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setDefaultSectionSize(56);
    m_grid->verticalHeader()->setDefaultSectionSize(40);
    QFont large = m_grid->font();
    large.setPointSize(large.pointSize() + 4);
    m_grid->setFont(large);
    // Filtered so Enter in the grid chooses the current surname instead of reaching the dialog's
    // own Enter handling.
    m_grid->installEventFilter(this);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] { chooseWithTitle(Mister); });

    auto* mister = new QPushButton(QStringLiteral("确定（先生）"), this);
    mister->setObjectName(QStringLiteral("btnMister"));
    connect(mister, &QPushButton::clicked, this, [this] { chooseWithTitle(Mister); });
    auto* madam = new QPushButton(QStringLiteral("确定（女士）"), this);
    madam->setObjectName(QStringLiteral("btnMadam"));
    connect(madam, &QPushButton::clicked, this, [this] { chooseWithTitle(Madam); });
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral(" 简拼"), this));
    top->addWidget(m_initials, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(mister);
    buttons->addWidget(madam);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    // Sized from the cell sizes set above (56 by 40) plus room for the box and buttons: 9*56+40 =
    // 544 by 6*40+110 = 350.
    resize(Columns * 56 + 40, Rows * 40 + 110);
}

void TFrmFindXSName::FormShow()
{
    TFrmBase::FormShow();
    // Cleared on each showing so a choice from an earlier showing does not count.
    Chosen = false;
    // Reloaded from the local dictionary connection each time, newest uTime first, so the latest
    // used surnames fill the top-left cells.
    m_rows->loadPacket(TDM::openLocal(m_dm.DBDitCon(), QStringLiteral("select * from B_XSName Order by uTime desc")));
    // Reapplies whatever initials are still in the box from the last showing.
    filterByInitials(m_initials->text());
    m_initials->setFocus();
}

void TFrmFindXSName::filterByInitials(const QString& text)
{
    if (!m_rows->isOpen())
        return;
    // The match is exact on PY: "w" does not match "wa"; an empty box shows every row.
    if (text.isEmpty())
        m_rows->clearFilter();
    else
        m_rows->setFilterEquals(QStringLiteral("PY"), text);
    showSurnames();
}

void TFrmFindXSName::showSurnames()
{
    m_grid->clearContents();
    const int count = m_rows->recordCount();
    // Grows past the six rows when needed: 60 surnames need (60+8)/9 = 7 rows, while 20 need 3 and
    // still get 6.
    m_grid->setRowCount(std::max(Rows, (count + Columns - 1) / Columns));
    for (int i = 0; i < count; ++i) {
        auto* item = new QTableWidgetItem(m_rows->row(i).field(QStringLiteral("X")).asString());
        item->setTextAlignment(Qt::AlignCenter);
        // Fills row by row: surname 10 lands in row 1, column 1.
        m_grid->setItem(i / Columns, i % Columns, item);
    }
    // Selecting the first cell lets Enter or a title button work without a click.
    if (count > 0)
        m_grid->setCurrentCell(0, 0);
}

void TFrmFindXSName::chooseWithTitle(const QString& title)
{
    const QTableWidgetItem* item = m_grid->currentItem();
    // Cells past the last surname have no item after clearContents, so choosing an empty cell does
    // nothing and the dialog stays open.
    if (!item || item->text().isEmpty())
        return;
    // A surname 王 with Mister gives 王先生.
    ChosenText = item->text() + title;
    Chosen = true;
    accept();
}

bool TFrmFindXSName::enterPressed(QWidget* focus)
{
    // Enter in the initials box only moves to the grid; a second Enter, caught by the event
    // filter, makes the choice.
    if (focus == m_initials) {
        m_grid->setFocus();
        return true;
    }
    return TFrmBase::enterPressed(focus);
}

bool TFrmFindXSName::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Any of the four arrow keys only moves focus into the grid; the key itself is swallowed.
        if (watched == m_initials && (key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_Left || key == Qt::Key_Right)) {
            m_grid->setFocus();
            return true;
        }
        if (watched == m_grid && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            chooseWithTitle(Mister);
            return true;
        }
    }
    return TFrmBase::eventFilter(watched, event);
}

} // namespace kv
