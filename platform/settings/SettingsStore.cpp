#include "settings/SettingsStore.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {
namespace {

constexpr int kLockTimeoutMs = 10000;

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QStringList splitKeyPath(const QString& path)
{
    return path.split(u'\\', Qt::SkipEmptyParts);
}

bool samePath(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!sameName(a[i], b[i]))
            return false;
    return true;
}

bool isBelow(const QStringList& path, const QStringList& ancestor)
{
    return path.size() >= ancestor.size() && samePath(path.first(ancestor.size()), ancestor);
}

// Percent escapes keep the file line-oriented and unambiguous: '%', control characters (line
// breaks included), the characters the line syntax gives a meaning to, and blanks at either end
// (which a hand-edited file may pad with) are written as %XX.
QString escapeText(QStringView text, QStringView special)
{
    qsizetype first = 0;
    while (first < text.size() && text[first] == u' ')
        ++first;
    qsizetype last = text.size();
    while (last > first && text[last - 1] == u' ')
        --last;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool outerBlank = c == u' ' && (i < first || i >= last);
        if (c == u'%' || c < 0x20 || c == 0x7F || outerBlank || special.contains(QChar(c)))
            out += u'%' + QString::number(unsigned(c), 16).rightJustified(2, u'0').toUpper();
        else
            out += QChar(c);
    }
    return out;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Only the blanks a hand-edited line may carry are trimmed; any other character at either end
// of a value belongs to it.
QStringView trimBlanks(QStringView text)
{
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r'; };
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// A '%' that does not start an escape is kept as it stands, so hand-written text survives.
QString unescapeText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += QChar(char16_t(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

const QString kNameSpecials = QStringLiteral("=[;#");
const QString kKeySpecials = QStringLiteral("[]");

struct Section {
    QStringList path;                          // empty for the root key
    QList<std::pair<QString, QString>> values; // name, value; in the order first written
};

// The whole store in memory: the file is small and every operation reads it anew.
class StoreDocument {
public:
    StoreDocument() { m_sections.append(Section{}); }

    static StoreDocument parse(const QByteArray& bytes)
    {
        StoreDocument doc;
        QString content = QString::fromUtf8(bytes);
        if (content.startsWith(QChar(0xFEFF)))
            content.remove(0, 1);
        Section* current = &doc.m_sections.first();
        for (QStringView rawLine : QStringView(content).split(u'\n')) {
            const QStringView line = trimBlanks(rawLine);
            if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
                continue;
            if (line.startsWith(u'[') && line.endsWith(u']')) {
                QStringList path;
                for (const QString& part : splitKeyPath(line.mid(1, line.size() - 2).toString()))
                    path.append(unescapeText(part));
                current = &doc.ensure(path);
                continue;
            }
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0)
                continue;
            doc.setValue(*current, unescapeText(trimBlanks(line.first(eq))),
                         unescapeText(trimBlanks(line.mid(eq + 1))));
        }
        return doc;
    }

    QByteArray serialise() const
    {
        QString out;
        for (const Section& section : m_sections) {
            // A key with subkeys is implied by their headers; parse() adds it back.
            if (section.values.isEmpty() && !children(section.path).isEmpty())
                continue;
            if (!section.path.isEmpty()) {
                QStringList escaped;
                for (const QString& part : section.path)
                    escaped.append(escapeText(part, kKeySpecials));
                out += u'[' + escaped.join(u'\\') + QStringLiteral("]\n");
            }
            for (const auto& [name, value] : section.values)
                out += escapeText(name, kNameSpecials) + u'=' + escapeText(value, {}) + u'\n';
            if (!section.path.isEmpty() || !section.values.isEmpty())
                out += u'\n';
        }
        return out.toUtf8();
    }

    const Section* find(const QStringList& path) const
    {
        for (const Section& section : m_sections)
            if (samePath(section.path, path))
                return &section;
        return nullptr;
    }
    Section* find(const QStringList& path)
    {
        return const_cast<Section*>(std::as_const(*this).find(path));
    }

    // The key with its parents; new components take the given spelling.
    Section& ensure(const QStringList& path)
    {
        Section* section = &m_sections.first();
        for (qsizetype depth = 1; depth <= path.size(); ++depth) {
            if (Section* existing = find(path.first(depth))) {
                section = existing;
                continue;
            }
            QStringList spelled = section->path;
            spelled.append(path[depth - 1]);
            m_sections.append(Section{spelled, {}});
            section = &m_sections.last();
        }
        return *section;
    }

    static void setValue(Section& section, const QString& name, const QString& value)
    {
        for (auto& entry : section.values) {
            if (sameName(entry.first, name)) {
                entry.second = value;
                return;
            }
        }
        section.values.append({name, value});
    }

    static bool removeValue(Section& section, const QString& name)
    {
        return section.values.removeIf([&](const auto& entry) { return sameName(entry.first, name); }) > 0;
    }

    QStringList children(const QStringList& path) const
    {
        QStringList names;
        for (const Section& section : m_sections)
            if (section.path.size() == path.size() + 1 && isBelow(section.path, path))
                names.append(section.path.last());
        return names;
    }

    bool removeSubtree(const QStringList& path)
    {
        if (path.isEmpty()) {
            const bool hadContent = m_sections.size() > 1 || !m_sections.first().values.isEmpty();
            *this = StoreDocument();
            return hadContent;
        }
        return m_sections.removeIf([&](const Section& section) { return isBelow(section.path, path); }) > 0;
    }

private:
    QList<Section> m_sections; // the root key first
};

StoreDocument readStore(const QString& storeFile)
{
    QFile file(storeFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return StoreDocument::parse(file.readAll());
}

// Creates the missing folders leading to the store 0700: the store holds other services' passwords.
bool makePrivateFolders(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder && !makePrivateFolders(parent))
        return false;
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0)
        return errno == EEXIST && QFileInfo(folder).isDir();
    return ::chmod(native.constData(), 0700) == 0;
}

// Serialises writers of one store across processes; the kernel drops the lock when its holder dies,
// so no stale lock can be left behind.
class StoreLock {
public:
    explicit StoreLock(const QString& storeFile)
    {
        const QByteArray lockName = QFile::encodeName(storeFile + QStringLiteral(".lock"));
        m_fd = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return;
        QDeadlineTimer deadline(kLockTimeoutMs);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            QThread::usleep(500);
        }
        m_locked = true;
    }
    ~StoreLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing releases the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    bool locked() const { return m_locked; }

private:
    int m_fd = -1;
    bool m_locked = false;
};

