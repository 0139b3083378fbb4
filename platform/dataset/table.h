#pragma once

#include "field.h"
#include "record.h"

#include <engine/storedtable.h>

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dataset {

class DataSource;

enum class State {
    Inactive,  // closed: only definitions may change; every record operation raises
    Browse,    // the current record is shown as stored; moves, insert, edit, delete allowed
    Edit,      // the current record is being changed; field values may be written
    Insert,    // a new record is being filled in; field values may be written
};

// Opens a stored table by alias and name; the default asks the engine's session.
using TableOpener = std::function<std::unique_ptr<engine::StoredTable>(const std::string& alias,
                                                                       const std::string& tableName)>;

// A table of the engine seen through a cursor: field objects, a current record, edit states,
// an ordering with key search and ranges, and the data sources that show it.
//
// Memory holds only a window of records around the current one, as many as the bound controls
// show at once; every move, search and re-order is a seek on an index. Owns its fields.
//
// Every operation that moves or refreshes first applies the pending-edit rule
// (checkBrowseMode): a changed record is posted, an untouched one cancelled, and a failed post
// stops the operation with the record still in edit or insert state.
class Table {
public:
    explicit Table(const QString& name);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const QString& name() const { return m_name; }
    const QString& databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString& alias) { m_databaseName = alias; }
    const QString& tableName() const { return m_tableName; }
    void setTableName(const QString& tableName) { m_tableName = tableName; }
    void setOpener(TableOpener opener) { m_opener = std::move(opener); }

    // Field objects, in order. Definitions may change only while the table is closed.
    template <class F, class... Args>
    F* addField(Args&&... args)
    {
        auto field = std::make_unique<F>(this, std::forward<Args>(args)...);
        F* added = field.get();
        m_fields.push_back(std::move(field));
        return added;
    }
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    Field* field(int index) const { return m_fields.at(static_cast<std::size_t>(index)).get(); }
    Field* findField(const QString& fieldName) const;
    int indexOf(const Field* field) const;

    // Runs for every record read into memory, when editing starts and when a stored field of
    // the record being edited changes; may write the calculated fields.
    void setOnCalcFields(std::function<void(Table&)> handler) { m_onCalcFields = std::move(handler); }

    // Opens the table on its primary index with the first record current; nothing if open.
    void open();
    // Closes without saving: a pending edit is lost.
    void close();
    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    // Whether records can be changed (the stored table is writable).
    bool canModify() const;
    bool isEmpty() const;
    // Whether the current record is the first / the last of the table (or of its range).
    bool isFirst() const;
    bool isLast() const;
    // Whether a stored field of the record being edited or inserted was given a value.
    bool isModified() const;

    void first();
    void last();
    void next();
    void prior();
    // Moves `distance` records on (back when negative), stopping at either end.
    void moveBy(int distance);
    void insert();
    void append();
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    void refresh();
    // The pending-edit rule on its own.
    void checkBrowseMode();
    // Re-reads the window in place when another program has written to the table since the
    // last look, keeping the current record in its row. Reads no row when nothing changed, and
    // does nothing while a record is edited or inserted. Returns whether it re-read.
    bool refreshIfChangedElsewhere();
    // Whether closing now would lose work: the record being edited or inserted has a changed
    // field, or a control holds typed text not yet written into its field.
    bool hasUnsavedChanges() const;

    // Ordering: a field list such as "Name"; the index whose fields it names orders the records.
    const QString& indexFieldNames() const { return m_indexFieldNames; }
    void setIndexFieldNames(const QString& fieldList);
    // Makes current the first record whose key is at or after the given key values.
    void findNearest(const QVariantList& keyValues);
    // Shows only the records whose key lies between the two keys, both included.
    void setRange(const QVariantList& startValues, const QVariantList& endValues);
    void cancelRange();
    bool hasRange() const { return m_range.has_value(); }

    // The window of records in memory, for controls that show several rows.
    int windowCount() const { return static_cast<int>(m_rows.size()); }
    int activeRow() const { return m_activeRow; }
    QVariant valueAt(int row, int fieldIndex) const;
    // Where the current record lies between the first and the last key, 0..1 (an estimate).
    double approximatePosition();
    // Moves to about `fraction` of the way between the first and the last key.
    void moveToFraction(double fraction);

    // Rows read from the stored table since it was opened.
    std::uint64_t rowsRead() const;

    // Used by the field objects.
    QVariant fieldValue(int fieldIndex) const;
    void setFieldValue(int fieldIndex, const QVariant& value);
    // Used by data sources.
    void attachSource(DataSource* source);
    void detachSource(DataSource* source);
    void windowSizeChanged();
    void focusControl(Field* field);

private:
    struct Cursor;

    [[noreturn]] void raise(const QString& message) const;
    void checkActive() const;
    void bindFields();
    const engine::IndexDef& chooseIndex(const QString& fieldList) const;
    int wantedWindowSize() const;

    // Reading records into the window.
    Record toRecord(const engine::Row& row);
    std::vector<Record> read(engine::Direction direction, const std::optional<engine::ReadFrom>& from, int limit);
    engine::KeyPosition positionOf(const Record& record) const;
    engine::KeyPosition freshPositionOf(const Record& record);
    engine::Value keyOf(const Record& record) const;
    void loadFirst();
    void loadLast(int reservedRows = 0);
    void loadAround(const engine::KeyPosition& position, int row);
    void resyncAt(int row);
    int slide(engine::Direction direction, int count);
    void calculate(Record& record);

    void setState(State state);
    Record blankRecord() const;
    void updateRecord();
    void checkRequiredFields();
    void writeRecord();
    engine::ColumnValues storedColumns(const Record& record, bool changedOnly) const;
    void clearAssigned();
    static engine::Value engineValue(const QVariant& value);
    engine::Value keyOfField(const Field& field, const QVariant& value) const;
    std::optional<engine::ReadFrom> seekFrom(const engine::Value& key) const;
    std::pair<engine::Value, engine::Value> keyBounds();
    void useIndex(const engine::IndexDef& index);
    const Field& orderingField() const;

    // Calls `notify` on every attached source; a source may detach meanwhile.
    template <class Notify>
    void broadcast(Notify notify)
    {
        for (DataSource* source : std::vector<DataSource*>(m_sources)) {
            notify(*source);
        }
    }
    void notifyDataSetChanged();
    void notifyScrolled(int distance);
    void notifyRecordChanged(Field* field);
    void notifyEditingChanged();

    QString m_name;
    QString m_databaseName;
    QString m_tableName;
    TableOpener m_opener;
    std::vector<std::unique_ptr<Field>> m_fields;
    std::vector<int> m_columnOfField;  // -1 for calculated fields
    int m_numberField = -1;  // the AutoInc field, which carries the record's number
    int m_keyField = -1;     // the field the current index orders by
    std::function<void(Table&)> m_onCalcFields;
    std::vector<DataSource*> m_sources;

    std::unique_ptr<engine::StoredTable> m_store;
    State m_state = State::Inactive;
    QString m_indexFieldNames;
    const engine::IndexDef* m_index = nullptr;
    std::optional<engine::KeyRange> m_range;

    std::vector<Record> m_rows;
    int m_activeRow = -1;
    bool m_atStart = true;  // the window holds the first record
    bool m_atEnd = true;    // the window holds the last record
    Record m_original;      // while editing: the record as stored; while inserting: the one the new record stands before
    std::vector<bool> m_assigned;  // per field: given a value since editing began
    Record* m_calcRecord = nullptr;
};

}  // namespace dataset
