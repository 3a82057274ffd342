#include "dataset/ClientDataset.h"

#include "dataset/DatasetErrors.h"
#include "dataset/RowStore.h"
#include "text/JetDate.h"
#include "text/TextOrder.h"

#include <QHash>

#include <cmath>
#include <numeric>
#include <type_traits>

namespace kv {

using remote::DataPacket;
using remote::FieldDef;
using remote::FieldType;
using remote::RowOutcome;
using Status = RowStore::Status;

namespace {

bool isReadOnly(const FieldDef& def)
{
    return def.has(remote::ReadOnly) || def.has(remote::AutoIncrement);
}

bool isText(FieldType type)
{
    return type == FieldType::Text || type == FieldType::Memo;
}

QStringList splitFieldList(const QString& fields)
{
    QStringList names;
    for (const QString& name : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty())
            names.append(trimmed);
    }
    return names;
}

int indexIn(const QList<FieldDef>& fields, const QString& name)
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void collectErrors(const QList<RowOutcome>& outcomes, QStringList& errors)
{
    for (const RowOutcome& outcome : outcomes) {
        if (!outcome.error.isEmpty())
            errors.append(outcome.error);
        collectErrors(outcome.details, errors);
    }
}

} // namespace

// ---- field handles ----------------------------------------------------------------------------

FieldReader::FieldReader(const ClientDataset* dataset, std::shared_ptr<const RowStore> store, int row, int field)
    : m_dataset(dataset), m_store(std::move(store)), m_row(row), m_field(field)
{
}

const FieldDef& FieldReader::def() const
{
    return m_dataset->fieldDef(m_field);
}

const remote::Column* FieldReader::loadedColumn(qsizetype& row) const
{
    const RowStore* store = m_store ? m_store.get() : m_dataset->m_store.get();
    const int id = m_store ? m_row : m_dataset->currentRowId();
    if (!store || id < 0)
        return nullptr;
    if (m_dataset->isEditing() && store == m_dataset->m_store.get() && id == m_dataset->m_editRow)
        return nullptr;
    row = id;
    return store->loadedColumn(id, m_field);
}

QVariant FieldReader::value() const
{
    if (m_store)
        return m_dataset->cellValue(*m_store, m_row, m_field);
    const int id = m_dataset->currentRowId();
    if (m_dataset->isEditing())
        return m_dataset->m_buffer.value(m_field);
    return id < 0 ? QVariant() : m_dataset->cellValue(*m_dataset->m_store, id, m_field);
}

bool FieldReader::isNull() const
{
    qsizetype row = 0;
    if (const remote::Column* column = loadedColumn(row))
        return column->isNull(row);
    return !value().isValid();
}

QString FieldReader::asString() const
{
    qsizetype row = 0;
    if (const remote::Column* column = loadedColumn(row))
        return columnValueAsString(*column, row, def());
    return valueAsString(value(), def());
}

qint64 FieldReader::asInteger() const { return valueAsInteger(value(), def()); }

Money FieldReader::asMoney() const
{
    qsizetype row = 0;
    const remote::Column* column = loadedColumn(row);
    if (column && column->type() == FieldType::Money)
        return Money::fromUnits(column->integerAt(row));
    return valueAsMoney(value(), def());
}

double FieldReader::asDouble() const { return valueAsDouble(value(), def()); }
QDateTime FieldReader::asDateTime() const { return valueAsDateTime(value(), def()); }
bool FieldReader::asBoolean() const { return valueAsBoolean(value(), def()); }

Field::Field(ClientDataset* dataset, int field) : FieldReader(dataset, nullptr, -1, field), m_target(dataset) {}

void Field::setValue(const QVariant& value) const { m_target->setFieldValue(m_field, value); }
void Field::setAsString(const QString& text) const { setValue(text); }
void Field::setAsInteger(qint64 number) const { setValue(QVariant::fromValue(number)); }
void Field::setAsMoney(Money amount) const { setValue(QVariant::fromValue(amount)); }
void Field::setAsDouble(double number) const { setValue(number); }
void Field::setAsDateTime(const QDateTime& dateTime) const { setValue(dateTime); }
void Field::setAsBoolean(bool flag) const { setValue(flag); }
void Field::clear() const { setValue(QVariant()); }

RowView::RowView(const ClientDataset* dataset, std::shared_ptr<const RowStore> store, int row)
    : m_dataset(dataset), m_store(std::move(store)), m_row(row)
{
}

FieldReader RowView::field(const QString& name) const
{
    const int index = m_dataset->fieldIndex(name);
    if (index < 0)
        throw UnknownFieldError(name);
    return FieldReader(m_dataset, m_store, m_row, index);
}

FieldReader RowView::field(int index) const
{
    m_dataset->fieldDef(index);   // checks the index
    return FieldReader(m_dataset, m_store, m_row, index);
}

