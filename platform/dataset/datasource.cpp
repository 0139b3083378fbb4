/*
 * Joins one table to its controls: the source registers itself with the table, and the table's
 * news goes out through the list of links. Neither side is owned, so a link must detach before it
 * is destroyed. Even the destructor notifies links, through setTable(nullptr).
 */
#include "datasource.h"

#include "datalink.h"
#include "table.h"

#include <algorithm>

namespace dataset {

DataSource::DataSource(Table* table)
{
    setTable(table);
}

DataSource::~DataSource()
{
    setTable(nullptr);
}

void DataSource::setTable(Table* table)
{
    if (m_table != nullptr) {
        m_table->detachSource(this);
    }
    m_table = table;
    if (m_table != nullptr) {
        m_table->attachSource(this);
    }
    notifyLinks([](DataLink& link) { link.activeChanged(); });
}

void DataSource::attach(DataLink* link)
{
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end()) {
        m_links.push_back(link);
    }
    bufferCountChanged();
}

void DataSource::detach(DataLink* link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

void DataSource::bufferCountChanged()
{
    if (m_table != nullptr) {
        m_table->windowSizeChanged();
    }
}

// The largest need among the links, and at least 1: links showing 1, 12 and 5 records give 12.
int DataSource::bufferCount() const
{
    int count = 1;
    for (const DataLink* link : m_links) {
        count = std::max(count, link->bufferCount());
    }
    return count;
}

bool DataSource::hasPendingText() const
{
    return std::any_of(m_links.begin(), m_links.end(), [](const DataLink* link) { return link->hasPendingText(); });
}

bool DataSource::focusControl(Field* field)
{
    // Loops over a copy, so a control may attach or detach while the focus moves.
    for (DataLink* link : std::vector<DataLink*>(m_links)) {
        if (link->focusControl(field)) {
            return true;
        }
    }
    return false;
}

}  // namespace dataset
