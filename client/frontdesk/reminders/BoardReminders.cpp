/*
 * Builds the board's reminder widgets and connects them to a ReminderPass and a RefreshCycle. Each
 * pass result is kept in m_result and shown as the reminder list, the technician list and the
 * choice of page, while today's reservations grid reads the pass's own dataset directly. The
 * left-panel widgets exist only after wrapLeftPanel, so each step that touches them checks for
 * null first; the grid exists from construction. A double click opens a tile window and then runs
 * the pass again.
 */
#include "frontdesk/reminders/BoardReminders.h"

#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/GridMenus.h"
#include "frontdesk/TileWindows.h"
#include "frontdesk/reservations/UBaseRoomOrder.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kv {

namespace {

// A flat list that allows one selected row and gives the spare width to its last column.
QTreeWidget* makeList(const char* name, const QStringList& titles, QWidget* parent)
{
    auto* list = named(new QTreeWidget(parent), name);
    list->setHeaderLabels(titles);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setStretchLastSection(true);
    return list;
}

} // namespace

BoardReminders::BoardReminders(TCanYinPublic& session, TDM& dm, TileWindows& tiles, QWidget& board,
                               std::function<void()> reloadRooms)
    : QObject(&board)
    , m_session(session)
    , m_tiles(tiles)
    , m_board(board)
    , m_reloadRooms(std::move(reloadRooms))
    , m_pass(session, dm)
    , m_cycle([this] { runPass(); }, [this] { showClock(); })
{
    m_todayGrid = named(new DataGrid(&board), "DBGridEh1");
    m_todayGrid->setColumns(reservationColumns());
    // The grid shows the pass's own dataset, so each pass that reopens today's reservations
    // updates it with no further call.
    m_todayGrid->setDataset(&m_pass.todayOrders());
    connect(m_todayGrid, &DataGrid::rowActivated, this, &BoardReminders::openTodayOrder);
    m_gridMenu = named(new QMenu(&board), "PopupMenu1");
    QAction* columns = m_gridMenu->addAction(QStringLiteral("编辑显示列"));
    columns->setObjectName(QStringLiteral("MenuItem1"));
    // The settings are applied again only when EditGridColumns reports a change.
    connect(columns, &QAction::triggered, this, [this] {
        if (m_session.EditGridColumns(todayGridKey()))
            m_session.ApplyGridSettings(*m_todayGrid, todayGridKey());
    });
    popUpOnRightClick(*m_todayGrid, *m_gridMenu);
    m_cycle.start();
}

