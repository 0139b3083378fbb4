#include "journalcheck.h"

#include "sqltext.h"

#include <engine/journal.h>
#include <engine/storedtable.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace engine::sql {

namespace {

constexpr std::int64_t kPageRows = 1000;

// The rows of a query read a page at a time, each page's query given the last row before it.
class PagedRows {
public:
    using Page = std::function<std::vector<SqlRow>(const SqlRow* last)>;
    explicit PagedRows(Page page) : m_page(std::move(page)) { fetch(); }

    const SqlRow* current() const { return m_at < m_rows.size() ? &m_rows[m_at] : nullptr; }
    void next()
    {
        if (++m_at == m_rows.size() && m_rows.size() == static_cast<std::size_t>(kPageRows)) {
            fetch();
        }
    }

private:
    void fetch()
    {
        const SqlRow last = m_rows.empty() ? SqlRow() : m_rows.back();
        m_rows = m_page(last.empty() ? nullptr : &last);
        m_at = 0;
    }

    Page m_page;
    std::vector<SqlRow> m_rows;
    std::size_t m_at = 0;
};

// A journal line as the walk reads it: record, entry, kind, field, before, after.
enum JournalColumn { kRecord, kEntry, kKind, kField, kBefore, kAfter };

std::optional<std::string> textOf(const Value& value)
{
    return isBlank(value) ? std::nullopt : std::optional<std::string>(asText(value));
}

std::string shown(const std::optional<std::string>& value)
{
    return value ? "\"" + *value + "\"" : "blank";
}

// A number written whole as text, in any of the forms a number's text takes.
std::optional<double> numberIn(const std::string& text)
{
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() ? std::optional<double>(number) : std::nullopt;
}

// The same value as the journal keeps it. A number a movement's statement wrote on the server is
// the server's text of it ("100000" where journalText gives "1e+05"): numbers compare by value.
bool sameValue(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    if (a == b) {
        return true;
    }
    const std::optional<double> first = a ? numberIn(*a) : std::nullopt;
    const std::optional<double> second = b ? numberIn(*b) : std::nullopt;
    return first && second && *first == *second;
}

// What a line does to its record; none for a line of the whole table's, or of a kind unknown.
enum class Effect { Stores, Changes, Deletes };

std::optional<Effect> effectOf(const std::string& kind, const std::string& field)
{
    if (isMovementKind(kind) || isCountKind(kind)) {
        // a movement's note, and a count's own line, tell no field's value
        const char note = isMovementKind(kind) ? kMovementNoteMark : kCountNoteMark;
        return field.rfind(note, 0) == 0 ? std::nullopt : std::optional<Effect>(Effect::Changes);
    }
    if (kind == kJournalInsert || kind == kJournalUndoDelete) {
        return Effect::Stores;
    }
    if (kind == kJournalUpdate || kind == kJournalUndoUpdate) {
        return Effect::Changes;
    }
    if (kind == kJournalDelete || kind == kJournalUndoInsert) {
        return Effect::Deletes;
    }
    return std::nullopt;
}

// What one record's lines say, followed line by line; the first contradiction is kept.
class RecordHistory {
public:
    void take(const SqlRow& line)
    {
        const std::string field = asText(line.at(kField));
        const std::optional<Effect> effect = effectOf(asText(line.at(kKind)), field);
        if (!effect) {
            return;
        }
        const std::optional<std::string> before = textOf(line.at(kBefore));
        const bool again = sameSave(asText(line.at(kKind)), field);
        const bool deleted = m_stored && !*m_stored;
        if (*effect == Effect::Stores) {
            if (m_stored && *m_stored && !again) {
                fault("a line stores it while it is stored");
            }
            if (deleted) {
                m_fields.clear();
            }
        } else if (deleted && !again) {
            fault(std::string("a line ") + (*effect == Effect::Changes ? "changes" : "deletes")
                  + " it after its deletion");
        }
        const auto known = m_fields.find(field);
        if (*effect != Effect::Stores && known != m_fields.end() && !sameValue(known->second, before)) {
            fault("a line finds " + field + " " + shown(before) + ", the line before left " + shown(known->second));
        }
        m_stored = *effect != Effect::Deletes;
        if (*effect == Effect::Deletes) {
            m_fields.erase(field);
        } else {
            m_fields[field] = textOf(line.at(kAfter));
        }
    }