// ---- internal helpers ---------------------------------------------------------------------------

// Brackets a change of the visible rows for models: they drop what they know and ask again.
class ClientDataset::ViewReset {
public:
    explicit ViewReset(ClientDataset* dataset) : m_dataset(dataset), m_signals(dataset->viewSignalsOn())
    {
        if (m_signals)
            emit m_dataset->viewAboutToBeReset();
    }
    ~ViewReset()
    {
        if (m_signals)
            emit m_dataset->viewReset();
    }
    ViewReset(const ViewReset&) = delete;
    ViewReset& operator=(const ViewReset&) = delete;

private:
    ClientDataset* m_dataset;
    bool m_signals;
};

// An apply whose outcome waits to be merged (at once, or when the transaction commits).
struct ClientDataset::SentUpdates {
    SentDelta delta;
    remote::ApplyResult result;
    int maxErrors = 0;
};

// Compares rows with search values, for locate and the equality filter.
struct ClientDataset::Matcher {
    QList<int> fields;
    QList<FieldType> types;
    QVariantList values;   // converted to the fields' types
    LocateOptions options;

    bool matches(const ClientDataset& dataset, const RowStore& store, int row) const
    {
        for (int i = 0; i < fields.size(); ++i) {
            if (!matchesValue(dataset.cellValue(store, row, fields[i]), values[i], types[i]))
                return false;
        }
        return true;
    }

    bool matchesValue(const QVariant& stored, const QVariant& wanted, FieldType type) const
    {
        if (!stored.isValid() || !wanted.isValid())
            return stored.isValid() == wanted.isValid();
        if (!isText(type))
            return sameValue(stored, wanted, type);
        const Qt::CaseSensitivity cs = options.testFlag(CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (options.testFlag(PartialKey))
            return stored.toString().startsWith(wanted.toString(), cs);
        return stored.toString().compare(wanted.toString(), cs) == 0;
    }
};

ClientDataset::ClientDataset(QObject* parent) : QObject(parent) {}

ClientDataset::~ClientDataset() = default;

QString ClientDataset::label() const
{
    if (!objectName().isEmpty())
        return objectName();
    if (m_master)
        return m_master->label() + QLatin1Char('.') + m_masterFieldName;
    return m_commandText.isEmpty() ? QStringLiteral("dataset") : QLatin1Char('"') + m_commandText + QLatin1Char('"');
}

void ClientDataset::requireOpen(const char* operation) const
{
    if (!isOpen())
        throw DatasetStateError(QStringLiteral("%1: %2 needs an open dataset").arg(label(), QLatin1String(operation)));
}

void ClientDataset::requireTopLevel(const char* operation) const
{
    if (m_master)
        throw DatasetStateError(QStringLiteral("%1: %2 is not possible on a nested dataset; its master opens and "
                                               "applies it")
                                    .arg(label(), QLatin1String(operation)));
}

void ClientDataset::requireConnection(const char* operation) const
{
    if (!m_connection)
        throw DatasetStateError(QStringLiteral("%1: %2 needs a connection").arg(label(), QLatin1String(operation)));
}

void ClientDataset::requireNotAwaitingCommit(const char* operation) const
{
    const ClientDataset* top = this;
    while (top->m_master)
        top = top->m_master;
    if (top->m_sent)
        throw DatasetStateError(QStringLiteral("%1: %2 is not possible while applied changes wait for their "
                                               "transaction to end")
                                    .arg(label(), QLatin1String(operation)));
}

// ---- source ------------------------------------------------------------------------------------

void ClientDataset::setConnection(remote::Connection* connection) { m_connection = connection; }
remote::Connection* ClientDataset::connection() const { return m_connection; }
void ClientDataset::setProviderName(const QString& provider) { m_provider = provider; }
QString ClientDataset::providerName() const { return m_provider; }
void ClientDataset::setCommandText(const QString& sql) { m_commandText = sql; }
QString ClientDataset::commandText() const { return m_commandText; }
void ClientDataset::setParams(const QVariantList& params) { m_params = params; }
QVariantList ClientDataset::params() const { return m_params; }

void ClientDataset::open()
{
    requireTopLevel("open");
    requireNotAwaitingCommit("open");
    requireConnection("open");
    close();
    loadPacket(m_connection->open(m_provider, m_commandText, m_params));
}

void ClientDataset::open(const QString& sql, const QVariantList& params)
{
    setCommandText(sql);
    setParams(params);
    open();
}

void ClientDataset::openTogether(const QList<Opening>& openings)
{
    QList<remote::OpenRequest> requests;
    for (const Opening& opening : openings) {
        ClientDataset& dataset = *opening.dataset;
        dataset.requireTopLevel("open");
        dataset.requireNotAwaitingCommit("open");
        dataset.requireConnection("open");
        if (dataset.m_connection != openings.front().dataset->m_connection)
            throw DatasetStateError(QStringLiteral("%1: opened together with a dataset of another connection").arg(dataset.label()));
        dataset.setCommandText(opening.sql);
        dataset.setParams(opening.params);
        dataset.close();
        requests.append({dataset.m_provider, opening.sql, opening.params});
    }
    if (openings.isEmpty())
        return;
    QList<DataPacket> results = openings.front().dataset->m_connection->openAll(requests);
    for (qsizetype index = 0; index < openings.size(); ++index)
        openings[index].dataset->loadPacket(std::move(results[index]));
}

void ClientDataset::loadPacket(const DataPacket& packet)
{
    loadPacket(DataPacket(packet));
}

void ClientDataset::loadPacket(DataPacket&& packet)
{
    requireTopLevel("loadPacket");
    requireNotAwaitingCommit("loadPacket");
    auto store = RowStore::fromPacket(std::move(packet));
    validateViewFields(store->fields());
    discardEdit();
    adoptStore(std::move(store), State::Browse);
    emit afterOpen();
}

void ClientDataset::close()
{
    requireTopLevel("close");
    requireNotAwaitingCommit("close");
    if (!isOpen())
        return;
    discardEdit();
    adoptStore(nullptr, State::Inactive);
    emit afterClose();
}

void ClientDataset::refresh()
{
    requireTopLevel("refresh");
    requireOpen("refresh");
    requireNotAwaitingCommit("refresh");
    requireConnection("refresh");
    if (hasChanges())
        throw DatasetStateError(QStringLiteral("%1: apply or cancel the changes before refreshing").arg(label()));
    cancel();
    const int key = keyFieldIndex();
    const QVariant keyValue = key >= 0 ? field(key).value() : QVariant();
    auto store = RowStore::fromPacket(m_connection->open(m_provider, m_commandText, m_params));
    validateViewFields(store->fields());
    adoptStore(std::move(store), State::Browse, keyValue, m_current);
}

int ClientDataset::rowWithKey(const QVariant& keyValue) const
{
    const int key = keyFieldIndex();
    if (key < 0 || !keyValue.isValid())
        return -1;
    for (int row = 0; row < m_view.size(); ++row) {
        if (sameValue(m_store->value(m_view[row], key), keyValue, m_fields[key].type))
            return row;
    }
    return -1;
}

// The field that names a record across reloads: the key, else the auto-number, else Aut_ID.
int ClientDataset::keyFieldIndex() const
{
    for (const auto flag : {remote::KeyField, remote::AutoIncrement}) {
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i].has(flag))
                return i;
        }
    }
    return fieldIndex(QStringLiteral("Aut_ID"));
}

