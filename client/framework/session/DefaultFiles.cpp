/*
 * Reads the default texts built into the program's resources and writes one to disk, converted
 * with toGbk, when no file is at the path yet. An existing file is left untouched and counts as
 * success.
 */
#include "framework/session/DefaultFiles.h"

#include "text/Gbk.h"
#include "text/IniDocument.h"

#include <QFileInfo>
#include <QSaveFile>

namespace kv {

QByteArray builtInFile(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error(("missing built-in file " + resource).toStdString());
    return file.readAll();
}

QByteArray defaultMessageText()
{
    return builtInFile(QStringLiteral(":/kv/defaults/language.ini"));
}

QByteArray defaultCaptionText()
{
    return builtInFile(QStringLiteral(":/kv/defaults/language.cs"));
}

QByteArray defaultWorkflowPage()
{
    return builtInFile(QStringLiteral(":/kv/defaults/nav/inf.htm"));
}

bool installDefaultFile(const QString& path, const QByteArray& utf8Text)
{
    if (path.isEmpty())
        return false;
    if (QFileInfo::exists(path))
        return true;
    if (!ini::ensureFolder(path))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no partial file.
    file.write(toGbk(QString::fromUtf8(utf8Text)));
    return file.commit();
}

} // namespace kv
