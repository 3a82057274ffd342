/*
 * Runs the room status board: a left panel with grouping, state filters, search and counters; a
 * tab bar and tile grid above a bill preview; and a colour legend. Every filter ends in LoadRooms,
 * which has m_board load rooms with the grid's column count, lays out the tiles and refreshes the
 * counters only for the unfiltered list. Moving the current cell goes through m_board.selectCell,
 * which decides the menu entries and the preview. Commands open tile windows through m_tiles, then
 * may reload the rooms and always re-read the preview.
 */
#include "frontdesk/board/UBaseRoomStatus.h"

#include "framework/widgets/DataLabel.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/widgets/RadioGroup.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/GridMenus.h"
#include "frontdesk/CommandBar.h"
#include "frontdesk/board/RoomTileView.h"

#include <QAction>
#include <QColorDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kv {

namespace {

QAction* menuAction(QMenu* menu, const char* name, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// Each counter shows 0 until showCounters fills it, and keeps a width of at least 40 pixels.
DataLabel* counterLabel(const char* name, QWidget* parent)
{
    auto* label = named(new DataLabel(QStringLiteral("0"), parent), name);
    label->setMinimumWidth(40);
    return label;
}

} // namespace

TFrmBaseRoomStatus::TFrmBaseRoomStatus(TCanYinPublic& session, TDM& dm, TileWindows& tiles, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_tiles(tiles)
    , m_board(session, dm)
{
    setObjectName(QStringLiteral("FrmBaseRoomStatus"));
    setWindowTitle(QStringLiteral("消费安排"));
    setFillsWorkArea(true);
    // The reminders get a callback to LoadRooms so that their refresh pass ends by reloading the
    // tiles. They are built first because wrapLeftPanel and todayOrdersGrid come from them.
    m_reminders = new BoardReminders(session, dm, tiles, *this, [this] { LoadRooms(); });
    auto* body = new QHBoxLayout;
    body->addWidget(m_reminders->wrapLeftPanel(buildLeftPanel()));
    body->addWidget(buildBoardArea(), 1);
    // m_pages exists only after buildBoardArea has run buildPreview, so this tab is added after
    // the preview tab.
    m_pages->addTab(m_reminders->todayOrdersGrid(), QStringLiteral("今日预订"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildToolbar());
    layout->addLayout(body, 1);
    // buildMenus attaches a menu to m_lineGrid, so it must run after buildPreview has created that
    // grid.
    buildMenus();
    bindKey(*this, Qt::Key_F3, [this] { findRoom(); });
    resize(1180, 760);
}

// ---- building ---------------------------------------------------------------------------------------

QWidget* TFrmBaseRoomStatus::buildToolbar()
{
    // Each entry gives an object name, a caption, a handler and, for four of them, a function key;
    // Close has no key.
    return makeCommandBar(*this, {
        {"sbtOpen", QStringLiteral("开单(F6)"), [this] { openSelected(); }, Qt::Key_F6},
        {"sbtInf", QStringLiteral("账单信息(F7)"), [this] { billInformation(); }, Qt::Key_F7},
        {"sbtGath", QStringLiteral("结账(F8)"), [this] { checkout(); }, Qt::Key_F8},
        {"sbtRefresh", QStringLiteral("刷新(F5)"), [this] { refresh(); }, Qt::Key_F5},
        {"sptClose", QStringLiteral("关闭"), [this] { close(); }},
    });
}

QWidget* TFrmBaseRoomStatus::buildLeftPanel()
{
    auto* panel = named(new QWidget(this), "bsSkinPanel1");
    panel->setFixedWidth(200);
    m_grouping = named(new RadioGroup(panel), "RGType");
    m_grouping->setTitle(QStringLiteral("手牌(房号)分类选择"));
    m_grouping->setTitleFromCaptions(true);
    m_grouping->setItems({QStringLiteral("类型"), QStringLiteral("楼层")});
    // Index 0 groups the tabs by type and index 1 by floor; setGrouping and selectTab read the
    // index that way.
    m_grouping->setItemIndex(0);
    connect(m_grouping, &RadioGroup::itemIndexChanged, this, &TFrmBaseRoomStatus::setGrouping);

    auto* states = named(new QGroupBox(QStringLiteral("房态"), panel), "GroupBox1");
    auto* stateLayout = new QVBoxLayout(states);
    const std::pair<const char*, QString> boxes[] = {{"RBAll", QStringLiteral("全部")},
                                                     {"RB1", QStringLiteral("空闲")},
                                                     {"RB2", QStringLiteral("使用")},
                                                     {"RB3", QStringLiteral("预订")},
                                                     {"RB4", QStringLiteral("停用")}};
    // The loop index is the tag that selectStateBox receives, and the buttons are kept in the same
    // order in m_stateBoxes.
    for (int tag = 0; tag < int(std::size(boxes)); ++tag) {
        auto* box = named(new QRadioButton(boxes[tag].second, states), boxes[tag].first);
        connect(box, &QRadioButton::clicked, this, [this, tag] { selectStateBox(tag); });
        stateLayout->addWidget(box);
        m_stateBoxes << box;
    }
    // All starts checked. The buttons share one group box, so Qt's auto-exclusivity unchecks the
    // others when one is clicked.
    m_stateBoxes.first()->setChecked(true);

    auto* search = named(new QGroupBox(QStringLiteral("手牌(房号)查找"), panel), "GroupBox2");
    m_roomCode = named(new QLineEdit(search), "edtRID");
    QPushButton* find = namedButton("btnFind", QStringLiteral("查找(F3)"), search);
    connect(find, &QPushButton::clicked, this, &TFrmBaseRoomStatus::findRoom);
    auto* searchLayout = new QHBoxLayout(search);
    searchLayout->addWidget(m_roomCode, 1);
    searchLayout->addWidget(find);

    auto* counts = named(new QGroupBox(QStringLiteral("房间统计"), panel), "GroupBox3");
    auto* countLayout = new QFormLayout(counts);
    m_roomSum = counterLabel("lblRoomSum", counts);
    m_roomUse = counterLabel("lblRoomUse", counts);
    m_roomOrder = counterLabel("lblRoomOrder", counts);
    m_roomStop = counterLabel("lblRoomStop", counts);
    m_roomNoUse = counterLabel("lblRoomNoUse", counts);
    countLayout->addRow(named(new QLabel(QStringLiteral("总数:"), counts), "Label2"), m_roomSum);
    countLayout->addRow(named(new QLabel(QStringLiteral("使用:"), counts), "Label3"), m_roomUse);
    countLayout->addRow(named(new QLabel(QStringLiteral("预订:"), counts), "Label4"), m_roomOrder);
    countLayout->addRow(named(new QLabel(QStringLiteral("停用:"), counts), "Label5"), m_roomStop);
    countLayout->addRow(named(new QLabel(QStringLiteral("空闲:"), counts), "Label6"), m_roomNoUse);

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grouping);
    layout->addWidget(states);
    layout->addWidget(search);
    layout->addWidget(counts);
    layout->addStretch();
    return panel;
}

QWidget* TFrmBaseRoomStatus::buildBoardArea()
{
    auto* area = new QWidget(this);
    m_tabs = named(new QTabBar(area), "TabSet1");
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    // tabBarClicked also fires for the tab already shown, so clicking it reloads that tab's rooms;
    // a click outside any tab gives -1.
    connect(m_tabs, &QTabBar::tabBarClicked, this, &TFrmBaseRoomStatus::selectTab);
    m_grid = named(new RoomTileView(area), "StringGrid1");
    // Following the current cell rather than the selection means that both keyboard moves and
    // clicks select the tile on the board and fill the preview.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& cell) { selectCell(cell.row(), cell.column()); });
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& cell) {
        // A double-click on a blank cell, or while no tile is current, opens nothing.
        if (m_board.current() && m_grid->tiles().layout().tileAt(cell.row(), cell.column(), m_board.RoomCount()) >= 0)
            openSelected();
    });
    // A right-click first makes the cell under the pointer current. The menu pops up only while a
    // tile is selected, which may be the previous tile when the click misses every cell.
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        const QModelIndex cell = m_grid->indexAt(position);
        if (cell.isValid())
            selectCell(cell.row(), cell.column());
        if (m_menuAttached)
            m_menu->popup(m_grid->viewport()->mapToGlobal(position));
    });

    auto* splitter = new QSplitter(Qt::Vertical, area);
    auto* top = new QWidget(splitter);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    topLayout->addWidget(m_tabs);
    topLayout->addWidget(m_grid, 1);
    splitter->addWidget(top);
    splitter->addWidget(buildPreview());
    // The tile area gets three parts of any extra height for every one part given to the preview.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter, 1);
    layout->addWidget(buildLegend());
    return area;
}

