/*
 * Shows the stock on hand of each goods per branch as a read-only list that can be grouped by
 * branch, type, category or brand. Under it, a stock-alarm grid lists goods either over their
 * maximum or under their minimum, chosen by two radio buttons. The alarm grid is first loaded and
 * given its saved column settings on the first show. Its settings are saved once, whether the
 * window ends through closeEvent or done.
 */
#include "stock/UFindStoreSum.h"

#include "framework/widgets/Captions.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/grids/GridMenus.h"
#include "framework/grids/PatternParts.h"
#include "stock/StockOnHand.h"
#include "ui/WaitCursor.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

namespace {

QList<DataGridColumn> goodsColumns()
{
    QList<DataGridColumn> columns = {{QStringLiteral("EFD"), QStringLiteral("分店"), 80},
                                     {QStringLiteral("G_ID"), QStringLiteral("编号"), 80},
                                     {QStringLiteral("G_Name"), QStringLiteral("名称"), 150},
                                     {QStringLiteral("G_Unit"), QStringLiteral("单位"), 50},
                                     {QStringLiteral("TypeName"), QStringLiteral("类别"), 80},
                                     {QStringLiteral("MarkName"), QStringLiteral("品牌"), 80},
                                     {QStringLiteral("G_BarCode"), QStringLiteral("条码"), 110},
                                     {QStringLiteral("G_PY"), QStringLiteral("拼音码"), 70},
                                     {QStringLiteral("Amount"), QStringLiteral("库存数量"), 80}};
    // The first column, the branch, gets a row-count footer.
    columns.first().footer = FooterKind::Count;
    return columns;
}

ListWindow::Config stockListConfig(TCanYinPublic& session)
{
    ListWindow::Config config;
    config.provider = QStringLiteral("DPSQL");
    // The no-discount column appears only in the main list, not in the alarm grid.
    config.columns = goodsColumns() << DataGridColumn{QStringLiteral("isCH"), QStringLiteral("不打折"), 60};
    config.groupings = {
        ListWindow::typeListGrouping("CBEFD", QStringLiteral("分店"), typeKindName(session, schema::TypeKind::Branch),
                                     QStringLiteral("EFD")),
        ListWindow::dictionaryGrouping("CBGType", QStringLiteral("类型"), QStringLiteral("Gtype"), QStringLiteral("Gtype")),
        ListWindow::typeListGrouping("CBTypeName", QStringLiteral("类别"),
                                     typeKindName(session, schema::TypeKind::GoodsCategory), QStringLiteral("TypeName")),
        ListWindow::typeListGrouping("CBMarkName", QStringLiteral("品牌"), typeKindName(session, schema::TypeKind::Brand),
                                     QStringLiteral("MarkName"))};
    config.excelImport = false;
    config.loadOnShow = false;
    return config;
}

} // namespace

