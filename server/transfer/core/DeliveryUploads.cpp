/*
 * Uploads the branch's requisitions (L_SaleOut bills of BillType 0) and acceptances (BillType 5)
 * to the head office's lines provider through uploadRows. Each UploadPlan gives the step a name, a
 * provider, a function that picks the bill numbers, one that builds the delta, and one that marks
 * the uploaded bills isUP in the branch database. requisitions inserts heads with nested lines.
 * acceptance modifies the head office's existing bill and its lines. Each step writes its transfer
 * time setting only when no upload reported an error.
 */
#include "transfer/core/DeliveryUploads.h"

#include "transfer/core/StepSupport.h"
#include "transfer/core/TransferTexts.h"
#include "transfer/core/UploadBatch.h"

#include "db/Database.h"
#include "headoffice/HeadOfficeSession.h"

namespace kv::server::transfer {

namespace {

const QString BillNumber = QStringLiteral("O_ID");

// Heads and lines for all numbers are read with one IN query each, not one query per bill.
remote::Delta requisitions(StepContext& context, const QStringList& numbers)
{
    db::Database& branch = context.databases().branch();
    const QVariantList keys(numbers.cbegin(), numbers.cend());
    const Rows heads = readBranch(
        branch, QStringLiteral("SELECT * FROM L_SaleOut WHERE O_ID IN %1 ORDER BY O_ID").arg(valueList(keys.size())), keys);
    const Rows lines = readBranch(
        branch, QStringLiteral("SELECT * FROM L_SaleOutDetail WHERE O_ID IN %1 ORDER BY Aut_ID").arg(valueList(keys.size())),
        keys);
    // "1<>1" returns no rows but gives the head office's field definitions, which the delta needs.
    const Rows empty = readHeadOffice(context.headOffice(), headoffice::LinesProvider,
                                      QStringLiteral("Select * from L_SaleOut where 1<>1"));
    DeltaBuilder changes(empty.packet().fields);
    const QStringList lineFields = QStringList{QStringLiteral("BID"), BillNumber, QStringLiteral("G_ID"),
                                               QStringLiteral("C_ID"), QStringLiteral("Price"), QStringLiteral("O_Price"),
                                               QStringLiteral("O_Amount"), QStringLiteral("Total")}
                                 + numberedNames(QStringLiteral("UserMem"), 5) + QStringList{QStringLiteral("Remark")}
                                 + numberedNames(QStringLiteral("cal"), 5) + goodsSnapshotNames()
                                 + numberedNames(QStringLiteral("S"), 15);
    for (int head = 0; head < heads.count(); ++head) {
        const QString number = heads.text(head, BillNumber);
        context.report().log(texts::UploadingRow.arg(number));
        FieldValues values = heads.copy(head, {BillNumber, QStringLiteral("L_ID"), QStringLiteral("O_Date"),
                                               QStringLiteral("O_FinishDate"), QStringLiteral("Remark"),
                                               QStringLiteral("Operator"), QStringLiteral("SaleGath")});
        // Every inserted head is sent as BillType 0, whatever the branch row holds.
        values.append({QStringLiteral("BillType"), 0});
        const int row = changes.insert(values);
        DeltaBuilder& nested = changes.nested(row, headoffice::LinesField);
        // Lines are matched to their head by O_ID, ignoring letter case. Each head scans every
        // line, so the work grows with heads times lines.
        for (int line = 0; line < lines.count(); ++line) {
            if (lines.text(line, BillNumber).compare(number, Qt::CaseInsensitive) != 0)
                continue;
            FieldValues lineValues = lines.copy(line, lineFields);
            // Each uploaded line carries D_Num 1.
            lineValues.append({QStringLiteral("D_Num"), 1});
            nested.insert(lineValues);
        }
    }
    return changes.delta();
}

// The head office's bill with its lines, each accepted line changed by the branch's line whose BID
// is its Aut_ID.
remote::Delta acceptance(StepContext& context, const QString& number)
{
    db::Database& branch = context.databases().branch();
    // The branch lines are found by an exact O_ID, while the head office's bill is found by O_ID
    // ignoring letter case.
    const Rows lines = readBranch(branch, QStringLiteral("SELECT * FROM L_SaleOutDetail WHERE O_ID = ? ORDER BY Aut_ID"),
                                  {number});
    const Rows bill = readHeadOffice(context.headOffice(), headoffice::LinesProvider,
                                     QStringLiteral("select * from L_SaleOut where lower(O_ID) = lower($1)"), {number});
    // Zero or several matching bills raise a StepError, which updateAcceptances catches, and the
    // step stops.
    if (bill.count() != 1)
        throw StepError(QStringLiteral("总部没有单据“%1”").arg(number));
    DeltaBuilder changes(bill.packet().fields);
    // The head office's head is flagged isUP within the same delta as its line changes.
    changes.modify(bill.packet().row(0), {{QStringLiteral("isUP"), true}});
    DeltaBuilder& nested = changes.nested(0, headoffice::LinesField);
    const Rows headOfficeLines(bill.value(0, headoffice::LinesField).value<remote::DataPacket>());
    const QStringList accepted = QStringList{QStringLiteral("OO_Amount"), QStringLiteral("FTotal"),
                                             QStringLiteral("O_ReturnNum")}
                               + numberedNames(QStringLiteral("OS"), 15);
    for (int line = 0; line < lines.count(); ++line) {
        // A branch line whose BID matches no head-office line is skipped, and head-office lines
        // with no branch line stay unchanged.
        const qint64 headOfficeLine = lines.value(line, QStringLiteral("BID")).toLongLong();
        for (int row = 0; row < headOfficeLines.count(); ++row) {
            if (headOfficeLines.value(row, QStringLiteral("Aut_ID")).toLongLong() == headOfficeLine) {
                nested.modify(headOfficeLines.packet().row(row), lines.copy(line, accepted));
                break;
            }
        }
    }
    return changes.delta();
}

} // namespace

void uploadRequisitions(StepContext& context)
{
    db::Database& branch = context.databases().branch();
    // The time is taken once, so the same start time is written whichever path records it.
    const QDateTime runTime = context.now();
    // Marks the uploaded bills isUP and writes upFDLStockDate on the database that uploadRows
    // passes in.
    const auto markAndTime = [&](db::Database& database, const QStringList& numbers) {
        const QVariantList keys(numbers.cbegin(), numbers.cend());
        updateBranchRows(database, QStringLiteral("L_SaleOut"), {{QStringLiteral("isUP"), true}},
                         QStringLiteral("O_ID IN %1").arg(valueList(keys.size())), keys);
        writeTransferSetting(database, QStringLiteral("upFDLStockDate"), runTime);
    };
    const std::optional<remote::ApplyResult> result = uploadRows(
        context,
        {QStringLiteral("UploadRequisitions"), headoffice::LinesProvider,
         [&] {
             // Only audited (is_ShenHe <> 0), unchecked and not yet uploaded requisitions are
             // picked.
             return branchKeys(branch, QStringLiteral("SELECT O_ID FROM L_SaleOut WHERE BillType = 0 AND is_ShenHe <> 0 "
                                                      "AND is_Check2 = 0 AND isUP = 0 ORDER BY O_ID"));
         },
         [&](const QStringList& numbers) { return requisitions(context, numbers); }, markAndTime});
    // On a reported error, the first error is logged and the time is not written.
    if (result && result->errorCount > 0) {
        context.report().log(texts::RequisitionsFailed);
        context.report().log(firstError(*result));
        return;
    }
    // When uploadRows gives no result, the time is still recorded, in a transaction of its own.
    if (!result) {
        db::Transaction time(branch);
        writeTransferSetting(branch, QStringLiteral("upFDLStockDate"), runTime);
        time.commit();
    }
    context.report().log(texts::RequisitionsDone);
}

void updateAcceptances(StepContext& context)
{
    db::Database& branch = context.databases().branch();
    const QDateTime runTime = context.now();
    // The list of bills is read once; the key function then uses up the copy in left.
    const QStringList bills = branchKeys(branch, QStringLiteral("SELECT O_ID FROM L_SaleOut WHERE BillType = 5 AND "
                                                                "is_ShenHe <> 0 AND is_Check2 = 0 AND isUP = 0 ORDER BY O_ID"));
    // One batch a bill: an earlier one left unanswered goes first, then each bill in turn.
    QStringList left = bills;
    bool failed = false;
    const UploadPlan plan{
        QStringLiteral("UpdateAcceptances"), headoffice::LinesProvider,
        [&] {
            // A bill a replayed batch carried is marked by now.
            while (!left.isEmpty()) {
                // Returning a one-number list makes each batch a single bill; an empty list means
                // nothing is left.
                const QString number = left.takeFirst();
                if (!branchKeys(branch, QStringLiteral("SELECT O_ID FROM L_SaleOut WHERE O_ID = ? AND isUP = 0"), {number})
                         .isEmpty())
                    return QStringList{number};
            }
            return QStringList();
        },
        [&](const QStringList& numbers) { return acceptance(context, numbers.first()); },
        [](db::Database& database, const QStringList& numbers) {
            updateBranchRows(database, QStringLiteral("L_SaleOut"), {{QStringLiteral("isUP"), true}},
                             QStringLiteral("O_ID = ?"), {numbers.first()});
        }};
    // The loop runs at least once, so uploadRows is called even when there are no bills, and it
    // repeats until left is empty.
    do {
        std::optional<remote::ApplyResult> result;
        try {
            result = uploadRows(context, plan);
        } catch (const StepError& error) {
            context.report().log(texts::AcceptancesFailed);
            context.report().log(error.message());
            failed = true;
            break;
        }
        if (result && result->errorCount > 0) {
            context.report().log(texts::AcceptancesFailed);
            context.report().log(firstError(*result));
            failed = true;
            break;
        }
    } while (!left.isEmpty());
    // The done message is logged even after a failure, but upStockInDetailDate is written only
    // when no batch failed.
    context.report().log(texts::AcceptancesDone);
    if (!failed) {
        db::Transaction time(branch);
        writeTransferSetting(branch, QStringLiteral("upStockInDetailDate"), runTime);
        time.commit();
    }
}

} // namespace kv::server::transfer
