/*
 * Keeps one open consumption bill as a header dataset and a line dataset on the socket connection,
 * and edits its lines in memory until save writes them in a transaction. open must succeed first,
 * because billNo and roomId read the header, and new lines take their bill, room and key from it.
 * m_savedAmounts holds each stored line's amount by Aut_ID from the last open, save or reload;
 * amountRefusal checks edits against it, so a stored line can only give up amount. m_targetBills
 * collects the bills that moved parts go to, and save checks that each of them, and this bill, is
 * still unfinished. Every edit of price, amount or discount recomputes Total through the
 * fieldChanged hook.
 */
#include "frontdesk/consumption/ConsumptionBill.h"

#include "dataset/DatasetTransaction.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/rules/BillCalculator.h"
#include "framework/business/TimedServiceLines.h"
#include "framework/rules/NumberBounds.h"

namespace kv {

namespace {

// Statement set named in the direct queries sent on the socket connection.
const QString Statements = QStringLiteral("DPSQL");
// Both marks are appended to G_Name; returns are recognised only by the return suffix, and a
// marked name no longer matches its unmarked sale when lines are grouped.
const QString GiftMark = QStringLiteral("[赠]");
const QString ReturnMark = QStringLiteral("[退]");

// The fields of the line Total follows.
const QStringList TotalInputs = {"YPrice", "Amount", "Discount"};

// What a line copies from its goods item.
const QStringList GoodsFields = {"AG_ID", "GType", "G_ID",  "G_Name",  "G_Unit", "I_Price",
                                 "S_Price", "TCMoney", "FLMoney", "isCH", "isStore", "UseTime"};
// What a return copies from the line it returns.
const QStringList ReturnFields = {"AG_ID",   "GType", "G_ID",    "G_Name",  "G_Unit",   "I_Price", "S_Price",
                                  "TCMoney", "FLMoney", "isCH", "UseTime", "YPrice", "Discount", "isStore"};
// What a moved part copies from its line. The stock flag goes along, or the moved goods would
// leave the stock count.
const QStringList MoveFields = {"G_ID",    "AG_ID",   "GType", "G_Name",  "G_Unit",   "I_Price",  "S_Price",
                                "TCMoney", "FLMoney", "isCH",  "UseTime", "YPrice", "Discount", "OpenUser", "isStore"};

// The one rule for a quantity sold, typed on the keypad or into the grid: at least one.
bool isSaleQuantity(Money amount)
{
    // Example: 0.5 is refused, while 1 and 2.5 are accepted.
    return amount >= Money::fromWhole(1);
}

Money amountOf(const RowView& row)
{
    return row.field(QStringLiteral("Amount")).asMoney();
}

bool isReturnLine(const RowView& row)
{
    return row.field(QStringLiteral("G_Name")).asString().endsWith(ReturnMark);
}

// The lines one return may be counted against: one bill, one item, one name and one price.
QString returnGroup(const RowView& row)
{
    // The return mark is stripped so a return shares its sale's group: "Tea[退]" and "Tea" at one
    // price in one bill fall together, while a gift's name keeps its mark and stays apart.
    QString name = row.field(QStringLiteral("G_Name")).asString();
    if (name.endsWith(ReturnMark))
        name.chop(ReturnMark.size());
    // The parts are joined with the 0x1f control character so no text can run two fields together.
    return QStringList{row.field(QStringLiteral("BNo")).asString(), row.field(QStringLiteral("G_ID")).asString(), name,
                       row.field(QStringLiteral("YPrice")).asMoney().toString()}
        .join(QChar(0x1f));
}

} // namespace

ConsumptionBill::ConsumptionBill(TCanYinPublic& session, TDM& dm)
    : m_session(session)
    , m_dm(dm)
{
    // The object names also name the datasets handed to printing.
    m_header.setObjectName(QStringLiteral("TCDMaster"));
    m_lines.setObjectName(QStringLiteral("TCD"));
    m_header.setConnection(&dm.SocketCon());
    m_lines.setConnection(&dm.SocketCon());
    m_lines.setProviderName(QStringLiteral("DPSQL1"));
    // Setting Total from the hook raises fieldChanged again; lineFieldChanged ignores that through
    // m_settingTotal and the field filter.
    QObject::connect(&m_lines, &ClientDataset::fieldChanged, &m_lines, [this](int field) { lineFieldChanged(field); });
    QObject::connect(&m_lines, &ClientDataset::newRecord, &m_lines, [this] { newLineDefaults(); });
}

bool ConsumptionBill::open(const QString& billNo)
{
    m_header.open(QStringLiteral("Select * from D_XFMaster where BNo=?"), {billNo});
    // A missing, duplicated or finished bill is refused, and the lines are then not opened.
    if (m_header.recordCount() != 1 || m_header.field(QStringLiteral("isFinish")).asBoolean())
        return false;
    // Only lines of this bill and its main room are loaded.
    m_lines.open(QStringLiteral("Select * from D_XFDetail where BNo=? and R_ID=?"), {billNo, roomId()});
    // Move targets of an earlier bill must not be checked on this one's save.
    m_targetBills.clear();
    rememberSavedAmounts();
    return true;
}

void ConsumptionBill::rememberSavedAmounts()
{
    // Lines not stored yet have a null Aut_ID and are left out; amountRefusal handles them by
    // their own rules.
    m_savedAmounts.clear();
    for (int row = 0; row < m_lines.recordCount(); ++row) {
        const RowView line = m_lines.row(row);
        if (!line.field(QStringLiteral("Aut_ID")).isNull())
            m_savedAmounts.insert(line.field(QStringLiteral("Aut_ID")).asInteger(), amountOf(line));
    }
}

void ConsumptionBill::reloadLines()
{
    m_lines.refresh();
    rememberSavedAmounts();
}

QString ConsumptionBill::billNo() const
{
    return m_header.field(QStringLiteral("BNo")).asString();
}

QString ConsumptionBill::roomId() const
{
    return m_header.field(QStringLiteral("R_ID")).asString();
}

void ConsumptionBill::newLineDefaults()
{
    // Amount 1 is the smallest quantity isSaleQuantity accepts, so a new line passes the check
    // unless it is edited.
    m_lines.field(QStringLiteral("BNo")).setAsString(billNo());
    m_lines.field(QStringLiteral("R_ID")).setAsString(roomId());
    m_lines.field(QStringLiteral("XFAut_ID")).setValue(m_header.field(QStringLiteral("Aut_ID")).value());
    m_lines.field(QStringLiteral("Amount")).setAsMoney(Money::fromWhole(1));
    m_lines.field(QStringLiteral("Discount")).setAsMoney(Money::fromWhole(1));
    m_lines.field(QStringLiteral("OpenUser")).setAsString(m_session.UserName);
    m_lines.field(QStringLiteral("EFD")).setAsString(m_session.BranchID);
}

void ConsumptionBill::lineFieldChanged(int field)
{
    // Only the three inputs of Total start a recomputation, and the guard stops the write to Total
    // from starting another one.
    if (m_settingTotal || !TotalInputs.contains(m_lines.fieldDef(field).name, Qt::CaseInsensitive))
        return;
    m_settingTotal = true;
    m_lines.field(QStringLiteral("Total"))
        .setAsMoney(BillCalculator::discountedLineTotal(m_lines.field(QStringLiteral("YPrice")).asMoney(),
                                                        m_lines.field(QStringLiteral("Amount")).asMoney(),
                                                        m_lines.field(QStringLiteral("Discount")).asMoney()));
    m_settingTotal = false;
}

bool ConsumptionBill::currentIsSaved() const
{
    // A line counts as stored once it has an Aut_ID; an empty dataset has no current line.
    return !m_lines.isEmpty() && !m_lines.field(QStringLiteral("Aut_ID")).isNull();
}

// Values are read before append, which moves the current record; copyFields then writes them back
// in the same field order.
QVariantList ConsumptionBill::currentValues(const QStringList& fields) const
{
    QVariantList values;
    for (const QString& field : fields)
        values << m_lines.field(field).value();
    return values;
}

void ConsumptionBill::copyFields(const QStringList& fields, const QVariantList& values)
{
    for (int i = 0; i < fields.size(); ++i)
        m_lines.field(fields.at(i)).setValue(values.at(i));
}

// ---- saving --------------------------------------------------------------------------------------------

bool ConsumptionBill::billIsOpen(qint64 autId)
{
    // An empty answer means the bill is finished or gone.
    return !m_dm.SocketCon()
                .open(Statements, QStringLiteral("Select Aut_ID from D_XFMaster where Aut_ID=? and isFinish=false"), {autId})
                .isEmpty();
}

// Returns an empty string when every line's amount is acceptable; otherwise it returns the first
// message code that applies. Example: a stored line saved with 3 may drop to 2 by a move, but
// raising it to 4 or changing a stored return is refused.
QString ConsumptionBill::amountRefusal() const
{
    QHash<QString, Money> left;   // sold less returned, by the lines a return counts against
    QSet<QString> newReturns;     // the groups a return not saved yet is counted against
    for (int row = 0; row < m_lines.recordCount(); ++row) {
        const RowView line = m_lines.row(row);
        const Money amount = amountOf(line);
        const bool isReturn = isReturnLine(line);
        const FieldReader autId = line.field(QStringLiteral("Aut_ID"));
        if (autId.isNull()) {
            // A new line sells what the keypad would take (a part moved to another bill: any part of
            // its line); a new return takes something back.
            const bool movedPart = line.field(QStringLiteral("BNo")).asString() != billNo();
            // A new return must be negative, a new moved part positive, and any other new line at
            // least 1.
            if (isReturn ? amount.sign() >= 0 : movedPart ? amount.sign() <= 0 : !isSaleQuantity(amount))
                return isReturn ? QStringLiteral("9173") : QStringLiteral("9340");
        } else {
            // A stored line only gives up amount, to a move; a stored return stays as it is.
            const Money read = m_savedAmounts.value(autId.asInteger(), amount);
            if (amount != read && (isReturn || amount.sign() < 0 || amount > read))
                return QStringLiteral("9340");
        }
        // Every line, stored or new, sale or return, adds to its group's total.
        left[returnGroup(line)] += amount;
        if (isReturn && autId.isNull())
            newReturns.insert(returnGroup(line));
    }
    // Returns stored before stay where a move of the whole room leaves them.
    for (const QString& group : std::as_const(newReturns)) {
        // Example: 2 sold and a new return of -3 leave -1, which is refused.
        if (left.value(group).sign() < 0)
            return QStringLiteral("9173");
    }
    return {};
}

ConsumptionBill::SaveOutcome ConsumptionBill::save()
{
    // Nothing is written for an empty bill or one without pending changes.
    if (m_lines.isEmpty() || !hasChanges())
        return SaveOutcome::NothingToSave;
    return saveWith({});
}

ConsumptionBill::SaveOutcome ConsumptionBill::saveWith(const std::function<bool()>& alsoWrite)
{
    // A pending edit is posted first, so the amount checks and the apply both see it.
    if (m_lines.state() != ClientDataset::State::Browse)
        m_lines.post();
    // report recomputes the refusal code for the message.
    if (!amountRefusal().isEmpty())
        return SaveOutcome::BadAmount;
    DatasetTransaction transaction(m_dm.SocketCon());
    // The transaction holds the database's write lock: no checkout can settle a bill between
    // this check and the commit.
    QSet<qint64> bills = m_targetBills;
    // The own bill is checked together with every move target.
    bills.insert(m_header.field(QStringLiteral("Aut_ID")).asInteger());
    for (const qint64 bill : bills) {
        if (!billIsOpen(bill))
            return SaveOutcome::BillClosed;
    }
    // A non-zero result from apply is taken as a failed write.
    if (transaction.apply(m_lines) != 0)
        return SaveOutcome::Failed;
    // The extra write runs in the same transaction after the lines; if it returns false, the save
    // stops before commit.
    if (alsoWrite && !alsoWrite())
        return SaveOutcome::ServiceEnded;
    try {
        transaction.commit();
    } catch (const remote::RemoteError& error) {
        // The answer was lost and the server, asked, kept nothing: the operator was told, and the
        // lines wait for the next save.
        if (error.kind() == remote::ErrorKind::SaveNotKept)
            return SaveOutcome::NotKept;
        // Any other remote error goes up to the caller.
        throw;
    }
    // Only after commit are the targets cleared and the stored amounts taken again.
    m_targetBills.clear();
    rememberSavedAmounts();
    return SaveOutcome::Saved;
}

ConsumptionBill::SaveOutcome ConsumptionBill::saveAndReport()
{
    return report(save());
}

ConsumptionBill::SaveOutcome ConsumptionBill::report(SaveOutcome outcome)
{
    // Saved, NothingToSave and NotKept show no message; BadAmount shows whichever refusal
    // amountRefusal finds now.
    QString code;
    switch (outcome) {
    case SaveOutcome::BadAmount: code = amountRefusal(); break;
    case SaveOutcome::BillClosed: code = QStringLiteral("9171"); break;
    case SaveOutcome::ServiceEnded: code = QStringLiteral("9341"); break;
    case SaveOutcome::Failed: code = QStringLiteral("1030"); break;
    case SaveOutcome::Saved:
    case SaveOutcome::NothingToSave:
    case SaveOutcome::NotKept: break;
    }
    if (!code.isEmpty())
        m_session.ShowMessageCode(code);
    return outcome;
}

// ---- lines ---------------------------------------------------------------------------------------------

bool ConsumptionBill::addGoods()
{
    // An empty code from the lookup means the operator cancelled.
    const QString code = m_session.FindGoods(QString(), false);
    return !code.isEmpty() && addGoods(code);
}

bool ConsumptionBill::addGoods(const QString& goodsCode)
{
    ClientDataset goods;
    goods.setConnection(&m_dm.SocketCon());
    // The goods code must match exactly one item.
    goods.open(QStringLiteral("Select * from B_Goods where G_ID=?"), {goodsCode});
    if (goods.recordCount() != 1)
        return false;
    m_lines.append();
    for (const QString& field : GoodsFields)
        m_lines.field(field).setValue(goods.field(field).value());
    // The line's price starts at the item's sale price; append has already filled the defaults
    // through newRecord.
    m_lines.field(QStringLiteral("YPrice")).setValue(goods.field(QStringLiteral("S_Price")).value());
    m_lines.post();
    return true;
}

bool ConsumptionBill::deleteUnsavedLine()
{
    // Stored lines cannot be deleted; they are taken back with returnLine.
    if (m_lines.isEmpty() || currentIsSaved())
        return false;
    m_lines.deleteRecord();
    return true;
}

bool ConsumptionBill::acceptsLineValue(int row, const QString& field, const QString& text)
{
    // Fields other than the three Total inputs, and rows out of range, are accepted without
    // checks.
    if (!TotalInputs.contains(field, Qt::CaseInsensitive) || row < 0 || row >= m_lines.recordCount())
        return true;
    const std::optional<Money> typed = Money::parse(text.trimmed());
    if (!typed)
        return !text.trimmed().isEmpty();   // an emptied cell keeps its value; other texts the field refuses
    // The column's number bounds apply first, when the column has any.
    if (const std::optional<NumberKind> kind = numberKindOfColumn(field); kind && !acceptNumber(m_session, *kind, *typed))
        return false;
    const RowView line = m_lines.row(row);
    // The typed value stands in for its own field, and the other two come from the row. Example:
    // Amount 5 typed on a row with price 10 and discount 1 computes with 10, 5 and 1.
    const auto input = [&](const QString& name) {
        return name.compare(field, Qt::CaseInsensitive) == 0 ? *typed : line.field(name).asMoney();
    };
    // The total is computed only to catch an overflow before the value is stored.
    try {
        BillCalculator::discountedLineTotal(input(QStringLiteral("YPrice")), input(QStringLiteral("Amount")),
                                            input(QStringLiteral("Discount")));
    } catch (const MoneyOverflow&) {
        m_session.ShowMessageCode(QStringLiteral("9352"));
        return false;
    }
    return true;
}

bool ConsumptionBill::enterAmount()
{
    if (m_lines.isEmpty() || currentIsSaved())
        return false;
    // The prompt offers 1, and the answer must pass the sale rule as well as the cell checks.
    const QString typed = m_session.InputNumber(true, Money::fromWhole(1));
    const std::optional<Money> amount = Money::parse(typed);
    if (!amount || !isSaleQuantity(*amount) || !acceptsLineValue(m_lines.currentRow(), QStringLiteral("Amount"), typed))
        return false;
    m_lines.edit();
    m_lines.field(QStringLiteral("Amount")).setAsMoney(*amount);
    m_lines.post();
    return true;
}

bool ConsumptionBill::assignTechnician()
{
    // Works on the current line whether it is stored or not.
    if (m_lines.isEmpty())
        return false;
    const QString code = m_session.FindEmployee(QString());
    return !code.isEmpty() && assignTechnician(code);
}

bool ConsumptionBill::assignTechnician(const QString& employeeCode)
{
    if (m_lines.isEmpty())
        return false;
    const remote::DataPacket found = m_dm.SocketCon().open(
        Statements, QStringLiteral("Select EID,EName,EStatus from B_Emp where EID=?"), {employeeCode});
    if (found.rowCount() != 1)
        return false;
    const QVariantList employee = found.row(0);
    const QString state = employee.value(2).toString();
    // An empty status counts as free; any status other than free needs the operator's
    // confirmation.
    if (!state.isEmpty() && state != TimedServiceLines::Free && !m_session.ShowMessageCode(QStringLiteral("2069"), true))
        return false;
    m_lines.edit();
    m_lines.field(QStringLiteral("EID")).setValue(employee.value(0));
    m_lines.field(QStringLiteral("EName")).setValue(employee.value(1));
    m_lines.post();
    return true;
}

// ---- timed services -------------------------------------------------------------------------------------

bool ConsumptionBill::startService()
{
    if (m_lines.isEmpty())
        return false;
    // Only lines with a positive UseTime are timed services.
    if (m_lines.field(QStringLiteral("UseTime")).asInteger() <= 0) {
        m_session.ShowMessageCode(QStringLiteral("2093"));
        return false;
    }
    // A service that already started is not started again, and the operator must confirm the
    // start.
    if (!m_lines.field(QStringLiteral("BeginDate")).isNull() || !m_session.ShowMessageCode(QStringLiteral("2075"), true))
        return false;
    m_lines.edit();
    m_lines.field(QStringLiteral("BeginDate")).setAsDateTime(m_session.now());
    m_lines.post();
    // The technician is read before saving; if the save fails, the begin date stays unsaved and
    // the technician's status is not touched.
    const QString technician = m_lines.field(QStringLiteral("EID")).asString();
    if (saveAndReport() != SaveOutcome::Saved)
        return false;
    if (!technician.isEmpty())
        m_session.SetEmployeeStatus(technician, TimedServiceLines::Serving);
    return true;
}

bool ConsumptionBill::stopService()
{
    // An ended service stays ended: stopping it again would free a technician who may be serving
    // someone else by now.
    if (!currentIsSaved() || m_lines.field(QStringLiteral("BeginDate")).isNull()
        || !m_lines.field(QStringLiteral("EndDate")).isNull())
        return false;
    // The end time and line key are taken before saving, and writeEnd uses them inside saveWith's
    // transaction.
    const QDateTime end = m_session.now();
    const QVariant line = m_lines.field(QStringLiteral("Aut_ID")).value();
    // The board's pass keeps the minutes of a running service current, so the window's copy of
    // them is old by now: the end is written to the line while it still runs, by its key, and its
    // technician is free in the same transaction.
    const auto writeEnd = [&] { return TimedServiceLines(m_session, m_dm).writeEnd(line.toLongLong(), end); };
    const SaveOutcome outcome = report(saveWith(writeEnd));
    // When the end could not be written, the lines are reloaded only if doing so loses no local
    // edits.
    if (outcome == SaveOutcome::ServiceEnded && !hasChanges())
        reloadLines();
    if (outcome != SaveOutcome::Saved)
        return false;
    // After the reload the cursor goes back to the stopped line by its key.
    reloadLines();
    m_lines.locate(QStringLiteral("Aut_ID"), line);
    return true;
}

// ---- gifts, returns and moves ------------------------------------------------------------------------------

bool ConsumptionBill::giveAway()
{
    // A zero price, such as a gift already given, cannot be given away again, and a reason is
    // required.
    if (m_lines.isEmpty() || m_lines.field(QStringLiteral("YPrice")).asMoney().isZero())
        return false;
    const QString reason = m_session.AskReason(0);
    if (reason.isEmpty())
        return false;
    m_lines.edit();
    m_lines.field(QStringLiteral("G_Name")).setAsString(m_lines.field(QStringLiteral("G_Name")).asString() + GiftMark);
    // Zeroing the price recomputes Total through the field hook.
    m_lines.field(QStringLiteral("YPrice")).setAsMoney(Money());
    m_lines.field(QStringLiteral("DMemo")).setAsString(reason);
    m_lines.post();
    return true;
}

// Example: a stored line of 3 with a stored return of -1 in its group leaves 2, capped by the
// current line's own 3.
Money ConsumptionBill::returnableAmount() const
{
    if (!currentIsSaved())
        return {};
    const QString code = m_lines.field(QStringLiteral("G_ID")).asString();
    const QString name = m_lines.field(QStringLiteral("G_Name")).asString();
    const Money price = m_lines.field(QStringLiteral("YPrice")).asMoney();
    // Returns carry no link to the line they return: the lines of one item, name and price are
    // counted together, sold against returned.
    Money left;
    for (int row = 0; row < m_lines.recordCount(); ++row) {
        const RowView line = m_lines.row(row);
        if (line.field(QStringLiteral("G_ID")).asString() != code || line.field(QStringLiteral("YPrice")).asMoney() != price)
            continue;
        const QString lineName = line.field(QStringLiteral("G_Name")).asString();
        if (lineName == name && amountOf(line) > Money())
            left += amountOf(line);
        else if (lineName == name + ReturnMark && amountOf(line) < Money())
            left += amountOf(line);
    }
    return std::min(left, m_lines.field(QStringLiteral("Amount")).asMoney());
}

bool ConsumptionBill::returnLine()
{
    if (m_lines.isEmpty())
        return false;
    // A line not stored yet is simply deleted, without a return line.
    if (!currentIsSaved()) {
        m_lines.deleteRecord();
        return true;
    }
    const Money amount = m_lines.field(QStringLiteral("Amount")).asMoney();
    if (amount <= Money())
        return false;
    const Money returnable = returnableAmount();
    if (returnable <= Money()) {
        m_session.ShowMessageCode(QStringLiteral("9173"));
        return false;
    }
    const QString reason = m_session.AskReason(0);
    if (reason.isEmpty())
        return false;
    Money quantity = returnable;
    // The quantity is asked only when more than one unit is sold or only part is returnable; one
    // unit fully returnable is returned whole.
    if (amount > Money::fromWhole(1) || returnable != amount) {
        const QString answer = m_session.InputNumber(true, -returnable);
        if (answer.isEmpty())
            return false;
        const std::optional<Money> typed = Money::parse(answer);
        // The answer must be positive and no more than the returnable amount.
        if (!typed || *typed <= Money() || *typed > returnable) {
            m_session.ShowMessageCode(QStringLiteral("9173"));
            return false;
        }
        quantity = *typed;
    }
    // The return copies the line with the return mark on its name, a negative amount and the
    // reason.
    QVariantList copied = currentValues(ReturnFields);
    copied[ReturnFields.indexOf(QStringLiteral("G_Name"))] = m_lines.field(QStringLiteral("G_Name")).asString() + ReturnMark;
    m_lines.append();
    copyFields(ReturnFields, copied);
    m_lines.field(QStringLiteral("Amount")).setAsMoney(-quantity);
    m_lines.field(QStringLiteral("DMemo")).setAsString(reason);
    m_lines.post();
    return true;
}

bool ConsumptionBill::canMove() const
{
    // Lines with no positive amount or total cannot move, such as returns and gifts.
    return !m_lines.isEmpty() && m_lines.field(QStringLiteral("Amount")).asMoney() > Money()
           && m_lines.field(QStringLiteral("Total")).asMoney() > Money();
}

std::optional<MoveTarget> ConsumptionBill::findOpenBill(const QString& room)
{
    // A bill holds its main room and, in its per-person rows, every room listed on it.
    const remote::DataPacket found = m_dm.SocketCon().open(
        Statements,
        QStringLiteral("Select Aut_ID,BNo,R_ID from D_XFMaster where (EFD=?) and isFinish=false and "
                       "(R_ID=? or BNo in (Select BNo from D_XFMasterRoom where (EFD=?) and R_ID=?))"),
        {m_session.BranchID, room, m_session.BranchID, room});
    // No open bill, or more than one, for the room gives no target.
    if (found.rowCount() != 1)
        return std::nullopt;
    const QVariantList bill = found.row(0);
    // Keeps both the room asked for and the bill's own main room; the moved line takes the latter.
    return MoveTarget{room, bill.value(0).toLongLong(), bill.value(1).toString(), bill.value(2).toString()};
}

void ConsumptionBill::splitOffCurrent(const MoveTarget& target, Money amount)
{
    // Example: moving 2 of a line of 5 leaves 3 here and appends a line of 2 on the target bill,
    // each with a note naming the other room and the quantity.
    const QString sourceRoom = m_lines.field(QStringLiteral("R_ID")).asString();
    const QString quantity = amount.toString();
    const QVariantList moved = currentValues(MoveFields);
    m_lines.edit();
    m_lines.field(QStringLiteral("Amount")).setAsMoney(m_lines.field(QStringLiteral("Amount")).asMoney() - amount);
    m_lines.field(QStringLiteral("DMemo")).setAsString(QStringLiteral("此消费单转单到： %1 数量：%2").arg(target.room, quantity));
    m_lines.post();
    const int source = m_lines.currentRow();
    m_lines.append();
    copyFields(MoveFields, moved);
    m_lines.field(QStringLiteral("BNo")).setAsString(target.billNo);
    m_lines.field(QStringLiteral("XFAut_ID")).setAsInteger(target.autId);
    m_lines.field(QStringLiteral("R_ID")).setAsString(target.billRoom);
    m_lines.field(QStringLiteral("Amount")).setAsMoney(amount);
    m_lines.field(QStringLiteral("DMemo")).setAsString(QStringLiteral("此消费单由： %1转单转入 数量：%2").arg(sourceRoom, quantity));
    m_lines.post();
    // The cursor goes back to the source line, and the target joins the bills save checks.
    m_lines.moveTo(source);
    m_targetBills.insert(target.autId);
}

ConsumptionBill::SaveOutcome ConsumptionBill::moveLine(const MoveTarget& target, Money amount)
{
    // The amount must be positive and no more than the line holds.
    if (!canMove() || amount <= Money() || amount > m_lines.field(QStringLiteral("Amount")).asMoney())
        return SaveOutcome::NothingToSave;
    const QString sourceRoom = m_lines.field(QStringLiteral("R_ID")).asString();
    const QString goodsName = m_lines.field(QStringLiteral("G_Name")).asString();
    splitOffCurrent(target, amount);
    const SaveOutcome outcome = saveAndReport();
    if (outcome != SaveOutcome::Saved)
        return outcome;
    // The move is logged only once the save succeeded.
    m_session.AddBillLog(billNo(), target.room,
                         QStringLiteral("转单单操作:%1转到 %2  备注: %3 数量 %4").arg(sourceRoom, target.room, goodsName, amount.toString()));
    reloadLines();
    return outcome;
}

ConsumptionBill::SaveOutcome ConsumptionBill::moveAllLines(const MoveTarget& target)
{
    struct Moved {
        QString room;
        QString goods;
        Money amount;
    };
    QList<Moved> moved;
    const int lineCount = m_lines.recordCount();
    for (int row = 0; row < lineCount; ++row) {
        m_lines.moveTo(row);
        // Parts appended by earlier splits have no Aut_ID and are skipped, like other unsaved or
        // unmovable lines.
        if (!currentIsSaved() || !canMove())
            continue;
        const Money amount = m_lines.field(QStringLiteral("Amount")).asMoney();
        moved << Moved{m_lines.field(QStringLiteral("R_ID")).asString(), m_lines.field(QStringLiteral("G_Name")).asString(), amount};
        // The whole amount moves, so the source line is left at 0, which amountRefusal accepts as
        // a reduction.
        splitOffCurrent(target, amount);
    }
    if (moved.isEmpty())
        return SaveOutcome::NothingToSave;
    const SaveOutcome outcome = saveAndReport();
    if (outcome != SaveOutcome::Saved)
        return outcome;
    for (const Moved& line : moved)
        m_session.AddBillLog(billNo(), target.room,
                             QStringLiteral("转单单操作:%1转到 %2  备注: %3 数量 %4")
                                 .arg(line.room, target.room, line.goods, line.amount.toString()));
    reloadLines();
    return outcome;
}

void ConsumptionBill::print(QWidget* sourceWindow)
{
    // Nothing prints until the lines are open; the template receives both datasets under their
    // object names.
    if (!m_lines.isOpen())
        return;
    PrintRequest request;
    request.templateNumber = QStringLiteral("8830091");
    request.sourceWindow = sourceWindow;
    request.datasets = {{m_header.objectName(), &m_header}, {m_lines.objectName(), &m_lines}};
    m_session.PrintWithTemplate(request);
}

} // namespace kv
