/*
 * Writes the rows that the head office refused during a step to a JSON file under the home folder,
 * reads such a file back with strict checks, and applies it to the head office again.
 * saveFailedRows turns each field definition into an object, and each row change into its kind,
 * original values, current values and assigned flags, with every value encoded by its field type.
 * readFailedRows reverses this through Decoder, which throws StepError whenever a value does not
 * match its field. loadFailedRows refuses a file saved under another branch guid before applying
 * anything. isBaseName keeps every file and folder name to a single path component.
 */
#include "transfer/core/TransferErrors.h"

#include "transfer/core/StepSupport.h"

#include "remote/Connection.h"
#include "settings/Home.h"
#include "text/LogWriter.h"
#include "text/Money.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace kv::server::transfer {

namespace {

// The format tag and the version must both match when reading; a file where either differs is
// rejected as damaged.
const QString Format = QStringLiteral("kv-transfer-failed-rows");
constexpr int FormatVersion = 1;
// Date-times are written without milliseconds or a zone, so a value read back keeps only whole
// seconds.
const QString DateTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

QJsonValue encodeValue(const QVariant& value, remote::FieldType type)
{
    // fieldValue first brings the value to the field's type; whatever comes back invalid is
    // written as JSON null.
    const QVariant typed = fieldValue(value, type);
    if (!typed.isValid())
        return QJsonValue::Null;
    switch (type) {
    case remote::FieldType::Integer:
        return typed.toLongLong();
    case remote::FieldType::Double:
        return typed.toDouble();
    case remote::FieldType::Money:
        return typed.value<Money>().toString();
    case remote::FieldType::Boolean:
        return typed.toBool();
    case remote::FieldType::DateTime:
        return typed.toDateTime().toString(DateTimeFormat);
    case remote::FieldType::Blob:
        return QString::fromLatin1(typed.toByteArray().toBase64());
    case remote::FieldType::Dataset:
        return QJsonValue::Null;   // nested rows are kept as changes of their own, never in a row
    case remote::FieldType::Text:
    case remote::FieldType::Memo:
        break;
    }
    return typed.toString();
}

// Every reading error ends here as a StepError naming the file; the function never returns.
[[noreturn]] void damaged(const QString& path, const QString& why)
{
    throw StepError(QStringLiteral("“%1”不是可以重新提交的错误数据文件：%2").arg(path, why));
}

class Decoder {
public:
    explicit Decoder(QString path) : m_path(std::move(path)) {}

    QVariant value(const QJsonValue& json, remote::FieldType type) const
    {
        if (json.isNull())
            return {};
        // Each type accepts only its own JSON kind: numbers for Integer and Double, booleans for
        // Boolean, and strings for Money, Blob, Text and Memo. A Dataset field, or any other kind,
        // falls out of the switch, and the file is declared damaged.
        switch (type) {
        case remote::FieldType::Integer:
            if (json.isDouble())
                return json.toInteger();
            break;
        case remote::FieldType::Double:
            if (json.isDouble())
                return json.toDouble();
            break;
        case remote::FieldType::Money:
            if (const std::optional<Money> money = Money::parse(json.toString()); json.isString() && money)
                return QVariant::fromValue(*money);
            break;
        case remote::FieldType::Boolean:
            if (json.isBool())
                return json.toBool();
            break;
        case remote::FieldType::DateTime:
            // A date-time must read back in the format it was written in; a non-string gives empty
            // text, which is not a valid date-time.
            if (const QDateTime time = QDateTime::fromString(json.toString(), DateTimeFormat); time.isValid())
                return time;
            break;
        case remote::FieldType::Blob:
            if (json.isString())
                return QByteArray::fromBase64(json.toString().toLatin1());
            break;
        case remote::FieldType::Text:
        case remote::FieldType::Memo:
            if (json.isString())
                return json.toString();
            break;
        case remote::FieldType::Dataset:
            break;
        }
        damaged(m_path, QStringLiteral("数据与字段类型不符"));
    }

