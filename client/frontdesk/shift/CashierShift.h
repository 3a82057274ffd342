#pragma once
// The cashier shift of this workstation without a window: opening one with a name and a float,
// and the handover report of the open one with the cash that should be in the drawer. Only the
// operator who opened a shift hands it over.
#include "dataset/ClientDataset.h"
#include "text/Money.h"

#include <QStringList>

class QWidget;

namespace kv {

class TCanYinPublic;
class TDM;

namespace frontdesk {

// The captions of the handover page's labels, which head the report's first lines.
struct ShiftCaptions {
    QString number = QStringLiteral("班次号");
    QString name = QStringLiteral("班次名称");
    QString openingFloat = QStringLiteral("备用金");
    QString begin = QStringLiteral("开班时间");
    QString cashier = QStringLiteral("开班人");
};

// What the handover report counts for one shift.
struct ShiftFigures {
    QString bills;          // finished bills and separately settled room rows
    QString topUps;
    QList<std::pair<int, QString>> billsByKind;
    QString collected;      // amount collected by cash and joint settlements
    QString signedOff;
    QString free;
    QString memberCredit;
    QString topUpTotal;
    QString memberSaleCash; // member sales paid in cash at the desk
    Money cash;             // cash takings, cash top-ups and cash member sales (without the float)
};

class CashierShift {
public:
    CashierShift(TCanYinPublic& session, TDM& dm);

    ClientDataset CDBC;

    // Reads the open shift of this workstation, or prepares a new one when it has none.
    void show();
    bool hasOpenShift() const { return m_openShift; }
    // The shift names of the field dictionary (list "POSBC").
    QStringList shiftNames() const;

    // Opens the prepared shift: 2058 without a name, 1030 when it cannot be saved, else 1040 and
    // the session's shift is read again.
    bool openShift(const QString& name, Money openingFloat);

    // The figures of a shift from finished bills and top-ups stamped with it.
    ShiftFigures figures(qint64 shiftAutId);
    // Builds the report of the open shift and prepares its handover (end now, the cash total).
    QString buildReport(const ShiftCaptions& captions);
    QString report() const { return m_report; }
    // Saves the prepared handover: 2062 for an operator who did not open the shift, 1030 when
    // it cannot be saved, else 1040 and the session has no open shift.
    bool handOver();

    // Template 883008 with the report as the variable "POSBC".
    void print(QWidget* window);

private:
    QString singleValue(const QString& sql, const QVariantList& params);

    TCanYinPublic& m_session;
    TDM& m_dm;
    bool m_openShift = false;
    QString m_report;
};

} // namespace frontdesk
} // namespace kv
