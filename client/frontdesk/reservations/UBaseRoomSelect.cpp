/*
 * A modal dialog that lists the rooms RoomPicking offers as icons, with one tab for all rooms and
 * one per room type. Changing tab refills the list from offeredRooms with that tab's text. ok
 * collects the selected codes into m_selected and accepts; with nothing selected the dialog stays
 * open.
 */
#include "frontdesk/reservations/UBaseRoomSelect.h"

#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"

#include <QAction>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace kv {

TFrmBaseRoomSelect::TFrmBaseRoomSelect(TCanYinPublic& session, TDM& dm, QDate day, const QString& orderNo, QWidget* parent)
    : TFrmBase(parent)
    , m_picking(session, dm, day, orderNo)
{
    setObjectName(QStringLiteral("FrmBaseRoomSelect"));
    setWindowTitle(QStringLiteral("选择手牌(房号)"));
    m_box = named(new QGroupBox(QStringLiteral("手牌(房号)"), this), "GroupBox1");
    m_tabs = named(new QTabBar(m_box), "TabSet1");
    m_tabs->setExpanding(false);
    connect(m_tabs, &QTabBar::currentChanged, this, &TFrmBaseRoomSelect::selectTab);
    m_rooms = named(new QListWidget(m_box), "ListView1");
    m_rooms->setViewMode(QListView::IconMode);
    m_rooms->setGridSize(QSize(80, 36));
    m_rooms->setResizeMode(QListView::Adjust);
    m_rooms->setMovement(QListView::Static);
    // Extended selection lets several rooms be chosen with Ctrl or Shift.
    m_rooms->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* boxLayout = new QVBoxLayout(m_box);
    boxLayout->addWidget(m_tabs);
    boxLayout->addWidget(m_rooms, 1);

    const DialogButtons buttons(*this, [this] { ok(); }, okText(), {"btnCancel", QStringLiteral("取消")});
    connect(ctrlEnter(), &QAction::triggered, this, &TFrmBaseRoomSelect::ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_box, 1);
    layout->addLayout(buttons.row());
    resize(560, 400);
}

void TFrmBaseRoomSelect::FormShow()
{
    TFrmBase::FormShow();
    // The arrival day is appended to the group title.
    m_box->setTitle(m_box->title() + m_picking.dayCaption());
    if (m_prepared)
        return;
    m_prepared = true;
    // The blocker stops addTab from firing currentChanged, so the list is filled once, by the
    // explicit selectTab(0) below.
    const QSignalBlocker quiet(m_tabs);
    for (const QString& tab : m_picking.tabs())
        m_tabs->addTab(tab);
    m_tabs->setCurrentIndex(0);
    selectTab(0);
}

void TFrmBaseRoomSelect::selectTab(int index)
{
    m_rooms->clear();
    // An index of -1 means no tab is current, so the list is left empty.
    if (index < 0)
        return;
    // The tab text is passed as it is, so the first tab's text equals RoomPicking::AllTab and
    // takes the unfiltered query.
    m_rooms->addItems(m_picking.offeredRooms(m_tabs->tabText(index)));
}

void TFrmBaseRoomSelect::ok()
{
    QStringList chosen;
    // Codes are collected in list order, not in the order they were clicked.
    for (int row = 0; row < m_rooms->count(); ++row) {
        if (m_rooms->item(row)->isSelected())
            chosen << m_rooms->item(row)->text();
    }
    // With nothing selected the dialog stays open and m_selected keeps its earlier value.
    if (chosen.isEmpty())
        return;
    m_selected = chosen;
    accept();
}

} // namespace kv
