/*
 * Downloads the head office's approved, unclaimed bills addressed to this branch (deliveries,
 * transfers in and transfers out) into the branch's L_SaleOut and L_SaleOutDetail. Each kind is
 * one BillKind: its two queries, its claim flag, its last-run setting, its log texts, and the
 * functions that turn a head-office row into branch fields. BillDownload::run reads heads and
 * lines, then claims the heads inside a head-office transaction it leaves open. It writes the
 * bills in one branch transaction and afterwards commits the head office, or rolls it back when
 * the branch write failed. When the answer to that commit or rollback is lost, a delta releasing
 * the claims is saved to a file.
 */
#include "transfer/core/BillDownloads.h"

#include "transfer/core/StepSupport.h"
#include "transfer/core/TransferErrors.h"
#include "transfer/core/TransferTexts.h"

#include "core/ExceptionLog.h"

#include "db/Database.h"
#include "headoffice/HeadOfficeSession.h"
#include "remote/Connection.h"

#include <QSet>

#include <functional>

namespace kv::server::transfer {

namespace {

const QString HeadsTable = QStringLiteral("L_SaleOut");
const QString LinesTable = QStringLiteral("L_SaleOutDetail");
const QString BillNumber = QStringLiteral("O_ID");

// What a branch head takes besides the head office's own fields: the first bank and department
// of the branch.
struct BranchDefaults {
    QString bank;
    QString department;
};

// The fields are aggregate-initialised in this order by deliveries, transfersIn and transfersOut,
// so reordering them means changing all three. heads and lines are SQL statements whose $1 is the
// branch name.
struct BillKind {
    QString step;                 // names the kept heads' step
    QString heads;                // $1: this branch
    QString lines;
    QString claimFlag;
    QString lastRun;
    QString headsLog;
    QString linesLog;
    QString doneLog;
    QString claimFailedLog;
    std::function<FieldValues(const Rows& heads, int row, const BranchDefaults& defaults)> head;
    std::function<FieldValues(const Rows& lines, int row)> line;
};

// For example, billsWhere("isDown", "L_ID", 1) gives "BillType=1 and is_ShenHe=1 and is_Check2=0
// and isDown=0 and lower(L_ID)=lower($1)". That selects bills of that type whose claim flag is
// still 0, with the branch compared without regard to case.
QString billsWhere(const QString& claimFlag, const QString& branchColumn, int billType)
{
    return QStringLiteral("BillType=%1 and is_ShenHe=1 and is_Check2=0 and %2=0 and lower(%3)=lower($1)")
        .arg(billType)
        .arg(claimFlag, branchColumn);
}

QString headsSql(const QString& where)
{
    return QStringLiteral("select * from L_SaleOut where ") + where;
}

QString linesSql(const QString& where)
{
    // The lines join their heads under the same condition, so only lines of bills that the heads
    // query also selects come back.
    return QStringLiteral("select D.* from L_SaleOut M inner join L_SaleOutDetail D on M.O_ID=D.O_ID where ") + where
         + QStringLiteral(" order by D.Aut_ID, D.O_ID");
}

// The lines of a transfer as either branch takes them.
FieldValues transferLine(const Rows& lines, int row)
{
    FieldValues values = lines.copy(row, QStringList{QStringLiteral("BID=Aut_ID"), BillNumber, QStringLiteral("G_ID"),
                                                     QStringLiteral("C_ID"), QStringLiteral("Price"),
                                                     QStringLiteral("O_Price"), QStringLiteral("O_Amount")}
                                             + numberedNames(QStringLiteral("UserMem"), 5)
                                             + QStringList{QStringLiteral("Remark")}
                                             + numberedNames(QStringLiteral("cal"), 5) + goodsSnapshotNames()
                                             + numberedNames(QStringLiteral("S"), 15));
    // Total comes after the S columns, the order in which the branch row receives its fields.
    values.append({QStringLiteral("Total"), lines.value(row, QStringLiteral("Total"))});
    return values;
}

// The head shared by both transfer kinds: the copied fields, then one D_Num, the branch's own bank
// and department, and a settled receipt.
FieldValues transferHead(const Rows& heads, int row, const BranchDefaults& defaults, const QStringList& copied)
{
    FieldValues values = heads.copy(row, copied);
    values += FieldValues{{QStringLiteral("D_Num"), 1},
                          {QStringLiteral("B_ID"), defaults.bank},
                          {QStringLiteral("DepID"), defaults.department},
                          {QStringLiteral("Remark"), heads.value(row, QStringLiteral("Remark"))},
                          {QStringLiteral("Way"), texts::Settled},
                          {QStringLiteral("Invoice"), texts::Receipt},
                          {QStringLiteral("Operator"), heads.value(row, QStringLiteral("Operator"))}};
    return values;
}

// Head-office deliveries are of type 1 and are written at the branch as type 5. A delivery keeps
// its "on credit" way; any other way becomes settled.
const BillKind& deliveries()
{
    static const BillKind kind{
        QStringLiteral("DownloadDeliveryBills"),
        headsSql(billsWhere(QStringLiteral("isDown"), QStringLiteral("L_ID"), 1)),
        linesSql(billsWhere(QStringLiteral("isDown"), QStringLiteral("L_ID"), 1)),
        QStringLiteral("isDown"),
        QStringLiteral("downFDPSDate"),
        texts::DeliveryHeads,
        texts::DeliveryLines,
        texts::DeliveryDone,
        texts::DeliveryFailed,
        [](const Rows& heads, int row, const BranchDefaults& defaults) {
            FieldValues values = heads.copy(row, {BillNumber, QStringLiteral("O_Date"), QStringLiteral("D_Num"),
                                                  QStringLiteral("Remark"), QStringLiteral("L_ID")});
            const bool onCredit = heads.text(row, QStringLiteral("Way")) == texts::OnCredit;
            values += FieldValues{{QStringLiteral("BillType"), 5},
                                  {QStringLiteral("B_ID"), defaults.bank},
                                  {QStringLiteral("DepID"), defaults.department},
                                  {QStringLiteral("Way"), onCredit ? texts::OnCredit : texts::Settled}};
            return values + heads.copy(row, {QStringLiteral("Invoice"), QStringLiteral("O_FinishDate")});
        },
        [](const Rows& lines, int row) {
            // Built once, on the first line mapped.
            static const QStringList leading =
                QStringList{QStringLiteral("BID=Aut_ID"), BillNumber, QStringLiteral("D_ID=Aut_ID"),
                            QStringLiteral("G_ID"), QStringLiteral("C_ID"), QStringLiteral("Price"),
                            QStringLiteral("O_Price"), QStringLiteral("O_Amount"), QStringLiteral("D_Num"),
                            QStringLiteral("OrderID"), QStringLiteral("OrderBID")}
                + numberedNames(QStringLiteral("UserMem"), 5) + QStringList{QStringLiteral("Remark")}
                + numberedNames(QStringLiteral("cal"), 5) + QStringList{QStringLiteral("CreateDate")};
            static const QStringList trailing =
                goodsSnapshotNames() + numberedNames(QStringLiteral("S"), 15) + QStringList{QStringLiteral("Total")};
            FieldValues values = lines.copy(row, leading);
            // isPresent is converted to a Boolean, and it sits between the leading and trailing
            // columns.
            values.append({QStringLiteral("isPresent"), fieldValue(lines.value(row, QStringLiteral("isPresent")),
                                                                   remote::FieldType::Boolean)});
            return values + lines.copy(row, trailing);
        }};
    return kind;
}

// A transfer in is selected by IL_ID, the receiving branch, and is written as type 5 with that
// IL_ID as its L_ID. It shares the isDown flag with deliveries, and the bill type keeps the two
// apart.
const BillKind& transfersIn()
{
    static const BillKind kind{
        QStringLiteral("DownloadTransferInBills"),
        headsSql(billsWhere(QStringLiteral("isDown"), QStringLiteral("IL_ID"), 3)),
        linesSql(billsWhere(QStringLiteral("isDown"), QStringLiteral("IL_ID"), 3)),
        QStringLiteral("isDown"),
        QStringLiteral("downFDDHDate"),
        texts::TransferHeads,
        texts::TransferLines,
        texts::TransferInDone,
        texts::TransferInClaimFailed,
        [](const Rows& heads, int row, const BranchDefaults& defaults) {
            FieldValues values = transferHead(heads, row, defaults, {BillNumber, QStringLiteral("O_Date")});
            values += FieldValues{{QStringLiteral("BillType"), 5},
                                  {QStringLiteral("L_ID"), heads.value(row, QStringLiteral("IL_ID"))}};
            return values;
        },
        [](const Rows& lines, int row) {
            FieldValues values = transferLine(lines, row);
            values.append({QStringLiteral("D_Num"), 1});
            return values;
        }};
    return kind;
}

// A transfer out is selected by its sending branch, L_ID, and is claimed through its own flag,
// isDown1. It is written as type 4 and keeps both branch columns.
const BillKind& transfersOut()
{
    static const BillKind kind{
        QStringLiteral("DownloadTransferOutBills"),
        headsSql(billsWhere(QStringLiteral("isDown1"), QStringLiteral("L_ID"), 3)),
        linesSql(billsWhere(QStringLiteral("isDown1"), QStringLiteral("L_ID"), 3)),
        QStringLiteral("isDown1"),
        QStringLiteral("downFDDH1Date"),
        texts::TransferHeads,
        texts::TransferLines,
        texts::DeliveryDone,
        texts::DeliveryFailed,
        [](const Rows& heads, int row, const BranchDefaults& defaults) {
            FieldValues values = transferHead(heads, row, defaults,
                                              {BillNumber, QStringLiteral("O_Date"), QStringLiteral("L_ID"),
                                               QStringLiteral("IL_ID")});
            values.append({QStringLiteral("BillType"), 4});
            return values;
        },
        transferLine};
    return kind;
}

// The first column of the first row, as text. It is empty when there is no row.
QString firstValue(db::Database& branch, const QString& sql)
{
    const Rows rows = readBranch(branch, sql);
    return rows.isEmpty() ? QString() : valueText(rows.packet().value(0, 0));
}

class BillDownload {
public:
    BillDownload(StepContext& context, const BillKind& kind)
        : m_context(context), m_kind(kind), m_gauge(context.report()), m_branch(context.databases().branch())
    {
    }

