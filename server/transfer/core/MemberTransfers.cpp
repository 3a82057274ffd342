/*
 * Moves member data between the branch and the head office. Registrations edited at the branch go
 * up as changes to the head office's existing members. Points rules and stored-value rules come
 * down into the branch's own tables. Member history comes down too: retail lines, gifts and points
 * adjustments, each fetched above a mark kept in the transfer settings so that a repeated run adds
 * nothing twice. Stored-value movements go both ways, but only when the branch shares them.
 * Uploads go through uploadRows, given a query for pending keys, a builder of the change set and a
 * callback that clears the pending flag. Downloads write inside a branch transaction, so a mark is
 * committed together with the rows it covers.
 */
#include "transfer/core/MemberTransfers.h"

#include "transfer/core/KeyedTableWriter.h"
#include "transfer/core/StepSupport.h"
#include "transfer/core/TransferTexts.h"
#include "transfer/core/UploadBatch.h"

#include "db/Database.h"
#include "headoffice/HeadOfficeSession.h"
#include "remote/Connection.h"

#include <QSet>

#include <algorithm>

namespace kv::server::transfer {

namespace {

const QString Member = QStringLiteral("VIP");

// Reads the value as the remote Boolean type, so each flag is stored as a plain truth value.
bool isTrue(const QVariant& value)
{
    return fieldValue(value, remote::FieldType::Boolean).toBool();
}

// Values copied as they are, the named ones as truth values.
FieldValues withFlags(const Rows& rows, int row, const QStringList& names, const QStringList& flags)
{
    // The flags are appended after the copied columns as booleans.
    FieldValues values = rows.copy(row, names);
    for (const QString& flag : flags)
        values.append({flag, isTrue(rows.value(row, flag))});
    return values;
}

// ---- member registrations ----

const QStringList& memberColumns()
{
    static const QStringList names = {
        QStringLiteral("VIP"),       QStringLiteral("VType"),     QStringLiteral("VTID"),       QStringLiteral("E_ID"),
        QStringLiteral("V_Name"),    QStringLiteral("V_Sex"),     QStringLiteral("DisCountNum"), QStringLiteral("UseState"),
        QStringLiteral("OldNo"),     QStringLiteral("V_Addr"),    QStringLiteral("V_Mobil"),    QStringLiteral("V_tel"),
        QStringLiteral("BirthDay"),  QStringLiteral("NLBirthDay"), QStringLiteral("BeginDate"), QStringLiteral("EndDate"),
        QStringLiteral("BillNo"),    QStringLiteral("CardNo"),    QStringLiteral("Remark"),     QStringLiteral("CCIP"),
        QStringLiteral("COD"),       QStringLiteral("ZCFD"),      QStringLiteral("JSVIP")};
    return names;
}

const QStringList MemberFlags = {QStringLiteral("is_VIPPrice"), QStringLiteral("is_VIPDiscount")};

// The card's state is the head office's: a card stopped or reported lost there stays so whatever a
// branch's old copy of the member says.
const QStringList& uploadedMemberColumns()
{
    // Built once from the full member list, leaving out UseState, EndDate and VType.
    static const QStringList names = [] {
        QStringList columns = memberColumns();
        for (const char* state : {"UseState", "EndDate", "VType"})
            columns.removeAll(QString::fromLatin1(state));
        return columns;
    }();
    return names;
}

// The head office's members of the given numbers (letter case aside), a few hundred a statement.
Rows headOfficeMembers(remote::Connection& headOffice, const QStringList& numbers)
{
    // The numbers go in chunks of 500 parameters; for example, 1200 numbers make three statements
    // of 500, 500 and 200.
    constexpr int Chunk = 500;
    // Aut_ID is read with the rest so that each returned row keeps its head-office identity for
    // the change set.
    const QString columns = QStringLiteral("Aut_ID,") + (memberColumns() + MemberFlags).join(u',');
    Rows all;
    for (qsizetype at = 0; at < numbers.size(); at += Chunk) {
        const QStringList part = numbers.mid(at, Chunk);
        QStringList conditions;
        // Each placeholder is lowered like the column, so matching ignores letter case at the head
        // office as well.
        for (int i = 1; i <= part.size(); ++i)
            conditions.append(QStringLiteral("lower($%1)").arg(i));
        const Rows rows = readHeadOffice(headOffice, headoffice::GeneralProvider,
                                         QStringLiteral("Select %1 from P_VIP where lower(VIP) in (%2)")
                                             .arg(columns, conditions.join(u',')),
                                         QVariantList(part.cbegin(), part.cend()));
        // The first chunk's rows become the result; later chunks are appended to its packet so one
        // Rows holds every match.
        if (all.isEmpty() && at == 0) {
            all = rows;
            continue;
        }
        remote::DataPacket packet = all.packet();
        packet.appendRows(rows.packet());
        all = Rows(std::move(packet));
    }
    return all;
}

remote::Delta memberChanges(StepContext& context, const QStringList& keys)
{
    const Rows changed = readBranch(context.databases().branch(),
                                    QStringLiteral("SELECT * FROM P_VIP WHERE Aut_ID IN %1 ORDER BY Aut_ID").arg(valueList(keys.size())),
                                    integerKeys(keys));
    QStringList numbers;
    for (int row = 0; row < changed.count(); ++row)
        numbers.append(changed.text(row, Member));
    // removeDuplicates is case sensitive, so numbers that differ only in case are both sent; the
    // IN list matches them the same way.
    numbers.removeDuplicates();
    const Rows held = headOfficeMembers(context.headOffice(), numbers);
    QHash<QString, int> heldRows;
    // Walking backwards lets earlier rows overwrite later ones, so the first head-office row of
    // each case-folded number is the one kept.
    for (int row = held.count() - 1; row >= 0; --row)
        heldRows.insert(held.text(row, Member).toCaseFolded(), row);
    // The change set takes the head office's field layout, so values are applied to the head
    // office's columns.
    DeltaBuilder changes(held.packet().fields);
    QHash<int, int> changeOf;   // head-office row -> its change
    for (int row = 0; row < changed.count(); ++row) {
        const auto found = heldRows.constFind(changed.text(row, Member).toCaseFolded());
        if (found == heldRows.cend())
            continue;   // a member the head office lacks is not added
        const FieldValues values = withFlags(changed, row, uploadedMemberColumns(), MemberFlags);
        // A second branch row for the same member adds its values to the change already made for
        // that head-office row instead of modifying it twice.
        if (const auto change = changeOf.constFind(*found); change != changeOf.cend())
            changes.change(*change, values);
        else
            changeOf.insert(*found, changes.modify(held.packet().row(*found), values));
    }
    return changes.delta();
}

// ---- points rules ----

struct RuleTable {
    QString table;
    QString sql;
    QStringList key;
    QStringList columns;
    QStringList flags;
    QString title;
    bool update = false;   // the log says "updating" (the one row of settings)
};

void copyRules(StepContext& context, const RuleTable& rule)
{
    db::Database& branch = context.databases().branch();
    // The head office is read before the writer is made, so a table missing at the branch throws
    // only after the download.
    const Rows rows = readHeadOffice(context.headOffice(), headoffice::GeneralProvider, rule.sql);
    context.report().log(texts::Downloading.arg(rule.title));
    // The constructor throws StepError when the table or a key column is missing at the branch.
    KeyedTableWriter writer(branch, rule.table, rule.key);
    for (int row = 0; row < rows.count(); ++row) {
        context.report().log((rule.update ? texts::UpdatingRow : texts::DownloadingRow).arg(rule.title));
        QStringList columns;
        // The column list is rebuilt for each row from the head office's answer.
        for (const QString& column : rule.columns) {
            // A column the head office does not have is left as the branch has it.
            if (rows.has(column))
                columns.append(column);
        }
        QVariantList key;
        for (const QString& column : rule.key)
            key.append(rows.value(row, column));
        // An empty rule key gives an empty key list, so the writer updates the table's first row
        // or inserts one.
        writer.write(key, withFlags(rows, row, columns, rule.flags));
    }
}

QList<RuleTable> pointsRules()
{
    // The discount rule is read with limit 1 and has no key, so the branch keeps a single settings
    // row; the other tables are keyed by their id.
    return {{QStringLiteral("P_BuyTotalDiscountRule"), QStringLiteral("select * from P_BuyTotalDiscountRule limit 1"), {},
             {QStringLiteral("Total"), QStringLiteral("RecordType")}, {QStringLiteral("CXNo")}, texts::PointsRules, true},
            {QStringLiteral("P_GoodsType"), QStringLiteral("select * from P_GoodsType"), {QStringLiteral("TypeID")},
             {QStringLiteral("TypeID"), QStringLiteral("Name"), QStringLiteral("Total"), QStringLiteral("Record")}, {},
             texts::PointsRules + QStringLiteral("1")},
            {QStringLiteral("P_Goods"), QStringLiteral("select * from P_Goods"), {QStringLiteral("G_ID")},
             {QStringLiteral("G_ID"), QStringLiteral("Record"), QStringLiteral("G_Unit"), QStringLiteral("G_Name")}, {},
             texts::PointsRules + QStringLiteral("2")},
            {QStringLiteral("P_RecordDiscount"), QStringLiteral("select * from P_RecordDiscount"), {QStringLiteral("Record")},
             {QStringLiteral("Record"), QStringLiteral("disCount")}, {}, texts::PointsRules + QStringLiteral("3")}};
}

// ---- member history ----

const QStringList& retailHistoryColumns()
{
    static const QStringList names = {QStringLiteral("P_ID"),    QStringLiteral("P_Date"),   QStringLiteral("VIPID"),
                                      QStringLiteral("G_ID"),    QStringLiteral("C_ID"),     QStringLiteral("E_ID"),
                                      QStringLiteral("Price"),   QStringLiteral("P_Price"),  QStringLiteral("YPrice"),
                                      QStringLiteral("P_Amount"), QStringLiteral("disCount"), QStringLiteral("TaxRate"),
                                      QStringLiteral("Total")};
    return names;
}

// Retail lines of other sellers above the mark taken last time, highest first; a sale (seller and
// P_ID) the branch holds from before is skipped, so a run that is repeated doubles nothing.
// Returns the new mark.
QVariant takeRetailLines(StepContext& context, const Rows& lines, const QString& sellerField, const QVariant& mark)
{
    db::Database& branch = context.databases().branch();
    // Holds the sales taken in this run, so the later lines of a sale pass even though its first
    // line is already in the branch.
    QSet<QString> takenNow;
    for (int row = 0; row < lines.count(); ++row) {
        const QVariant seller = lines.value(row, sellerField);
        const QVariant sale = lines.value(row, QStringLiteral("P_ID"));
        // The key joins seller and sale with a newline and folds the case, so the same sale in
        // another letter case counts once.
        const QString key = (valueText(seller) + u'\n' + valueText(sale)).toCaseFolded();
        if (!takenNow.contains(key)) {
            // A sale the branch already held is skipped line by line; it is never added to
            // takenNow, so each of its lines is checked and skipped.
            if (localRowExists(branch, QStringLiteral("P_ID"), QStringLiteral("L_PBillFlow"), valueText(seller), sale))
                continue;
            takenNow.insert(key);
        }
        context.report().log(texts::DownloadingRow.arg(valueText(sale)));
        FieldValues values = lines.copy(row, retailHistoryColumns());
        values.prepend({QStringLiteral("L_ID"), seller});
        values.append({QStringLiteral("bTJ"), isTrue(lines.value(row, QStringLiteral("bTJ")))});
        insertBranchRow(branch, QStringLiteral("L_PBillFlow"), values);
    }
    // The lines arrive in descending Aut_ID order, so row 0 holds the new mark; with no lines the
    // old mark is kept.
    return lines.isEmpty() ? mark : lines.value(0, QStringLiteral("Aut_ID"));
}

// Gifts or points adjustments of the other branches made in the window.
// Rows the other branches sent, taken onwards from the highest head-office Aut_ID taken before, as
// the retail lines are: the head office hands out ids in the order the uploads become visible, so
// neither a branch's clock nor an upload that commits late can hide a row, and none comes twice.
struct MarkedRows {
    QString sql;          // $1 the mark, %1 the condition on the branch column
    QString branchColumn;
    QString mark;         // the sysinf column that keeps the highest Aut_ID taken
    QString table;
    QString shownField;
    QStringList columns;
    QString started;
    QString done;
};

void takeMarkedRows(StepContext& context, const MarkedRows& kind)
{
    db::Database& branch = context.databases().branch();
    // The mark is a head-office Aut_ID kept in the branch's transfer settings.
    const qint64 mark = transferSetting(branch, kind.mark).toLongLong();
    // The branch condition's parameters follow the mark, which is bound as $1.
    const OtherBranches other = otherBranches(context, kind.branchColumn, 2);
    const Rows rows = readHeadOffice(context.headOffice(), headoffice::StockProvider, kind.sql.arg(other.condition),
                                     QVariantList{mark} + other.values);
    if (rows.isEmpty())
        return;
    context.report().log(kind.started);
    // The mark only moves up, so an answer with lower ids never lowers it.
    qint64 highest = mark;
    for (int row = 0; row < rows.count(); ++row) {
        context.report().log(texts::DownloadingRow.arg(rows.text(row, kind.shownField)));
        insertBranchRow(branch, kind.table, rows.copy(row, kind.columns));
        highest = std::max(highest, rows.text(row, QStringLiteral("Aut_ID")).toLongLong());
    }
    // Written in the caller's transaction, so the mark and its rows commit together.
    writeTransferSetting(branch, kind.mark, highest);
    context.report().log(kind.done);
}

// ---- stored value ----

const QStringList& movementColumns()
{
    static const QStringList names = {QStringLiteral("VIP"),    QStringLiteral("CCIP"),     QStringLiteral("F_Name"),
                                      QStringLiteral("F_ID"),   QStringLiteral("M_ID"),     QStringLiteral("CZTT"),
                                      QStringLiteral("CMoney"), QStringLiteral("YMoney"),   QStringLiteral("MDate"),
                                      QStringLiteral("XFID"),   QStringLiteral("Operator"), QStringLiteral("Remark"),
                                      QStringLiteral("XFDate")};
    return names;
}

// The branch keeps its stored value to itself, or shares it only as an owned branch.
bool exchangesStoredValue(StepContext& context)
{
    db::Database& branch = context.databases().branch();
    const Rows settings = readBranch(branch, QStringLiteral("SELECT * FROM P_VIPSet ORDER BY rowid LIMIT 1"));
    // A branch that keeps its stored value to itself never exchanges, whatever its other settings
    // say.
    if (!settings.isEmpty() && isTrue(settings.value(0, QStringLiteral("isFDSelf"))))
        return false;
    if (!settings.isEmpty() && settings.text(0, QStringLiteral("UseState")) == texts::SharedStoredValue)
        return true;
    // Without shared settings, only a branch whose L_FD row has the owned-branch type exchanges;
    // the name is matched without letter case.
    const Rows own = readBranch(branch, QStringLiteral("SELECT TType FROM L_FD WHERE L_Name = ? COLLATE NOCASE"),
                                {context.branchName()});
    return !own.isEmpty() && own.text(0, QStringLiteral("TType")) == texts::OwnedBranch;
}

void uploadMovements(StepContext& context)
{
    db::Database& branch = context.databases().branch();
    const std::optional<remote::ApplyResult> result = uploadRows(
        context,
        {QStringLiteral("ExchangeStoredValue"), headoffice::GeneralProvider,
         [&] { return branchKeys(branch, QStringLiteral("SELECT Aut_ID FROM P_VIPMoney WHERE isUp = 0 ORDER BY Aut_ID")); },
         [&](const QStringList& keys) {
             const Rows movements = readBranch(
                 branch, QStringLiteral("SELECT * FROM P_VIPMoney WHERE Aut_ID IN %1 ORDER BY Aut_ID").arg(valueList(keys.size())),
                 integerKeys(keys));
             // The condition matches no row, so this read returns only the head office's field
             // layout for the change set.
             const Rows empty = readHeadOffice(
                 context.headOffice(), headoffice::GeneralProvider,
                 QStringLiteral("select %1 from P_VIPMoney where 1<>1").arg(movementColumns().join(u',')));
             DeltaBuilder changes(empty.packet().fields);
             for (int row = 0; row < movements.count(); ++row) {
                 context.report().log(texts::StoredValueUploading.arg(movements.text(row, QStringLiteral("XFID"))));
                 FieldValues values = movements.copy(row, movementColumns());
                 // The branch's own name is appended for F_Name and F_ID after the copied values.
                 values += FieldValues{{QStringLiteral("F_Name"), context.branchName()},
                                       {QStringLiteral("F_ID"), context.branchName()}};
                 changes.insert(values);
             }
             return changes.delta();
         },
         [](db::Database& database, const QStringList& keys) {
             // Marks the sent movements as uploaded so that the next run does not send them again.
             updateBranchRows(database, QStringLiteral("P_VIPMoney"), {{QStringLiteral("isUp"), true}},
                              QStringLiteral("Aut_ID IN %1").arg(valueList(keys.size())), integerKeys(keys));
         }});
    if (!result)
        return;
    if (result->errorCount > 0) {
        context.report().log(texts::StoredValueUploadFailed);
        context.report().log(firstError(*result));
    } else {
        context.report().log(texts::StoredValueUploadDone);
    }
}

// Movements of the other branches above the highest head-office id taken, each once.
void downloadMovements(StepContext& context)
{
    db::Database& branch = context.databases().branch();
    // The highest head-office id taken is the largest FAut_ID stored; an empty table starts from
    // 0.
    const qint64 taken =
        readBranch(branch, QStringLiteral("SELECT coalesce(max(FAut_ID), 0) AS FAut_ID FROM P_VIPMoney")).value(0, QStringLiteral("FAut_ID")).toLongLong();
    const OtherBranches other = otherBranches(context, QStringLiteral("F_Name"), 2);
    const Rows movements = readHeadOffice(context.headOffice(), headoffice::GeneralProvider,
                                          QStringLiteral("select * from P_VIPMoney where Aut_ID > $1 and %1 order by Aut_ID")
                                              .arg(other.condition),
                                          QVariantList{taken} + other.values);
    if (movements.isEmpty())
        return;
    db::Transaction transaction(branch);
    for (int row = 0; row < movements.count(); ++row) {
        FieldValues values = movements.copy(row, movementColumns());
        // Each row keeps its head-office id in FAut_ID as the next mark, and isUp is set so the
        // upload never sends it back.
        values += FieldValues{{QStringLiteral("FAut_ID"), movements.value(row, QStringLiteral("Aut_ID"))},
                              {QStringLiteral("isUp"), true}};
        insertBranchRow(branch, QStringLiteral("P_VIPMoney"), values);
    }
    // The rows commit together, so a failure leaves the old mark and the whole batch is fetched
    // again next time.
    transaction.commit();
}

} // namespace

void updateMemberRegistrations(StepContext& context)
{
    db::Database& branch = context.databases().branch();
    const std::optional<remote::ApplyResult> result = uploadRows(
        context,
        {QStringLiteral("UpdateMemberRegistrations"), headoffice::GeneralProvider,
         [&] {
             // Members edited at the branch carry a nonzero is_Check2; these are the keys sent.
             return branchKeys(branch, QStringLiteral("SELECT Aut_ID FROM P_VIP WHERE is_Check2 <> 0 ORDER BY Aut_ID"));
         },
         [&](const QStringList& keys) { return memberChanges(context, keys); },
         [](db::Database& database, const QStringList& keys) {
             // Clearing is_Check2 stops the sent members from being sent again.
             updateBranchRows(database, QStringLiteral("P_VIP"), {{QStringLiteral("is_Check2"), false}},
                              QStringLiteral("Aut_ID IN %1").arg(valueList(keys.size())), integerKeys(keys));
         }});
    if (!result)
        return;
    if (result->errorCount > 0) {
        context.report().log(texts::RegistrationsFailed);
        context.report().log(firstError(*result));
    } else {
        context.report().log(texts::RegistrationsDone);
    }
}

void downloadPointsRules(StepContext& context)
{
    db::Database& branch = context.databases().branch();
    // The time is taken before the copy, so the stored date is when this run began.
    const QDateTime runTime = context.now();
    // All four tables and the date commit together or not at all.
    db::Transaction transaction(branch);
    for (const RuleTable& rule : pointsRules())
        copyRules(context, rule);
    writeTransferSetting(branch, QStringLiteral("downVIPRuleDate"), runTime);
    transaction.commit();
    context.report().log(texts::DeliveryDone);
}

void downloadMemberHistory(StepContext& context)
{
    db::Database& branch = context.databases().branch();
    remote::Connection& headOffice = context.headOffice();
    const QDateTime runTime = context.now();

    // The other branches' retail lines and the mark VIP, together.
    {
        // The mark is the highest head-office Aut_ID of L_PBillFlow taken by earlier runs.
        const QVariant mark = transferSetting(branch, QStringLiteral("VIP"));
        const OtherBranches other = otherBranches(context, QStringLiteral("L_ID"), 2);
        const Rows lines = readHeadOffice(headOffice, headoffice::StockProvider,
                                          QStringLiteral("Select * from L_PBillFlow where Aut_ID > $1 and %1 order by Aut_ID desc")
                                              .arg(other.condition),
                                          QVariantList{mark.toLongLong()} + other.values);
        // Each block has its own transaction, so its lines and their mark commit together even if
        // a later block fails.
        db::Transaction transaction(branch);
        if (!lines.isEmpty()) {
            context.report().log(texts::OtherRetailStarted);
            writeTransferSetting(branch, QStringLiteral("VIP"), takeRetailLines(context, lines, QStringLiteral("L_ID"), mark));
            context.report().log(texts::RetailHistoryDone);
        }
        transaction.commit();
    }
    // The head office's own retail lines and the mark MVIP, together.
    {
        // MVIP is kept apart from VIP because it marks ids of the head office's P_BillFlow, not of
        // L_PBillFlow.
        const QVariant mark = transferSetting(branch, QStringLiteral("MVIP"));
        const Rows lines = readHeadOffice(headOffice, headoffice::StockProvider,
                                          QStringLiteral("Select * from P_BillFlow where Aut_ID > $1 order by Aut_ID desc"),
                                          {mark.toLongLong()});
        db::Transaction transaction(branch);
        if (!lines.isEmpty()) {
            context.report().log(texts::HeadOfficeRetailStarted);
            // Here the seller is the F_ID column, which the branch stores as L_ID.
            writeTransferSetting(branch, QStringLiteral("MVIP"), takeRetailLines(context, lines, QStringLiteral("F_ID"), mark));
        }
        context.report().log(texts::RetailHistoryDone);
        transaction.commit();
    }
    // Gifts (mark FVIP) and points adjustments (mark FMVIP), each with its mark.
    db::Transaction transaction(branch);
    // Both kinds of rows and the run date share the transaction opened just above, so they commit
    // together.
    takeMarkedRows(context,
                   {QStringLiteral("Select * from P_VIPGoodsList where Aut_ID > $1 and %1 order by Aut_ID"),
                    QStringLiteral("F_ID"), QStringLiteral("FVIP"), QStringLiteral("P_VIPGoodsList"), QStringLiteral("VIP"),
                    {QStringLiteral("VIP"), QStringLiteral("F_ID"), QStringLiteral("VDate"), QStringLiteral("Record"),
                     QStringLiteral("G_ID"), QStringLiteral("G_Name"), QStringLiteral("G_Unit"), QStringLiteral("RecordSum"),
                     QStringLiteral("Amount"), QStringLiteral("UDate")},
                    texts::GiftHistoryStarted, texts::GiftHistoryDone});
    takeMarkedRows(context,
                   {QStringLiteral("Select * from P_VIPAddRecord where Aut_ID > $1 and %1 order by Aut_ID"),
                    QStringLiteral("F_ID"), QStringLiteral("FMVIP"), QStringLiteral("P_VIPAddRecord"), QStringLiteral("P_VIP"),
                    {QStringLiteral("P_VIP"), QStringLiteral("F_ID"), QStringLiteral("UDate"), QStringLiteral("AddRecord"),
                     QStringLiteral("RedureRecord"), QStringLiteral("Remark"), QStringLiteral("Operator"),
                     QStringLiteral("FAut_ID")},
                    texts::PointsHistoryStarted, texts::GiftHistoryDone});
    // Written only after both takes, inside the same transaction.
    writeTransferSetting(branch, QStringLiteral("downVIPHisToryDate"), runTime);
    transaction.commit();
}

void downloadStoredValueRules(StepContext& context)
{
    db::Database& branch = context.databases().branch();
    // Both reads happen before the branch transaction opens, so a failed read leaves the branch
    // untouched.
    const Rows settings = readHeadOffice(context.headOffice(), headoffice::GeneralProvider,
                                         QStringLiteral("select * from P_VIPSet"));
    const Rows offers = readHeadOffice(context.headOffice(), headoffice::GeneralProvider,
                                       QStringLiteral("select * from P_VIPMoneyCL order by Aut_ID"));
    db::Transaction transaction(branch);
    context.report().log(texts::Downloading.arg(texts::StoredValueRules));
    if (!settings.isEmpty()) {
        // DPwd is the head office's to give; it is copied and never logged.
        KeyedTableWriter(branch, QStringLiteral("P_VIPSet"))
            .write({}, withFlags(settings, 0,
                                 {QStringLiteral("RecordMoney"), QStringLiteral("RecodeSum"), QStringLiteral("UseState"),
                                  QStringLiteral("CarType"), QStringLiteral("DServer"), QStringLiteral("DUser"),
                                  QStringLiteral("DPwd")},
                                 {QStringLiteral("isFDSelf"), QStringLiteral("isCZCard"), QStringLiteral("isFindCard"),
                                  QStringLiteral("isUMIMa"), QStringLiteral("isNotNet"), QStringLiteral("isPrint")}));
    }
    // The offers are replaced wholesale, so the branch holds exactly the head office's list, in
    // its Aut_ID order.
    branch.exec(u"DELETE FROM P_VIPMoneyCL");
    for (int row = 0; row < offers.count(); ++row) {
        insertBranchRow(branch, QStringLiteral("P_VIPMoneyCL"),
                        offers.copy(row, {QStringLiteral("Aut_ID"), QStringLiteral("CLName"), QStringLiteral("CMoney"),
                                          QStringLiteral("SMoney"), QStringLiteral("Remark")}));
    }
    context.report().log(texts::Downloading.arg(texts::TopUpOffers));
    transaction.commit();
}

void exchangeStoredValue(StepContext& context)
{
    // A branch that does not share stored value neither sends nor receives movements.
    if (!exchangesStoredValue(context))
        return;
    // The upload runs first; downloaded rows are stored as already uploaded, so this order sends
    // none of them back.
    uploadMovements(context);
    downloadMovements(context);
}

} // namespace kv::server::transfer