// ---- fields ------------------------------------------------------------------------------------

void ClientDataset::setFields(const QList<FieldDef>& fields)
{
    m_fields = fields;
    m_fieldIndex.clear();
    for (int i = 0; i < m_fields.size(); ++i)
        m_fieldIndex.insert(m_fields[i].name.toCaseFolded(), i);
}

int ClientDataset::fieldIndex(const QString& name) const
{
    return m_fieldIndex.value(name.toCaseFolded(), -1);
}

const FieldDef& ClientDataset::fieldDef(const QString& name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw UnknownFieldError(name);
    return m_fields[index];
}

const FieldDef& ClientDataset::fieldDef(int index) const
{
    if (index < 0 || index >= m_fields.size())
        throw std::out_of_range(QStringLiteral("%1: no field number %2").arg(label()).arg(index).toStdString());
    return m_fields[index];
}

Field ClientDataset::field(const QString& name)
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw UnknownFieldError(name);
    return Field(this, index);
}

Field ClientDataset::field(int index)
{
    fieldDef(index);
    return Field(this, index);
}

FieldReader ClientDataset::field(const QString& name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw UnknownFieldError(name);
    return FieldReader(this, nullptr, -1, index);
}

FieldReader ClientDataset::field(int index) const
{
    fieldDef(index);
    return FieldReader(this, nullptr, -1, index);
}

QVariant ClientDataset::cellValue(const RowStore& store, int row, int field) const
{
    if (isEditing() && &store == m_store.get() && row == m_editRow)
        return m_buffer.value(field);
    return store.value(row, field);
}

int ClientDataset::currentRowId() const
{
    return m_current >= 0 && m_current < m_view.size() ? m_view[m_current] : -1;
}

void ClientDataset::setFieldValue(int field, const QVariant& value)
{
    const FieldDef& def = fieldDef(field);
    if (!isEditing())
        throw DatasetStateError(QStringLiteral("%1: field \"%2\" cannot be written: the dataset is not in edit or "
                                               "insert mode")
                                    .arg(label(), def.name));
    if (isReadOnly(def) && !m_allowReadOnlyWrites)
        throw DatasetStateError(QStringLiteral("%1: field \"%2\" is read-only").arg(label(), def.name));
    const QVariant converted = convertValue(value, def);
    const bool changed = !sameValue(m_buffer[field], converted, def.type);
    m_buffer[field] = converted;
    m_touched[field] = true;
    m_modified = true;
    if (!changed)
        return;
    if (viewSignalsOn())
        emit dataChanged(m_current, field);
    emit fieldChanged(field);
}

