/*
 * Searches the table by name without moving the window; text that yields no search gives an empty
 * result.
 */
#include "table.h"

#include <engine/namesearch.h>

namespace dataset {

Table::Found Table::findByName(const QString& text, int limit, std::int64_t countUpTo)
{
    checkActive();
    const std::optional<engine::NameSearch> search = engine::nameSearchOf(text.toStdString());
    if (!search) {
        return {};
    }
    const engine::NameMatches matches = m_store->findNames(m_ordering.index(), *search, limit, countUpTo);
    Found found;
    found.count = matches.count;
    // The rows go in as one read, so front() exists even without matches.
    found.records = recordsOf({matches.rows}).front();
    return found;
}

}  // namespace dataset
