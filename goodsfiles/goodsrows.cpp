/*
 * Chooses the reader for a goods file by its content, not its extension, and turns the cells that
 * reader yields into checked values. GoodsValues::value finds the cell of a column, treats blanks
 * as missing, refuses kinds that are not plain values and converts the rest by the column's type.
 * Whatever fails on the way goes through fail, which puts the place and the column into the
 * message.
 */
#include "goodsrows.h"

#include "csvrows.h"
#include "odsrows.h"
#include "xlsxrows.h"

#include <engine/utf8.h>
#include <stock/goodscolumns.h>
#include <stock/goodsschema.h>

#include <charconv>
#include <cmath>
#include <fstream>

namespace {

// spacesCount is set for text columns: a lone space is a value in Name but a missing one in Kol.
bool isBlank(const GoodsCell& cell, bool spacesCount)
{
    if (cell.kind == GoodsCell::Kind::Empty) {
        return true;
    }
    return cell.kind == GoodsCell::Kind::Text
           && (spacesCount ? cell.text.empty() : QString::fromUtf8(cell.text).trimmed().isEmpty());
}

// Why a cell of this kind holds no value a goods column takes; none for a text or a number.
const char* refusal(GoodsCell::Kind kind)
{
    switch (kind) {
    case GoodsCell::Kind::Date:
        return "a date where a number is expected";
    case GoodsCell::Kind::Formula:
        return "a formula where a value is expected (save the sheet with values only)";
    case GoodsCell::Kind::Truth:
        return "a true/false value where a number is expected";
    case GoodsCell::Kind::Failure:
        return "an error value where a number is expected";
    default:
        return nullptr;
    }
}

// Article numbers above this are not read exactly from a double, as a sheet stores them.
constexpr double kLargestArticle = 9007199254740992.0;
// A zip archive begins with a local file header (or, empty, with the end of its directory).
bool isZipArchive(const std::string& path)
{
    // Zeroed, so a file that is too short or does not open matches neither signature and goes to
    // the CSV reader.
    char start[4] = {};
    std::ifstream(path, std::ios::binary).read(start, sizeof start);
    return std::string(start, sizeof start) == std::string("PK\x03\x04", 4)
           || std::string(start, sizeof start) == std::string("PK\x05\x06", 4);
}

std::string shortestText(double number)
{
    // The shortest form of a double takes at most 24 characters, so the buffer cannot overflow.
    char digits[32];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

}  // namespace

std::unique_ptr<GoodsRows> openGoodsRows(const std::string& path, GoodsUse use, const GoodsFileOptions& options)
{
    if (!isZipArchive(path)) {
        return std::make_unique<CsvRows>(path, use, options.separator);
    }
    // Both workbook formats are zip archives. content.xml marks an ods; any other archive is left
    // to the xlsx reader.
    const bool ods = ZipArchive(path).has("content.xml");
    if (ods) {
        return std::make_unique<OdsRows>(path, use, options.sheet);
    }
    return std::make_unique<XlsxRows>(path, use, options.sheet);
}

void GoodsValues::fail(const GoodsRow& row, std::size_t column, const std::string& why) const
{
    // A column the file lacks has no field, so the place falls back to the first one.
    const auto field = m_rows.header().columns.at(column);
    throw GoodsFileError(m_rows.placeOf(row.line, field.value_or(0)) + ", column " + stock::kFileColumns.at(column).name
                         + ": " + why);
}

// The cell of `column` that holds a value; none where the column or the value is missing and
// not required. A value is missing from a number column where the cell holds only spaces.
const GoodsCell* GoodsValues::valueCell(const GoodsRow& row, std::size_t column, bool required) const
{
    static const GoodsCell kEmpty;
    const auto field = m_rows.header().columns.at(column);
    // A row may have fewer cells than the header: field 3 in a row of three cells reads as empty,
    // just like a column the file lacks.
    const GoodsCell* cell = !field ? &kEmpty : *field < row.cells.size() ? &row.cells[*field] : &kEmpty;
    if (isBlank(*cell, stock::kFileColumns.at(column).type == engine::ColumnType::String)) {
        if (required) {
            fail(row, column, "a value is required");
        }
        return nullptr;
    }
    // Past this point the cell is a text or a number, which name() and number() rely on.
    if (const char* why = refusal(cell->kind)) {
        fail(row, column, why);
    }
    return cell;
}

std::string GoodsValues::name(const GoodsRow& row, std::size_t column, const GoodsCell& cell) const
{
    // A sheet may hold a name such as 505 as a number; its shortest text is "505", without a
    // fraction.
    std::string name = cell.kind == GoodsCell::Kind::Number ? shortestText(cell.number) : cell.text;
    // Characters are counted, not bytes: a Cyrillic letter takes two bytes in UTF-8.
    if (engine::characterCount(name) > static_cast<std::size_t>(stock::kNameSize)) {
        fail(row, column, quotedField(name) + " is longer than " + std::to_string(stock::kNameSize) + " characters");
    }
    return name;
}

double GoodsValues::number(const GoodsRow& row, std::size_t column, const GoodsCell& cell) const
{
    // A number stored by a sheet has no written form, so the number style does not apply.
    if (cell.kind == GoodsCell::Kind::Number) {
        return cell.number;
    }
    const auto value = readNumber(cell.text, m_style);
    if (!value) {
        fail(row, column, quotedField(cell.text) + " is not a number");
    }
    return *value;
}

engine::Value GoodsValues::value(const GoodsRow& row, std::size_t column, bool required) const
{
    const GoodsCell* cell = valueCell(row, column, required);
    if (cell == nullptr) {
        return engine::Value();
    }
    const engine::ColumnType type = stock::kFileColumns.at(column).type;
    if (type == engine::ColumnType::String) {
        return name(row, column, *cell);
    }
    const double number = this->number(row, column, *cell);
    if (type != engine::ColumnType::AutoInc) {
        return number;
    }
    // Checked before the cast, because converting a double outside the integer's range is
    // undefined. 12 passes; 0 and 12.5 fail, and so does a NaN, which is unequal to its own floor.
    if (number < 1 || number > kLargestArticle || std::floor(number) != number) {
        fail(row, column,
             (cell->kind == GoodsCell::Kind::Text ? quotedField(cell->text) : shortestText(number))
                 + " is not an article number");
    }
    return static_cast<std::int64_t>(number);
}