// ---- view --------------------------------------------------------------------------------------

void ClientDataset::adoptStore(std::shared_ptr<RowStore> store, State state, const QVariant& keyValue,
                               int fallbackRow)
{
    {
        ViewReset reset(this);
        m_store = std::move(store);
        m_scrolledRow = -1;
        if (m_store)
            setFields(m_store->fields());
        else if (m_master)
            setFields(m_master->m_fields.value(m_masterField).detailFields);
        else
            setFields({});
        m_view = state == State::Inactive ? QList<int>() : computeView();
        const int found = rowWithKey(keyValue);
        m_current = m_view.isEmpty() ? -1 : found >= 0 ? found : std::clamp(fallbackRow, 0, int(m_view.size()) - 1);
        m_bof = m_current <= 0;
        m_eof = m_view.isEmpty();
    }
    setState(state);
    currentMoved();
}

void ClientDataset::validateViewFields(const QList<FieldDef>& fields) const
{
    for (const SortKey& key : m_sort) {
        if (indexIn(fields, key.field) < 0)
            throw UnknownFieldError(key.field);
    }
    for (const QString& name : splitFieldList(m_filterFields)) {
        if (indexIn(fields, name) < 0)
            throw UnknownFieldError(name);
    }
}

QList<int> ClientDataset::computeView() const
{
    QList<int> view;
    if (!m_store)
        return view;
    std::optional<Matcher> equals;
    if (!m_filterFields.isEmpty())
        equals = makeMatcher(m_filterFields, m_filterValues, CaseInsensitive, m_fields);
    const bool filtered = equals || m_filter;
    view.reserve(qsizetype(m_store->rows().size()));
    for (const int row : m_store->rows()) {
        if (m_store->status(row) == Status::Deleted)
            continue;
        const bool passes = !filtered || m_store->isPending(row)
                            || ((!equals || equals->matches(*this, *m_store, row))
                                && (!m_filter || m_filter(RowView(this, m_store, row))));
        if (passes)
            view.append(row);
    }
    sortView(view);
    return view;
}

namespace {

// Day numbers in the order of their date-times: before 1899-12-30 the day counts back while its
// fraction, the time of day, still counts forward.
double linearDays(double days)
{
    if (days >= 0)
        return days;
    const double day = std::trunc(days);
    return day + (day - days);
}

// The values of one sort field for every row of a view, read once, so that sorting compares
// them without building a value object per comparison.
struct SortColumn {
    FieldType type = FieldType::Text;
    bool descending = false;
    std::vector<char> nulls;
    std::vector<qint64> integers;
    std::vector<double> doubles;
    // Rows repeat their texts (an item, a payment way, an operator): each distinct text is read
    // and ranked in the text order once, and the rows compare by rank, never by collation.
    std::vector<int> textRanks;   // per row: the number of its distinct text, then that text's rank
    QList<QString> distinctTexts;
    QHash<QByteArrayView, int> loadedTextNumbers;
    QHash<QString, int> valueTextNumbers;
    QList<QByteArray> blobs;

    void read(const RowStore& store, const QList<int>& view, int field)
    {
        const qsizetype count = view.size();
        nulls.assign(size_t(count), 0);
        for (qsizetype i = 0; i < count; ++i) {
            const int row = view[i];
            if (const remote::Column* column = store.loadedColumn(row, field))
                readLoaded(*column, row, i);
            else
                readValue(store.value(row, field), i);
        }
        if (!distinctTexts.isEmpty())
            rankTexts();
    }

    void readLoaded(const remote::Column& column, qsizetype row, qsizetype i)
    {
        if (column.isNull(row)) {
            nulls[size_t(i)] = 1;
            return;
        }
        switch (type) {
        case FieldType::Integer:
        case FieldType::Money:
        case FieldType::Boolean:
            integerAt(i) = column.integerAt(row);
            break;
        case FieldType::Double:
            doubleAt(i) = column.doubleAt(row);
            break;
        case FieldType::DateTime:
            doubleAt(i) = linearDays(column.doubleAt(row));
            break;
        case FieldType::Text:
        case FieldType::Memo:
            textNumberAt(i) = numberOfText(loadedTextNumbers, column.bytesAt(row));
            break;
        case FieldType::Blob:
            blobAt(i) = column.bytesAt(row).toByteArray();
            break;
        case FieldType::Dataset:
            break;
        }
    }