QWidget* TFrmBaseRoomStatus::buildPreview()
{
    m_pages = named(new QTabWidget(this), "bsSkinPageControl1");
    auto* page = named(new QWidget, "bsSkinTabSheet1");
    // Both date columns show only the day and the time; they are picked by the "Date" suffix of
    // the field name.
    const QString shortDate = QStringLiteral("dd HH:mm");
    QList<DataGridColumn> lineColumns = {{QStringLiteral("R_ID"), QStringLiteral("房号"), 50},
                                         {QStringLiteral("GType"), QStringLiteral("类别"), 70},
                                         {QStringLiteral("G_ID"), QStringLiteral("编号"), 55},
                                         {QStringLiteral("G_Name"), QStringLiteral("名称"), 120},
                                         {QStringLiteral("G_Unit"), QStringLiteral("单位"), 40},
                                         {QStringLiteral("YPrice"), QStringLiteral("单价"), 60},
                                         {QStringLiteral("Amount"), QStringLiteral("数量"), 55},
                                         {QStringLiteral("Discount"), QStringLiteral("折扣"), 45},
                                         {QStringLiteral("Total"), QStringLiteral("金额"), 70},
                                         {QStringLiteral("BeginDate"), QStringLiteral("开始"), 80},
                                         {QStringLiteral("EndDate"), QStringLiteral("结束"), 80}};
    for (DataGridColumn& column : lineColumns) {
        if (column.field.endsWith(QLatin1String("Date")))
            column.dateFormat = shortDate;
    }
    m_lineGrid = named(new DataGrid(page), "Grid");
    m_lineGrid->setColumns(lineColumns);
    // Both grids are bound to datasets held by m_board, so they show whatever the board last read
    // into them.
    m_lineGrid->setDataset(&m_board.previewLines());
    m_rowGrid = named(new DataGrid(page), "Grid1");
    m_rowGrid->setColumns({{QStringLiteral("R_ID"), QStringLiteral("消费序号"), 100}});
    m_rowGrid->setDataset(&m_board.previewRows());
    m_rowGrid->setFixedWidth(110);

    m_billNo = named(new DataLabel(page), "BNo");
    m_beginDate = named(new DataLabel(page), "XFBeginDate");
    m_chargeKind = named(new DataLabel(page), "JFType");
    for (DataLabel* value : {m_billNo, m_beginDate, m_chargeKind})
        value->setMinimumWidth(130);
    auto* header = new QHBoxLayout;
    header->addWidget(named(new QLabel(QStringLiteral("单号:"), page), "Label7"));
    header->addWidget(m_billNo);
    header->addSpacing(20);
    header->addWidget(named(new QLabel(QStringLiteral("开单时间:"), page), "Label8"));
    header->addWidget(m_beginDate);
    header->addSpacing(20);
    header->addWidget(named(new QLabel(QStringLiteral("计费方式:"), page), "Label9"));
    header->addWidget(m_chargeKind);
    header->addStretch();
    auto* grids = new QHBoxLayout;
    grids->addWidget(m_rowGrid);
    grids->addWidget(m_lineGrid, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(header);
    layout->addLayout(grids, 1);
    m_pages->addTab(page, QStringLiteral("消费明细"));
    return m_pages;
}

QWidget* TFrmBaseRoomStatus::buildLegend()
{
    auto* legend = new QWidget(this);
    auto* layout = new QHBoxLayout(legend);
    layout->setContentsMargins(0, 2, 0, 0);
    const QString captions[] = {QStringLiteral("空闲"), QStringLiteral("使用"), QStringLiteral("预订"),
                                QStringLiteral("停用")};
    for (int state = 0; state < room::StateCount; ++state) {
        auto* panel = new QLabel(captions[state], legend);
        // The legend labels are named P1-P4 like the ini keys, and the form's event filter catches
        // double-clicks on them to change a colour.
        panel->setObjectName(QStringLiteral("P%1").arg(state + 1));
        panel->setAlignment(Qt::AlignCenter);
        panel->setAutoFillBackground(true);
        panel->setFixedSize(90, 26);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setToolTip(QStringLiteral("双击更改颜色"));
        panel->installEventFilter(this);
        layout->addWidget(panel);
        m_legend.at(state) = panel;
    }
    layout->addStretch();
    return legend;
}

void TFrmBaseRoomStatus::buildMenus()
{
    m_menu = named(new QMenu(this), "PM");
    m_open = menuAction(m_menu, "PMOpen", QStringLiteral("开单/消费"));
    m_editOpen = menuAction(m_menu, "PMEditOpen", QStringLiteral("修改开单"));
    m_checkout = menuAction(m_menu, "PMGath", QStringLiteral("结账"));
    m_menu->addSeparator();
    m_changeRoom = menuAction(m_menu, "PMChangeRID", QStringLiteral("换房"));
    m_changeBill = menuAction(m_menu, "PMChangeBill", QStringLiteral("转单"));
    m_merge = menuAction(m_menu, "PMHBBill", QStringLiteral("并单"));
    m_split = menuAction(m_menu, "PMCFBill", QStringLiteral("拆单"));
    // Split is hidden, but it is still enabled and disabled together with the other bill commands.
    m_split->setVisible(false);
    m_menu->addSeparator();
    m_roomState = menuAction(m_menu, "PMRIDStatus", QStringLiteral("房态设置"));
    m_roomData = menuAction(m_menu, "PMRoomInf", QStringLiteral("手牌(房号)资料"));
    m_reservation = menuAction(m_menu, "PMOrderINF", QStringLiteral("预订信息"));
    connect(m_open, &QAction::triggered, this, &TFrmBaseRoomStatus::openSelected);
    connect(m_editOpen, &QAction::triggered, this, &TFrmBaseRoomStatus::editOpenBill);
    connect(m_checkout, &QAction::triggered, this, &TFrmBaseRoomStatus::checkout);
    connect(m_changeRoom, &QAction::triggered, this, &TFrmBaseRoomStatus::changeRoom);
    connect(m_changeBill, &QAction::triggered, this, &TFrmBaseRoomStatus::changeBill);
    connect(m_merge, &QAction::triggered, this, &TFrmBaseRoomStatus::mergeBills);
    connect(m_split, &QAction::triggered, this, &TFrmBaseRoomStatus::splitBill);
    connect(m_roomState, &QAction::triggered, this, &TFrmBaseRoomStatus::roomState);
    connect(m_roomData, &QAction::triggered, this, &TFrmBaseRoomStatus::roomData);
    connect(m_reservation, &QAction::triggered, this, &TFrmBaseRoomStatus::reservationInformation);

    m_lineMenu = named(new QMenu(this), "PMGrid");
    connect(menuAction(m_lineMenu, "PMGField", QStringLiteral("列设置")), &QAction::triggered, this,
            &TFrmBaseRoomStatus::editLineColumns);
    popUpOnRightClick(*m_lineGrid, *m_lineMenu);
    // Starts as if no tile were selected, so m_menuAttached is false and right-clicks show no menu
    // until a tile is chosen.
    enableMenuFor(nullptr);
}

// ---- showing -----------------------------------------------------------------------------------------

void TFrmBaseRoomStatus::FormShow()
{
    TFrmBase::FormShow();
    // The colours are read before the reminders' refresh reloads the rooms, because LoadRooms
    // hands them to the grid.
    m_legendColors = readRoomColors(m_session);
    showLegendColors();
    // setGrouping rebuilds the tabs with the tab bar's signals blocked, so it loads no rooms
    // itself.
    setGrouping(m_grouping->itemIndex());
    m_reminders->refresh();   // reloads the rooms after the pass
    // After a preview was read, so that the first settings of a workstation record the fields' kinds.
    if (!m_board.previewLines().isOpen())
        m_board.ShowBillPreview(QString());
    // The line grid's settings are kept under this form's object name; closeEvent saves them under
    // the same name.
    m_session.ApplyGridSettings(*m_lineGrid, objectName());
    m_pages->setCurrentIndex(0);
    // The activation signal is connected only once, because FormShow can run again. If the window
    // is already active, that signal will not come, so activated runs directly.
    if (QMdiSubWindow* sub = mdiSubWindow(); sub && !m_activationFollowed) {
        connect(sub, &QMdiSubWindow::aboutToActivate, this, &TFrmBaseRoomStatus::activated);
        m_activationFollowed = true;
        if (sub->mdiArea() && sub->mdiArea()->activeSubWindow() == sub)
            activated();
    }
}

void TFrmBaseRoomStatus::activated()
{
    // Maximizes the board's sub-window whenever it is about to be activated.
    if (QMdiSubWindow* sub = mdiSubWindow(); sub && !sub->isMaximized())
        sub->showMaximized();
}

void TFrmBaseRoomStatus::closeEvent(QCloseEvent* event)
{
    // The colours are passed to writeRoomColors on every close, whether or not they changed.
    writeRoomColors(m_session, m_legendColors);
    m_session.SaveGridSettings(*m_lineGrid, objectName());
    m_reminders->saveGridSettings();
    TFrmBase::closeEvent(event);
}

void TFrmBaseRoomStatus::resizeEvent(QResizeEvent* event)
{
    // The base class handles the resize first. The tiles are laid out again only when the column
    // count changes; a new width with the same columns leaves them as they are.
    TFrmBase::resizeEvent(event);
    // The tiles flow again at the new width; nothing is read from the server.
    if (m_board.RoomCount() > 0 && layoutTiles(m_grid->width(), m_board.RoomCount()).columns
                                       != m_grid->tiles().layout().columns)
        showTiles();
}

bool TFrmBaseRoomStatus::eventFilter(QObject* watched, QEvent* event)
{
    // Only double-clicks on the four legend labels are consumed; every other event goes on to the
    // base filter.
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (int state = 0; state < room::StateCount; ++state) {
            if (watched == m_legend.at(state)) {
                chooseStateColor(state);
                return true;
            }
        }
    }
    return TFrmBase::eventFilter(watched, event);
}

