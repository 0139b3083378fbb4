/*
 * Reads a table's journal in pages and writes its lines out, tab-separated to a stream or as CSV
 * to a file. Both outputs run through forEachLine, which hands each line to a callback and goes on
 * from the last entry it saw. The callbacks differ in how they treat text: one passes it through
 * terminalText, the other quotes it and marks would-be formulas.
 */
#include "journalcommands.h"

#include "csvrecords.h"
#include "goodsexport.h"
#include "goodsfields.h"
#include "terminaltext.h"

#include <csv.h>

#include <cctype>
#include <charconv>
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
        // A page shorter than kPage is the last. After exactly 1000 lines another read comes back
        // empty and ends the loop here, so back() below is not called on an empty page.
        if (static_cast<int>(page.size()) < kPage) {
            return count;
        }
        query.beyond = page.back().entry;
    }
}

// An absent value becomes empty text, so the output does not tell it from an empty one.
std::string valueText(const std::optional<std::string>& value)
{
    return value ? *value : std::string();
}

// A value as a cell of the CSV file: a number as it is, text as markedName gives it.
std::string valueCell(const std::optional<std::string>& value)
{
    const std::string text = valueText(value);
    double number = 0;
    // The whole text must parse: "-5" counts as a number and stays unmarked, while "-5+A1" stops
    // at the "+" and goes to markedName.
    const auto read = std::from_chars(text.data(), text.data() + text.size(), number);
    const bool isNumber = !text.empty() && read.ec == std::errc() && read.ptr == text.data() + text.size();
    return isNumber ? text : markedName(text);
}

}  // namespace

std::uint64_t printHistory(engine::StoredTable& table, const engine::JournalQuery& query, std::ostream& out)
{
    return forEachLine(table, query, [&](const engine::JournalEntry& line) {
        out << line.entry << '\t' << terminalText(line.at) << '\t' << terminalText(line.who) << '\t' << line.record
            << '\t' << terminalText(line.kind) << '\t' << terminalText(line.field) << '\t'
            << terminalText(valueText(line.before)) << '\t' << terminalText(valueText(line.after)) << '\n';
    });
}

std::uint64_t exportHistory(engine::StoredTable& table, const engine::JournalQuery& query, engine::FreshFile& to)
{
    std::FILE* const file = to.stream();
    const auto field = [&](const std::string& text, bool last) {
        // csv_fwrite2 puts the cell in quotes and doubles the quotes inside it, so a comma or line
        // break in a value stays within its cell.
        csv_fwrite2(file, text.data(), text.size(), '"');
        std::fputs(last ? "\r\n" : ",", file);
    };
    std::fputs("entry,at,who,record,kind,field,old_value,new_value\r\n", file);
    const std::uint64_t count = forEachLine(table, query, [&](const engine::JournalEntry& line) {
        // Text a spreadsheet would take for a formula gets the apostrophe an export of goods gives it.
        const std::string cells[] = {std::to_string(line.entry),  markedName(line.at),   markedName(line.who),
                                     std::to_string(line.record), markedName(line.kind), markedName(line.field),
                                     valueCell(line.before),      valueCell(line.after)};
        for (std::size_t i = 0; i < std::size(cells); ++i) {
            field(cells[i], i + 1 == std::size(cells));
        }
    });
    return count;
}

bool isJournalTime(const std::string& text)
{
    // In these forms a '0' stands for any digit and every other character for itself.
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
