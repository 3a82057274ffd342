/*
 * The technician board's main window: a technician list on the left, waiting and running service
 * tiles on the right, and commands and a status bar at the bottom. User input goes to the
 * ServiceBoard for loading, starting and ending services, and to TechnicianCards for writing
 * cards. The window supplies both with dialog callbacks and redraws from the board's lists after
 * each change. The clock tick drives the reloads and keeps focus in the technician box. Tiles are
 * plain children of each scroll box's inner widget, laid out by hand on each resize and paged by
 * whole tile rows.
 */
#include "techboard/UMain.h"

#include "framework/widgets/DataLabel.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/StatusTexts.h"
#include "framework/operators/UBaseLogin.h"
#include "framework/session/UDM.h"
#include "framework/options/USysOption.h"
#include "frontdesk/board/RoomColors.h"
#include "frontdesk/workday/TechnicianPictures.h"
#include "techboard/TechnicianDialogs.h"
#include "techboard/TileButton.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kv::techboard {

namespace {

// Dynamic properties of the tile boxes and their tiles.
constexpr char TileRowsProperty[] = "tileRows";
// Marks a live tile. buildTiles sets it to false on tiles queued for deletion, so tilesOf skips
// them while findChildren still returns them.
constexpr char TileProperty[] = "serviceTile";
// Holds the single QColor that buildTiles paints every tile of a box with.
constexpr char TileColourProperty[] = "tileColour";
// The icon size for view mode 0; modes 1 and 2 use SmallIconSize.
constexpr int IconModeIconSize = 48;
constexpr int SmallIconSize = 20;

// Gives the title and filter buttons one look: a named, flat tool button with its text beside the
// icon.
QToolButton* toolButton(const char* name, const QString& text, QWidget* parent)
{
    auto* button = named(new QToolButton(parent), name);
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

} // namespace

TFrmMain::TFrmMain(TDM& dm, QWidget* parent)
    : ProgramMainWindow(dm, SessionFiles::tech(), parent)
    , m_board(session(), dm)
    , m_cards(session(), dm)
{
    setWindowTitle(QStringLiteral("技师服务系统"));

    // The board and the card writer reach these dialogs only through the callbacks. Each callback
    // captures this window and parents its dialog to it.
    m_board.dialogs().identify = [this] { return findTechnician(session(), this->dm(), this); };
    m_board.dialogs().pickItem = [this](ClientDataset& items) { pickItem(session(), items, this); };
    m_cards.dialogs().systemLogin = [this] { return Login(); };
    m_cards.dialogs().swipeCard = [this] { return swipeTechnicianCard(session(), this); };

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* sides = new QHBoxLayout;
    sides->addWidget(buildTechnicianSide());
    sides->addWidget(buildServiceSide(), 1);
    layout->addLayout(sides, 1);
    layout->addWidget(buildCommandBar());
    setCentralWidget(central);
    buildStatusBar();

    // Ctrl+F1 is an action on the window, so it fires while the window is active whichever child
    // has focus.
    auto* captions = new QAction(this);
    captions->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    addAction(captions);
    connect(captions, &QAction::triggered, this, &TFrmMain::ctrlF1Execute);
}

TFrmMain::~TFrmMain() = default;

// ---- building ----------------------------------------------------------------------------------------

QWidget* TFrmMain::buildTechnicianSide()
{
    auto* side = new QWidget(this);
    side->setFixedWidth(300);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* title = new QHBoxLayout;
    title->addWidget(named(new QLabel(QStringLiteral("技师列表"), side), "Label1"), 1);
    QToolButton* modes = toolButton("sbtViewMode", QStringLiteral("显示模式"), side);
    modes->setPopupMode(QToolButton::InstantPopup);
    auto* menu = named(new QMenu(modes), "PMViewMode");
    // Menu entries 0 to 3 map to setViewMode's modes in order: large icons, small icons, list and
    // report.
    const char* actionNames[] = {"PMLargeIcon", "PMSmallIcon", "PMList", "PMReport"};
    const QString texts[] = {QStringLiteral("大图标"), QStringLiteral("小图标"), QStringLiteral("列表显示"),
                             QStringLiteral("报表模式")};
    for (int mode = 0; mode < 4; ++mode) {
        QAction* action = menu->addAction(texts[mode]);
        action->setObjectName(QString::fromLatin1(actionNames[mode]));
        connect(action, &QAction::triggered, this, [this, mode] { setViewMode(mode); });
    }
    modes->setMenu(menu);
    title->addWidget(modes);
    layout->addLayout(title);

    m_icons = named(new QListWidget(side), "LV");
    m_icons->setMovement(QListView::Static);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setWordWrap(true);
    m_report = named(new QTreeWidget(side), "LVReport");
    m_report->setRootIsDecorated(false);
    m_report->setHeaderLabels({QStringLiteral("技师"), QStringLiteral("编号"), QStringLiteral("姓名"),
                               QStringLiteral("状态"), QStringLiteral("性别")});
    m_report->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_icons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_report->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Queued: the card's dialogs open after the double click's own mouse events are over, or the
    // dialog shown after the login would not take the mouse.
    connect(m_icons, &QListWidget::itemDoubleClicked, this, &TFrmMain::writeCardForSelected, Qt::QueuedConnection);
    connect(m_report, &QTreeWidget::itemDoubleClicked, this, &TFrmMain::writeCardForSelected, Qt::QueuedConnection);
    // Page 0 of the stack is the icon list and page 1 the report tree; setViewMode switches
    // between them.
    m_views = new QStackedWidget(side);
    m_views->addWidget(m_icons);
    m_views->addWidget(m_report);
    layout->addWidget(m_views, 1);

    auto* filters = new QGridLayout;
    // Each state word gets one filter button, two per grid row, so tag 5 lands at row 2, column 1.
    for (int tag = 0; tag < int(TechnicianBoard::stateWords().size()); ++tag) {
        QToolButton* filter = toolButton(qPrintable(QStringLiteral("sbtState%1").arg(tag)),
                                         TechnicianBoard::stateWords().at(tag), side);
        filter->setIcon(statePicture(tag));
        filter->setIconSize(QSize(24, 24));
        connect(filter, &QToolButton::clicked, this, [this, tag] { showTechnicians(tag); });
        filters->addWidget(filter, tag / 2, tag % 2);
    }
    layout->addLayout(filters);
    QPushButton* all = namedButton("sbtAll", QStringLiteral("显示全部技师"), side);
    // AllStates drops the state filter.
    connect(all, &QPushButton::clicked, this, [this] { showTechnicians(TechnicianBoard::AllStates); });
    layout->addWidget(all);

    auto* find = new QHBoxLayout;
    find->addWidget(named(new QLabel(QStringLiteral("技师编号"), side), "Label2"));
    m_technicianBox = named(new QLineEdit(side), "edtEID");
    QFont large = m_technicianBox->font();
    large.setPointSize(large.pointSize() + 4);
    m_technicianBox->setFont(large);
    m_technicianBox->setMaxLength(50);
    // Return hands the typed text to the board; see technicianEntered.
    connect(m_technicianBox, &QLineEdit::returnPressed, this, &TFrmMain::technicianEntered);
    find->addWidget(m_technicianBox, 1);
    QPushButton* findButton = namedButton("sbtFind", QStringLiteral("查找"), side);
    connect(findButton, &QPushButton::clicked, this, &TFrmMain::findTechnicianServices);
    find->addWidget(findButton);
    layout->addLayout(find);
    layout->addWidget(named(new QLabel(QStringLiteral("刷卡或输入编号，“+房号”上钟，“-房号”下钟"), side), "Label3"));
    // The window starts in mode 0, large icons.
    setViewMode(0);
    return side;
}

QScrollArea* TFrmMain::buildTileBox(const char* name, int rows, int colourValue)
{
    // Each tile box stores its row count and tile colour as properties, so building, layout and
    // paging need only the box pointer.
    auto* box = named(new QScrollArea(this), name);
    box->setProperty(TileRowsProperty, rows);
    box->setProperty(TileColourProperty, fromStoredColor(colourValue));
    box->setWidget(new QWidget);
    // The inner widget is not resizable because layoutTiles sets its size to fit every tile.
    box->setWidgetResizable(false);
    // The scroll bars are hidden, but the page buttons still scroll by setting the vertical bar's
    // value.
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Viewport resizes reach this window's eventFilter, which lays the tiles out again.
    box->viewport()->installEventFilter(this);
    return box;
}

QWidget* TFrmMain::buildServiceSide()
{
    auto* side = new QWidget(this);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adds a header with the title and the page buttons, then the box with its stretch factor, to
    // the side's column.
    const auto boxWithPages = [&](const char* labelName, const QString& title, QScrollArea* box, const char* upName,
                                  const char* downName, int stretch) {
        auto* header = new QHBoxLayout;
        header->addWidget(named(new QLabel(title, side), labelName), 1);
        QPushButton* up = namedButton(upName, QStringLiteral("上一页"), side);
        QPushButton* down = namedButton(downName, QStringLiteral("下一页"), side);
        connect(up, &QPushButton::clicked, this, [this, box] { pageTiles(box, -1); });
        connect(down, &QPushButton::clicked, this, [this, box] { pageTiles(box, 1); });
        header->addWidget(up);
        header->addWidget(down);
        layout->addLayout(header);
        layout->addWidget(box, stretch);
    };
    m_waitingBox = buildTileBox("SPJGWay", WaitingRows, WaitingColorValue);
    m_runningBox = buildTileBox("SPBusy", RunningRows, RunningColorValue);
    // The waiting box shows four rows and the running box two: a tile of each has the same height.
    boxWithPages("Label4", QStringLiteral("等待上钟的服务（点击开始上钟）"), m_waitingBox, "sbtWayUp", "sbtWayDown", 2);
    boxWithPages("Label5", QStringLiteral("正在上钟的服务（点击结束下钟）"), m_runningBox, "sbtBusyUp", "sbtBusyDown", 1);
    return side;
}

QWidget* TFrmMain::buildCommandBar()
{
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    // Connects a named button to a slot of this window; close is QWidget's own slot.
    const auto command = [&](const char* name, const QString& text, auto slot) {
        QPushButton* button = namedButton(name, text, bar);
        button->setMinimumSize(110, 36);
        connect(button, &QPushButton::clicked, this, slot);
        layout->addWidget(button);
    };
    command("sbtReload", QStringLiteral("消费内容"), &TFrmMain::reloadBoard);
    command("sbtOption", QStringLiteral("系统参数"), &TFrmMain::openOptions);
    layout->addStretch();
    command("sbtClose", QStringLiteral("关闭系统"), &QWidget::close);
    return bar;
}

void TFrmMain::buildStatusBar()
{
    const auto panel = [this](const char* name, int width) {
        auto* label = named(new DataLabel(this), name);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setMinimumWidth(width);
        return label;
    };
    m_clockPanel = panel("StatusClock", 190);
    m_connectionPanel = panel("StatusConnection", 110);
    m_operatorPanel = panel("StatusOperator", 110);
    m_note = panel("StatusNote", 80);
    m_marquee = panel("lblMsg", 200);
    // An Ignored horizontal policy lets a long marquee text be cut off instead of widening the
    // status bar.
    m_marquee->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    showConnectionStatusIn(m_connectionPanel);
    statusBar()->addWidget(m_clockPanel);
    statusBar()->addWidget(m_connectionPanel);
    statusBar()->addWidget(m_operatorPanel);
    statusBar()->addWidget(m_note);
    // The note panel stays hidden until afterAction gives it a failure text.
    m_note->hide();
    statusBar()->addWidget(m_marquee, 1);
    statusBar()->addPermanentWidget(makeSkinBox());
}

// ---- start ---------------------------------------------------------------------------------------------

bool TFrmMain::afterConnect()
{
    // Creates the VIPimage folder under the ini path and returns true whether or not mkpath
    // succeeds.
    QDir().mkpath(session().iniPath(QStringLiteral("VIPimage")));
    return true;
}

void TFrmMain::beforeClock()
{
    // Resets the reload cycle's tick count before the clock starts.
    m_board.cycle().TimerTicks = ReloadCycle::TicksAtStart;
}

bool TFrmMain::Login()
{
    // The dialog's result decides the return. On success the operator's name appears in brackets
    // in the status bar, and this same login serves both card writing and the options.
    TFrmBaseLogin dialog(session(), dm(), windowTitle(), this);
    session().runModal(dialog);
    if (dialog.Result())
        m_operatorPanel->setText(QStringLiteral("【") + session().UserName + QStringLiteral("】"));
    return dialog.Result();
}

// ---- the clock ---------------------------------------------------------------------------------------

void TFrmMain::Timer1Timer()
{
    m_clockPanel->setText(mainClockText(session().now()));
    // A keyboard-wedge card reader types into the technician box.
    m_technicianBox->setFocus();
    // tick() reports what this tick is due for: a periodic reload, the first reload, or neither.
    const ReloadCycle::Work work = m_board.cycle().tick();
    if (work.periodicReload) {
        // The timer is stopped around a periodic reload and restarted only when the window is not
        // ending. The marquee is refreshed only on periodic reloads.
        Timer1()->stop();
        reloadBoard();
        if (!isEnding())
            Timer1()->start();
        RefreshMarquee();
    }
    // The first reload leaves the timer and the marquee alone.
    if (work.firstReload)
        reloadBoard();
}

// ---- the board ---------------------------------------------------------------------------------------

void TFrmMain::reloadBoard()
{
    m_board.reload();
    showBoard();
}

void TFrmMain::showBoard()
{
    showTechnicianList();
    // Waiting tiles are numbered and start a service when clicked; running tiles end one.
    buildTiles(m_waitingBox, m_board.waiting(), true);
    buildTiles(m_runningBox, m_board.running(), false);
}

void TFrmMain::buildTiles(QScrollArea* box, const QList<ServiceLine>& lines, bool waiting)
{
    // A tile may be the one whose click is being handled.
    for (TileButton* old : box->widget()->findChildren<TileButton*>(Qt::FindDirectChildrenOnly)) {
        // Old tiles are hidden and deleted later, not at once, and flagged false so that tilesOf
        // and layoutTiles ignore them until they are gone.
        old->hide();
        old->deleteLater();
        old->setProperty(TileProperty, false);
    }
    const QColor colour = box->property(TileColourProperty).value<QColor>();
    // Waiting tiles are numbered from 1 in list order.
    int number = 0;
    for (const ServiceLine& line : lines) {
        auto* tile = new TileButton(waiting ? waitingTileText(++number, line) : runningTileText(line), colour,
                                    box->widget());
        tile->setProperty(TileProperty, true);
        // The id and employee are copied into the click lambdas, so a click does not read lines
        // afterwards.
        const qint64 id = line.autId;
        const QString employee = line.employeeId;
        if (waiting)
            connect(tile, &TileButton::clicked, this, [this, id] { startService(id); });
        else
            connect(tile, &TileButton::clicked, this, [this, id, employee] { endService(id, employee); });
        tile->show();
    }
    // Each rebuild scrolls the box back to the top.
    box->verticalScrollBar()->setValue(0);
    layoutTiles(box);
}

void TFrmMain::layoutTiles(QScrollArea* box)
{
    // tileRect places each tile by its index from the viewport size and the box's row count. The
    // inner widget is then made at least as large as the viewport, at least one tile wide, and
    // tall enough for all the tiles.
    const int rows = box->property(TileRowsProperty).toInt();
    const QSize area = box->viewport()->size();
    int index = 0;
    for (TileButton* tile : tilesOf(box))
        tile->setGeometry(tileRect(index++, area.width(), area.height(), rows));
    box->widget()->resize(std::max(area.width(), TileWidth),
                          std::max(area.height(), tilesHeight(index, area.width(), area.height(), rows)));
}

QList<TileButton*> TFrmMain::tilesOf(const QScrollArea* box)
{
    QList<TileButton*> tiles;
    for (TileButton* tile : box->widget()->findChildren<TileButton*>(Qt::FindDirectChildrenOnly)) {
        if (tile->property(TileProperty).toBool())
            tiles << tile;
    }
    return tiles;
}

void TFrmMain::pageTiles(QScrollArea* box, int direction)
{
    QScrollBar* bar = box->verticalScrollBar();
    const int rows = box->property(TileRowsProperty).toInt();
    // A page moves by rows tile heights. If tileHeight gives 50 for a 4-row box, Next adds 200
    // pixels, and the scroll bar clamps the value at its ends.
    bar->setValue(bar->value() + direction * rows * tileHeight(box->viewport()->height(), rows));
}

void TFrmMain::startService(qint64 lineId)
{
    afterAction(m_board.startService(lineId));
}

void TFrmMain::endService(qint64 lineId, const QString& employeeId)
{
    afterAction(m_board.endService(lineId, employeeId));
}

void TFrmMain::afterAction(ServiceBoard::Outcome outcome)
{
    // Only a Failed outcome shows the board's failure text; any other outcome clears and hides the
    // note. The board is redrawn after every action.
    m_note->setText(outcome == ServiceBoard::Outcome::Failed ? m_board.failure() : QString());
    m_note->setVisible(!m_note->text().isEmpty());
    showBoard();
}

void TFrmMain::technicianEntered()
{
    const QString text = m_technicianBox->text();
    // The box is cleared before the board acts, so it is empty for the next swipe or entry.
    m_technicianBox->clear();
    afterAction(m_board.enterText(text));
}

void TFrmMain::findTechnicianServices()
{
    // An empty box first asks for a number, and whatever InputNumber returns, even empty, becomes
    // the reload filter. The box keeps that text afterwards.
    if (m_technicianBox->text().isEmpty())
        m_technicianBox->setText(session().InputNumber(false, Money()));
    m_board.reload(m_technicianBox->text());
    showBoard();
}

QString TFrmMain::statusNote() const
{
    // The current failure text. It is empty after any action that did not fail, and a find does
    // not change it.
    return m_note->text();
}

// ---- the technician list -------------------------------------------------------------------------------

void TFrmMain::setViewMode(int mode)
{
    m_viewMode = mode;
    // Mode 3 shows the report tree and leaves the icon list's settings as they were.
    m_views->setCurrentWidget(mode == 3 ? static_cast<QWidget*>(m_report) : m_icons);
    if (mode == 3)
        return;
    // Mode 2 is a single top-to-bottom column. Modes 0 and 1 wrap left to right on fixed grid
    // cells of 90x84 and 130x28.
    m_icons->setViewMode(mode == 2 ? QListView::ListMode : QListView::IconMode);
    m_icons->setFlow(mode == 2 ? QListView::TopToBottom : QListView::LeftToRight);
    m_icons->setWrapping(mode != 2);
    const int icon = mode == 0 ? IconModeIconSize : SmallIconSize;
    m_icons->setIconSize(QSize(icon, icon));
    m_icons->setGridSize(mode == 0 ? QSize(90, 84) : mode == 1 ? QSize(130, 28) : QSize());
}

void TFrmMain::showTechnicians(int stateTag)
{
    m_board.loadTechnicians(stateTag);
    showTechnicianList();
}

void TFrmMain::showTechnicianList()
{
    // The selection is saved by employee id before the views are cleared and restored afterwards,
    // so a reload keeps the chosen technician if that technician is still listed.
    const QString selected = selectedTechnician();
    m_icons->clear();
    m_report->clear();
    for (const TechnicianEntry& entry : m_board.technicians()) {
        const QIcon picture = statePicture(entry.picture);
        // Both views are filled in parallel, and each item carries the EID under Qt::UserRole for
        // selection and card writing.
        auto* icon = new QListWidgetItem(picture, entry.caption(), m_icons);
        icon->setData(Qt::UserRole, entry.EID);
        icon->setToolTip(entry.state);
        auto* row = new QTreeWidgetItem(m_report, {entry.caption(), entry.EID, entry.EName, entry.state, entry.Sex});
        row->setIcon(0, picture);
        row->setData(0, Qt::UserRole, entry.EID);
    }
    if (!selected.isEmpty())
        selectTechnician(selected);
}

QString TFrmMain::selectedTechnician() const
{
    // The id is read from the view that is shown. An item that is current but not selected gives
    // an empty id.
    if (m_viewMode == 3) {
        const QTreeWidgetItem* row = m_report->currentItem();
        return row && row->isSelected() ? row->data(0, Qt::UserRole).toString() : QString();
    }
    const QListWidgetItem* icon = m_icons->currentItem();
    return icon && icon->isSelected() ? icon->data(Qt::UserRole).toString() : QString();
}

void TFrmMain::selectTechnician(const QString& employeeId)
{
    // Both views are updated so that switching modes keeps the selection. If two entries share an
    // id, the last match becomes current.
    for (int i = 0; i < m_icons->count(); ++i) {
        if (m_icons->item(i)->data(Qt::UserRole).toString() == employeeId)
            m_icons->setCurrentRow(i);
    }
    for (int i = 0; i < m_report->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_report->topLevelItem(i);
        if (row->data(0, Qt::UserRole).toString() == employeeId)
            m_report->setCurrentItem(row);
    }
}

void TFrmMain::writeCardForSelected()
{
    // When nothing is selected the id is empty, and writeCard returns false after its login step.
    m_cards.writeCard(selectedTechnician());
}

// ---- options and the company text -----------------------------------------------------------------

void TFrmMain::openOptions()
{
    // Options need a successful login every time, unlike card writing, which asks once per run.
    if (!Login())
        return;
    TFrmSysOption options(session(), dm(), this);
    session().runModal(options);
    // Company info is reloaded after the options dialog closes, so the marquee shows any change at
    // once.
    session().LoadCompanyInfo();
    RefreshMarquee();
}

void TFrmMain::RefreshMarquee()
{
    m_marquee->setText(marqueeText(session()));
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // A resize of either viewport lays out that box's tiles again. Every event then goes on to the
    // base filter.
    if (event->type() == QEvent::Resize) {
        if (watched == m_waitingBox->viewport())
            layoutTiles(m_waitingBox);
        else if (watched == m_runningBox->viewport())
            layoutTiles(m_runningBox);
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace kv::techboard