void TFrmBaseRoomStatus::showLegendColors()
{
    for (int state = 0; state < room::StateCount; ++state) {
        QPalette palette = m_legend.at(state)->palette();
        palette.setColor(QPalette::Window, m_legendColors.at(state));
        // Uses the same text-colour threshold as the tiles, so a label reads like a tile of its
        // state.
        palette.setColor(QPalette::WindowText, m_legendColors.at(state).lightness() < 110 ? Qt::white : Qt::black);
        m_legend.at(state)->setPalette(palette);
    }
}

void TFrmBaseRoomStatus::chooseStateColor(int state)
{
    QColorDialog dialog(m_legendColors.at(state), this);
    dialog.setObjectName(QStringLiteral("ColorDialog1"));
    // A cancelled dialog or an invalid colour changes nothing. A new colour repaints only the
    // legend here and reaches the tiles at the next LoadRooms.
    if (m_session.runModal(dialog) != QDialog::Accepted || !dialog.selectedColor().isValid())
        return;
    m_legendColors.at(state) = dialog.selectedColor();
    showLegendColors();
}

// ---- the grid ----------------------------------------------------------------------------------------

void TFrmBaseRoomStatus::LoadRooms(const RoomFilter& filter)
{
    // The columns of the grid decide which tile the remembered cell selects again, whose bill
    // then comes with the rooms.
    m_board.LoadRooms(filter, layoutTiles(m_grid->width(), 1).columns);
    m_grid->setStateColors(m_legendColors);
    showTiles();
    // A bill read for a tile the view did not select is not taken for a later click on it.
    m_board.takePreviewReadWithRooms();
    // The counters describe the whole house only after an unfiltered load; filtered loads keep the
    // last totals.
    if (filter.kind == RoomFilter::Kind::All)
        showCounters();
}

