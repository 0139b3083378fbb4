// Many movements in one statement: the rows and their amounts go as arrays, so that a delivery
// of any size is one statement, prepared once, and one round trip.
#include "pgdialect.h"

#include <engine/journal.h>

#include <optional>
#include <set>

namespace engine {

namespace {

// An array's text form, which the statement casts to the array's type: each element quoted, a
// missing one NULL.
std::string arrayText(const std::vector<std::optional<std::string>>& elements)
{
    std::string text = "{";
    for (const std::optional<std::string>& element : elements) {
        text += text.size() > 1 ? "," : "";
        if (!element) {
            text += "NULL";
            continue;
        }
        text += '"';
        for (const char c : *element) {
            if (c == '"' || c == '\\') {
                text += '\\';
            }
            text += c;
        }
        text += '"';
    }
    return text + "}";
}

bool distinctRows(const std::vector<Movement>& rows)
{
    std::set<std::int64_t> numbers;
    for (const Movement& row : rows) {
        numbers.insert(row.number);
    }
    return numbers.size() == rows.size();
}

// The arguments: numbers, changes, kind, field, and for the notes their field, amounts and
// comments, as movementNote makes them.
std::vector<Value> argumentsOf(const Movements& movements, const std::string& field, bool journalled)
{
    std::vector<std::optional<std::string>> numbers;
    std::vector<std::optional<std::string>> changes;
    std::vector<std::optional<std::string>> amounts;
    std::vector<std::optional<std::string>> comments;
    std::string noteField;
    for (const Movement& row : movements.rows) {
        numbers.emplace_back(std::to_string(row.number));
        changes.push_back(journalText(row.change));
        if (journalled) {
            JournalEntry note = movementNote(movements.kind, row.number, row.change, row.comment, movements.token);
            amounts.push_back(std::move(note.before));
            comments.push_back(std::move(note.after));
            noteField = std::move(note.field);
        }
    }
    return {arrayText(numbers),
            arrayText(changes),
            std::string(movements.kind),
            field,
            journalled ? Value(noteField) : Value(),
            arrayText(amounts),
            arrayText(comments)};
}

}  // namespace

// The rows locked in number order as they now stand (so that two batches never wait on each
// other crosswise), each changed, and, where the table keeps a journal, each row's lines as
// movement() writes them, in the rows' order: the quantity line, then the note. A row gone
// leaves every row unchanged.
std::optional<sql::BoundStatement> PgDialect::movements(const sql::MovementTarget& target, const Movements& movements,
                                                        bool journalled) const
{
    if (movements.rows.size() < 2 || !distinctRows(movements.rows)) {
        return std::nullopt;
    }
    const std::string& number = target.number;
    const std::string& column = target.column;
    const std::string given =
        "given AS (SELECT * FROM unnest($1::text::int8[], $2::text::float8[], $6::text::text[], $7::text::text[]) "
        "WITH ORDINALITY AS g(mv_number, mv_change, mv_amount, mv_comment, mv_place))";
    const std::string seen = "seen AS (SELECT " + number + " AS mv_number, " + column + " AS mv_was FROM " + table()
                             + " WHERE " + number + " = ANY($1::text::int8[]) ORDER BY " + number + " FOR UPDATE)";
    const std::string moved = "moved AS (UPDATE " + table() + " AS target SET " + column + " = coalesce(target."
                              + column + ", 0) + given.mv_change FROM seen JOIN given USING (mv_number) WHERE target."
                              + number + " = seen.mv_number AND (SELECT count(*) FROM seen) = (SELECT count(*) FROM "
                              + "given) RETURNING given.*, seen.mv_was, target." + column + " AS mv_now)";
    std::string sql = "WITH " + given + ", " + seen + ", " + moved;
    if (journalled) {
        sql += ", journalled AS (INSERT INTO " + m_journal + " (" + sql::kJournalLineFields
               + ") SELECT mv_number, $3, field, was, now FROM (SELECT mv_place, 0 AS mv_line, mv_number, $4 AS field, "
                 "mv_was::text AS was, mv_now::text AS now FROM moved UNION ALL SELECT mv_place, 1, mv_number, $5, "
                 "mv_amount, mv_comment FROM moved) AS line ORDER BY mv_place, mv_line)";
    }
    sql += " SELECT count(*) FROM moved";
    std::vector<sql::SqlType> types(7, sql::SqlType::Text);
    return sql::BoundStatement{{sql, types}, argumentsOf(movements, target.field, journalled)};
}

}  // namespace engine