    void readValue(const QVariant& value, qsizetype i)
    {
        if (!value.isValid()) {
            nulls[size_t(i)] = 1;
            return;
        }
        switch (type) {
        case FieldType::Integer:
            integerAt(i) = value.toLongLong();
            break;
        case FieldType::Money:
            integerAt(i) = value.value<Money>().units();
            break;
        case FieldType::Boolean:
            integerAt(i) = value.toBool() ? 1 : 0;
            break;
        case FieldType::Double:
            doubleAt(i) = value.toDouble();
            break;
        case FieldType::DateTime:
            doubleAt(i) = linearDays(toJetDays(value.toDateTime()));
            break;
        case FieldType::Text:
        case FieldType::Memo:
            textNumberAt(i) = numberOfText(valueTextNumbers, value.toString());
            break;
        case FieldType::Blob:
            blobAt(i) = value.toByteArray();
            break;
        case FieldType::Dataset:
            break;
        }
    }

    qint64& integerAt(qsizetype i)
    {
        if (integers.empty())
            integers.resize(nulls.size());
        return integers[size_t(i)];
    }
    double& doubleAt(qsizetype i)
    {
        if (doubles.empty())
            doubles.resize(nulls.size());
        return doubles[size_t(i)];
    }
    int& textNumberAt(qsizetype i)
    {
        if (textRanks.empty())
            textRanks.resize(nulls.size());
        return textRanks[size_t(i)];
    }

    template <typename Text>
    int numberOfText(QHash<Text, int>& numbers, const Text& text)
    {
        auto found = numbers.constFind(text);
        if (found == numbers.constEnd()) {
            if constexpr (std::is_same_v<Text, QString>)
                distinctTexts.append(text);
            else
                distinctTexts.append(QString::fromUtf8(text));
            found = numbers.insert(text, int(distinctTexts.size()) - 1);
        }
        return *found;
    }

    // The rows in the order of this one text key, by counting the rows of each rank: linear in
    // the rows and stable, as the general sort is.
    std::vector<qsizetype> orderByTextRank() const
    {
        const size_t buckets = size_t(distinctTexts.size()) + 1;   // NULL, then every rank
        const auto bucketOf = [&](size_t i) {
            const size_t bucket = nulls[i] ? 0 : size_t(textRanks[i]) + 1;
            return descending ? buckets - 1 - bucket : bucket;
        };
        std::vector<qsizetype> next(buckets + 1, 0);
        for (size_t i = 0; i < nulls.size(); ++i)
            ++next[bucketOf(i) + 1];
        std::partial_sum(next.begin(), next.end(), next.begin());
        std::vector<qsizetype> order(nulls.size());
        for (size_t i = 0; i < nulls.size(); ++i)
            order[size_t(next[bucketOf(i)]++)] = qsizetype(i);
        return order;
    }

    void rankTexts()
    {
        const std::vector<int> ranks = kv::textRanks(distinctTexts);
        for (size_t i = 0; i < nulls.size(); ++i) {
            if (!nulls[i])
                textRanks[i] = ranks[size_t(textRanks[i])];
        }
    }
    QByteArray& blobAt(qsizetype i)
    {
        if (blobs.isEmpty())
            blobs.resize(qsizetype(nulls.size()));
        return blobs[i];
    }

    // NULL before any value (after, when descending), as compareValues orders.
    int compare(qsizetype a, qsizetype b) const
    {
        const bool aNull = nulls[size_t(a)] != 0;
        const bool bNull = nulls[size_t(b)] != 0;
        int order = 0;
        const auto ordered = [](const auto& x, const auto& y) { return (x > y) - (x < y); };
        if (aNull || bNull) {
            order = int(bNull) - int(aNull);
        } else {
            switch (type) {
            case FieldType::Integer:
            case FieldType::Money:
            case FieldType::Boolean:
                order = ordered(integers[size_t(a)], integers[size_t(b)]);
                break;
            case FieldType::Double:
            case FieldType::DateTime:
                order = ordered(doubles[size_t(a)], doubles[size_t(b)]);
                break;
            case FieldType::Text:
            case FieldType::Memo:
                order = ordered(textRanks[size_t(a)], textRanks[size_t(b)]);
                break;
            case FieldType::Blob:
                order = ordered(blobs[a], blobs[b]);
                break;
            case FieldType::Dataset:
                break;
            }
        }
        return descending ? -order : order;
    }
};

} // namespace

void ClientDataset::sortView(QList<int>& view) const
{
    if (m_sort.isEmpty() || view.size() < 2)
        return;
    std::vector<SortColumn> keys(size_t(m_sort.size()));
    for (qsizetype i = 0; i < m_sort.size(); ++i) {
        const int field = indexIn(m_fields, m_sort[i].field);
        keys[size_t(i)].type = m_fields[field].type;
        keys[size_t(i)].descending = m_sort[i].order == Qt::DescendingOrder;
        keys[size_t(i)].read(*m_store, view, field);
    }
    std::vector<qsizetype> order;
    if (keys.size() == 1 && (keys[0].type == FieldType::Text || keys[0].type == FieldType::Memo)) {
        order = keys[0].orderByTextRank();
    } else {
        order.resize(size_t(view.size()));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
            for (const SortColumn& key : keys) {
                if (const int compared = key.compare(a, b); compared != 0)
                    return compared < 0;
            }
            return false;
        });
    }
    QList<int> sorted;
    sorted.reserve(view.size());
    for (const qsizetype index : order)
        sorted.append(view[index]);
    view = std::move(sorted);
}