void TFrmBaseRoomStatus::showTiles()
{
    // The layout comes from the current grid width and room count. savedCell maps the remembered
    // tile into this layout, and an index outside the new table is ignored.
    const TileLayout layout = layoutTiles(m_grid->width(), m_board.RoomCount());
    m_grid->tiles().setTiles(m_board.RoomList(), layout);
    // The menus go back to the no-tile state. If a remembered cell is made current, currentChanged
    // runs selectCell and enables them again.
    enableMenuFor(nullptr);
    if (const auto cell = m_board.savedCell(layout)) {
        const QModelIndex index = m_grid->tiles().index(cell->first, cell->second);
        if (index.isValid())
            m_grid->setCurrentIndex(index);
    }
}

void TFrmBaseRoomStatus::showCounters()
{
    const RoomCounters& counters = m_board.counters();
    m_roomSum->setNum(counters.total);
    m_roomUse->setNum(counters.inUse);
    m_roomOrder->setNum(counters.reserved);
    m_roomStop->setNum(counters.outOfService);
    m_roomNoUse->setNum(counters.free);
}

void TFrmBaseRoomStatus::ResetSelection()
{
    m_board.ResetSelection();
}

void TFrmBaseRoomStatus::selectCell(int row, int column)
{
    // When the board selects nothing at this cell, the menus fall back to the no-tile state and
    // the preview keeps what it showed before.
    if (!m_board.selectCell(m_grid->tiles().layout(), row, column)) {
        enableMenuFor(nullptr);
        return;
    }
    const TRoomStatus& tile = *m_board.current();
    enableMenuFor(&tile);
    // A bill that came with the rooms for this tile is used once instead of being read again.
    if (!m_board.takePreviewReadWithRooms())
        m_board.ShowBillPreview(tile.BNo);
    showPreview();
}

