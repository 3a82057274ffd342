#pragma once
// Building blocks shared by IniFile and the log writer: a line-preserving model of a GBK INI
// file, the write lock, and whole-file reading and saving.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <mutex>

namespace kv::ini {

// What a line is, as the profile functions see it: a header opens a section, a key line holds
// "key=value"; comments, blank and malformed lines are Other and are never touched.
enum class LineKind { Other, Header, Key };

// An INI file as lines of GBK bytes, each with its own line ending, so that an edit changes only
// the lines it means to. Lines are classified once and decoded on demand: a large file is
// searched without decoding the lines a search passes over.
class IniDocument {
public:
    explicit IniDocument(QByteArray bytes = {});
    IniDocument(IniDocument&&) = default;
    IniDocument& operator=(IniDocument&&) = default;
    IniDocument(const IniDocument&) = delete;
    IniDocument& operator=(const IniDocument&) = delete;

    qsizetype lineCount() const { return m_lines.size(); }
    LineKind kind(qsizetype line) const;
    QString sectionName(qsizetype headerLine) const;
    QByteArrayView keyBytes(qsizetype keyLine) const;  // trimmed GBK bytes before the first '='
    QString key(qsizetype keyLine) const;
    QString value(qsizetype keyLine) const;

    // Header line of the first section with this name (case-insensitive), or -1.
    qsizetype findSection(QStringView name) const;
    // First line after the section that starts at headerLine (the next header or the end).
    qsizetype sectionEnd(qsizetype headerLine) const;
    // First key line of the section with this key (case-insensitive), or -1.
    qsizetype findKey(qsizetype headerLine, QStringView key) const;
    // Last key line of the section, or the header itself when the section holds no key.
    qsizetype lastKeyLine(qsizetype headerLine) const;
    bool isLastSection(qsizetype headerLine) const;

    // Replaces what follows the first '=' of a key line, keeping the key part byte for byte.
    void setValue(qsizetype keyLine, QByteArrayView gbkValue);
    // Inserts a line ending in the file's own line ending; at == lineCount() appends.
    void insertLine(qsizetype at, QByteArray gbkText);
    void removeLines(qsizetype first, qsizetype count);

    QByteArray newline() const { return m_newline.toByteArray(); }
    QByteArray toBytes() const;

private:
    struct Line {
        QByteArrayView text;  // without its line ending
        QByteArrayView eol;   // "\r\n", "\n" or empty for a last line without one
        LineKind kind = LineKind::Other;
    };
    QByteArrayView store(QByteArray bytes);

    QByteArray m_source;
    QList<QByteArray> m_storage;  // owns the bytes of inserted and changed lines
    QList<Line> m_lines;
    QByteArrayView m_newline;
};

// "a\r\nb", "a\nb" and "a\rb" all become "a b": a value must fit on one line.
QString foldLineBreaks(QStringView text);

// Serialises the read-modify-write of one file between the threads of this process and between
// processes (flock on a hidden lock file beside it). When the lock file cannot be created the
// lock still holds between threads.
class WriteLock {
public:
    explicit WriteLock(const QString& path);
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    std::unique_lock<std::mutex> m_threads;
    int m_fd = -1;
};

struct FileContent {
    bool exists = false;
    bool readable = false;
    QByteArray bytes;
};

// Reads the whole file; a missing file is readable and empty.
FileContent readWholeFile(const QString& path);

// Creates the file's folder when it is missing.
bool ensureFolder(const QString& path);

// Replaces the file with bytes atomically; where the folder forbids a new file but the file
// itself is writable, it is overwritten in place.
bool saveWholeFile(const QString& path, const QByteArray& bytes);

bool appendToFile(const QString& path, const QByteArray& bytes);

} // namespace kv::ini