void ClientDataset::showRows(QList<int> view, int keep)
{
    ViewReset reset(this);
    m_view = std::move(view);
    const int kept = keep >= 0 ? int(m_view.indexOf(keep)) : -1;
    m_current = kept >= 0 ? kept : std::min(std::max(m_current, 0), int(m_view.size()) - 1);
    if (m_view.isEmpty())
        m_bof = m_eof = true;
}

void ClientDataset::updateView(int keep)
{
    auto view = computeView();
    if (view == m_view)
        return;
    showRows(std::move(view), keep);
    currentMoved();
}

void ClientDataset::reloadView(int keep)
{
    showRows(computeView(), keep);
    syncDetails(true);
    currentMoved();
}

void ClientDataset::setCurrent(int row)
{
    const int target = m_view.isEmpty() ? -1 : std::clamp(row, 0, int(m_view.size()) - 1);
    if (target == m_current && currentRowId() == m_scrolledRow)
        return;
    m_current = target;
    currentMoved();
}

void ClientDataset::currentMoved()
{
    m_scrolledRow = currentRowId();
    syncDetails(false);
    emit afterScroll();
}

void ClientDataset::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

// ---- navigation --------------------------------------------------------------------------------

void ClientDataset::first()
{
    requireOpen("first");
    checkBrowseMode();
    setCurrent(0);
    m_bof = true;
    m_eof = m_view.isEmpty();
}

void ClientDataset::last()
{
    requireOpen("last");
    checkBrowseMode();
    setCurrent(int(m_view.size()) - 1);
    m_eof = true;
    m_bof = m_view.isEmpty();
}

void ClientDataset::next()
{
    requireOpen("next");
    checkBrowseMode();
    if (m_current + 1 < m_view.size()) {
        setCurrent(m_current + 1);
        m_bof = m_eof = false;
    } else {
        m_eof = true;
    }
}

void ClientDataset::prior()
{
    requireOpen("prior");
    checkBrowseMode();
    if (m_current > 0) {
        setCurrent(m_current - 1);
        m_bof = m_eof = false;
    } else {
        m_bof = true;
    }
}

void ClientDataset::moveTo(int row)
{
    requireOpen("moveTo");
    checkBrowseMode();
    setCurrent(row);
    m_bof = m_eof = m_view.isEmpty();
}

RowView ClientDataset::row(int row) const
{
    if (row < 0 || row >= m_view.size())
        throw std::out_of_range(QStringLiteral("%1: no visible row %2").arg(label()).arg(row).toStdString());
    return RowView(this, m_store, m_view[row]);
}

ClientDataset::Matcher ClientDataset::makeMatcher(const QString& fields, const QVariantList& values,
                                                  LocateOptions options, const QList<FieldDef>& defs) const
{
    const QStringList names = splitFieldList(fields);
    if (names.isEmpty() || names.size() != values.size())
        throw std::invalid_argument(QStringLiteral("%1: %2 field(s) \"%3\" for %4 value(s)")
                                        .arg(label())
                                        .arg(names.size())
                                        .arg(fields)
                                        .arg(values.size())
                                        .toStdString());
    Matcher matcher;
    matcher.options = options;
    for (int i = 0; i < names.size(); ++i) {
        const int index = indexIn(defs, names[i]);
        if (index < 0)
            throw UnknownFieldError(names[i]);
        matcher.fields.append(index);
        matcher.types.append(defs[index].type);
        matcher.values.append(convertValue(values[i], defs[index]));
    }
    return matcher;
}

bool ClientDataset::locate(const QString& fields, const QVariant& value, LocateOptions options)
{
    return locate(fields, QVariantList{value}, options);
}

bool ClientDataset::locate(const QString& fields, const QVariantList& values, LocateOptions options)
{
    requireOpen("locate");
    const Matcher matcher = makeMatcher(fields, values, options, m_fields);
    checkBrowseMode();
    for (int i = 0; i < m_view.size(); ++i) {
        if (matcher.matches(*this, *m_store, m_view[i])) {
            setCurrent(i);
            m_bof = m_eof = false;
            return true;
        }
    }
    return false;
}

// ---- filter and sort ---------------------------------------------------------------------------

void ClientDataset::setFilter(RowFilter filter)
{
    checkBrowseMode();
    m_filter = std::move(filter);
    updateView(currentRowId());
}