void TFrmBaseRoomStatus::showPreview()
{
    ClientDataset& header = m_board.previewHeader();
    // An empty header blanks all three labels instead of reading fields from no record.
    const bool any = !header.isEmpty();
    m_billNo->setText(any ? header.field(QStringLiteral("BNo")).asString() : QString());
    m_beginDate->setText(any ? header.field(QStringLiteral("XFBeginDate")).asDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                             : QString());
    m_chargeKind->setText(any ? header.field(QStringLiteral("JFType")).asString() : QString());
}

void TFrmBaseRoomStatus::enableMenuFor(const TRoomStatus* tile)
{
    m_menuAttached = tile != nullptr;
    // Which entries apply depends on the tile's state through menuForState; with no tile, a
    // default-constructed TileMenu is used.
    const TileMenu menu = tile ? menuForState(tile->RStatus) : TileMenu{};
    for (QAction* action : {m_checkout, m_editOpen, m_changeRoom, m_changeBill, m_merge, m_split})
        action->setEnabled(menu.billCommands);
    m_open->setEnabled(menu.open);
    m_roomState->setEnabled(menu.roomState);
    m_reservation->setEnabled(menu.reservationInformation);
    // Room data needs only a tile, whatever its state.
    m_roomData->setEnabled(tile != nullptr);
}