    // The record's first contradiction, its stored row (none when it is not stored) compared.
    std::optional<std::string> fault(const SqlRow* row, const std::vector<ColumnDef>& columns) const
    {
        if (m_fault || !m_stored) {
            return m_fault;
        }
        if (row == nullptr) {
            return *m_stored ? std::optional<std::string>("not stored, though no line deletes it") : std::nullopt;
        }
        if (!*m_stored) {
            return "stored, though its last lines delete it";
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const auto known = m_fields.find(columns[i].name);
            if (known != m_fields.end() && !sameValue(journalText(row->at(i)), known->second)) {
                return columns[i].name + " holds " + shown(journalText(row->at(i))) + ", its last line left "
                       + shown(known->second);
            }
        }
        return std::nullopt;
    }

private:
    // Whether the line is of the same save as the one before: a save writes one line per field,
    // all of one kind.
    bool sameSave(const std::string& kind, const std::string& field)
    {
        const bool same = kind == m_saveKind && m_saveFields.insert(field).second;
        if (!same) {
            m_saveKind = kind;
            m_saveFields = {field};
        }
        return same;
    }

    void fault(const std::string& text)
    {
        if (!m_fault) {
            m_fault = text;
        }
    }

    std::optional<bool> m_stored;  // none until a line tells
    std::map<std::string, std::optional<std::string>> m_fields;
    std::string m_saveKind;
    std::set<std::string> m_saveFields;
    std::optional<std::string> m_fault;
};

// Where the row number is among the columns.
std::size_t numberAt(const std::vector<ColumnDef>& columns)
{
    const auto number = std::find_if(columns.begin(), columns.end(),
                                     [](const ColumnDef& column) { return column.type == ColumnType::AutoInc; });
    return static_cast<std::size_t>(number - columns.begin());
}

// The rows by number, every column.
PagedRows rowsByNumber(SqlConnection& connection, const SqlDialect& dialect, const std::vector<ColumnDef>& columns)
{
    std::vector<std::string> names;
    for (const ColumnDef& column : columns) {
        names.push_back(sqlIdentifier(column.name));
    }
    const std::string number = sqlIdentifier(numberColumnOf(columns).name);
    const std::size_t at = numberAt(columns);
    const Statement page{"SELECT " + sqlList(names) + " FROM " + dialect.table() + " WHERE " + number + " > "
                             + dialect.parameter(1) + " ORDER BY " + number + " LIMIT " + dialect.parameter(2),
                         {SqlType::Integer, SqlType::Integer}};
    return PagedRows([&connection, page, at](const SqlRow* last) {
        return connection.query(page, {last != nullptr ? last->at(at) : Value(kLowestNumber), kPageRows});
    });
}

// The journal's lines of records by record, then by line.
PagedRows linesByRecord(SqlConnection& connection, const SqlDialect& dialect)
{
    const Statement page{"SELECT record, entry, kind, field, old_value, new_value FROM " + dialect.journalTable()
                             + " WHERE (record, entry) > (" + dialect.parameter(1) + ", " + dialect.parameter(2)
                             + ") ORDER BY record, entry LIMIT " + dialect.parameter(3),
                         {SqlType::Integer, SqlType::Integer, SqlType::Integer}};
    return PagedRows([&connection, page](const SqlRow* last) {
        if (last == nullptr) {
            return connection.query(page, {std::int64_t{0}, kHighestNumber, kPageRows});
        }
        return connection.query(page, {last->at(kRecord), last->at(kEntry), kPageRows});
    });
}

}  // namespace

std::vector<std::string> journalFaults(SqlConnection& connection, const SqlDialect& dialect,
                                       const std::vector<ColumnDef>& columns)
{
    const std::size_t number = numberAt(columns);
    PagedRows rows = rowsByNumber(connection, dialect, columns);
    PagedRows lines = linesByRecord(connection, dialect);
    std::vector<std::string> faults;
    std::int64_t unshown = 0;
    while (lines.current() != nullptr) {
        const std::int64_t record = asInteger(lines.current()->at(kRecord));
        while (rows.current() != nullptr && asInteger(rows.current()->at(number)) < record) {
            rows.next();
        }
        RecordHistory history;
        for (; lines.current() != nullptr && asInteger(lines.current()->at(kRecord)) == record; lines.next()) {
            history.take(*lines.current());
        }
        const bool stored = rows.current() != nullptr && asInteger(rows.current()->at(number)) == record;
        if (const std::optional<std::string> fault = history.fault(stored ? rows.current() : nullptr, columns)) {
            if (static_cast<int>(faults.size()) < kShownFaults) {
                faults.push_back("Record " + std::to_string(record) + ": " + *fault);
            } else {
                ++unshown;
            }
        }
    }
    if (unshown > 0) {
        faults.push_back("And " + std::to_string(unshown) + " more records whose journal says otherwise");
    }
    return faults;
}

}  // namespace engine::sql
