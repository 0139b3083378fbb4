#include "journalcommands.h"

#include "csvrecords.h"
#include "goodsexport.h"

#include <csv.h>

#include <cctype>
#include <cstdio>
#include <functional>

namespace {

constexpr int kPage = 1000;

// Calls `take` on every line the query asks for, a page at a time; returns how many.
std::uint64_t forEachLine(engine::StoredTable& table, engine::JournalQuery query,
                          const std::function<void(const engine::JournalEntry&)>& take)
{
    std::uint64_t count = 0;
    query.limit = kPage;
    for (;;) {
        const std::vector<engine::JournalEntry> page = table.readJournal(query);
        for (const engine::JournalEntry& line : page) {
            take(line);
        }
        count += page.size();
        if (static_cast<int>(page.size()) < kPage) {
            return count;
        }
        query.beyond = page.back().entry;
    }
}

std::string valueText(const std::optional<std::string>& value)
{
    return value ? *value : std::string();
}

}  // namespace

std::uint64_t printHistory(engine::StoredTable& table, const engine::JournalQuery& query, std::ostream& out)
{
    return forEachLine(table, query, [&](const engine::JournalEntry& line) {
        out << line.entry << '\t' << line.at << '\t' << line.who << '\t' << line.record << '\t' << line.kind << '\t'
            << line.field << '\t' << valueText(line.before) << '\t' << valueText(line.after) << '\n';
    });
}

std::uint64_t exportHistory(engine::StoredTable& table, const engine::JournalQuery& query, engine::FreshFile& to)
{
    std::FILE* const file = to.stream();
    const auto field = [&](const std::string& text, bool last) {
        csv_fwrite2(file, text.data(), text.size(), '"');
        std::fputs(last ? "\r\n" : ",", file);
    };
    std::fputs("entry,at,who,record,kind,field,old_value,new_value\r\n", file);
    const std::uint64_t count = forEachLine(table, query, [&](const engine::JournalEntry& line) {
        const std::string cells[] = {std::to_string(line.entry),
                                     line.at,
                                     line.who,
                                     std::to_string(line.record),
                                     line.kind,
                                     line.field,
                                     valueText(line.before),
                                     valueText(line.after)};
        for (std::size_t i = 0; i < std::size(cells); ++i) {
            field(cells[i], i + 1 == std::size(cells));
        }
    });
    return count;
}

bool isJournalTime(const std::string& text)
{
    static const std::string kDate = "0000-00-00";
    static const std::string kTime = "0000-00-00T00:00:00Z";
    const auto matches = [&](const std::string& form) {
        if (text.size() != form.size()) {
            return false;
        }
        for (std::size_t i = 0; i < form.size(); ++i) {
            const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
            if (form[i] == '0' ? !digit : text[i] != form[i]) {
                return false;
            }
        }
        return true;
    };
    return matches(kDate) || matches(kTime);
}
