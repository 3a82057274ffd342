#include "text/IniFile.h"

#include "text/Gbk.h"
#include "text/IniDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {
namespace {

using ini::IniDocument;
using ini::LineKind;

// A file as the reads see it: each section once, each key of it once, first occurrences only.
struct ParsedIni {
    struct Section {
        QString name;
        QList<IniEntry> entries;
        QHash<QString, qsizetype> keyIndex;  // case-folded key -> position in entries
    };
    QList<Section> sections;
    QHash<QString, qsizetype> sectionIndex;  // case-folded name -> position in sections

    const Section* section(const QString& name) const
    {
        const auto it = sectionIndex.constFind(name.toCaseFolded());
        return it == sectionIndex.cend() ? nullptr : &sections[*it];
    }

    const IniEntry* entry(const QString& sectionName, const QString& key) const
    {
        const Section* found = section(sectionName);
        if (!found)
            return nullptr;
        const auto it = found->keyIndex.constFind(key.toCaseFolded());
        return it == found->keyIndex.cend() ? nullptr : &found->entries[*it];
    }
};

ParsedIni parse(const IniDocument& doc)
{
    ParsedIni parsed;
    qsizetype current = -1;  // section that takes key lines; -1 before the first and in repeats
    for (qsizetype i = 0; i < doc.lineCount(); ++i) {
        const LineKind kind = doc.kind(i);
        if (kind == LineKind::Header) {
            const QString name = doc.sectionName(i);
            const QString folded = name.toCaseFolded();
            current = parsed.sectionIndex.contains(folded) ? -1 : parsed.sections.size();
            if (current >= 0) {
                parsed.sectionIndex.insert(folded, current);
                parsed.sections.append({name, {}, {}});
            }
        } else if (kind == LineKind::Key && current >= 0) {
            ParsedIni::Section& section = parsed.sections[current];
            const QString key = doc.key(i);
            const QString folded = key.toCaseFolded();
            if (!section.keyIndex.contains(folded)) {
                section.keyIndex.insert(folded, section.entries.size());
                section.entries.append({key, doc.value(i)});
            }
        }
    }
    return parsed;
}

// What tells one version of a file from another without reading it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileIdentity of(const struct stat& st)
    {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }

    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~UniqueFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd = -1;
};

// The parsed files of this process. Each entry keeps its file open: the inode cannot then be
// reused by a later version of the file, so an unchanged identity means unchanged content even
// when two writes fall into one tick of the file system clock.
class ParsedIniCache {
public:
    static ParsedIniCache& instance()
    {
        static ParsedIniCache cache;
        return cache;
    }

    std::shared_ptr<const ParsedIni> get(const QString& path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
            forget(path);
            return empty();
        }
        {
            const std::lock_guard guard(m_mutex);
            const auto it = m_entries.find(path);
            if (it != m_entries.end() && it->second.identity == FileIdentity::of(st)) {
                it->second.lastUse = ++m_clock;
                return it->second.parsed;
            }
        }
        Entry loaded;
        if (!load(path, loaded))
            return empty();
        const std::lock_guard guard(m_mutex);
        loaded.lastUse = ++m_clock;
        auto parsed = loaded.parsed;
        m_entries.insert_or_assign(path, std::move(loaded));
        evictBeyondCapacity();
        return parsed;
    }

    void forget(const QString& path)
    {
        const std::lock_guard guard(m_mutex);
        m_entries.erase(path);
    }

private:
    static constexpr size_t kCapacity = 32;

    struct Entry {
        FileIdentity identity;
        std::shared_ptr<const ParsedIni> parsed;
        UniqueFd pin;
        quint64 lastUse = 0;
    };

    static std::shared_ptr<const ParsedIni> empty()
    {
        static const auto none = std::make_shared<const ParsedIni>();
        return none;
    }

    // Identity and bytes come from one open file, so they belong to the same version.
    static bool load(const QString& path, Entry& entry)
    {
        UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        QFile file;
        if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return false;
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return false;
        entry.identity = FileIdentity::of(st);
        entry.parsed = std::make_shared<const ParsedIni>(parse(IniDocument(std::move(bytes))));
        entry.pin = std::move(fd);
        return true;
    }

    void evictBeyondCapacity()
    {
        while (m_entries.size() > kCapacity) {
            auto oldest = m_entries.begin();
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
                if (it->second.lastUse < oldest->second.lastUse)
                    oldest = it;
            m_entries.erase(oldest);
        }
    }

    std::mutex m_mutex;
    std::unordered_map<QString, Entry> m_entries;
    quint64 m_clock = 0;
};

QString trimmedName(const QString& name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && (name[begin] == u' ' || name[begin] == u'\t'))
        ++begin;
    while (end > begin && (name[end - 1] == u' ' || name[end - 1] == u'\t'))
        --end;
    return name.mid(begin, end - begin);
}

