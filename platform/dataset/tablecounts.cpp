// Stock counts: counted quantities stored against the records as read, and the count applied as
// one save of this table's own, which undoLastSave takes back whole.
#include "table.h"

#include "errors.h"

#include <engine/engineerror.h>

#include <algorithm>

namespace dataset {

engine::StockCount Table::startCount(const QString& title)
{
    checkActive();
    checkModifiable();
    return m_store->startCount(title.toStdString());
}

std::vector<engine::StockCount> Table::openCounts()
{
    checkActive();
    return m_store->openCounts();
}

void Table::discardCount(std::int64_t count)
{
    checkActive();
    checkModifiable();
    m_store->discardCount(count);
}

void Table::countCurrent(std::int64_t count, double counted)
{
    checkBrowseMode();
    checkModifiable();
    if (m_window.isEmpty()) {
        raise(QStringLiteral("Cannot perform this operation on an empty dataset"));
    }
    const Record& record = m_window.current();
    if (record.deletedElsewhere) {
        throw engine::EngineError(engine::kRecordNotFound, engine::kDeletedText);
    }
    m_store->setCounted(count, {*record.number, counted, record.stored});
}

void Table::countRecord(std::int64_t count, std::int64_t number, double counted)
{
    checkActive();
    checkModifiable();
    const auto rows = m_store->read(m_store->indexes().front(), std::nullopt, engine::Direction::Forward,
                                    engine::ReadFrom{{{}, number}, true}, 1);
    if (rows.empty() || rows.front().number != number) {
        throw engine::EngineError(engine::kRecordNotFound, engine::kDeletedText);
    }
    m_store->setCounted(count, {number, counted, toRecord(rows.front()).stored});
}

void Table::clearCounted(std::int64_t count, std::int64_t number)
{
    checkActive();
    checkModifiable();
    m_store->clearCounted(count, number);
}

void Table::keepCounted(std::int64_t count, std::int64_t number)
{
    checkActive();
    checkModifiable();
    m_store->keepCounted(count, number);
}

std::vector<engine::CountedLine> Table::countedOf(std::int64_t count, const std::vector<std::int64_t>& numbers)
{
    checkActive();
    return m_store->countedOf(count, numbers);
}

std::vector<engine::CountedLine> Table::readCounted(std::int64_t count, std::int64_t after, int limit)
{
    checkActive();
    return m_store->readCounted(count, after, limit);
}

std::int64_t Table::countedProducts(std::int64_t count)
{
    checkActive();
    return m_store->countedProducts(count);
}

// The count stands as soon as the engine applied it: it is this table's own save from then on,
// whatever the window's reading again does.
std::int64_t Table::applyCount(std::int64_t count, const Field* quantity, const Field* name)
{
    checkBrowseMode();
    checkModifiable();
    const InvariantGuard guard(*this);
    const engine::CountColumns columns{columnOf(quantity), columnOf(name)};
    const std::int64_t changed = m_store->applyCount(count, columns);
    m_ownSaves.push_back({OwnSave::Kind::Count, count, {}, {}, {}, columns});
    reloadCurrentAfterCount();
    notifyDataSetChanged();
    return changed;
}

int Table::columnOf(const Field* field) const
{
    const auto stored = std::find_if(m_storedFields.begin(), m_storedFields.end(),
                                     [field](const StoredField& each) { return each.field == field; });
    Q_ASSERT(stored != m_storedFields.end());
    return stored->column;
}

// The current record read again in its row, or the records now around its place where it is
// gone; the ends of the order are no longer known.
void Table::reloadCurrentAfterCount()
{
    m_ordering.forgetKeySpan();
    try {
        resyncAt(std::max(m_window.activeRow(), 0));
    } catch (const engine::EngineError& error) {
        notifyDataSetChanged();
        raise(QStringLiteral("The record was saved, but the table could not be read again:\n") + messageOf(error));
    }
}

}  // namespace dataset
