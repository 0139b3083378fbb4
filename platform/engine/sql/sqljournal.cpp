/*
 * Turns saves into journal lines, spells such lines as one parameterised VALUES list, and reads
 * them back from result rows. Parameters are numbered on from those the statement already has.
 * Reading goes by position, so journalEntryOf and journalEntryColumns must keep the same column
 * order.
 */
#include "sqljournal.h"

#include "sqldialect.h"

namespace engine::sql {

namespace {

// A blank stays absent instead of becoming text, the reverse of what journalValues stores for a
// missing value.
std::optional<std::string> optionalText(const Value& value)
{
    return isBlank(value) ? std::nullopt : std::optional<std::string>(asText(value));
}

}  // namespace

std::vector<JournalEntry> journalLinesOf(const Save& save, const std::vector<ColumnDef>& columns)
{
    // An insert taken back is a deletion; a row stored again (Restore) is always a deletion taken back.
    const char* kind = save.kind == Save::Kind::Update    ? (save.undo ? kJournalUndoUpdate : kJournalUpdate)
                       : save.kind == Save::Kind::Remove  ? (save.undo ? kJournalUndoInsert : kJournalDelete)
                       : save.kind == Save::Kind::Restore ? kJournalUndoDelete
                                                          : kJournalInsert;
    // A removal passes no new values, so its lines can draw only on what the row held.
    return journalLines(kind, save.number, save.expected,
                        save.kind == Save::Kind::Remove ? ColumnValues{} : save.after(), columns);
}

std::string journalEntryColumns(const std::string& time)
{
    return "entry, " + time + ", who, record, kind, field, old_value, new_value";
}

std::string journalValues(const SqlDialect& dialect, const std::vector<JournalEntry>& lines, Statement& statement,
                          std::vector<Value>& arguments)
{
    // Type and value are added together and the list's new size is the slot: after two existing
    // parameters, one line takes slots 3 to 7. The statement and arguments must therefore match in
    // length beforehand.
    const auto slot = [&](SqlType type, Value value) {
        statement.parameters.push_back(type);
        arguments.push_back(std::move(value));
        return dialect.parameter(static_cast<int>(statement.parameters.size()));
    };
    const auto text = [](const std::optional<std::string>& value) { return value ? Value(*value) : Value(); };
    // With no lines the result is empty, without even the word VALUES.
    std::string values;
    for (const JournalEntry& line : lines) {
        values += std::string(values.empty() ? "VALUES (" : ", (") + slot(SqlType::Integer, line.record) + ", "
                  + slot(SqlType::Text, line.kind) + ", " + slot(SqlType::Text, line.field) + ", "
                  + slot(SqlType::Text, text(line.before)) + ", " + slot(SqlType::Text, text(line.after)) + ")";
    }
    return values;
}

JournalEntry journalEntryOf(const SqlRow& row)
{
    return {asInteger(row.at(0)), asText(row.at(1)), asText(row.at(2)),       asInteger(row.at(3)),
            asText(row.at(4)),    asText(row.at(5)), optionalText(row.at(6)), optionalText(row.at(7))};
}

}  // namespace engine::sql