TFrmFindStoreSum::TFrmFindStoreSum(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : ListWindow(session, dm, stockListConfig(session), parent)
{
    setObjectName(QStringLiteral("FrmFindStoreSum"));
    setWindowTitle(QStringLiteral("商品库存量"));
    prepareDataset(m_alarms, QStringLiteral("CDDetail"), QStringLiteral("DPSQL"), dm);
    // A read-only window: no editor, nothing to add or delete.
    for (const char* name : {"sptNew", "sptOK", "sptDelete"})
        toolbar()->findChild<QToolButton*>(QLatin1String(name))->hide();
    // Only the column-editing entry stays visible in the main grid's menu.
    for (QAction* action : GridPM().actions())
        action->setVisible(action->objectName() == QLatin1String("pmField"));
    QToolButton* alarmPrint = addToolButton("sptPrintAlarm", QStringLiteral("打印预警"), QStyle::SP_FileDialogContentsView,
                                            [this] { printAlarms(); });
    auto* tools = static_cast<QHBoxLayout*>(toolbar()->layout());
    // Places the alarm print button right after the edit button.
    tools->insertWidget(tools->indexOf(toolbar()->findChild<QToolButton*>(QStringLiteral("sptEdit"))) + 1, alarmPrint);
    addBelowGrid(buildAlarmPanel());
}

QWidget* TFrmFindStoreSum::buildAlarmPanel()
{
    auto* panel = named(new QGroupBox(QStringLiteral("库存预警"), this), "GBAlarm");
    m_overMaximum = named(new QRadioButton(QStringLiteral("超出库存上限"), panel), "RBMax");
    m_underMinimum = named(new QRadioButton(QStringLiteral("低于库存下限"), panel), "RBMin");
    // Checked before the toggled handlers are connected, so building the panel loads nothing.
    // FormShow does the first load.
    m_overMaximum->setChecked(true);
    for (QRadioButton* box : {m_overMaximum, m_underMinimum}) {
        // Switching fires toggled on both buttons, and only the newly checked one reloads. That
        // gives one query per switch.
        connect(box, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                loadAlarms();
        });
    }
    m_alarmGrid = named(new DataGrid(panel), "DBGridEh1");
    m_alarmGrid->setColumns(goodsColumns() << DataGridColumn{QStringLiteral("Num"), QStringLiteral("上下限"), 60});
    m_alarmGrid->setDataset(&m_alarms);
    m_alarmGrid->setTitleSorting(true);
    m_alarmGrid->setMinimumHeight(170);
    auto* menu = named(new QMenu(QStringLiteral("预警表格菜单"), this), "AlarmPM");
    QAction* columns = menu->addAction(QStringLiteral("编辑显示列"));
    columns->setObjectName(QStringLiteral("pmAlarmField"));
    connect(columns, &QAction::triggered, this, &TFrmFindStoreSum::editAlarmColumns);
    popUpOnRightClick(*m_alarmGrid, *menu);

    auto* choices = new QHBoxLayout;
    choices->addWidget(m_overMaximum);
    choices->addWidget(m_underMinimum);
    choices->addStretch();
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(choices);
    layout->addWidget(m_alarmGrid);
    return panel;
}

QString TFrmFindStoreSum::statementFor(const QString& condition) const
{
    return stock::stockListStatement(condition);
}

std::unique_ptr<TFrmBase> TFrmFindStoreSum::createEditor(const QVariant&)
{
    // No editor exists for this window, so nothing opens from the list.
    return nullptr;
}

void TFrmFindStoreSum::FormShow()
{
    ListWindow::FormShow();
    // The alarm grid is set up only on the first show. Later shows refresh only the main list.
    if (m_alarmsPrepared)
        return;
    m_alarmsPrepared = true;
    showSearchPage(1);
    loadAlarms();
    m_session.ApplyGridSettings(*m_alarmGrid, alarmKey());
}

void TFrmFindStoreSum::loadAlarms()
{
    WaitCursor wait;
    m_alarms.close();
    // Clears any sort left from the alarm grid's title sorting before the new rows are opened.
    m_alarms.clearSort();
    m_alarms.open(stock::stockAlarmStatement(m_underMinimum->isChecked() ? stock::StockAlarm::UnderMinimum
                                                                           : stock::StockAlarm::OverMaximum));
}

void TFrmFindStoreSum::printAlarms()
{
    if (m_alarms.isOpen())
        printGrid(*m_alarmGrid);
}

void TFrmFindStoreSum::editAlarmColumns()
{
    if (m_session.EditGridColumns(alarmKey()))
        m_session.ApplyGridSettings(*m_alarmGrid, alarmKey());
}

void TFrmFindStoreSum::saveAlarmSettings()
{
    // Saves only if the grid's settings were applied on a first show, and at most once, because
    // both closeEvent and done call this.
    if (m_alarmsPrepared && !m_alarmSettingsSaved) {
        m_alarmSettingsSaved = true;
        m_session.SaveGridSettings(*m_alarmGrid, alarmKey());
    }
}

void TFrmFindStoreSum::closeEvent(QCloseEvent* event)
{
    saveAlarmSettings();
    ListWindow::closeEvent(event);
}

void TFrmFindStoreSum::done(int result)
{
    saveAlarmSettings();
    ListWindow::done(result);
}

} // namespace kv
