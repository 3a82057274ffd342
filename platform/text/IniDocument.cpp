#include "text/IniDocument.h"

#include "text/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kv::ini {
namespace {

constexpr QByteArrayView kCrLf("\r\n");
constexpr QByteArrayView kLf("\n");

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Only blanks and tabs: a full-width space or other text at the ends belongs to the value.
QByteArrayView trimBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

QString decode(QByteArrayView gbk)
{
    for (char c : gbk)
        if (static_cast<unsigned char>(c) >= 0x80)
            return fromGbk(gbk);
    return QString::fromLatin1(gbk);
}

QStringView trimBlanks(QStringView text)
{
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text;
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// '[', ';' and '=' are never the second byte of a GBK character, so lines can be classified on
// their bytes; ']' can be, so header names are decoded before their end is looked for.
LineKind classify(QByteArrayView text)
{
    const QByteArrayView body = trimBlanks(text);
    if (body.startsWith('['))
        return LineKind::Header;
    if (body.startsWith(';'))
        return LineKind::Other;
    const qsizetype eq = body.indexOf('=');
    if (eq <= 0 || trimBlanks(body.first(eq)).isEmpty())
        return LineKind::Other;
    return LineKind::Key;
}

QString lockPathFor(const QString& path)
{
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
}

std::mutex& writersOfThisProcess()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

IniDocument::IniDocument(QByteArray bytes) : m_source(std::move(bytes)), m_newline(kLf)
{
    const QByteArrayView all(m_source);
    qsizetype start = 0;
    while (start < all.size()) {
        const qsizetype lf = all.indexOf('\n', start);
        if (lf < 0) {
            m_lines.append({all.sliced(start), {}, classify(all.sliced(start))});
            break;
        }
        const bool crlf = lf > start && all[lf - 1] == '\r';
        const qsizetype end = crlf ? lf - 1 : lf;
        const QByteArrayView text = all.sliced(start, end - start);
        m_lines.append({text, crlf ? kCrLf : kLf, classify(text)});
        start = lf + 1;
    }
    if (!m_lines.isEmpty() && !m_lines.front().eol.isEmpty())
        m_newline = m_lines.front().eol;
}

LineKind IniDocument::kind(qsizetype line) const
{
    return m_lines[line].kind;
}

QString IniDocument::sectionName(qsizetype headerLine) const
{
    const QByteArrayView body = trimBlanks(m_lines[headerLine].text);
    const QString afterBracket = decode(body.sliced(1));
    const qsizetype close = afterBracket.indexOf(u']');
    return trimBlanks(QStringView(afterBracket).first(close < 0 ? afterBracket.size() : close)).toString();
}

QByteArrayView IniDocument::keyBytes(qsizetype keyLine) const
{
    const QByteArrayView text = m_lines[keyLine].text;
    return trimBlanks(text.first(text.indexOf('=')));
}

QString IniDocument::key(qsizetype keyLine) const
{
    return decode(keyBytes(keyLine));
}

QString IniDocument::value(qsizetype keyLine) const
{
    const QByteArrayView text = m_lines[keyLine].text;
    return decode(trimBlanks(text.sliced(text.indexOf('=') + 1)));
}

qsizetype IniDocument::findSection(QStringView name) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        if (kind(i) == LineKind::Header && sameName(sectionName(i), name))
            return i;
    return -1;
}

qsizetype IniDocument::sectionEnd(qsizetype headerLine) const
{
    qsizetype i = headerLine + 1;
    while (i < m_lines.size() && kind(i) != LineKind::Header)
        ++i;
    return i;
}

qsizetype IniDocument::findKey(qsizetype headerLine, QStringView keyName) const
{
    const qsizetype end = sectionEnd(headerLine);
    for (qsizetype i = headerLine + 1; i < end; ++i)
        if (kind(i) == LineKind::Key && sameName(key(i), keyName))
            return i;
    return -1;
}

qsizetype IniDocument::lastKeyLine(qsizetype headerLine) const
{
    for (qsizetype i = sectionEnd(headerLine) - 1; i > headerLine; --i)
        if (kind(i) == LineKind::Key)
            return i;
    return headerLine;
}

bool IniDocument::isLastSection(qsizetype headerLine) const
{
    return sectionEnd(headerLine) == m_lines.size();
}

void IniDocument::setValue(qsizetype keyLine, QByteArrayView gbkValue)
{
    const QByteArrayView text = m_lines[keyLine].text;
    m_lines[keyLine].text = store(text.first(text.indexOf('=') + 1).toByteArray().append(gbkValue));
}

void IniDocument::insertLine(qsizetype at, QByteArray gbkText)
{
    if (at == m_lines.size() && !m_lines.isEmpty() && m_lines.back().eol.isEmpty())
        m_lines.back().eol = m_newline;
    const QByteArrayView text = store(std::move(gbkText));
    m_lines.insert(at, {text, m_newline, classify(text)});
}

void IniDocument::removeLines(qsizetype first, qsizetype count)
{
    m_lines.remove(first, count);
}

QByteArray IniDocument::toBytes() const
{
    QByteArray out;
    out.reserve(m_source.size() + 256);
    for (const Line& line : m_lines) {
        out.append(line.text);
        out.append(line.eol);
    }
    return out;
}

// The heap buffer of a QByteArray stays put when the list holding it grows, so views into it
// stay valid for the document's lifetime.
QByteArrayView IniDocument::store(QByteArray bytes)
{
    m_storage.append(std::move(bytes));
    return m_storage.back();
}

QString foldLineBreaks(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        out.append(c == u'\r' || c == u'\n' ? QChar(u' ') : c);
    }
    return out;
}

// flock locks belong to the open file description, so a separate open() per lock also keeps
// threads apart; the mutex covers the case where no lock file can be created.
WriteLock::WriteLock(const QString& path) : m_threads(writersOfThisProcess())
{
    const QByteArray lockPath = QFile::encodeName(lockPathFor(path));
    m_fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0)
        m_fd = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    int rc = 0;
    do {
        rc = ::flock(m_fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// The lock file stays: removing it would let a waiting process lock a file nobody else sees.
WriteLock::~WriteLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileContent readWholeFile(const QString& path)
{
    FileContent content;
    QFile file(path);
    if (!file.exists()) {
        content.readable = true;
        return content;
    }
    content.exists = true;
    if (!file.open(QIODevice::ReadOnly))
        return content;
    content.bytes = file.readAll();
    content.readable = file.error() == QFileDevice::NoError;
    return content;
}

bool ensureFolder(const QString& path)
{
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

bool saveWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool appendToFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

} // namespace kv::ini
