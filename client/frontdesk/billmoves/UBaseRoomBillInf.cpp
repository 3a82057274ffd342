/*
 * Shows one bill read-only on four tab pages: its header, its room rows, its consumption lines and
 * its operation log. Each page is a SettingsGrid over its own ClientDataset, and all four datasets
 * use the DM socket connection with provider "DPSQL". BillNo must be set before prepare().
 * prepare() first has the session recalculate the bill, then opens every dataset by that bill
 * number, then applies the grids' stored settings. done() saves those settings on any close.
 */
#include "frontdesk/billmoves/UBaseRoomBillInf.h"

#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "frontdesk/billmoves/SettingsGrid.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kv::frontdesk {

namespace {

// Fixed columns for the header grid: field name, caption and width.
QList<DataGridColumn> headerColumns()
{
    QList<DataGridColumn> columns{{QStringLiteral("BNo"), QStringLiteral("单号"), 140},
                                  {QStringLiteral("R_ID"), QStringLiteral("手牌(房号)"), 80},
                                  {QStringLiteral("YJTotal"), QStringLiteral("押金"), 80},
                                  {QStringLiteral("XFTotal"), QStringLiteral("消费金额"), 80},
                                  {QStringLiteral("Total"), QStringLiteral("应收金额"), 80},
                                  {QStringLiteral("XFMnum"), QStringLiteral("人数"), 50},
                                  {QStringLiteral("XFBeginDate"), QStringLiteral("开始计时"), 140},
                                  {QStringLiteral("Discount"), QStringLiteral("折扣"), 60}};
    // These are positions in the list above (YJTotal, XFTotal and Total), so reordering the list
    // changes which columns are formatted as money.
    for (int i : {2, 3, 4})
        columns[i].money = true;
    return columns;
}

} // namespace

TFrmBaseRoomBillInf::TFrmBaseRoomBillInf(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("FrmBaseRoomBillInf"));
    setWindowTitle(QStringLiteral("账单信息"));
    auto* pages = named(new QTabWidget(this), "PageControl1");
    // One entry per page, and the array order is the tab order. Each grid's settings are stored
    // under the grid name given here.
    const struct {
        ClientDataset* rows;
        const char* name;
        const char* grid;
        QString caption;
    } sources[] = {{&TCDMaster, "TCDMaster", "DBGridEh1", QStringLiteral("账单")},
                   {&TCDMasterRoom, "TCDMasterRoom", "DBGridEh2", QStringLiteral("房台")},
                   {&TCDDetail, "TCDDetail", "DBGridEh3", QStringLiteral("消费明细")},
                   {&TCDLog, "TCDLog", "DBGridEh4", QStringLiteral("操作日志")}};
    for (const auto& source : sources) {
        source.rows->setObjectName(QString::fromLatin1(source.name));
        source.rows->setConnection(&dm.SocketCon());
        source.rows->setProviderName(QStringLiteral("DPSQL"));
        // The grid receives objectName() when it is built, so the form's name set earlier must
        // already be in place.
        auto* grid = new SettingsGrid(session, source.grid, objectName(), pages);
        // Only the header grid gets a fixed column list; the other three get none here.
        if (source.rows == &TCDMaster)
            grid->setColumns(headerColumns());
        grid->setDataset(source.rows);
        grid->setTitleSorting(true);
        pages->addTab(grid, source.caption);
        m_grids << grid;
    }
    QPushButton* close = namedButton("btnClose", QStringLiteral("关闭"), this);
    // The close button rejects, which still goes through done(), so grid settings are saved.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(820, 480);
}

bool TFrmBaseRoomBillInf::prepare()
{
    // The recalculation runs before the header is read, so the header's totals reflect the bill as
    // recalculated.
    m_session.RecalcBill(BillNo);
    TCDMaster.open(QStringLiteral("Select * from D_XFMaster where BNo=?"), {BillNo});
    TCDMasterRoom.open(QStringLiteral("Select * from D_XFMasterRoom where BNo=?"), {BillNo});
    TCDDetail.open(QStringLiteral("Select * from D_XFDetail where BNo=?"), {BillNo});
    TCDLog.open(QStringLiteral("Select * from D_XFLog where BNo=?"), {BillNo});
    // Settings are applied only after all four datasets are open.
    for (SettingsGrid* grid : std::as_const(m_grids))
        grid->applySettings();
    return true;
}

void TFrmBaseRoomBillInf::done(int result)
{
    // done() handles both accept and reject, so each grid saves its settings however the dialog
    // closes.
    for (SettingsGrid* grid : std::as_const(m_grids))
        grid->saveSettings();
    TFrmBase::done(result);
}

} // namespace kv::frontdesk
