#pragma once
// The templates of one template number: the folder rep/<number>/ in the home folder, its ".kvt"
// files and the default template named in its default.ini.
#include <QString>
#include <QStringList>

namespace kv {

class TCanYinPublic;

// A number is a whole number; anything else could lead outside rep/.
bool isTemplateNumber(const QString& number);

// What is wrong with a template name a user typed; the name becomes a file name in the folder.
enum class TemplateNameProblem { None, Empty, LeavesFolder };
TemplateNameProblem checkTemplateName(const QString& name);

class TemplateFolder {
public:
    // number must pass isTemplateNumber (std::invalid_argument otherwise).
    TemplateFolder(TCanYinPublic& session, const QString& number);

    const QString& number() const { return m_number; }
    // The folder, ending in '/'.
    QString path() const;
    // Creates the folder when it is missing; false when it cannot be made.
    bool ensureExists() const;

    // The names of the top-level files ending in ".kvt", without the extension, sorted.
    QStringList templateNames() const;
    QString filePath(const QString& name) const;
    // "name" <-> "name.kvt".
    static QString fileName(const QString& name);
    static QString nameOf(const QString& fileName);
    bool contains(const QString& name) const;

    // [defaultprint] fileName of default.ini; a missing key reads (and is recorded) as "fileName".
    QString defaultName() const;
    // No default was chosen: empty, or the missing key read back as its own name.
    static bool isUnset(const QString& defaultName);
    // Written only when it differs.
    void setDefaultName(const QString& name) const;

private:
    QString defaultIni() const;

    TCanYinPublic& m_session;
    QString m_number;
};

} // namespace kv