void ClientDataset::setFilterEquals(const QString& fields, const QVariant& value)
{
    setFilterEquals(fields, QVariantList{value});
}

void ClientDataset::setFilterEquals(const QString& fields, const QVariantList& values)
{
    if (isOpen())
        makeMatcher(fields, values, CaseInsensitive, m_fields);   // checks names and values now
    checkBrowseMode();
    m_filterFields = fields;
    m_filterValues = values;
    updateView(currentRowId());
}

void ClientDataset::clearFilter()
{
    checkBrowseMode();
    m_filter = nullptr;
    m_filterFields.clear();
    m_filterValues.clear();
    updateView(currentRowId());
}

void ClientDataset::setSort(const QList<SortKey>& keys)
{
    for (const SortKey& key : keys) {
        if (isOpen() && fieldIndex(key.field) < 0)
            throw UnknownFieldError(key.field);
    }
    checkBrowseMode();
    m_sort = keys;
    updateView(currentRowId());
}

void ClientDataset::sortBy(const QString& field, Qt::SortOrder order)
{
    setSort({SortKey{field, order}});
}

void ClientDataset::clearSort()
{
    setSort({});
}

// ---- editing -----------------------------------------------------------------------------------

void ClientDataset::checkBrowseMode()
{
    if (!isEditing())
        return;
    if (m_modified)
        post();
    else
        cancel();
}

void ClientDataset::postPendingEdits()
{
    checkBrowseMode();
    for (ClientDataset* detail : std::as_const(m_details))
        detail->postPendingEdits();
}

void ClientDataset::append() { beginInsert(true); }

void ClientDataset::insert() { beginInsert(false); }

void ClientDataset::beginInsert(bool atEnd)
{
    requireOpen(atEnd ? "append" : "insert");
    requireNotAwaitingCommit(atEnd ? "append" : "insert");
    if (!m_store)
        throw DatasetStateError(QStringLiteral("%1: the master dataset has no current row").arg(label()));
    checkBrowseMode();
    const int current = currentRowId();
    const bool before = !atEnd && current >= 0;
    const int viewPosition = before ? m_current : int(m_view.size());
    const auto& order = m_store->rows();
    const qsizetype storePosition = before ? std::find(order.begin(), order.end(), current) - order.begin() : -1;

    if (viewSignalsOn())
        emit rowAboutToBeInserted(viewPosition);
    m_editRow = m_store->addPendingRow(storePosition);
    m_view.insert(viewPosition, m_editRow);
    m_buffer = m_store->values(m_editRow);
    m_touched.fill(false, m_fields.size());
    m_modified = false;
    m_current = viewPosition;
    m_bof = m_eof = false;
    setState(State::Insert);
    if (viewSignalsOn())
        emit rowInserted(viewPosition);
    m_scrolledRow = m_editRow;
    syncDetails(false);
    emit newRecord();
    emit afterScroll();
}

void ClientDataset::edit()
{
    requireOpen("edit");
    requireNotAwaitingCommit("edit");
    if (isEditing())
        return;
    const int current = currentRowId();
    if (current < 0)
        throw DatasetStateError(QStringLiteral("%1: there is no current row to edit").arg(label()));
    m_editRow = current;
    m_buffer = m_store->values(current);
    m_touched.fill(false, m_fields.size());
    m_modified = false;
    setState(State::Edit);
}

void ClientDataset::discardEdit()
{
    m_editRow = -1;
    m_buffer.clear();
    m_touched.clear();
    m_modified = false;
}

void ClientDataset::post()
{
    if (!isEditing())
        return;
    const int row = m_editRow;
    m_store->post(row, m_buffer, m_touched);
    discardEdit();
    setState(State::Browse);
    const auto before = m_view;
    updateView(row);
    if (m_view == before && viewSignalsOn())
        emit dataChanged(m_current, -1);
    emit afterPost();
}

void ClientDataset::cancel()
{
    if (!isEditing())
        return;
    const int row = m_editRow;
    const bool wasModified = m_modified;
    const bool inserting = m_state == State::Insert;
    discardEdit();
    if (!inserting) {
        setState(State::Browse);
        if (wasModified && viewSignalsOn())
            emit dataChanged(m_current, -1);
        return;
    }
    // Out of Insert before the removal is announced: a view that moves the cursor meanwhile (a
    // grid following its current row) finds nothing left to cancel. Windows hear of the state
    // once the row is gone.
    m_state = State::Browse;
    const int position = int(m_view.indexOf(row));
    if (viewSignalsOn())
        emit rowAboutToBeRemoved(position);
    m_store->removeRow(row);
    m_view.removeAt(position);
    if (viewSignalsOn())
        emit rowRemoved(position);
    m_current = std::min(position, int(m_view.size()) - 1);
    emit stateChanged(m_state);
    currentMoved();
}

