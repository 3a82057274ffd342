#pragma once
// Parts the member windows share: amount boxes and the columns members are listed with.
#include "framework/grids/DataGrid.h"

#include <QStringList>

class QLineEdit;
class QObject;
class QValidator;
class QWidget;

namespace kv {

class TCanYinPublic;
namespace remote {
class Connection;
}

namespace members {

// Whole amounts; a minus sign pays money back.
QLineEdit* wholeAmountBox(QWidget* parent, const char* name);
// Amounts of at most two decimals, never below 0.
QLineEdit* positiveAmountBox(QWidget* parent, const char* name);
// A card's discount factor, from 0 to 1 (0.9 pays 90%): "9" typed for 9折 is not taken, nor a sign.
QValidator* discountValidator(QObject* parent);

// Grid columns of P_VIP fields, in the order given, with their Chinese titles and widths; money
// columns as amounts.
QList<DataGridColumn> memberColumns(const QStringList& fields);

// A grid shown by the workstation's settings of its key from its window's first showing on, the
// settings stored again when the window closes.
class KeptGridSettings {
public:
    KeptGridSettings(TCanYinPublic& session, DataGrid& grid, QString key);
    void applyOnce();
    // Nothing when the settings were never applied.
    void save();

private:
    TCanYinPublic& m_session;
    DataGrid& m_grid;
    QString m_key;
    bool m_applied = false;
};

} // namespace members
} // namespace kv
