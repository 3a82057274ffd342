#include "frontdesk/workday/UBaseRoomJSEmp.h"

#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/GridMenus.h"
#include "framework/grids/GridPreview.h"
#include "frontdesk/workday/TechnicianPictures.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace kv {

TFrmBaseRoomJSEmp::TFrmBaseRoomJSEmp(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_board(session, dm)
{
    setObjectName(QStringLiteral("FrmBaseRoomJSEmp"));
    setWindowTitle(QStringLiteral("技师管理"));
    m_model = new QStandardItemModel(0, 4, this);
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("状态"), QStringLiteral("性别")});
    m_icons = named(new QListView(this), "LV");
    m_icons->setModel(m_model);
    m_icons->setMovement(QListView::Static);
    m_icons->setResizeMode(QListView::Adjust);
    m_report = named(new QTreeView(this), "LVReport");
    m_report->setModel(m_model);
    m_report->setRootIsDecorated(false);
    m_report->setSelectionModel(m_icons->selectionModel());
    m_views = new QStackedWidget(this);
    m_views->addWidget(m_icons);
    m_views->addWidget(m_report);

    m_grid = named(new DataGrid(this), "DBGridEh1");
    m_grid->setColumns({{QStringLiteral("R_ID"), QStringLiteral("手牌(房号)"), 80},
                        {QStringLiteral("G_Name"), QStringLiteral("项目"), 130},
                        {QStringLiteral("EID"), QStringLiteral("工号"), 60},
                        {QStringLiteral("EName"), QStringLiteral("技师"), 80},
                        {QStringLiteral("BeginDate"), QStringLiteral("开始时间"), 145},
                        {QStringLiteral("UseTime"), QStringLiteral("时长"), 50},
                        {QStringLiteral("TotalTime"), QStringLiteral("已用时间"), 60},
                        {QStringLiteral("BNo"), QStringLiteral("单号"), 110}});
    m_grid->setDataset(&m_board.runningServices());
    m_grid->setTitleSorting(true);
    buildMenus();

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_views, 1);
    leftLayout->addWidget(buildFilters());
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(left);
    splitter->addWidget(m_grid);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    setViewStyle(0);
    resize(820, 620);
}

QWidget* TFrmBaseRoomJSEmp::buildFilters()
{
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int tag = 0; tag < int(TechnicianBoard::stateWords().size()); ++tag) {
        auto* filter = new QToolButton(bar);
        filter->setObjectName(QStringLiteral("sbtState%1").arg(tag));
        filter->setIcon(statePicture(tag));
        filter->setText(TechnicianBoard::stateWords().at(tag));
        filter->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        filter->setAutoRaise(true);
        connect(filter, &QToolButton::clicked, this, [this, tag] { loadTechnicians(tag); });
        layout->addWidget(filter);
    }
    layout->addStretch();
    QPushButton* refresh = namedButton("btnRefresh", QStringLiteral("刷新"), bar);
    connect(refresh, &QPushButton::clicked, this, [this] { loadTechnicians(); });
    QPushButton* close = namedButton("btnClose", QStringLiteral("关闭"), bar);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(refresh);
    layout->addWidget(close);
    return bar;
}

void TFrmBaseRoomJSEmp::buildMenus()
{
    m_stateMenu = named(new QMenu(this), "PM");
    for (int tag = 0; tag < int(TechnicianBoard::stateWords().size()); ++tag) {
        QAction* action = m_stateMenu->addAction(statePicture(tag), TechnicianBoard::stateWords().at(tag));
        action->setObjectName(QStringLiteral("PMState%1").arg(tag));
        connect(action, &QAction::triggered, this, [this, tag] { setSelectedState(tag); });
    }
    m_stateMenu->addSeparator();
    QMenu* styles = m_stateMenu->addMenu(QStringLiteral("显示方式"));
    const QString names[] = {QStringLiteral("大图标"), QStringLiteral("小图标"), QStringLiteral("列表显示"),
                             QStringLiteral("报表模式")};
    for (int style = 0; style < 4; ++style)
        connect(styles->addAction(names[style]), &QAction::triggered, this, [this, style] { setViewStyle(style); });
    for (QAbstractItemView* view : std::initializer_list<QAbstractItemView*>{m_icons, m_report}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint& position) { m_stateMenu->popup(view->viewport()->mapToGlobal(position)); });
    }

    m_gridMenu = named(new QMenu(this), "GridPM");
    connect(m_gridMenu->addAction(QStringLiteral("编辑显示列")), &QAction::triggered, this, &TFrmBaseRoomJSEmp::editColumns);
    connect(m_gridMenu->addAction(QStringLiteral("打印")), &QAction::triggered, this, &TFrmBaseRoomJSEmp::print);
    popUpOnRightClick(*m_grid, *m_gridMenu);
}

void TFrmBaseRoomJSEmp::FormShow()
{
    TFrmBase::FormShow();
    if (m_prepared)
        return;
    m_prepared = true;
    m_board.loadRunningServices();
    m_session.ApplyGridSettings(*m_grid, objectName());
    loadTechnicians();
}

void TFrmBaseRoomJSEmp::closeEvent(QCloseEvent* event)
{
    if (m_prepared)
        m_session.SaveGridSettings(*m_grid, objectName());
    m_prepared = false;
    TFrmBase::closeEvent(event);
}

void TFrmBaseRoomJSEmp::loadTechnicians(int stateTag)
{
    m_entries = m_board.technicians(stateTag);
    m_model->removeRows(0, m_model->rowCount());
    for (const TechnicianEntry& entry : m_entries) {
        auto* caption = new QStandardItem(statePicture(entry.picture), entry.caption());
        caption->setEditable(false);
        QList<QStandardItem*> row{caption, new QStandardItem(entry.EName), new QStandardItem(entry.state),
                                  new QStandardItem(entry.Sex)};
        for (QStandardItem* item : row)
            item->setEditable(false);
        m_model->appendRow(row);
    }
}

int TFrmBaseRoomJSEmp::selectedRow() const
{
    const QModelIndex current = m_icons->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TFrmBaseRoomJSEmp::setSelectedState(int stateTag)
{
    const int row = selectedRow();
    if (row < 0 || row >= m_entries.size())
        return;
    m_board.setState(m_entries.at(row).EID, stateTag);
    m_model->item(row, 0)->setIcon(statePicture(stateTag));
}

void TFrmBaseRoomJSEmp::setViewStyle(int style)
{
    if (style == 3) {
        m_views->setCurrentWidget(m_report);
        return;
    }
    m_views->setCurrentWidget(m_icons);
    m_icons->setViewMode(style == 2 ? QListView::ListMode : QListView::IconMode);
    m_icons->setIconSize(style == 0 ? QSize(48, 48) : QSize(20, 20));
    m_icons->setGridSize(style == 0 ? QSize(110, 80) : style == 1 ? QSize(120, 28) : QSize());
    m_icons->setFlow(style == 2 ? QListView::TopToBottom : QListView::LeftToRight);
    m_icons->setWrapping(true);
}

void TFrmBaseRoomJSEmp::editColumns()
{
    if (m_session.EditGridColumns(objectName()))
        m_session.ApplyGridSettings(*m_grid, objectName());
}

void TFrmBaseRoomJSEmp::print()
{
    previewGrid(m_session, *m_grid, windowTitle(), this);
}

} // namespace kv
