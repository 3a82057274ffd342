#pragma once
// The reservations of this branch taken (or arriving) in a period, with the reservation editor
// behind it. Void reservations are drawn red, finished ones blue.
#include "framework/grids/ListWindow.h"

class QRadioButton;

namespace kv {

// The columns of a reservation grid: the list's and the board's today's reservations.
QList<DataGridColumn> reservationColumns();

class TFrmBaseRoomOrder : public ListWindow {
    Q_OBJECT
public:
    TFrmBaseRoomOrder(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    static Config listConfig();

    // The period applies to the booking time (RBOpen, the default) or to the arrival day.
    void setPeriodByArrival(bool byArrival);
    // Deletes the current reservation (after 1034) and frees the rooms still reserved for it.
    void deleteCurrent() override;

protected:
    void FormShow() override;
    QString fixedCondition() const override;
    std::unique_ptr<TFrmBase> createEditor(const QVariant& key) override;

private:
    QRadioButton* m_byBooking = nullptr;
    QRadioButton* m_byArrival = nullptr;
    bool m_datesSet = false;
};

} // namespace kv