    QVariantList row(const QJsonValue& json, const QList<remote::FieldDef>& fields) const
    {
        const QJsonArray values = json.toArray();
        // A row must be an array with exactly one value per field; an empty array could only pass
        // with no fields, which fields() never allows.
        if (!json.isArray() || values.size() != fields.size())
            damaged(m_path, QStringLiteral("数据行与字段数目不符"));
        QVariantList row;
        for (int i = 0; i < fields.size(); ++i)
            row.append(value(values[i], fields[i].type));
        return row;
    }

    QList<remote::FieldDef> fields(const QJsonArray& json) const
    {
        QList<remote::FieldDef> fields;
        for (const QJsonValue& value : json) {
            const QJsonObject object = value.toObject();
            remote::FieldDef field;
            field.name = object.value(u"name").toString();
            const int type = object.value(u"type").toInt();
            // Only entries with a name and a type code from Integer to Blob are accepted, so the
            // check relies on the enum keeping that order.
            if (field.name.isEmpty() || type < int(remote::FieldType::Integer) || type > int(remote::FieldType::Blob))
                damaged(m_path, QStringLiteral("字段说明不完整"));
            field.type = remote::FieldType(type);
            field.width = object.value(u"width").toInt();
            // Flags are masked to the key, auto-increment, read-only and nullable bits; any other
            // bit in the file is dropped.
            field.flags = object.value(u"flags").toInt() & (remote::KeyField | remote::AutoIncrement | remote::ReadOnly | remote::Nullable);
            field.baseTable = object.value(u"table").toString();
            field.baseColumn = object.value(u"column").toString();
            fields.append(field);
        }
        if (fields.isEmpty())
            damaged(m_path, QStringLiteral("没有字段"));
        return fields;
    }

private:
    QString m_path;
};

} // namespace

bool isBaseName(const QString& name)
{
    // Refuses separators of either kind, any "..", even inside a name such as "a..b", control
    // characters and colons, so the name cannot leave the folder or name a drive.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QStringLiteral("..")))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20 || c == u':'; });
}

bool writeTransferError(const QString& fileName, const QString& section, const QString& message, const QDateTime& when)
{
    if (!isBaseName(fileName))
        return false;
    // The message is appended under the given section to an .ini log named after the file; false
    // when the name is refused or the append fails.
    return appendLogEntry(Home::pathForWriting(fileName + QStringLiteral(".ini")), section, message, when);
}

QString saveFailedRows(const FailedRows& rows, const QString& folder, const QString& fileName)
{
    if (!isBaseName(folder) || !isBaseName(fileName))
        throw StepError(QStringLiteral("“%1”不是单纯的文件名，错误数据没有保存").arg(fileName));
    const QString directory = Home::pathForWriting(folder);
    if (!QDir().mkpath(directory))
        throw StepError(QStringLiteral("无法建立文件夹“%1”").arg(directory));
    QJsonArray fields;
    for (const remote::FieldDef& field : rows.changes.fields) {
        // Nested detail rows cannot be saved, so a Dataset field aborts the save before anything
        // is written.
        if (field.type == remote::FieldType::Dataset)
            throw StepError(QStringLiteral("错误数据不能含有明细"));
        fields.append(QJsonObject{{QStringLiteral("name"), field.name},
                                  {QStringLiteral("type"), int(field.type)},
                                  {QStringLiteral("width"), field.width},
                                  {QStringLiteral("flags"), field.flags},
                                  {QStringLiteral("table"), field.baseTable},
                                  {QStringLiteral("column"), field.baseColumn}});
    }
    QJsonArray changes;
    for (const remote::RowChange& change : rows.changes.rows) {
        // An empty value list is written as an empty array; a shorter list is filled out through
        // values.value(i), which gives an empty QVariant.
        const auto encodeRow = [&](const QVariantList& values) {
            QJsonArray row;
            for (int i = 0; i < rows.changes.fields.size() && !values.isEmpty(); ++i)
                row.append(encodeValue(values.value(i), rows.changes.fields[i].type));
            return row;
        };
        QJsonArray assigned;
        // One flag per column tells whether the change wrote it; the reader requires exactly one
        // per field for every change that is not a delete.
        for (const bool written : change.assigned)
            assigned.append(written);
        changes.append(QJsonObject{{QStringLiteral("kind"), int(change.kind)},
                                   {QStringLiteral("original"), encodeRow(change.original)},
                                   {QStringLiteral("current"), encodeRow(change.current)},
                                   {QStringLiteral("assigned"), assigned}});
    }
    const QJsonObject document{{QStringLiteral("format"), Format},
                               {QStringLiteral("version"), FormatVersion},
                               {QStringLiteral("step"), rows.step},
                               {QStringLiteral("branchGuid"), rows.branchGuid},
                               {QStringLiteral("provider"), rows.provider},
                               {QStringLiteral("fields"), fields},
                               {QStringLiteral("rows"), changes}};
    const QString path = QDir(directory).filePath(fileName + QStringLiteral(".xml"));
    // QSaveFile replaces the target only on commit, so a failed write leaves any earlier file
    // untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(document).toJson()) < 0 || !file.commit())
        throw StepError(QStringLiteral("文件“%1”无法写入：%2").arg(path, file.errorString()));
    return path;
}