bool hasLineBreak(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

bool isWritableSection(const QString& section)
{
    return !section.isEmpty() && !hasLineBreak(section) && !section.contains(u']');
}

bool isWritableKey(const QString& key)
{
    return !key.isEmpty() && !hasLineBreak(key) && !key.contains(u'=') && !key.startsWith(u'[')
        && !key.startsWith(u';');
}

// Digits beyond the range of int saturate rather than wrap around.
int leadingInteger(QStringView text)
{
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        text = text.sliced(1);
    qint64 magnitude = 0;
    for (qsizetype i = 0; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        magnitude = std::min<qint64>(magnitude * 10 + (text[i].unicode() - u'0'), qint64(INT_MAX) + 1);
    return int(negative ? -magnitude : std::min<qint64>(magnitude, INT_MAX));
}

void setOrAdd(IniDocument& doc, const QString& section, const QString& key, const QByteArray& gbkValue)
{
    const qsizetype header = doc.findSection(section);
    const QByteArray line = toGbk(key) + '=' + gbkValue;
    if (header < 0) {
        doc.insertLine(doc.lineCount(), '[' + toGbk(section) + ']');
        doc.insertLine(doc.lineCount(), line);
        return;
    }
    const qsizetype keyLine = doc.findKey(header, key);
    if (keyLine >= 0)
        doc.setValue(keyLine, gbkValue);
    else
        doc.insertLine(doc.lastKeyLine(header) + 1, line);
}

// Read-modify-write under the write lock; change returns false when it left the file as it was.
bool editFile(const QString& path, const QString& cacheKey, const std::function<bool(IniDocument&)>& change)
{
    if (path.isEmpty())
        return false;
    const ini::WriteLock lock(path);
    ini::FileContent content = ini::readWholeFile(path);
    if (!content.readable)
        return false;
    IniDocument doc(std::move(content.bytes));
    if (!change(doc))
        return true;
    const bool saved = ini::saveWholeFile(path, doc.toBytes());
    ParsedIniCache::instance().forget(cacheKey);
    return saved;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)), m_absolutePath(QFileInfo(m_path).absoluteFilePath())
{
}

QString IniFile::readString(const QString& section, const QString& key, const QString& fallback) const
{
    const auto parsed = ParsedIniCache::instance().get(m_absolutePath);
    const IniEntry* entry = parsed->entry(trimmedName(section), trimmedName(key));
    return entry ? entry->value : fallback;
}

int IniFile::readInteger(const QString& section, const QString& key, int fallback) const
{
    const auto parsed = ParsedIniCache::instance().get(m_absolutePath);
    const IniEntry* entry = parsed->entry(trimmedName(section), trimmedName(key));
    return entry ? leadingInteger(entry->value) : fallback;
}

bool IniFile::sectionExists(const QString& section) const
{
    return ParsedIniCache::instance().get(m_absolutePath)->section(trimmedName(section)) != nullptr;
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const auto& section : ParsedIniCache::instance().get(m_absolutePath)->sections)
        names.append(section.name);
    return names;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList names;
    for (const IniEntry& entry : readSection(section))
        names.append(entry.key);
    return names;
}

QList<IniEntry> IniFile::readSection(const QString& section) const
{
    const auto parsed = ParsedIniCache::instance().get(m_absolutePath);
    const ParsedIni::Section* found = parsed->section(trimmedName(section));
    return found ? found->entries : QList<IniEntry>{};
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QString sectionName = trimmedName(section);
    const QString keyName = trimmedName(key);
    if (!isWritableSection(sectionName) || !isWritableKey(keyName) || !ini::ensureFolder(m_path))
        return false;
    const QByteArray gbkValue = toGbk(ini::foldLineBreaks(value));
    return editFile(m_path, m_absolutePath, [&](IniDocument& doc) {
        setOrAdd(doc, sectionName, keyName, gbkValue);
        return true;
    });
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::deleteKey(const QString& section, const QString& key)
{
    const QString sectionName = trimmedName(section);
    const QString keyName = trimmedName(key);
    return editFile(m_path, m_absolutePath, [&](IniDocument& doc) {
        const qsizetype header = doc.findSection(sectionName);
        if (header < 0)
            return false;
        bool removed = false;
        for (qsizetype line; (line = doc.findKey(header, keyName)) >= 0; removed = true)
            doc.removeLines(line, 1);
        return removed;
    });
}

bool IniFile::eraseSection(const QString& section)
{
    const QString sectionName = trimmedName(section);
    return editFile(m_path, m_absolutePath, [&](IniDocument& doc) {
        bool removed = false;
        for (qsizetype header; (header = doc.findSection(sectionName)) >= 0; removed = true)
            doc.removeLines(header, doc.sectionEnd(header) - header);
        return removed;
    });
}

} // namespace kv
