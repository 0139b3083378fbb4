#pragma once

#include "datalink.h"

#include <vector>

namespace dataset {

class Field;
class Table;

// Links data-aware controls to a table and broadcasts the table's changes to them.
// Controls attach and detach themselves; the source does not own them.
class DataSource {
public:
    explicit DataSource(Table* table = nullptr);
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    Table* table() const { return m_table; }
    void setTable(Table* table);

    void attach(DataLink* link);
    void detach(DataLink* link);
    // A control changed how many records it shows.
    void bufferCountChanged();
    int bufferCount() const;

    // Called by the table: calls `notify` on every attached link, passing the table's news on
    // (DataLink's members); a control may attach or detach while it reacts.
    template <class Notify>
    void notifyLinks(Notify notify)
    {
        for (DataLink* link : std::vector<DataLink*>(m_links)) {
            notify(*link);
        }
    }
    bool hasPendingText() const;
    bool focusControl(Field* field);

private:
    Table* m_table = nullptr;
    std::vector<DataLink*> m_links;
};

}  // namespace dataset