FailedRows readFailedRows(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StepError(QStringLiteral("文件“%1”无法读取：%2").arg(path, file.errorString()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonObject object = document.object();
    // A parse error, a wrong format tag or another version all count as damaged; the reason is the
    // parser's own when parsing failed.
    if (error.error != QJsonParseError::NoError || object.value(u"format").toString() != Format
        || object.value(u"version").toInt() != FormatVersion)
        damaged(path, error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("格式不明"));
    const Decoder decoder(path);
    FailedRows rows;
    rows.step = object.value(u"step").toString();
    rows.branchGuid = object.value(u"branchGuid").toString();
    rows.provider = object.value(u"provider").toString();
    // Both must be present: applying needs the provider, and loadFailedRows compares the branch
    // guid.
    if (rows.provider.isEmpty() || rows.branchGuid.isEmpty())
        damaged(path, QStringLiteral("缺少分店或提供者"));
    rows.changes.fields = decoder.fields(object.value(u"fields").toArray());
    for (const QJsonValue& json : object.value(u"rows").toArray()) {
        const QJsonObject change = json.toObject();
        remote::RowChange row;
        const int kind = change.value(u"kind").toInt();
        if (kind < int(remote::ChangeKind::Insert) || kind > int(remote::ChangeKind::Delete))
            damaged(path, QStringLiteral("修改类型不明"));
        row.kind = remote::ChangeKind(kind);
        // Only the parts each kind uses are read: an insert has no original, and a delete has no
        // current values or assigned flags.
        if (row.kind != remote::ChangeKind::Insert)
            row.original = decoder.row(change.value(u"original"), rows.changes.fields);
        if (row.kind != remote::ChangeKind::Delete) {
            row.current = decoder.row(change.value(u"current"), rows.changes.fields);
            const QJsonArray assigned = change.value(u"assigned").toArray();
            if (assigned.size() != rows.changes.fields.size())
                damaged(path, QStringLiteral("修改没有注明所写字段"));
            for (const QJsonValue& written : assigned)
                row.assigned.append(written.toBool());
        }
        rows.changes.rows.append(std::move(row));
    }
    if (rows.changes.rows.isEmpty())
        damaged(path, QStringLiteral("没有数据行"));
    return rows;
}

remote::ApplyResult loadFailedRows(remote::Connection& headOffice, const QString& path, const QString& branchGuid)
{
    const FailedRows rows = readFailedRows(path);
    // The guid comparison ignores letter case; a file from another branch is refused before
    // anything reaches the head office.
    if (rows.branchGuid.compare(branchGuid, Qt::CaseInsensitive) != 0)
        throw StepError(QStringLiteral("“%1”是其他分店（%2）保存的，没有提交任何数据").arg(path, rows.branchGuid));
    return headOffice.apply(rows.provider, rows.changes);
}

} // namespace kv::server::transfer