// ---- narrowing ---------------------------------------------------------------------------------------

void TFrmBaseRoomStatus::setGrouping(int index)
{
    // This runs both from the radio group's signal and from FormShow; the blocker stops
    // setItemIndex from re-entering this slot.
    if (m_grouping->itemIndex() != index) {
        const QSignalBlocker quiet(m_grouping);
        m_grouping->setItemIndex(index);
    }
    // Tab names come from the board by floor when index is 1, otherwise by type. The tabs are
    // rebuilt silently, and rooms load only when a tab is clicked.
    const QStringList names = m_board.tabNames(index == 1);
    const QSignalBlocker quiet(m_tabs);
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    for (const QString& name : names)
        m_tabs->addTab(name);
}

void TFrmBaseRoomStatus::selectTab(int index)
{
    if (index < 0)
        return;
    ResetSelection();
    const QString tab = m_tabs->tabText(index).trimmed();
    // Tab 0 loads every room. Other tabs filter by floor or by type, depending on the grouping,
    // using the tab's trimmed caption.
    if (index == 0)
        LoadRooms();
    else
        LoadRooms(m_grouping->itemIndex() == 1 ? RoomFilter::byFloor(tab) : RoomFilter::byType(tab));
}

void TFrmBaseRoomStatus::selectStateBox(int tag)
{
    ResetSelection();
    if (tag >= 0 && tag < m_stateBoxes.size())
        m_stateBoxes.at(tag)->setChecked(true);
    // Tag 0 is All, and tags 1-4 select states 0-3.
    LoadRooms(tag == 0 ? RoomFilter::all() : RoomFilter::byState(tag - 1));
}