    void run()
    {
        // Taken before anything is read, so the saved last-run time is never later than the bills
        // it covers.
        const QDateTime runTime = m_context.now();
        remote::Connection& headOffice = m_context.headOffice();
        const Rows heads = readHeadOffice(headOffice, headoffice::BillsProvider, m_kind.heads, {m_context.branchName()});
        // With nothing to download, the last-run time is still saved, but no head-office
        // transaction is opened.
        if (heads.isEmpty()) {
            log(m_kind.doneLog);
            m_gauge.reset();
            db::Transaction time(m_branch);
            writeTransferSetting(m_branch, m_kind.lastRun, runTime);
            time.commit();
            return;
        }
        // The lines are read before the claim. Once the claim sets the flags, the same condition
        // would find no bills.
        const Rows lines = readHeadOffice(headOffice, headoffice::GeneralProvider, m_kind.lines, {m_context.branchName()});
        // A failed claim has already rolled back and logged, and the last-run time is not saved.
        if (!claim(heads))
            return;
        try {
            // The bills and the last-run time are saved together or not at all.
            db::Transaction bills(m_branch);
            writeBills(heads, lines);
            writeTransferSetting(m_branch, m_kind.lastRun, runTime);
            bills.commit();
        } catch (const std::exception& error) {
            const QString message = QString::fromUtf8(error.what());
            writeTransferError(texts::TradeErrorFile, texts::SaveErrorSection, message, m_context.now());
            // The head office is rolled back, so the claimed flags return to 0 and the bills are
            // offered again next time.
            finishHeadOffice(heads, [&] { headOffice.dbRoll(); });
            log(texts::DeliveryFailed);
            log(message);
            return;
        }
        // The head office commits the claims only after the branch has committed the bills.
        if (finishHeadOffice(heads, [&] { headOffice.dbComit(); }))
            log(m_kind.doneLog);
        else
            log(texts::DeliveryFailed);
        m_gauge.reset();
    }

private:
    void log(const QString& line) { m_context.report().log(line); }

