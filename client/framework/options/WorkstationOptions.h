#pragma once
// The workstation options of VIPOPT.ini [VIPSet] as the options window edits them: each key, how
// its control holds it and what an empty value shows.
#include <QList>
#include <QString>
#include <QStringList>

namespace kv {

enum class OptionKind {
    Choice,    // a list; stored as the index
    PortText,  // a port name ("COM1") or a device path; stored as the text
    Flag,      // a check box; stored as "true" / "false"
    Text,      // stored as typed
    Rate,      // a decimal from 0 to 1
    Minutes,   // a whole number from 0 to 60
};

struct OptionField {
    QString key;
    OptionKind kind = OptionKind::Text;
    QString whenEmpty;    // what an empty or missing value shows
    bool hidden = false;  // not shown; its stored value is kept as it is
};

// Every option the window edits, in the order of the page.
const QList<OptionField>& workstationOptionFields();

// The value to show for stored: the field's default when stored is empty or is the key itself
// (what reading a missing key answers).
QString shownOptionValue(const OptionField& field, const QString& stored);

// The texts of the choice lists.
QStringList cardInputModeNames();
QStringList cardReaderKindNames();
QStringList cardReaderPortNames();
QStringList drawerKindNames();
QStringList displayPortNames();
QStringList chargeUnitRoundingNames();
QStringList totalRoundingNames();

// The display kinds a workstation starts with: one line per display driver.
QByteArray defaultDisplayKindText();

} // namespace kv