void TFrmBaseRoomStatus::findRoom()
{
    // Unlike the tab and state filters, finding a room does not reset the selection first.
    LoadRooms(RoomFilter::byCode(m_roomCode->text()));
}

// ---- commands ------------------------------------------------------------------------------------------

TileRequest TFrmBaseRoomStatus::requestFor(const TRoomStatus& tile) const
{
    // Gives the tile's room and bill, no edit mode, and -1 in the last field, where roomData and
    // reservationInformation put a looked-up id instead.
    return {tile.R_ID, tile.BNo, false, -1};
}

const TRoomStatus* TFrmBaseRoomStatus::tileFor(bool TileMenu::*entry) const
{
    const TRoomStatus* tile = m_board.current();
    // Returns the current tile only when its state enables the given menu entry, so each command
    // checks the rule again instead of relying on the action's enabled state.
    return tile && menuForState(tile->RStatus).*entry ? tile : nullptr;
}

void TFrmBaseRoomStatus::runTileWindow(const QString& windowClass, bool reload, TileRequest request)
{
    // The rooms reload only when run returns true and the caller asked for a reload because the
    // command can change rooms.
    if (m_tiles.run(windowClass, this, request) && reload)
        LoadRooms();
    // What the window saved into the bill shows at once, not only at the next refresh.
    const TRoomStatus* tile = m_board.current();
    m_board.ShowBillPreview(tile ? tile->BNo : QString());
    showPreview();
}

