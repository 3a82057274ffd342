/*
 * Builds the database and file names of account sets, and checks a typed set name against the
 * longest name derived from it, the replaced-set name.
 */
#include "AccountSetNames.h"

#include "schema/AccountSetSchema.h"

#include <QFileInfo>

namespace kv::accounts {

namespace {

constexpr qsizetype DatabaseNameBytes = 63;
const QString ReplacedInfix = QStringLiteral("_old_");
const QString TimeFormat = QStringLiteral("yyMMddHHmmss");

} // namespace

NameCheck checkSetName(const QString& name)
{
    if (name.isEmpty())
        return NameCheck::Empty;
    for (const QChar c : name) {
        if (!c.isLetterOrNumber() && c != u'_')
            return NameCheck::Invalid;
    }
    // The length is counted in UTF-8 bytes: prefix + name + "_old_" + 12 digits. Each Chinese
    // character costs 3 bytes, so a name of three Chinese characters adds 9.
    const qsizetype longest = replacedSetName(setDatabaseName(name), QDateTime::currentDateTime()).toUtf8().size();
    return longest > DatabaseNameBytes ? NameCheck::TooLong : NameCheck::Valid;
}

QString setDatabaseName(const QString& name)
{
    return QString::fromUtf16(schema::AccountSetDatabasePrefix) + name;
}

QString repairCopyName(const QDateTime& now)
{
    return repairCopyPrefix() + now.toString(TimeFormat);
}

QString repairCopyPrefix()
{
    return QStringLiteral("tovmis_");
}

QString replacedSetName(const QString& database, const QDateTime& now)
{
    return replacedSetPrefix(database) + now.toString(TimeFormat);
}

QString replacedSetPrefix(const QString& database)
{
    return database + ReplacedInfix;
}

QString backupFileName(const QString& chosen)
{
    // "backup" gets ".cbt", and so does "a.b/backup", since only the file name is checked; "x.bak"
    // stays as it is.
    if (chosen.isEmpty() || QFileInfo(chosen).fileName().contains(u'.'))
        return chosen;
    return chosen + QStringLiteral(".cbt");
}

} // namespace kv::accounts