// A new store is created empty with mode 0600 first; QSaveFile keeps an existing file's mode,
// so the replacement never loosens it.
bool createPrivateFile(const QString& storeFile)
{
    const QByteArray native = QFile::encodeName(storeFile);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno == EEXIST;
}

bool replaceStore(const QString& storeFile, const QByteArray& content)
{
    if (!createPrivateFile(storeFile))
        return false;
    QSaveFile file(storeFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Runs change on the current content under the store's lock and writes the result when change
// reports a modification. False when the store cannot be locked or written.
bool updateStore(const QString& storeFile, const std::function<bool(StoreDocument&)>& change)
{
    if (!makePrivateFolders(QFileInfo(storeFile).absolutePath()))
        return false;
    StoreLock lock(storeFile);
    if (!lock.locked())
        return false;
    StoreDocument doc = readStore(storeFile);
    if (!change(doc))
        return true;
    return replaceStore(storeFile, doc.serialise());
}

QString configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

} // namespace

QString SettingsKey::defaultStoreFile()
{
    const QString explicitFile = qEnvironmentVariable("KV_SETTINGS");
    if (!explicitFile.isEmpty())
        return explicitFile;
    return configHome() + QStringLiteral("/kv/settings.ini");
}

SettingsKey SettingsKey::open(const QString& path, bool create, const QString& storeFile)
{
    SettingsKey key(path, storeFile);
    if (create && !key.exists()) {
        const QStringList keyPath = splitKeyPath(path);
        updateStore(storeFile, [&](StoreDocument& doc) {
            if (doc.find(keyPath))
                return false;
            doc.ensure(keyPath);
            return true;
        });
    }
    return key;
}

bool SettingsKey::exists() const
{
    return readStore(m_storeFile).find(splitKeyPath(m_path)) != nullptr;
}

bool SettingsKey::hasValue(const QString& name) const
{
    return value(name).has_value();
}

std::optional<QString> SettingsKey::value(const QString& name) const
{
    const StoreDocument doc = readStore(m_storeFile);
    if (const Section* section = doc.find(splitKeyPath(m_path)))
        for (const auto& entry : section->values)
            if (sameName(entry.first, name))
                return entry.second;
    return std::nullopt;
}

QString SettingsKey::readString(const QString& name, const QString& fallback) const
{
    return value(name).value_or(fallback);
}

int SettingsKey::readInteger(const QString& name, int fallback) const
{
    const std::optional<QString> text = value(name);
    if (!text)
        return fallback;
    bool ok = false;
    const int number = text->trimmed().toInt(&ok);
    return ok ? number : fallback;
}

bool SettingsKey::writeString(const QString& name, const QString& value)
{
    const QStringList keyPath = splitKeyPath(m_path);
    return updateStore(m_storeFile, [&](StoreDocument& doc) {
        Section& section = doc.ensure(keyPath);
        const auto existing = std::find_if(section.values.cbegin(), section.values.cend(),
                                           [&](const auto& entry) { return sameName(entry.first, name); });
        if (existing != section.values.cend() && existing->second == value)
            return false;
        StoreDocument::setValue(section, name, value);
        return true;
    });
}

bool SettingsKey::writeInteger(const QString& name, int value)
{
    return writeString(name, QString::number(value));
}

bool SettingsKey::deleteValue(const QString& name)
{
    const QStringList keyPath = splitKeyPath(m_path);
    return updateStore(m_storeFile, [&](StoreDocument& doc) {
        Section* section = doc.find(keyPath);
        return section && StoreDocument::removeValue(*section, name);
    });
}

QStringList SettingsKey::valueNames() const
{
    QStringList names;
    const StoreDocument doc = readStore(m_storeFile);
    if (const Section* section = doc.find(splitKeyPath(m_path)))
        for (const auto& entry : section->values)
            names.append(entry.first);
    return names;
}

QStringList SettingsKey::subkeys() const
{
    return readStore(m_storeFile).children(splitKeyPath(m_path));
}

SettingsKey SettingsKey::subkey(const QString& name, bool create) const
{
    return open(m_path + u'\\' + name, create, m_storeFile);
}

bool SettingsKey::deleteSubtree(const QString& name)
{
    QStringList keyPath = splitKeyPath(m_path);
    const QStringList below = splitKeyPath(name);
    if (below.isEmpty())
        return false;
    keyPath.append(below);
    return updateStore(m_storeFile, [&](StoreDocument& doc) { return doc.removeSubtree(keyPath); });
}

bool SettingsKey::deleteKey()
{
    const QStringList keyPath = splitKeyPath(m_path);
    return updateStore(m_storeFile, [&](StoreDocument& doc) { return doc.removeSubtree(keyPath); });
}

} // namespace kv
