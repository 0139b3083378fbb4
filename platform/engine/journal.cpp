/*
 * Builds the lines of a table's journal and turns values into journal text and back. journalLines
 * compares a row before and after a write column by column, passing both sides through valueOf to
 * journalText, so what counts as a change is decided on text and not on typed values. A movement
 * adds a note line, told from its field line by the mark its field starts with. Entry number, time
 * and who stay empty in the lines made here.
 */
#include "journal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <random>

namespace engine {

namespace {

std::optional<std::string> valueOf(const ColumnValues& values, int column)
{
    // A column missing from the list reads the same as a blank one, so a column given in only one
    // of the two lists shows up as a change.
    const auto found = std::find_if(values.begin(), values.end(),
                                    [column](const ColumnValue& value) { return value.column == column; });
    return found != values.end() ? journalText(found->value) : std::nullopt;
}

}  // namespace

std::vector<JournalEntry> journalLines(const char* kind, std::int64_t record, const ColumnValues& before,
                                       const ColumnValues& after, const std::vector<ColumnDef>& columns)
{
    std::vector<JournalEntry> lines;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].type == ColumnType::AutoInc) {
            continue;
        }
        JournalEntry line{0,
                          {},
                          {},
                          record,
                          kind,
                          columns[i].name,
                          valueOf(before, static_cast<int>(i)),
                          valueOf(after, static_cast<int>(i))};
        // An integer 5 and a real 5.0 both read "5" here and give no line, while a blank against
        // an empty text does give one.
        if (line.before != line.after) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

JournalEntry wholeTableLine(const char* kind, std::int64_t rows)
{
    return {0, {}, {}, 0, kind, {}, std::nullopt, journalText(rows)};
}

bool isMovementKind(const std::string& kind)
{
    return kind == kJournalReceipt || kind == kJournalIssue || kind == kJournalUndoReceipt || kind == kJournalUndoIssue;
}

bool isCountKind(const std::string& kind)
{
    return kind == kJournalCount || kind == kJournalUndoCount;
}

bool isMovementNote(const JournalEntry& line)
{
    // The test for an empty field has to come first, as front() on an empty string is undefined.
    return isMovementKind(line.kind) && !line.field.empty() && line.field.front() == kMovementNoteMark;
}

JournalEntry movementNote(const char* kind, std::int64_t record, double change, const std::string& comment,
                          const std::string& token)
{
    return {0,
            {},
            {},
            record,
            kind,
            kMovementNoteMark + token,
            journalText(change),
            comment.empty() ? std::nullopt : std::optional<std::string>(comment)};
}

std::string newMovementToken()
{
    std::random_device random;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        std::array<char, 9> digits{};
        // Setting bit 32 forces nine hex digits, so leading zeros survive: 0x2a becomes 10000002a,
        // and skipping the leading 1 leaves 0000002a. Four rounds make the 32 digits.
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), random() | 0x100000000ull, 16).ptr;
        token.append(digits.data() + 1, end);
    }
    return token;
}

std::optional<std::string> journalText(const Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    std::array<char, 32> digits{};
    char* end = digits.data();
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        end = std::to_chars(digits.data(), digits.data() + digits.size(), *integer).ptr;
    } else if (const auto* real = std::get_if<double>(&value)) {
        end = std::to_chars(digits.data(), digits.data() + digits.size(), *real).ptr;
    } else {
        return std::nullopt;
    }
    return std::string(digits.data(), end);
}

Value journalValue(const std::optional<std::string>& text, ColumnType type)
{
    if (!text) {
        return {};
    }
    const char* begin = text->data();
    const char* end = begin + text->size();
    if (type == ColumnType::AutoInc) {
        std::int64_t integer = 0;
        // Text that does not parse as a number gives a default Value, not an error.
        return std::from_chars(begin, end, integer).ec == std::errc() ? Value(integer) : Value();
    }
    if (type == ColumnType::Float || type == ColumnType::Currency) {
        double real = 0;
        return std::from_chars(begin, end, real).ec == std::errc() ? Value(real) : Value();
    }
    return *text;
}

}  // namespace engine