QWidget* BoardReminders::wrapLeftPanel(QWidget* filters)
{
    auto* panel = named(new QWidget(&m_board), "bsSkinPanel2");
    // At least 200 pixels wide: a filters width of 150 gives 200, 260 gives 260, and an unset
    // width of 0 gives 200.
    panel->setFixedWidth(filters->width() > 0 ? std::max(filters->width(), 200) : 200);
    // Unnamed: the clock is no caption of the caption file.
    m_clock = new QLabel(panel);
    m_pages = named(new QTabWidget(panel), "bsSkinPageControl2");
    m_pages->addTab(filters, QStringLiteral("房态"));
    m_pages->addTab(buildReminderPage(panel), QStringLiteral("提醒"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_clock);
    layout->addWidget(m_pages, 1);
    // The clock label is created only here, so showClock calls made before this point changed
    // nothing.
    showClock();
    return panel;
}

QWidget* BoardReminders::buildReminderPage(QWidget* parent)
{
    auto* page = named(new QWidget(parent), "bsSkinTabSheet3");
    m_reminders = makeList("ListView1", {QStringLiteral("类别"), QStringLiteral("内容")}, page);
    m_reminders->setColumnWidth(0, 64);
    connect(m_reminders, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { showDetail(item); });
    connect(m_reminders, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { openReminder(m_reminders->indexOfTopLevelItem(item)); });
    m_detail = named(new QPlainTextEdit(page), "Memo1");
    m_detail->setReadOnly(true);
    m_technicians = makeList("ListView2", {QStringLiteral("工号"), QStringLiteral("技师"), QStringLiteral("手牌(房号)")}, page);
    auto* splitter = new QSplitter(Qt::Vertical, page);
    splitter->addWidget(m_reminders);
    splitter->addWidget(m_detail);
    splitter->addWidget(m_technicians);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setStretchFactor(2, 2);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(splitter);
    return page;
}

void BoardReminders::showClock()
{
    if (m_clock)
        m_clock->setText(QStringLiteral("Time: ") + m_session.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

QString BoardReminders::todayGridKey() const
{
    // The key is per board: a board named Board stores its columns under BoardDBGridEh1.
    return m_board.objectName() + QStringLiteral("DBGridEh1");
}

void BoardReminders::saveGridSettings()
{
    // Nothing is saved until the first pass has applied the stored settings to the grid.
    if (m_gridPrepared)
        m_session.SaveGridSettings(*m_todayGrid, todayGridKey());
}

void BoardReminders::refresh()
{
    m_cycle.runNow();
}

void BoardReminders::runPass()
{
    // The filters page comes back first; showResult turns to the reminder page only when this pass
    // found reminders.
    if (m_pages)
        m_pages->setCurrentIndex(0);
    if (m_reminders)
        m_reminders->clear();
    m_result = m_pass.run();
    showResult();
    if (!m_gridPrepared) {
        m_gridPrepared = true;
        // Applied once, after the first pass has opened today's reservations.
        m_session.ApplyGridSettings(*m_todayGrid, todayGridKey());
    }
    // The pass may have reserved or freed rooms, so the room grid is reloaded after it.
    if (m_reloadRooms)
        m_reloadRooms();
}

void BoardReminders::showResult()
{
    if (!m_reminders)
        return;
    // Rows are added in the order of m_result.reminders, which showDetail and openReminder rely on
    // to map a row back to its reminder by index.
    for (const Reminder& reminder : m_result.reminders)
        m_reminders->addTopLevelItem(new QTreeWidgetItem(QStringList{reminder.kindText(), reminder.title}));
    m_technicians->clear();
    for (const BusyTechnician& technician : m_result.technicians)
        m_technicians->addTopLevelItem(new QTreeWidgetItem(QStringList{technician.EID, technician.EName, technician.R_ID}));
    m_detail->clear();
    if (m_result.showReminderPage)
        m_pages->setCurrentIndex(1);
}

void BoardReminders::showDetail(QTreeWidgetItem* item)
{
    const int index = item ? m_reminders->indexOfTopLevelItem(item) : -1;
    if (index < 0 || index >= m_result.reminders.size()) {
        m_detail->clear();
        return;
    }
    QString text = m_result.reminders.at(index).detail;
    // The pass joins detail lines with carriage returns, and these become line feeds for the text
    // box.
    m_detail->setPlainText(text.replace(u'\r', u'\n'));
}

void BoardReminders::openReminder(int index)
{
    if (index < 0 || index >= m_result.reminders.size())
        return;
    const Reminder reminder = m_result.reminders.at(index);
    // A conflict's caption holds the reservation's Aut_ID as text, which is parsed back for the
    // editor; other reminders open the consumption window with the room code (key) and the bill
    // number (caption).
    if (reminder.kind == Reminder::Kind::Conflict)
        m_tiles.run(tile::ReservationEditor, &m_board, {{}, {}, false, reminder.caption.toLongLong()});
    else
        m_tiles.run(tile::Consumption, &m_board, {reminder.key, reminder.caption, false, -1});
    // Runs the pass whatever the window returned, unlike openTodayOrder.
    refresh();
}

void BoardReminders::openTodayOrder()
{
    ClientDataset& orders = m_pass.todayOrders();
    // A closed or empty dataset has no current reservation to open.
    if (!orders.isOpen() || orders.isEmpty())
        return;
    if (m_tiles.run(tile::ReservationEditor, &m_board, {{}, {}, false, orders.field(QStringLiteral("Aut_ID")).asInteger()}))
        refresh();
}

} // namespace kv