    // Every head's claim flag set, in the head office's transaction, which stays open.
    bool claim(const Rows& heads)
    {
        remote::Connection& headOffice = m_context.headOffice();
        // Each head is modified from its row as read, with only the claim flag set true.
        DeltaBuilder claims(heads.packet().fields);
        for (int row = 0; row < heads.count(); ++row)
            claims.modify(heads.packet().row(row), {{m_kind.claimFlag, true}});
        headOffice.dbTran();
        remote::ApplyResult claimed;
        try {
            claimed = headOffice.apply(headoffice::BillsProvider, claims.delta());
        } catch (const remote::RemoteError&) {
            // A transport error is rethrown after the rollback attempt. A row error is logged as a
            // failed claim instead.
            rollbackQuietly();
            throw;
        }
        if (claimed.errorCount == 0)
            return true;
        rollbackQuietly();
        log(m_kind.claimFailedLog);
        return false;
    }

    // A failing rollback is recorded, never thrown, so it cannot hide the error that led to it.
    void rollbackQuietly()
    {
        try {
            m_context.headOffice().dbRoll();
        } catch (const remote::RemoteError& error) {
            // A connection that is gone has rolled back at the head office.
            ExceptionLog::record(error.message());
        }
    }

    // The branch's bill of that number came from the head office (a delivery or transfer in, 5,
    // or a transfer out, 4).
    bool isDownloadedHead(const QVariant& number)
    {
        // The match ignores letter case, and the earliest such row decides.
        const Rows held = readBranch(m_branch,
                                     QStringLiteral("SELECT BillType FROM L_SaleOut WHERE O_ID = ? COLLATE NOCASE ORDER BY rowid LIMIT 1"),
                                     {number});
        // No held bill gives -1, which counts as not downloaded.
        const int type = held.isEmpty() ? -1 : held.packet().value(0, 0).toInt();
        return type == 5 || type == 4;
    }