void ClientDataset::deleteRecord()
{
    requireOpen("deleteRecord");
    requireNotAwaitingCommit("deleteRecord");
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    const int row = currentRowId();
    if (row < 0)
        throw DatasetStateError(QStringLiteral("%1: there is no current row to delete").arg(label()));
    for (ClientDataset* detail : std::as_const(m_details))
        detail->postPendingEdits();   // so that nothing is posted into the rows about to be deleted
    const int position = m_current;
    if (viewSignalsOn())
        emit rowAboutToBeRemoved(position);
    m_store->deleteRow(row);
    m_view.removeAt(position);
    if (viewSignalsOn())
        emit rowRemoved(position);
    m_current = std::min(position, int(m_view.size()) - 1);
    if (m_view.isEmpty())
        m_bof = m_eof = true;
    currentMoved();
}

int ClientDataset::changeCount() const
{
    return m_store ? m_store->changeCount() : 0;
}

bool ClientDataset::hasChanges() const
{
    if (changeCount() > 0 || (isEditing() && m_modified))
        return true;
    return std::any_of(m_details.begin(), m_details.end(), [](const ClientDataset* detail) {
        return detail->hasChanges();
    });
}

void ClientDataset::cancelUpdates()
{
    requireNotAwaitingCommit("cancelUpdates");
    cancel();
    for (ClientDataset* detail : std::as_const(m_details))
        detail->cancel();
    if (!m_store)
        return;
    m_store->cancelUpdates();
    reloadView(m_scrolledRow);
}

// ---- apply -------------------------------------------------------------------------------------

int ClientDataset::applyUpdates(int maxErrors)
{
    const int errors = sendUpdates(maxErrors);
    mergeSentUpdates();
    return errors;
}

int ClientDataset::sendUpdates(int maxErrors)
{
    requireTopLevel("applyUpdates");
    requireOpen("applyUpdates");
    requireNotAwaitingCommit("applyUpdates");
    requireConnection("applyUpdates");
    postPendingEdits();
    m_lastErrors.clear();
    auto sent = std::make_unique<SentUpdates>();
    remote::Delta delta;
    if (!m_store->buildDelta(-1, delta, sent->delta))
        return 0;
    sent->result = m_connection->apply(m_provider, delta, maxErrors);
    sent->maxErrors = maxErrors;
    collectErrors(sent->result.rows, m_lastErrors);
    m_sent = std::move(sent);
    return m_sent->result.errorCount;
}

void ClientDataset::mergeSentUpdates()
{
    if (!m_sent)
        return;
    const auto sent = std::move(m_sent);
    const int errors = sent->result.errorCount;
    const bool withinLimit = sent->maxErrors < 0 || errors <= sent->maxErrors;
    if (errors != 0 && (sent->maxErrors == 0 || !withinLimit))
        return;
    RowStore::merge(sent->delta, sent->result.rows, errors != 0);
    reloadView(m_scrolledRow);
}

void ClientDataset::discardSentUpdates()
{
    m_sent.reset();
}

// ---- nested datasets ---------------------------------------------------------------------------

ClientDataset* ClientDataset::detail(const QString& fieldName)
{
    for (ClientDataset* existing : std::as_const(m_details)) {
        if (existing->m_masterFieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return existing;
    }
    const int index = fieldIndex(fieldName);
    if (index < 0)
        throw UnknownFieldError(fieldName);
    if (m_fields[index].type != FieldType::Dataset)
        throw DatasetStateError(QStringLiteral("%1: field \"%2\" is not a nested dataset").arg(label(), fieldName));
    auto* nested = new ClientDataset(this);
    nested->m_master = this;
    nested->m_masterFieldName = m_fields[index].name;
    nested->m_provider.clear();
    m_details.append(nested);
    nested->bindToMasterRow(true);
    return nested;
}

void ClientDataset::syncDetails(bool force)
{
    for (ClientDataset* detail : std::as_const(m_details))
        detail->bindToMasterRow(force);
}

void ClientDataset::bindToMasterRow(bool force)
{
    m_masterField = m_master->fieldIndex(m_masterFieldName);
    const int masterRow = m_master->currentRowId();
    std::shared_ptr<RowStore> store = masterRow >= 0 ? m_master->m_store->nested(masterRow, m_masterField) : nullptr;
    const State state = m_master->isOpen() ? State::Browse : State::Inactive;
    if (!force && store == m_store && (state == State::Inactive) == !isOpen())
        return;
    checkBrowseMode();   // an edit belongs to the master row it began on
    adoptStore(std::move(store), state);
}

// ---- views -------------------------------------------------------------------------------------

void ClientDataset::disableControls()
{
    if (m_controlsDisabled++ == 0)
        emit controlsDisabledChanged(true);
}

void ClientDataset::enableControls()
{
    if (m_controlsDisabled == 0)
        return;
    if (--m_controlsDisabled == 0)
        emit controlsDisabledChanged(false);
}

} // namespace kv
