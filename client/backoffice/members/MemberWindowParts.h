#pragma once
// Parts the member windows share: amount boxes and the columns members are listed with.
#include "framework/business/ServerTransaction.h"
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

// The voucher of a save whose commit went unanswered (the connection broke at the commit): the
// server may have kept it, and booking again would credit the card twice, so the next attempt
// looks for it first.
class UnansweredVoucher {
public:
    enum class Found { None, Kept, Unknown };

    // table: where the voucher is kept, by its number PYID.
    explicit UnansweredVoucher(QString table) : m_table(std::move(table)) {}

    // After an attempt that wrote the voucher number (empty when it wrote none).
    void remember(TransactionOutcome outcome, const QString& number);
    void forget() { m_number.clear(); }
    // Kept: the remembered voucher is on the server (its number is number()); None: nothing to
    // look for, or the voucher is not there; Unknown: the server cannot be asked (1030 shown).
    Found lookFor(TCanYinPublic& session, remote::Connection& server);
    QString number() const { return m_number; }

private:
    QString m_table;
    QString m_number;
};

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