    void writeBills(const Rows& heads, const Rows& lines)
    {
        // The first bank and department by Aut_ID, each empty when the branch has none.
        const BranchDefaults defaults{
            firstValue(m_branch, QStringLiteral("SELECT B_Name FROM B_Bank ORDER BY Aut_ID LIMIT 1")),
            firstValue(m_branch, QStringLiteral("SELECT DepName FROM B_Department ORDER BY Aut_ID LIMIT 1"))};
        // Two steps beyond the rows, as both loops allow.
        m_gauge.start(heads.count() + 2);
        log(m_kind.headsLog);
        BranchRowInserter inserter(m_branch);
        QSet<QString> written;
        for (int row = 0; row < heads.count(); ++row) {
            m_gauge.step();
            const QVariant number = heads.value(row, BillNumber);
            // A head this branch holds already lost only its claim: it is claimed now, and
            // neither it nor its lines are written again. A bill of this branch's own under the
            // same number is no such head: the whole download is refused, saying which.
            if (localRowExists(m_branch, BillNumber, HeadsTable, {}, number)) {
                if (!isDownloadedHead(number))
                    throw StepError(texts::DeliveryNumberTaken.arg(valueText(number)));
                continue;
            }
            log(texts::DownloadingRow.arg(valueText(number)));
            inserter.insert(HeadsTable, m_kind.head(heads, row, defaults));
            // Case-folded, so a line whose O_ID differs only in letter case still finds its head.
            written.insert(valueText(number).toCaseFolded());
            keepClaimAlive();
        }
        m_gauge.start(lines.count() + 2);
        log(m_kind.linesLog);
        for (int row = 0; row < lines.count(); ++row) {
            const QString number = lines.text(row, BillNumber);
            // The lines of skipped heads are not written again, so a head already held keeps the
            // lines it has.
            if (!written.contains(number.toCaseFolded()))
                continue;
            m_gauge.step();
            log(texts::DownloadingRow.arg(number));
            inserter.insert(LinesTable, m_kind.line(lines, row));
            keepClaimAlive();
        }
    }

