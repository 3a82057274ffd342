#pragma once
// The consumption of one open bill without a window: goods and timed services added as lines,
// technicians assigned, services started and stopped, gifts, returns and moves of part of a line
// to another room's bill. The operator is asked through the session (finders, keypad, reasons,
// questions), so tests run every path with scripted answers.
//
// Every save checks, inside its transaction, that each bill it writes lines into is still open: a
// stale tile must never add unpaid lines to a settled bill. No save stores a line that sells 0 or
// less, nor returns beyond what the bill sold: amounts change only through the keypad, the return
// and the move.
#include "dataset/ClientDataset.h"
#include "text/Money.h"

#include <QHash>
#include <QSet>

#include <functional>

#include <optional>

class QWidget;

namespace kv {

class TCanYinPublic;
class TDM;

// An open bill that lines can be moved to.
struct MoveTarget {
    QString room;     // the room the operator named
    qint64 autId = 0;
    QString billNo;
    QString billRoom; // the bill's main room, under which its lines are entered
};

class ConsumptionBill {
public:
    enum class SaveOutcome {
        Saved,
        NothingToSave,
        BillClosed,   // 9171: a bill of the lines was settled meanwhile
        BadAmount,    // 9340 or 9173: an amount no sale or return can have
        ServiceEnded, // 9341: the service was stopped elsewhere meanwhile
        Failed,       // 1030
        NotKept,      // the answer was lost and the server kept nothing; the operator was told
    };

    ConsumptionBill(TCanYinPublic& session, TDM& dm);

    // Reads the bill and its lines; false when the bill is settled or unknown.
    bool open(const QString& billNo);
    ClientDataset& header() { return m_header; }
    // The lines (TCD); the operations act on its current line.
    ClientDataset& lines() { return m_lines; }
    QString billNo() const;
    QString roomId() const;   // the bill's main room, under which its lines are entered

    // Something to save: pending changes, or a line being edited.
    bool hasChanges() const { return m_lines.hasChanges(); }
    // Saves every change of the lines; no message.
    SaveOutcome save();
    // The same, telling the operator why a save failed (9171, 9340, 9173, 1030).
    SaveOutcome saveAndReport();

    // ---- lines ---------------------------------------------------------------------------------
    // F5: the goods finder; a code that names exactly one goods item adds a line for it.
    bool addGoods();
    bool addGoods(const QString& goodsCode);
    // F6: only a line that is not saved yet.
    bool deleteUnsavedLine();
    // The keypad for the amount of a line not saved yet (at least 1).
    bool enterAmount();
    // Whether the line of row can take text as its field (a price, amount or discount): an empty
    // text is refused, and a line total that no amount of money can hold with 9352. Other fields
    // are not checked.
    bool acceptsLineValue(int row, const QString& field, const QString& text);
    // F7: the employee finder; a technician who is not free is assigned only when the operator
    // agrees (2069).
    bool assignTechnician();
    bool assignTechnician(const QString& employeeCode);

    // ---- timed services ------------------------------------------------------------------------
    // F8: after 2075, the start is saved at once; the technician serves ("上钟") only once it is.
    bool startService();
    // Ends a running service of a saved line; the technician is free ("空闲") once that is saved.
    bool stopService();

    // ---- gifts, returns and moves --------------------------------------------------------------
    // F10: with a reason, the line costs nothing; the reason is kept in DMemo.
    bool giveAway();
    // What may still be returned of a saved line: its amount, and never more than the bill sold
    // of that item at that price less its earlier returns.
    Money returnableAmount() const;
    // F11: an unsaved line is deleted; of a saved one a quantity up to returnableAmount() comes
    // back as a line of its own with a negative amount and the reason in DMemo.
    bool returnLine();
    // Whether the current line can be moved (an amount and a total above 0).
    bool canMove() const;
    // The one open bill of this branch that holds the room; nullopt when there is none or more.
    std::optional<MoveTarget> findOpenBill(const QString& roomId);
    // Moves amount (0 < amount <= the line's amount) of the current line to the target bill and
    // saves; the bill log records it once the move is stored.
    SaveOutcome moveLine(const MoveTarget& target, Money amount);
    // Moves every line that can be moved whole to the target bill and saves; returns and gifts
    // stay. Each moved line is logged once the move is stored.
    SaveOutcome moveAllLines(const MoveTarget& target);

    // Prints the lines with template 8830091 from the calling window.
    void print(QWidget* sourceWindow);

private:
    void lineFieldChanged(int field);
    void newLineDefaults();
    bool billIsOpen(qint64 autId);
    // Saves the lines and, inside the same transaction, runs alsoWrite; its false rolls back.
    SaveOutcome saveWith(const std::function<bool()>& alsoWrite);
    SaveOutcome report(SaveOutcome outcome);
    // The message code of the first amount no save may store; empty when every amount is right.
    QString amountRefusal() const;
    void rememberSavedAmounts();
    void reloadLines();
    bool currentIsSaved() const;
    void copyFields(const QStringList& fields, const QVariantList& values);
    QVariantList currentValues(const QStringList& fields) const;
    // Marks the current line as moved and appends its moved part to the target; the line that
    // was current stays current.
    void splitOffCurrent(const MoveTarget& target, Money amount);

    TCanYinPublic& m_session;
    TDM& m_dm;
    ClientDataset m_header;
    ClientDataset m_lines;
    QSet<qint64> m_targetBills;   // bills that pending lines were moved into
    QHash<qint64, Money> m_savedAmounts;   // the stored lines' amounts as read, by Aut_ID
    bool m_settingTotal = false;
};

} // namespace kv
