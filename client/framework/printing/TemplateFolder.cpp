/*
 * Maps a template number made only of digits to the folder rep/<number>/ under the session's ini
 * path, lists the ".kvt" files in it, and reads and writes the default template name in its
 * default.ini through the session. checkTemplateName vets names before they become paths. contains
 * refuses any name with a problem, so a lookup is never built from a name that leaves the folder.
 * The constructor throws for a number that is not all digits.
 */
#include "framework/printing/TemplateFolder.h"

#include "framework/session/UCanYinPublic.h"
#include "report/template/TemplateFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace kv {

namespace {

const QString DefaultSection = QStringLiteral("defaultprint");
const QString DefaultKey = QStringLiteral("fileName");

} // namespace

bool isTemplateNumber(const QString& number)
{
    // Only ASCII digits pass: "12" is accepted, while "", "1a", "-3" and full-width digits are
    // refused.
    return !number.isEmpty() && std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

TemplateNameProblem checkTemplateName(const QString& name)
{
    if (name.isEmpty())
        return TemplateNameProblem::Empty;
    const bool control = std::any_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
    // A leading dot also covers "." and ".."; ".." anywhere is refused, so even "a..b" counts as
    // LeavesFolder.
    if (control || name.startsWith(u'.') || name.contains(u'/') || name.contains(u'\\') || name.contains(QLatin1String("..")))
        return TemplateNameProblem::LeavesFolder;
    return TemplateNameProblem::None;
}

TemplateFolder::TemplateFolder(TCanYinPublic& session, const QString& number) : m_session(session), m_number(number)
{
    if (!isTemplateNumber(number))
        throw std::invalid_argument("a template number is a whole number: " + number.toStdString());
}

QString TemplateFolder::path() const
{
    // The trailing '/' lets filePath join a file name straight onto it.
    return m_session.iniPath(QStringLiteral("rep/") + m_number) + u'/';
}

bool TemplateFolder::ensureExists() const
{
    // QDir::mkpath also returns true when the folder already exists.
    return QDir().mkpath(path());
}

QStringList TemplateFolder::templateNames() const
{
    QStringList names;
    // QDir::Files leaves out subfolders, so only top-level files are listed. QDir::Name sorts
    // them.
    const QFileInfoList files = QDir(path()).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        const QString name = file.fileName();
        // The size test drops a file named just ".kvt", which would give an empty name. The match
        // is case-sensitive, so "a.KVT" is not listed.
        if (name.endsWith(report::templateExtension()) && name.size() > report::templateExtension().size())
            names << name.chopped(report::templateExtension().size());
    }
    return names;
}

QString TemplateFolder::fileName(const QString& name)
{
    return name + report::templateExtension();
}

QString TemplateFolder::nameOf(const QString& fileName)
{
    // A file name without the extension comes back unchanged.
    return fileName.endsWith(report::templateExtension()) ? fileName.chopped(report::templateExtension().size()) : fileName;
}

bool TemplateFolder::isUnset(const QString& defaultName)
{
    return defaultName.isEmpty() || defaultName == DefaultKey;
}

QString TemplateFolder::filePath(const QString& name) const
{
    return path() + fileName(name);
}

bool TemplateFolder::contains(const QString& name) const
{
    // The name is checked first, so an empty or escaping name gives false before any path is
    // built.
    return checkTemplateName(name) == TemplateNameProblem::None && QFileInfo(filePath(name)).isFile();
}

QString TemplateFolder::defaultIni() const
{
    // A relative path handed to the session's ini calls, unlike the full path that path() returns.
    return QStringLiteral("rep/%1/default.ini").arg(m_number);
}

QString TemplateFolder::defaultName() const
{
    return m_session.ReadIniText(defaultIni(), DefaultSection, DefaultKey);
}

void TemplateFolder::setDefaultName(const QString& name) const
{
    m_session.WriteIniText(defaultIni(), DefaultSection, DefaultKey, name);
}

} // namespace kv
