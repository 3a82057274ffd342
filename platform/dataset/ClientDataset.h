#pragma once
// The client dataset every window is built on: the rows of one SELECT opened through a provider
// of the data module, fields by name with the conversions of FieldValue.h, a cursor, a local
// filter and sort, editing with a change log, and applyUpdates() sending the log as one delta.
//
// Conventions:
// - Field names are matched without regard to letter case. A name the dataset does not have
//   throws UnknownFieldError (field(), fieldDef()); fieldIndex() answers -1 and hasField() false.
// - Rows are counted from 0 (currentRow(), moveTo(), row()), as in the table model; -1 means no
//   current row. Reading a field with no current row gives NULL.
// - Moving the cursor (first/last/next/prior/moveTo/locate) and changing the filter or sort
//   first post a pending Insert or Edit that changed a field, and cancel one that did not.
// - A view may move the cursor while a row's removal is announced (rowAboutToBeRemoved): the
//   dataset is in Browse state by then, so nothing is posted or cancelled twice.
// - Fields are written only in Insert or Edit state (else DatasetStateError); a read-only field
//   (auto-increment, expression) refuses writes unless setAllowReadOnlyWrites(true).
// - An edit of an existing row is sent as a Modify of the changed fields with every original
//   value; an edit that ends with every value as it was is no change. An insert sends only the
//   fields given a value (also NULL), so the table's defaults fill the rest.
// - A field of type Dataset carries a nested dataset per row: detail(name) shows the rows of the
//   current master row. Their changes travel inside the master row's change (a master row that
//   did not change itself goes as a Modify with nothing assigned) and merge with the master.
#include "dataset/FieldValue.h"
#include "remote/Connection.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace kv {

class ClientDataset;
class RowStore;
namespace remote {
class Column;
}

// Reads one field: of the dataset's current row at the time of each call, or of one given row.
class FieldReader {
public:
    const remote::FieldDef& def() const;
    QString name() const { return def().name; }
    int index() const { return m_field; }

    bool isNull() const;
    QVariant value() const;   // the stored value (canonical type), invalid for NULL
    QString asString() const;
    qint64 asInteger() const;
    Money asMoney() const;
    double asDouble() const;
    QDateTime asDateTime() const;
    bool asBoolean() const;

protected:
    FieldReader(const ClientDataset* dataset, std::shared_ptr<const RowStore> store, int row, int field);
    // The column that holds the value as loaded, and the value's row in it; null when the value
    // is held apart (an edited, added or merged row, or no row).
    const remote::Column* loadedColumn(qsizetype& row) const;

    const ClientDataset* m_dataset = nullptr;
    std::shared_ptr<const RowStore> m_store;   // null: the current row
    int m_row = -1;
    int m_field = -1;

    friend class ClientDataset;
    friend class RowView;
};

// A field of the current row that can also be written (Insert or Edit state only). Writes
// convert to the field's type as FieldValue.h describes and throw FieldConversionError when
// they cannot. The handle stays valid while the dataset keeps the same fields.
class Field : public FieldReader {
public:
    void setValue(const QVariant& value) const;
    void setAsString(const QString& text) const;
    void setAsInteger(qint64 number) const;
    void setAsMoney(Money amount) const;
    void setAsDouble(double number) const;
    void setAsDateTime(const QDateTime& dateTime) const;
    void setAsBoolean(bool flag) const;
    void clear() const;   // NULL

private:
    Field(ClientDataset* dataset, int field);
    ClientDataset* m_target = nullptr;
    friend class ClientDataset;
};

// One visible row, as filter predicates and models see it.
class RowView {
public:
    FieldReader field(const QString& name) const;   // throws UnknownFieldError
    FieldReader field(int index) const;

private:
    RowView(const ClientDataset* dataset, std::shared_ptr<const RowStore> store, int row);
    const ClientDataset* m_dataset = nullptr;
    std::shared_ptr<const RowStore> m_store;
    int m_row = -1;
    friend class ClientDataset;
};

using RowFilter = std::function<bool(const RowView&)>;

class ClientDataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Insert, Edit };
    Q_ENUM(State)

    enum LocateOption { CaseInsensitive = 1, PartialKey = 2 };
    Q_DECLARE_FLAGS(LocateOptions, LocateOption)

    struct SortKey {
        QString field;
        Qt::SortOrder order = Qt::AscendingOrder;
    };

    explicit ClientDataset(QObject* parent = nullptr);
    ~ClientDataset() override;

    // ---- source ------------------------------------------------------------------------------
    void setConnection(remote::Connection* connection);
    remote::Connection* connection() const;
    void setProviderName(const QString& provider);   // "DPSQL" unless set
    QString providerName() const;
    void setCommandText(const QString& sql);          // Jet SQL
    QString commandText() const;
    void setParams(const QVariantList& params);
    QVariantList params() const;

    // Closes, runs the command text through the provider and loads the rows, the cursor on the
    // first one. Throws the connection's RemoteError (the dataset stays closed) and
    // DatasetStateError without a connection or on a nested dataset.
    void open();
    void open(const QString& sql, const QVariantList& params = {});
    // Opens several datasets as open(sql, params) does, in one round trip to the connection they
    // share. Throws as open() does (and DatasetStateError when the connections differ); every
    // one of them stays closed then.
    struct Opening {
        ClientDataset* dataset = nullptr;
        QString sql;
        QVariantList params;
    };
    static void openTogether(const QList<Opening>& openings);
    // Loads rows without a server: nested packets, tests, local lists. Replaces every row and
    // change; the filter and sort stay.
    void loadPacket(const remote::DataPacket& packet);
    void loadPacket(remote::DataPacket&& packet);
    // Drops the rows and every unsaved change; filter, sort and command text stay.
    void close();
    // Runs the command text again and stays on the same row (found by its key field, else its
    // auto-number, else Aut_ID) or, when that is gone, at the same position. Throws
    // DatasetStateError while there are unsaved changes, and RemoteError (the rows stay).
    void refresh();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }

    // ---- fields ------------------------------------------------------------------------------
    int fieldCount() const { return int(m_fields.size()); }
    const QList<remote::FieldDef>& fields() const { return m_fields; }
    int fieldIndex(const QString& name) const;   // -1 when missing
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    const remote::FieldDef& fieldDef(const QString& name) const;
    const remote::FieldDef& fieldDef(int index) const;   // throws std::out_of_range
    Field field(const QString& name);
    Field field(int index);
    FieldReader field(const QString& name) const;
    FieldReader field(int index) const;
    // Lets read-only fields be written (tests, merges of rows read elsewhere).
    void setAllowReadOnlyWrites(bool allow) { m_allowReadOnlyWrites = allow; }
    bool allowsReadOnlyWrites() const { return m_allowReadOnlyWrites; }

    // ---- rows and cursor (visible rows: after filter and sort) ---------------------------------
    int recordCount() const { return int(m_view.size()); }
    bool isEmpty() const { return m_view.isEmpty(); }
    int currentRow() const { return m_current; }
    // bof: after first() or a prior() at the first row; eof: after last() or a next() at the last
    // row; both for an empty dataset. So "first(); while (!eof()) { ...; next(); }" visits all.
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);   // clamped to the visible rows
    RowView row(int row) const;   // throws std::out_of_range

    // Moves to the first visible row whose fields ("A;B") hold the values; false (cursor stays)
    // when none does. Values convert to the fields' types; NULL finds NULL. CaseInsensitive and
    // PartialKey (text starts with the value) apply to text fields.
    bool locate(const QString& fields, const QVariant& value, LocateOptions options = {});
    bool locate(const QString& fields, const QVariantList& values, LocateOptions options = {});

    // ---- filter and sort (they change the visible rows only, never the change log) -------------
    // A predicate over each row; an empty function removes it.
    void setFilter(RowFilter filter);
    // Rows whose fields ("A;B") equal the values: text without regard to letter case, whole
    // values only. Kept beside the predicate; a row must pass both.
    void setFilterEquals(const QString& fields, const QVariant& value);
    void setFilterEquals(const QString& fields, const QVariantList& values);
    void clearFilter();   // both
    bool isFiltered() const { return bool(m_filter) || !m_filterFields.isEmpty(); }
    // Stable sort by the keys: NULL before any value (after, when descending), text in the
    // server's ORDER BY order (kv::compareText: by pinyin, letter case ignored), other types by value.
    void setSort(const QList<SortKey>& keys);
    void sortBy(const QString& field, Qt::SortOrder order = Qt::AscendingOrder);
    void clearSort();
    QList<SortKey> sort() const { return m_sort; }

    // ---- editing -----------------------------------------------------------------------------
    // A new row of NULLs at the end (append) or before the current row (insert), in Insert state;
    // newRecord() is emitted so that the window can set its defaults.
    void append();
    void insert();
    void edit();           // Edit state on the current row; DatasetStateError when there is none
    void post();           // Browse state again, the row kept; nothing in Browse state
    void cancel();         // Browse state again, the row as it was (a new row disappears)
    void deleteRecord();   // the current row; a new or unsaved row simply disappears
    // A field was written since append, insert or edit.
    bool isModified() const { return m_modified; }

    // Rows that an apply would send, nested rows included.
    int changeCount() const;
    // What a window asks before it closes or saves: posted changes, or an Insert or Edit (here or
    // in a nested dataset) in which a field was written. An Insert or Edit that wrote nothing is
    // not a change: posting it at apply time would be cancelled.
    bool hasChanges() const;
    // Everything back to the last load or successful apply.
    void cancelUpdates();
    // Posts pending edits, sends the change log through the provider and returns the error
    // count. 0: the changes are merged (inserted and modified rows take the values the server
    // stored, Aut_ID and defaults included). Otherwise every change and row stays, and
    // lastErrors() holds the messages. A negative maxErrors allows any number of errors; when
    // errors stay within maxErrors the rows that succeeded merge. Throws RemoteError (nothing
    // changes) and DatasetStateError without a connection or on a nested dataset.
    int applyUpdates(int maxErrors = 0);
    QStringList lastErrors() const { return m_lastErrors; }

    // ---- nested datasets ---------------------------------------------------------------------
    // The dataset of a Dataset field for the current row (created once, owned by this one).
    // Throws UnknownFieldError or DatasetStateError when the field is not of type Dataset.
    ClientDataset* detail(const QString& fieldName);
    ClientDataset* master() const { return m_master; }

    // ---- views -------------------------------------------------------------------------------
    // While disabled (counted), no view signals are sent; models reset once when enabled again.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_controlsDisabled > 0; }