void TFrmBaseRoomStatus::openSelected()
{
    const TRoomStatus* tile = m_board.current();
    if (!tile)
        return;
    switch (tile->RStatus) {
    // A free room opens a new bill with no bill number, a reserved room opens with its bill
    // number, and a room in use goes to consumption without a reload.
    case room::Free: runTileWindow(tile::OpenBill, true, {tile->R_ID, {}, false, -1}); break;
    case room::Reserved: runTileWindow(tile::OpenBill, true, requestFor(*tile)); break;
    case room::InUse: runTileWindow(tile::Consumption, false, requestFor(*tile)); break;
    default: break;
    }
}

void TFrmBaseRoomStatus::checkout()
{
    // Checkout and bill information act only on rooms in use; the check is here because the
    // toolbar buttons are not tied to the menu's enabled state.
    if (const TRoomStatus* tile = m_board.current(); tile && tile->RStatus == room::InUse)
        runTileWindow(tile::Checkout, true, requestFor(*tile));
}

void TFrmBaseRoomStatus::billInformation()
{
    if (const TRoomStatus* tile = m_board.current(); tile && tile->RStatus == room::InUse)
        runTileWindow(tile::BillInformation, false, requestFor(*tile));
}

void TFrmBaseRoomStatus::refresh()
{
    m_reminders->refresh();   // reloads the rooms after the pass
}

void TFrmBaseRoomStatus::editOpenBill()
{
    if (const TRoomStatus* tile = tileFor(&TileMenu::billCommands)) {
        TileRequest request = requestFor(*tile);
        // Uses the same window as opening a bill, but in edit mode, and reloads the rooms
        // afterwards.
        request.editMode = true;
        runTileWindow(tile::OpenBill, true, request);
    }
}

void TFrmBaseRoomStatus::changeRoom()
{
    if (const TRoomStatus* tile = tileFor(&TileMenu::billCommands))
        runTileWindow(tile::ChangeRoom, true, requestFor(*tile));
}

void TFrmBaseRoomStatus::changeBill()
{
    if (const TRoomStatus* tile = tileFor(&TileMenu::billCommands))
        runTileWindow(tile::BillChange, false, requestFor(*tile));
}

void TFrmBaseRoomStatus::mergeBills()
{
    if (const TRoomStatus* tile = tileFor(&TileMenu::billCommands))
        runTileWindow(tile::MergeBills, true, requestFor(*tile));
}

void TFrmBaseRoomStatus::splitBill()
{
    if (const TRoomStatus* tile = tileFor(&TileMenu::billCommands))
        runTileWindow(tile::SplitBill, true, requestFor(*tile));
}

void TFrmBaseRoomStatus::roomState()
{
    if (const TRoomStatus* tile = tileFor(&TileMenu::roomState))
        runTileWindow(tile::RoomState, true, requestFor(*tile));
}

void TFrmBaseRoomStatus::roomData()
{
    const TRoomStatus* tile = m_board.current();
    if (!tile)
        return;
    // The editor opens only when the board finds a record id for the room code; otherwise nothing
    // happens.
    if (const std::optional<qint64> autId = m_board.roomAutId(tile->R_ID))
        runTileWindow(tile::RoomEditor, false, {tile->R_ID, tile->BNo, false, *autId});
}

void TFrmBaseRoomStatus::reservationInformation()
{
    const TRoomStatus* tile = tileFor(&TileMenu::reservationInformation);
    if (!tile)
        return;
    // Here the id is looked up by the tile's bill number, and without one the reservation editor
    // stays closed.
    if (const std::optional<qint64> autId = m_board.reservationAutId(tile->BNo))
        runTileWindow(tile::ReservationEditor, false, {tile->R_ID, tile->BNo, false, *autId});
}

void TFrmBaseRoomStatus::editLineColumns()
{
    // The column settings are applied again only when EditGridColumns returns true.
    if (m_session.EditGridColumns(objectName()))
        m_session.ApplyGridSettings(*m_lineGrid, objectName());
}

} // namespace kv
