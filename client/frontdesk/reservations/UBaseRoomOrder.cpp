/*
 * The list of this branch's reservations, built on ListWindow from listConfig: table D_XFOrder,
 * the shared reservation columns, and a grouping by room type. fixedCondition limits every query
 * to the branch, and two radio buttons choose whether the date period filters ODate or ODTime.
 * Deleting goes through deleteReservation, which also frees the rooms still reserved for the row;
 * editing opens TFrmBaseRoomOrderEdit for the row's Aut_ID.
 */
#include "frontdesk/reservations/UBaseRoomOrder.h"

#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/grids/DateEdit.h"
#include "frontdesk/reservations/Reservations.h"
#include "frontdesk/reservations/UBaseRoomOrderEdit.h"
#include "schema/TypeKinds.h"
#include "text/SqlText.h"

#include <QHBoxLayout>
#include <QRadioButton>

namespace kv {

TFrmBaseRoomOrder::TFrmBaseRoomOrder(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : ListWindow(session, dm, listConfig(), parent)
{
    setObjectName(QStringLiteral("FrmBaseRoomOrder"));
    setWindowTitle(QStringLiteral("消费预订"));
    // Both buttons are children of the date bar, which makes them one auto-exclusive pair.
    m_byBooking = named(new QRadioButton(QStringLiteral("预订时间"), dateBar()), "RBOpen");
    m_byArrival = named(new QRadioButton(QStringLiteral("到达日期"), dateBar()), "RBArrive");
    // The booking time is the default, matching config.dateField ODate.
    m_byBooking->setChecked(true);
    auto* bar = static_cast<QHBoxLayout*>(dateBar()->layout());
    // Arrival is inserted at 0 first, then booking at 0, so the bar reads booking, arrival, then
    // the existing date controls.
    bar->insertWidget(0, m_byArrival);
    bar->insertWidget(0, m_byBooking);
    // Only arrival's toggled is connected: checking booking unchecks arrival, which fires with
    // false and switches the period back to ODate.
    connect(m_byArrival, &QRadioButton::toggled, this, &TFrmBaseRoomOrder::setPeriodByArrival);
    // The row colour is picked by OType; states other than Void and Done keep the default colours.
    Grid().setRowColors([](const RowView& row) {
        switch (row.field(QStringLiteral("OType")).asInteger()) {
        case order::Void: return DataGridRowColors{QColor(Qt::red), {}};
        case order::Done: return DataGridRowColors{QColor(Qt::blue), {}};
        default: return DataGridRowColors{};
        }
    });
}

QList<DataGridColumn> reservationColumns()
{
    QList<DataGridColumn> columns = {{QStringLiteral("ONO"), QStringLiteral("预订单号"), 110},
                                     {QStringLiteral("ODate"), QStringLiteral("预订时间"), 145},
                                     {QStringLiteral("OName"), QStringLiteral("宾客"), 70},
                                     {QStringLiteral("OTel"), QStringLiteral("电话"), 100},
                                     {QStringLiteral("OMNum"), QStringLiteral("人数"), 45},
                                     {QStringLiteral("ORType"), QStringLiteral("类型"), 60},
                                     {QStringLiteral("ODTime"), QStringLiteral("到达日期"), 85},
                                     {QStringLiteral("OOTime"), QStringLiteral("到达时间"), 65},
                                     {QStringLiteral("ORooms"), QStringLiteral("预订手牌(房号)"), 110},
                                     {QStringLiteral("OPay"), QStringLiteral("预付金额"), 70},
                                     {QStringLiteral("ORemark"), QStringLiteral("备注"), 110},
                                     {QStringLiteral("isFinish"), QStringLiteral("结束"), 40},
                                     {QStringLiteral("OType"), QStringLiteral("状态码"), 50},
                                     {QStringLiteral("OpenUser"), QStringLiteral("操作员"), 70},
                                     {QStringLiteral("isAuto"), QStringLiteral("自动安排"), 60},
                                     {QStringLiteral("OStatus"), QStringLiteral("状态"), 50}};
    // Index 9 is OPay in the list above, so it is shown as money; reordering the columns must keep
    // this index in step.
    columns[9].money = true;
    return columns;
}

ListWindow::Config TFrmBaseRoomOrder::listConfig()
{
    Config config;
    config.table = QStringLiteral("D_XFOrder");
    config.orderBy = QStringLiteral("ODate");
    config.columns = reservationColumns();
    config.dateField = QStringLiteral("ODate");
    config.dateHoldsTime = true;
    config.excelTable = QStringLiteral("D_XFOrder");
    // The combo CBORType lists the room types and filters rows on ORType.
    config.groupings = {typeListGrouping("CBORType", QStringLiteral("类型"), schema::typeKindCaption(schema::TypeKind::RoomType),
                                         QStringLiteral("ORType"))};
    return config;
}

void TFrmBaseRoomOrder::FormShow()
{
    // Only the first show sets today to tomorrow; later shows keep whatever period the user chose.
    if (!m_datesSet) {
        // From today to tomorrow, the first time the list shows.
        m_datesSet = true;
        const QDate today = m_session.now().date();
        BeginDate().setDate(today);
        EndDate().setDate(today.addDays(1));
    }
    ListWindow::FormShow();
}

QString TFrmBaseRoomOrder::fixedCondition() const
{
    // The branch is quoted into the condition text for each query.
    return QStringLiteral("EFD=") + sql::quote(m_session.BranchID);
}

void TFrmBaseRoomOrder::setPeriodByArrival(bool byArrival)
{
    // Called from the toggle, the check already matches and nothing is set again; called directly,
    // it checks the right button first, which in turn toggles arrival and calls this method once
    // more with the same value.
    if (m_byArrival->isChecked() != byArrival)
        (byArrival ? m_byArrival : m_byBooking)->setChecked(true);
    setDateField(byArrival ? QStringLiteral("ODTime") : QStringLiteral("ODate"));
}

void TFrmBaseRoomOrder::deleteCurrent()
{
    // Nothing happens when the dataset is closed or empty, or when ShowMessageCode for 1034 with
    // true returns false.
    if (!TCD().isOpen() || TCD().isEmpty() || !m_session.ShowMessageCode(QStringLiteral("1034"), true))
        return;
    // The current row's Aut_ID is passed; on failure 1031 is shown and the list is not refreshed.
    if (!deleteReservation(m_dm.SocketCon(), TCD().field(QStringLiteral("Aut_ID")).asInteger())) {
        m_session.ShowMessageCode(QStringLiteral("1031"));
        return;
    }
    refresh();
}

// The key is read as the Aut_ID; the editor is parented to this list.
std::unique_ptr<TFrmBase> TFrmBaseRoomOrder::createEditor(const QVariant& key)
{
    auto editor = std::make_unique<TFrmBaseRoomOrderEdit>(m_session, m_dm, this);
    editor->setEditAutId(key.toLongLong());
    return editor;
}

} // namespace kv