signals:
    void afterOpen();
    void afterClose();
    void afterScroll();   // the current row changed (also after open and after a view reset)
    void afterPost();
    void newRecord();
    void stateChanged(kv::ClientDataset::State state);
    void fieldChanged(int field);   // a write changed a field of the current row

    // For models and views; rows are visible rows.
    void viewAboutToBeReset();
    void viewReset();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void dataChanged(int row, int field);   // field -1: the whole row
    void controlsDisabledChanged(bool disabled);

private:
    class ViewReset;
    struct SentUpdates;
    struct Matcher;
    friend class FieldReader;
    friend class Field;
    friend class RowView;
    friend class DatasetTransaction;

    QString label() const;
    bool viewSignalsOn() const { return m_controlsDisabled == 0; }
    void requireOpen(const char* operation) const;
    void requireTopLevel(const char* operation) const;
    void requireConnection(const char* operation) const;
    void requireNotAwaitingCommit(const char* operation) const;
    bool isEditing() const { return m_state == State::Insert || m_state == State::Edit; }

    // The value of a row of a store: the edit buffer for the row being edited.
    QVariant cellValue(const RowStore& store, int row, int field) const;
    int currentRowId() const;   // -1 when there is no current row
    void setFieldValue(int field, const QVariant& value);

    void adoptStore(std::shared_ptr<RowStore> store, State state, const QVariant& keyValue = {}, int fallbackRow = 0);
    int rowWithKey(const QVariant& keyValue) const;
    void setFields(const QList<remote::FieldDef>& fields);
    void validateViewFields(const QList<remote::FieldDef>& fields) const;
    QList<int> computeView() const;
    void sortView(QList<int>& view) const;
    void showRows(QList<int> view, int keep);
    void updateView(int keep);
    void reloadView(int keep);
    void setCurrent(int row);
    void currentMoved();
    void setState(State state);
    void checkBrowseMode();
    void postPendingEdits();
    void beginInsert(bool atEnd);
    void discardEdit();

    int keyFieldIndex() const;
    Matcher makeMatcher(const QString& fields, const QVariantList& values, LocateOptions options,
                        const QList<remote::FieldDef>& defs) const;

    void syncDetails(bool force);
    void bindToMasterRow(bool force);

    int sendUpdates(int maxErrors);
    void mergeSentUpdates();
    void discardSentUpdates();

    QPointer<remote::Connection> m_connection;
    QString m_provider = QStringLiteral("DPSQL");
    QString m_commandText;
    QVariantList m_params;

    std::shared_ptr<RowStore> m_store;
    QList<remote::FieldDef> m_fields;
    QHash<QString, int> m_fieldIndex;   // case-folded name -> index
    State m_state = State::Inactive;

    QList<int> m_view;   // ids of the store's visible rows
    int m_current = -1;
    bool m_bof = true;
    bool m_eof = true;
    int m_scrolledRow = -1;   // the row of the last afterScroll

    int m_editRow = -1;
    QVariantList m_buffer;
    QList<bool> m_touched;
    bool m_modified = false;
    bool m_allowReadOnlyWrites = false;

    RowFilter m_filter;
    QString m_filterFields;
    QVariantList m_filterValues;
    QList<SortKey> m_sort;

    QStringList m_lastErrors;
    std::unique_ptr<SentUpdates> m_sent;
    int m_controlsDisabled = 0;

    ClientDataset* m_master = nullptr;
    QString m_masterFieldName;
    int m_masterField = -1;   // resolved again whenever the master's row or fields change
    QList<ClientDataset*> m_details;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ClientDataset::LocateOptions)

} // namespace kv
