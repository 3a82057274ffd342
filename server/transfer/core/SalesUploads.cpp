/*
 * Sends a branch's stock, approved sales lines and retail records to the head office through
 * uploadRows. Each upload supplies a step name, a provider, a query for the keys not yet sent, a
 * builder that turns one batch of keys into a remote::Delta, and a marker that sets isUp on the
 * rows sent. Stock rows are merged into this branch's existing L_StoreGoodsSum rows. Sales lines
 * and retail rows are always inserted, using the field layout of an empty head-office query. After
 * a sales upload with no apply errors, withdrawn bills are removed and the run time is stamped.
 * Retail runs its three parts in order and then writes its last-run time, even if a part's apply
 * reported errors.
 */
#include "transfer/core/SalesUploads.h"

#include "transfer/core/ColumnInserts.h"
#include "transfer/core/StepSupport.h"
#include "transfer/core/TransferTexts.h"
#include "transfer/core/UploadBatch.h"

#include "db/Database.h"
#include "headoffice/BranchTrust.h"
#include "headoffice/HeadOfficeSession.h"
#include "remote/Connection.h"

#include <QElapsedTimer>

namespace kv::server::transfer {

namespace {

// The head-office column that takes this branch's name on stock rows, sales lines and retail
// lines.
const QString BranchColumn = QStringLiteral("L_ID");

// %1 in sqlWithList becomes the placeholder list for the number of keys, and the keys are bound as
// integers through integerKeys.
Rows rowsOf(db::Database& branch, const QString& sqlWithList, const QStringList& keys)
{
    return readBranch(branch, sqlWithList.arg(valueList(keys.size())), integerKeys(keys));
}

void markUploaded(db::Database& branch, const QString& table, const QStringList& keys)
{
    // Setting isUp takes the rows out of the keys queries, which only pick rows whose isUp is 0
    // (or NULL for retail), so they are not sent in a later batch.
    updateBranchRows(branch, table, {{QStringLiteral("isUp"), true}},
                     QStringLiteral("Aut_ID IN %1").arg(valueList(keys.size())), integerKeys(keys));
}

void writeLastRun(db::Database& branch, const QString& column, const QDateTime& time)
{
    // The setting is written in its own transaction, so it commits alone.
    db::Transaction transaction(branch);
    writeTransferSetting(branch, column, time);
    transaction.commit();
}

// An apply that failed says why in the log, after the step's own words.
bool succeeded(StepContext& context, const std::optional<remote::ApplyResult>& result, const QString& failedText = {})
{
    // No result counts as success, just like an apply with zero errors. Otherwise the first error
    // is logged and false is returned.
    if (!result || result->errorCount == 0)
        return true;
    if (!failedText.isEmpty())
        context.report().log(failedText);
    context.report().log(firstError(*result));
    return false;
}

// ---- stock ----

const QStringList& stockValueNames()
{
    // These columns are written on both modify and insert. The key columns StoreID, G_ID and
    // CColor are not among them; they are set only when a row is inserted.
    static const QStringList names =
        QStringList{QStringLiteral("S_Sum"), QStringLiteral("Price"), QStringLiteral("LastSum")}
        + numberedNames(QStringLiteral("cal"), 5, QStringLiteral("sum"))
        + QStringList{QStringLiteral("DepID"), QStringLiteral("G_BarCode"), QStringLiteral("G_Name"), QStringLiteral("G_Unit"),
                      QStringLiteral("G_UnitRate"), QStringLiteral("TypeID"), QStringLiteral("CClass"), QStringLiteral("Mertic"),
                      QStringLiteral("MMark"), QStringLiteral("Season"), QStringLiteral("V_ID"), QStringLiteral("S_ID"),
                      QStringLiteral("Tank"), QStringLiteral("G_PArea"), QStringLiteral("G_Manufacturer")}
        + numberedNames(QStringLiteral("S"), 15);
    return names;
}

// A stock row is found on its store and goods, and on its colour when it has one.
QString stockKey(const Rows& rows, int row, bool withColour)
{
    // Case folding makes "S1;G9;Red" and "s1;g9;RED" the same key.
    QString key = rows.text(row, QStringLiteral("StoreID")) + u';' + rows.text(row, QStringLiteral("G_ID"));
    if (withColour)
        key += u';' + rows.text(row, QStringLiteral("CColor"));
    return key.toCaseFolded();
}

remote::Delta stockChanges(StepContext& context, const QStringList& keys)
{
    const Rows stock = rowsOf(context.databases().branch(),
                              QStringLiteral("SELECT * FROM S_StoreGoodsSum WHERE Aut_ID IN %1 ORDER BY Aut_ID"), keys);
    const Rows held = readHeadOffice(context.headOffice(), headoffice::GeneralProvider,
                                     QStringLiteral("Select * from L_StoreGoodsSum where lower(L_ID) = lower($1)"),
                                     {context.branchName()});
    // The delta is built on the head office's field layout. FieldMapping places the branch's stock
    // columns named in stockValueNames onto it.
    DeltaBuilder changes(held.packet().fields);
    const FieldMapping values(stock, changes, stockValueNames());
    // Each key to its change, once made; the head office's rows by key until then.
    QHash<QString, int> changed;
    QHash<QString, int> heldRows;
    // Walking backwards lets the lowest row index overwrite the later ones in the QHash, so the
    // first head-office row with a key wins. Each row is entered under both its colourless and its
    // coloured key.
    for (int row = held.count() - 1; row >= 0; --row) {
        heldRows.insert(stockKey(held, row, false), row);
        heldRows.insert(stockKey(held, row, true), row);
    }
    for (int row = 0; row < stock.count(); ++row) {
        context.report().log(texts::UploadingRow.arg(stock.text(row, QStringLiteral("G_ID"))));
        // Whether the colour is part of the key depends on the branch row alone: a NULL CColor
        // matches on store and goods only.
        const bool withColour = !stock.value(row, QStringLiteral("CColor")).isNull();
        const QString key = stockKey(stock, row, withColour);
        IndexedValues written;
        values.append(written, stock, row);
        // A later branch row whose key already has a change in this batch writes its values onto
        // that same change, so no second modify or insert is made for one head-office row.
        if (const auto change = changed.constFind(key); change != changed.cend()) {
            changes.change(*change, written);
            continue;
        }
        int change = 0;
        if (const auto found = heldRows.constFind(key); found != heldRows.cend()) {
            // Both keys of the matched head-office row are registered, so later branch rows with
            // or without a colour reach the same change.
            change = changes.modify(held.packet().row(*found), written);
            changed.insert(stockKey(held, *found, false), change);
            changed.insert(stockKey(held, *found, true), change);
        } else {
            // A new row takes the branch name, its store and goods, its colour only when it has
            // one, and the copied values.
            IndexedValues inserted{{changes.fieldIndex(BranchColumn), context.branchName()}};
            FieldMapping(stock, changes, withColour ? QStringList{QStringLiteral("StoreID"), QStringLiteral("G_ID"),
                                                                  QStringLiteral("CColor")}
                                                    : QStringList{QStringLiteral("StoreID"), QStringLiteral("G_ID")})
                .append(inserted, stock, row);
            change = changes.insert(inserted + written);
            // Also registering the colourless key means that after inserting S1;G9;Red, a later
            // row for S1;G9 with no colour joins the same insert.
            changed.insert(stockKey(stock, row, false), change);
        }
        changed.insert(key, change);
    }
    return changes.delta();
}

// ---- sales ----

QString salesLinesSql(const QString& where)
{
    // The aliases MD_Num, MTotal, MRemark, MC_ID, DAut_ID, DD_Num, DC_ID and DTotal keep the
    // same-named bill and line columns apart, so salesFlowNames can tell them apart.
    QStringList columns = {QStringLiteral("M.O_ID"), QStringLiteral("M.O_Date"), QStringLiteral("M.BillType"),
                           QStringLiteral("M.StoreID"), QStringLiteral("M.E_ID"), QStringLiteral("M.B_ID"),
                           QStringLiteral("M.D_Num AS MD_Num"), QStringLiteral("M.Operator"), QStringLiteral("M.DepID"),
                           QStringLiteral("M.W_ID"), QStringLiteral("M.SaleGath"), QStringLiteral("M.Total AS MTotal"),
                           QStringLiteral("M.GathTotal"), QStringLiteral("M.NoGathTotal"), QStringLiteral("M.Remark AS MRemark"),
                           QStringLiteral("M.ShMen"), QStringLiteral("M.C_ID AS MC_ID"), QStringLiteral("D.Aut_ID AS DAut_ID"),
                           QStringLiteral("D.BID"), QStringLiteral("D.G_ID"), QStringLiteral("D.S_ID"), QStringLiteral("D.V_ID"),
                           QStringLiteral("D.Price"), QStringLiteral("D.O_Price"), QStringLiteral("D.O_Amount"),
                           QStringLiteral("D.TaxRate"), QStringLiteral("D.D_Num AS DD_Num"), QStringLiteral("D.C_ID AS DC_ID"),
                           QStringLiteral("D.Total AS DTotal")};
    for (const QString& name : goodsSnapshotNames() + numberedNames(QStringLiteral("S"), 15)
                                   + numberedNames(QStringLiteral("cal"), 5) + numberedNames(QStringLiteral("UserMem"), 5))
        columns.append(QStringLiteral("D.") + name);
    // The lines lead: with a long list of their ids SQLite would otherwise walk the bills and
    // test the whole list for each.
    return QStringLiteral("SELECT %1 FROM D_SaleOutDetail D CROSS JOIN D_SaleOut M ON M.O_ID = D.O_ID "
                          "WHERE M.BillType IN (1, 2) AND M.is_ShenHe <> 0 AND %2")
        .arg(columns.join(QStringLiteral(", ")), where);
}

const QStringList& salesFlowNames()
{
    // An entry "A=B" fills head-office column A from column B of the lines query. A single name is
    // used for both. For example, BillNo is filled from O_ID.
    static const QStringList names =
        QStringList{QStringLiteral("BillTypeID=BillType"), QStringLiteral("BillNo=O_ID"), QStringLiteral("BillDate=O_Date"),
                    QStringLiteral("StoreID"), QStringLiteral("E_ID"), QStringLiteral("B_ID"), QStringLiteral("DD_Num=MD_Num"),
                    QStringLiteral("Operator"), QStringLiteral("DepID"), QStringLiteral("W_ID"), QStringLiteral("SaleGath"),
                    QStringLiteral("BillTotal=MTotal"), QStringLiteral("GathTotal"), QStringLiteral("NoGathTotal"),
                    QStringLiteral("BillRemark=MRemark"), QStringLiteral("ShMen"), QStringLiteral("D_ID=DAut_ID"),
                    QStringLiteral("BID"), QStringLiteral("G_ID"), QStringLiteral("S_ID"), QStringLiteral("V_ID")}
        + goodsSnapshotNames() + numberedNames(QStringLiteral("S"), 15)
        + QStringList{QStringLiteral("Price"), QStringLiteral("OPrice=O_Price"), QStringLiteral("OAmount=O_Amount"),
                      QStringLiteral("TaxRate")}
        + numberedNames(QStringLiteral("cal"), 5)
        + QStringList{QStringLiteral("D_Num=DD_Num"), QStringLiteral("C_ID=DC_ID"), QStringLiteral("CVID=MC_ID"),
                      QStringLiteral("Total=DTotal")}
        + numberedNames(QStringLiteral("UserMem"), 5);
    return names;
}

remote::Delta salesChanges(StepContext& context, const QStringList& keys)
{
    const Rows lines = rowsOf(context.databases().branch(),
                              salesLinesSql(QStringLiteral("D.Aut_ID IN %1")) + QStringLiteral(" ORDER BY D.Aut_ID"), keys);
    // The where 1<>1 query returns no rows. It is used only for the field layout of L_BillFlow.
    const Rows empty = readHeadOffice(context.headOffice(), headoffice::StockProvider,
                                      QStringLiteral("Select * from L_BillFlow where 1<>1"));
    // A bill with several lines is logged once per line.
    const int number = lines.field(QStringLiteral("O_ID"));
    for (int row = 0; row < lines.count(); ++row)
        context.report().log(texts::UploadingRow.arg(lines.packet().value(row, number).toString()));
    // Every line becomes an insert carrying this branch's name and IOType -1.
    return columnInserts(lines, empty.packet().fields, salesFlowNames(),
                         {{BranchColumn, context.branchName()}, {QStringLiteral("IOType"), -1}});
}

// Bills withdrawn after their upload leave the head office's sales lines, and their lines are
// to be sent again should they come back.
void removeWithdrawnBills(StepContext& context)
{
    db::Database& branch = context.databases().branch();
    // Finds approved bills that now have is_Check2 set and at least one line already sent.
    // DISTINCT removes each bill only once.
    const Rows withdrawn = readBranch(branch, QStringLiteral("SELECT DISTINCT M.O_ID FROM D_SaleOut M JOIN D_SaleOutDetail D "
                                                             "ON M.O_ID = D.O_ID WHERE M.BillType IN (1, 2) AND "
                                                             "M.is_ShenHe <> 0 AND M.is_Check2 <> 0 AND D.isUp <> 0"));
    if (withdrawn.isEmpty())
        return;
    QVariantList numbers;
    for (int row = 0; row < withdrawn.count(); ++row) {
        const QString number = withdrawn.text(row, QStringLiteral("O_ID"));
        // All bills are removed at the head office before any branch line is reset. If a remote
        // call throws, no isUp is cleared and the whole list is found again on the next run.
        context.headOffice().execute(headoffice::GeneralProvider, headoffice::RemoveWithdrawnBillCommand, {number});
        numbers.append(number);
    }
    db::Transaction transaction(branch);
    // Every line of these bills is set to not sent, not only the lines that were uploaded. The
    // bills then leave this query. They are not sent again while is_Check2 stays set, because
    // uploadSalesHistory's keys query needs it to be 0.
    updateBranchRows(branch, QStringLiteral("D_SaleOutDetail"), {{QStringLiteral("isUp"), false}},
                     QStringLiteral("O_ID IN %1").arg(valueList(numbers.size())), numbers);
    transaction.commit();
}

// The time of this upload on this branch's row at the head office and on its own.
void stampUpload(StepContext& context, const QDateTime& runTime)
{
    // The head office's branch row is matched on L_Name without regard to case. It is stamped only
    // when exactly one row matches; with none or several it is left unchanged.
    const Rows branchRow = readHeadOffice(context.headOffice(), headoffice::GeneralProvider,
                                          QStringLiteral("Select L_ID, L_Name, upDataTime from L_FD where lower(L_Name) = lower($1)"),
                                          {context.branchName()});
    if (branchRow.count() == 1) {
        DeltaBuilder stamp(branchRow.packet().fields);
        stamp.modify(branchRow.packet().row(0), {{QStringLiteral("upDataTime"), runTime}});
        context.headOffice().apply(headoffice::GeneralProvider, stamp.delta());
    }
    db::Database& branch = context.databases().branch();
    // The upHistoryDate setting and the branch's own L_FD row are written in one transaction. The
    // own row likewise changes only when exactly one name matches.
    db::Transaction transaction(branch);
    writeTransferSetting(branch, QStringLiteral("upHistoryDate"), runTime);
    const Rows own = readBranch(branch, QStringLiteral("SELECT rowid FROM L_FD WHERE L_Name = ? COLLATE NOCASE"),
                                {context.branchName()});
    if (own.count() == 1)
        updateBranchRows(branch, QStringLiteral("L_FD"), {{QStringLiteral("upDataTime"), runTime}}, QStringLiteral("rowid = ?"),
                         {own.packet().value(0, 0)});
    transaction.commit();
}

// ---- retail ----

QString retailLinesSql(const QString& where)
{
    // The aliases DE_ID, DE_Name, DTotal, DdisCount, MdisCount and MTotal separate line and bill
    // columns that share a name, for retailFlowNames.
    QStringList columns = {QStringLiteral("D.Aut_ID"), QStringLiteral("D.E_ID AS DE_ID"), QStringLiteral("D.E_Name AS DE_Name"),
                           QStringLiteral("D.Total AS DTotal"), QStringLiteral("D.discount AS DdisCount"),
                           QStringLiteral("M.Discount AS MdisCount"), QStringLiteral("M.Total AS MTotal")};
    for (const char* name : {"MachineID", "ID", "ClassID", "P_ID", "DepID", "P_Date", "VIPID", "W_ID", "CNo", "RMemo"})
        columns.append(QStringLiteral("M.") + QLatin1String(name));
    for (const QString& name :
         QStringList{QStringLiteral("G_ID"), QStringLiteral("G_BarCode"), QStringLiteral("G_PinYin"), QStringLiteral("G_Name"),
                     QStringLiteral("G_FullName"), QStringLiteral("C_ID"), QStringLiteral("TypeID"), QStringLiteral("CClass"),
                     QStringLiteral("MMark"), QStringLiteral("Season"), QStringLiteral("Mertic"), QStringLiteral("G_Unit"),
                     QStringLiteral("G_UnitRate"), QStringLiteral("G_Manufacturer"), QStringLiteral("CColor"),
                     QStringLiteral("SSize"), QStringLiteral("V_ID"), QStringLiteral("S_ID"), QStringLiteral("G_PArea"),
                     QStringLiteral("Price"), QStringLiteral("P_Price"), QStringLiteral("YPrice"), QStringLiteral("P_Amount"),
                     QStringLiteral("TaxRate"), QStringLiteral("bTJ")}
             + numberedNames(QStringLiteral("S"), 15))
        columns.append(QStringLiteral("D.") + name);
    return QStringLiteral("SELECT %1 FROM P_PosDetail D CROSS JOIN P_PosMaster M ON M.P_ID = D.P_ID WHERE %2")
        .arg(columns.join(QStringLiteral(", ")), where);
}

const QStringList& retailFlowNames()
{
    // The line's own Aut_ID goes to iAut_ID, and each "A=B" entry fills column A from query column
    // B.
    static const QStringList names =
        QStringList{QStringLiteral("iAut_ID=Aut_ID"), QStringLiteral("MachineID"), QStringLiteral("ID"), QStringLiteral("ClassID"),
                    QStringLiteral("P_ID"), QStringLiteral("DepID"), QStringLiteral("P_Date"), QStringLiteral("VIPID"),
                    QStringLiteral("W_ID"), QStringLiteral("CNo"), QStringLiteral("G_ID"), QStringLiteral("G_BarCode"),
                    QStringLiteral("G_PinYin"), QStringLiteral("G_Name"), QStringLiteral("G_FullName"), QStringLiteral("C_ID"),
                    QStringLiteral("TypeID"), QStringLiteral("CClass"), QStringLiteral("MMark"), QStringLiteral("Season"),
                    QStringLiteral("Mertic"), QStringLiteral("G_Unit"), QStringLiteral("E_ID=DE_ID"),
                    QStringLiteral("E_Name=DE_Name"), QStringLiteral("G_UnitRate"), QStringLiteral("G_Manufacturer"),
                    QStringLiteral("CColor"), QStringLiteral("SSize"), QStringLiteral("V_ID"), QStringLiteral("S_ID"),
                    QStringLiteral("G_PArea"), QStringLiteral("Price"), QStringLiteral("P_Price"), QStringLiteral("YPrice"),
                    QStringLiteral("P_Amount"), QStringLiteral("Total=DTotal"), QStringLiteral("disCount=DdisCount"),
                    QStringLiteral("BilldisCount=MdisCount"), QStringLiteral("TaxRate"), QStringLiteral("BillTotal=MTotal"),
                    QStringLiteral("RMemo"), QStringLiteral("bTJ")}
        + numberedNames(QStringLiteral("S"), 15);
    return names;
}

// One of the three retail uploads: rows not sent yet, one head-office row each.
struct RetailPart {
    // The name of the upload, passed to uploadRows.
    QString step;
    QString keysSql;      // Aut_IDs of the rows to send; ? = this branch where it is named
    QString rowsSql;      // %1: the list of Aut_IDs
    QString emptySql;     // the head office's table, no rows
    // The branch table whose rows get isUp set after each batch is applied.
    QString markedTable;
    QString shownField;   // named in the log line of each row
    QStringList names;    // copied into the head office's row
    QString branchField;  // takes this branch's name
    QString arrivalField; // takes the upload's time, when named
    // Logged before the upload; done is logged after it, whatever the outcome.
    QString started;
    QString done;
    // When true, this branch's name is bound to the ? in keysSql.
    bool branchParameter = false;
    bool timed = false;   // the log tells the minutes the apply took
};

// For each batch, reads the rows, logs shownField for each one, and turns every row into an
// insert. The layout comes from the empty head-office table, and the fixed values come from
// branchField and arrivalField.
void uploadRetailPart(StepContext& context, const RetailPart& part)
{
    db::Database& branch = context.databases().branch();
    context.report().log(part.started);
    QElapsedTimer elapsed;
    const std::optional<remote::ApplyResult> result = uploadRows(
        context,
        {part.step, headoffice::StockProvider,
         [&] {
             return branchKeys(branch, part.keysSql,
                                      part.branchParameter ? QVariantList{context.branchName()} : QVariantList());
         },
         [&](const QStringList& keys) {
             const Rows rows = rowsOf(branch, part.rowsSql, keys);
             const Rows empty = readHeadOffice(context.headOffice(), headoffice::StockProvider, part.emptySql);
             const int shown = rows.field(part.shownField);
             for (int row = 0; row < rows.count(); ++row)
                 context.report().log(texts::UploadingRow.arg(valueText(rows.packet().value(row, shown))));
             FieldValues fixed{{part.branchField, context.branchName()}};
             if (!part.arrivalField.isEmpty())
                 fixed.append({part.arrivalField, context.now()});
             remote::Delta changes = columnInserts(rows, empty.packet().fields, part.names, fixed);
             // From the first batch's apply to the end of the last.
             if (!elapsed.isValid())
                 elapsed.start();
             return changes;
         },
         [&](db::Database& database, const QStringList& keys) { markUploaded(database, part.markedTable, keys); }});
    // No duration is logged when uploadRows returned no result.
    if (result && part.timed)
        context.report().log(texts::UploadTook.arg(uploadDuration(elapsed.elapsed())));
    // A failure is logged but does not stop the part: done is still logged, and uploadRetailData
    // goes on to the next part.
    succeeded(context, result);
    context.report().log(part.done);
}

QList<RetailPart> retailParts()
{
    // A NULL isUp also counts as not sent.
    const QString notSent = QStringLiteral("(isUp = 0 OR isUp IS NULL)");
    // The lines part sends every unsent line whatever its branch. Gifts and points send only
    // records whose F_ID equals this branch's name, without regard to case.
    return {
        {QStringLiteral("UploadRetailData.Lines"),
         QStringLiteral("SELECT D.Aut_ID FROM P_PosMaster M JOIN P_PosDetail D ON M.P_ID = D.P_ID WHERE (D.isUp = 0 OR "
                        "D.isUp IS NULL) ORDER BY D.Aut_ID"),
         retailLinesSql(QStringLiteral("D.Aut_ID IN %1")) + QStringLiteral(" ORDER BY D.Aut_ID"),
         QStringLiteral("Select * from L_PBillFlow where 1<>1"), QStringLiteral("P_PosDetail"), QStringLiteral("P_ID"),
         retailFlowNames(), BranchColumn, QString(), texts::RetailStarted, texts::RetailDone, false, true},
        {QStringLiteral("UploadRetailData.Gifts"),
         QStringLiteral("SELECT Aut_ID FROM P_VIPGoodsList WHERE %1 AND F_ID = ? COLLATE NOCASE ORDER BY Aut_ID").arg(notSent),
         QStringLiteral("SELECT * FROM P_VIPGoodsList WHERE Aut_ID IN %1 ORDER BY Aut_ID"),
         QStringLiteral("Select * from P_VIPGoodsList where 1<>1"), QStringLiteral("P_VIPGoodsList"), QStringLiteral("VIP"),
         {QStringLiteral("VIP"), QStringLiteral("VDate"), QStringLiteral("Record"), QStringLiteral("G_ID"),
          QStringLiteral("G_Name"), QStringLiteral("G_Unit"), QStringLiteral("RecordSum"), QStringLiteral("Amount"),
          QStringLiteral("UDate")},
         QStringLiteral("F_ID"), QString(), texts::GiftsStarted, texts::GiftsDone, true, false},
        {QStringLiteral("UploadRetailData.Points"),
         QStringLiteral("SELECT Aut_ID FROM P_VIPAddRecord WHERE %1 AND F_ID = ? COLLATE NOCASE ORDER BY Aut_ID").arg(notSent),
         QStringLiteral("SELECT * FROM P_VIPAddRecord WHERE Aut_ID IN %1 ORDER BY Aut_ID"),
         QStringLiteral("Select * from P_VIPAddRecord where 1<>1"), QStringLiteral("P_VIPAddRecord"),
         QStringLiteral("P_VIP"),
         {QStringLiteral("P_VIP"), QStringLiteral("UDate"), QStringLiteral("AddRecord"), QStringLiteral("RedureRecord"),
          QStringLiteral("Remark"), QStringLiteral("Operator"), QStringLiteral("FAut_ID")},
         // The other branches take adjustments by the time they reached the head office, which
         // nothing else stamps.
         QStringLiteral("F_ID"), QStringLiteral("updateDate"), texts::PointsStarted, texts::PointsDone, true, false}};
}

} // namespace

// The done line is logged even after a failed apply.
void uploadBranchStock(StepContext& context)
{
    db::Database& branch = context.databases().branch();
    const std::optional<remote::ApplyResult> result = uploadRows(
        context,
        {QStringLiteral("UploadBranchStock"), headoffice::GeneralProvider,
         [&] { return branchKeys(branch, QStringLiteral("SELECT Aut_ID FROM S_StoreGoodsSum WHERE isUp = 0 ORDER BY Aut_ID")); },
         [&](const QStringList& keys) { return stockChanges(context, keys); },
         [](db::Database& database, const QStringList& keys) {
             markUploaded(database, QStringLiteral("S_StoreGoodsSum"), keys);
         }});
    succeeded(context, result);
    context.report().log(texts::BranchStockDone);
}

void uploadSalesHistory(StepContext& context)
{
    db::Database& branch = context.databases().branch();
    // The time is taken before the upload, so both stamps carry the start of the run.
    const QDateTime runTime = context.now();
    context.report().log(texts::SalesStarted);
    const std::optional<remote::ApplyResult> result = uploadRows(
        context,
        {QStringLiteral("UploadSalesHistory"), headoffice::StockProvider,
         [&] {
             return branchKeys(branch, QStringLiteral("SELECT D.Aut_ID FROM D_SaleOut M JOIN D_SaleOutDetail D ON "
                                                             "M.O_ID = D.O_ID WHERE M.BillType IN (1, 2) AND M.is_ShenHe <> 0 "
                                                             "AND M.is_Check2 = 0 AND D.isUp = 0 ORDER BY D.Aut_ID"));
         },
         [&](const QStringList& keys) { return salesChanges(context, keys); },
         [](db::Database& database, const QStringList& keys) {
             markUploaded(database, QStringLiteral("D_SaleOutDetail"), keys);
         }});
    // After a failed apply, withdrawn bills are not removed and no upload time is stamped.
    if (!succeeded(context, result, texts::SalesFailed))
        return;
    removeWithdrawnBills(context);
    stampUpload(context, runTime);
    context.report().log(texts::SalesDone);
}

QString uploadDuration(qint64 milliseconds)
{
    // Integer division drops the milliseconds. 999 ms gives "under a second", 59999 ms gives 59
    // seconds, and 125400 ms gives 125 s, shown as 2 minutes 5 seconds.
    const qint64 seconds = milliseconds / 1000;
    if (seconds == 0)
        return texts::UnderASecond;
    if (seconds < 60)
        return texts::Seconds.arg(seconds);
    return texts::MinutesAndSeconds.arg(seconds / 60).arg(seconds % 60);
}

void uploadRetailData(StepContext& context)
{
    // Taken before the three parts, so upVIPHistoreyDate records when the run began.
    const QDateTime runTime = context.now();
    for (const RetailPart& part : retailParts())
        uploadRetailPart(context, part);
    writeLastRun(context.databases().branch(), QStringLiteral("upVIPHistoreyDate"), runTime);
}

} // namespace kv::server::transfer
