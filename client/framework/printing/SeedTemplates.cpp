/*
 * Seeds the session's template folders from the resource folder :/kv/defaults/rep, which holds one
 * subfolder per template number with a default.ini and a template.kvt. The template is written
 * under the name that the installed default.ini gives. Numbers whose folder already exists are
 * skipped.
 */
#include "framework/printing/SeedTemplates.h"

#include "framework/session/DefaultFiles.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/printing/TemplateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kv {

namespace {

const QString SeedFolder = QStringLiteral(":/kv/defaults/rep");

// A missing resource file is a fault of the built program, so it throws logic_error rather than
// being reported to the user.
QByteArray seedFile(const QString& number, const char* name)
{
    QFile file(SeedFolder + u'/' + number + u'/' + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error(("missing built-in template file " + file.fileName()).toStdString());
    return file.readAll();
}

void installSeed(TCanYinPublic& session, const QString& number)
{
    const TemplateFolder folder(session, number);
    // Existence is checked before creation, so a folder counts as new only when this call creates
    // it. A folder that cannot be created is left alone.
    if (QFileInfo::exists(folder.path()) || !folder.ensureExists())
        return;
    installDefaultFile(folder.path() + QStringLiteral("default.ini"), seedFile(number, "default.ini"));
    const QString name = folder.defaultName();
    // The name is read back from the default.ini just installed and must pass checkTemplateName,
    // or seeding stops with logic_error.
    if (checkTemplateName(name) != TemplateNameProblem::None)
        throw std::logic_error("the built-in default.ini of " + number.toStdString() + " names no template");
    // Templates are UTF-8 XML, written as they are.
    QSaveFile file(folder.filePath(name));
    // QSaveFile writes the template only on commit. If the file cannot be opened, the template is
    // skipped without an error.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(seedFile(number, "template.kvt"));
        file.commit();
    }
}

} // namespace

QStringList seedTemplateNumbers()
{
    // Lists only the subfolders of the resource folder, sorted by name.
    return QDir(SeedFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

void installSeedTemplates(TCanYinPublic& session)
{
    for (const QString& number : seedTemplateNumbers())
        installSeed(session, number);
}

} // namespace kv
