#include "SqlCorpus.h"

#include "text/JetDate.h"

#include <QFile>

#include <cmath>
#include <stdexcept>

namespace kv::test {

namespace {

// Well below a second (1/86400 of a day) and below the 1/10 000 steps of money.
constexpr double Tolerance = 1e-6;

QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot read " + path.toStdString());
    return QString::fromUtf8(file.readAll()).split(u'\n');
}

bool isSkipped(const QString& line)
{
    return line.trimmed().isEmpty() || line.startsWith(u"--");
}

std::runtime_error formatError(const QString& path, int line, const QString& text)
{
    return std::runtime_error(QStringLiteral("%1:%2: %3").arg(path).arg(line).arg(text).toStdString());
}

int count(const QString& path, int line, QStringView text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 0)
        throw formatError(path, line, QStringLiteral("not a count: %1").arg(text));
    return value;
}

QStringList cells(QStringView text, QChar separator)
{
    QStringList result;
    for (QStringView cell : text.split(separator))
        result << cell.trimmed().toString();
    return result;
}

// Applies one expectation line to the entry it follows.
void readExpectation(CorpusEntry& entry, const QString& line, const QString& path, int lineNumber)
{
    const auto rest = [&](qsizetype keywordLength) { return QStringView(line).mid(keywordLength).trimmed(); };
    if (line.startsWith(u"changes:"))
        entry.changes = count(path, lineNumber, rest(8));
    else if (line.startsWith(u"after:"))
        entry.after = rest(6).toString();
    else if (line.startsWith(u"columns:"))
        entry.columns = cells(rest(8), u',');
    else if (line.startsWith(u"row:"))
        entry.rows << cells(rest(4), u'|');
    else if (line.startsWith(u"rows:"))
        entry.rowCount = count(path, lineNumber, rest(5));
    else if (line.trimmed() == u"ordered")
        entry.ordered = true;
    else
        throw formatError(path, lineNumber, QStringLiteral("unknown line: %1").arg(line));
}

std::optional<double> expectedNumber(const QString& expected)
{
    if (expected.size() > 2 && expected.startsWith(u'#') && expected.endsWith(u'#')) {
        const auto dateTime = parseJetDateTime(QStringView(expected).mid(1, expected.size() - 2));
        return dateTime ? std::optional(toJetDays(*dateTime)) : std::nullopt;
    }
    bool ok = false;
    const double value = expected.toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

QList<CorpusEntry> readCorpus(const QString& path)
{
    QList<CorpusEntry> entries;
    const QStringList lines = fileLines(path);
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const int lineNumber = i + 1;
        if (isSkipped(line))
            continue;
        if (line.startsWith(u"## ")) {
            entries.append(CorpusEntry{});
            entries.last().description = line.mid(3).trimmed();
            continue;
        }
        if (entries.isEmpty())
            throw formatError(path, lineNumber, QStringLiteral("a statement before the first description"));
        CorpusEntry& entry = entries.last();
        if (entry.sql.isEmpty()) {
            entry.sql = line;
            entry.line = lineNumber;
        } else {
            readExpectation(entry, line, path, lineNumber);
        }
    }
    return entries;
}

QStringList readStatements(const QString& path)
{
    QStringList statements;
    for (const QString& line : fileLines(path)) {
        if (!isSkipped(line))
            statements << line;
    }
    return statements;
}

bool cellMatches(const QVariant& actual, const QString& expected)
{
    if (expected == u"NULL")
        return !actual.isValid();
    if (!actual.isValid())
        return false;
    if (actual.typeId() == QMetaType::QString)
        return expected == u"''" ? actual.toString().isEmpty() : actual.toString() == expected;
    if (actual.typeId() != QMetaType::LongLong && actual.typeId() != QMetaType::Double)
        return false;
    const auto number = expectedNumber(expected);
    return number && std::fabs(actual.toDouble() - *number) < Tolerance;
}

QString rowText(const QVariantList& row)
{
    QStringList texts;
    for (const QVariant& value : row) {
        if (!value.isValid())
            texts << QStringLiteral("NULL");
        else if (value.typeId() == QMetaType::Double)
            texts << QString::number(value.toDouble(), 'g', 15);
        else if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
            texts << QStringLiteral("''");
        else
            texts << value.toString();
    }
    return texts.join(QStringLiteral(" | "));
}

bool rowsMatch(const QList<QVariantList>& actual, const QList<QStringList>& expected, bool ordered)
{
    if (actual.size() != expected.size())
        return false;
    const auto matches = [](const QVariantList& row, const QStringList& cells) {
        if (row.size() != cells.size())
            return false;
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (!cellMatches(row[i], cells[i]))
                return false;
        }
        return true;
    };
    QList<bool> used(actual.size(), false);
    for (qsizetype e = 0; e < expected.size(); ++e) {
        bool found = false;
        for (qsizetype a = ordered ? e : 0; a < (ordered ? e + 1 : actual.size()) && !found; ++a) {
            if (!used[a] && matches(actual[a], expected[e]))
                used[a] = found = true;
        }
        if (!found)
            return false;
    }
    return true;
}

} // namespace kv::test