    // The claim is a head-office transaction held open while the branch writes, which the head
    // office ends after two minutes without a request. A bill of tens of thousands of lines takes
    // longer than that to write here, so every so many rows the head office is asked its time,
    // which touches nothing and keeps the claim.
    void keepClaimAlive()
    {
        // The counter runs across heads and lines together. With 500, a request goes out after the
        // 500th, 1000th and each further 500th row written.
        if (++m_rowsSinceRequest < RowsPerKeepAlive)
            return;
        m_rowsSinceRequest = 0;
        m_context.headOffice().open(headoffice::GeneralProvider, headoffice::ServerTimeQuery);
    }

    // The head office's commit or rollback; when its answer is lost, the heads are kept with the
    // release of their claim.
    bool finishHeadOffice(const Rows& heads, const std::function<void()>& finish)
    {
        try {
            finish();
            return true;
        } catch (const remote::RemoteError& error) {
            writeTransferError(texts::TradeErrorFile, texts::SaveErrorSection, error.message(), m_context.now());
            // A ServerError is an answer from the head office, whose transaction state is then
            // known. Any other kind keeps the heads for a later release.
            if (error.kind() != remote::ErrorKind::ServerError)
                keepHeads(heads);
            return false;
        }
    }

    void keepHeads(const Rows& heads)
    {
        const int flag = heads.field(m_kind.claimFlag);
        DeltaBuilder release(heads.packet().fields);
        for (int row = 0; row < heads.count(); ++row) {
            // The old value is set to claimed, so the release delta turns the flag from true back
            // to false.
            QVariantList claimed = heads.packet().row(row);
            claimed[flag] = true;
            release.modify(claimed, {{m_kind.claimFlag, false}});
        }
        // The file is named after the last head's bill number.
        const QString last = heads.text(heads.count() - 1, BillNumber);
        try {
            saveFailedRows({m_kind.step, m_context.branchGuid(), headoffice::BillsProvider, release.delta()},
                           texts::FailedRowsFolder, last);
        } catch (const StepError& error) {
            // When that number cannot be a file name, the log says so instead of giving the save
            // error.
            log(isBaseName(last) ? error.message() : texts::UnsafeFileName.arg(last));
            ExceptionLog::record(error.message());
        }
    }

    // Far fewer than the branch writes in the head office's two minutes, whatever its disk.
    static constexpr int RowsPerKeepAlive = 500;

    StepContext& m_context;
    const BillKind& m_kind;
    Gauge m_gauge;
    db::Database& m_branch;
    // Counts the rows written since the last keep-alive request. It is reset at each request.
    int m_rowsSinceRequest = 0;
};

} // namespace

// Each download builds its own BillDownload on the kind's single static BillKind.
void downloadDeliveryBills(StepContext& context)
{
    BillDownload(context, deliveries()).run();
}

void downloadTransferInBills(StepContext& context)
{
    BillDownload(context, transfersIn()).run();
}

void downloadTransferOutBills(StepContext& context)
{
    BillDownload(context, transfersOut()).run();
}

} // namespace kv::server::transfer
