/*
 * Turns rows read by column name into SourceContact values and adds them to MClient. ContactImport
 * reads the phone numbers of MClient and MNClient once, case-folded, into m_known. add then
 * inserts only the rows whose number passes isImportableNumber and is not yet known. Each inserted
 * number joins m_known, so a repeat later in the batch, or in a later add on the same object, is
 * skipped. All inserts of one add share one transaction, committed after the last row.
 */
#include "sms/ContactImport.h"

#include "dataset/ClientDataset.h"
#include "dataset/DatasetTransaction.h"
#include "sms/SmsTexts.h"

namespace kv::sms {

const QStringList& sourceContactColumns()
{
    static const QStringList columns{QStringLiteral("CID"),  QStringLiteral("CName"), QStringLiteral("CType"),
                                     QStringLiteral("CSex"), QStringLiteral("CTel"),  QStringLiteral("CRemark")};
    return columns;
}

SourceContact sourceContact(const std::function<std::optional<QString>(const QString& column)>& value)
{
    QStringList values;
    // Columns are read in the order of sourceContactColumns, so values 0..5 map to id, name, type,
    // sex, tel and remark. The first missing column ends the loop with ImportError.
    for (const QString& column : sourceContactColumns()) {
        const std::optional<QString> found = value(column);
        if (!found)
            throw ImportError(QString::fromUtf16(texts::ImportColumnMissing).arg(column));
        values << *found;
    }
    return {values.at(0), values.at(1), values.at(2), values.at(3), values.at(4), values.at(5)};
}

bool isImportableNumber(const QString& tel)
{
    // 12345678901 passes; 1234567890 fails by length and 01234567890 by its leading 0.
    return tel.size() == 11 && !tel.startsWith(u'0') && !tel.contains(u'-');
}

ContactImport::ContactImport(remote::Connection& local) : m_local(local)
{
    ClientDataset numbers;
    numbers.setConnection(&m_local);
    // union all keeps numbers that are in both tables; the set absorbs the repeats.
    numbers.open(QStringLiteral("select CTel from MClient union all select CTel from MNClient"));
    for (numbers.first(); !numbers.eof(); numbers.next())
        m_known.insert(numbers.field(0).asString().toCaseFolded());
}

int ContactImport::add(const QList<SourceContact>& rows, const std::function<void(int, int)>& progress)
{
    // If an insert throws, add leaves before commit and the transaction object is destroyed
    // uncommitted.
    DatasetTransaction transaction(m_local);
    int added = 0;
    const int total = int(rows.size());
    for (int i = 0; i < total; ++i) {
        const SourceContact& row = rows.at(i);
        const QString key = row.tel.toCaseFolded();
        if (isImportableNumber(row.tel) && !m_known.contains(key)) {
            // The column list puts CSex before CType and writes remark into Remark, matching the
            // order of the bound values.
            m_local.execute(QStringLiteral("DPSQL"),
                            QStringLiteral("insert into MClient (CID,CName,CSex,CType,CTel,Remark) values (?,?,?,?,?,?)"),
                            {row.id, row.name, row.sex, row.type, row.tel, row.remark});
            m_known.insert(key);
            ++added;
        }
        // Called for every row, whether skipped or inserted, so done reaches total.
        if (progress)
            progress(i + 1, total);
    }
    transaction.commit();
    return added;
}

} // namespace kv::sms
