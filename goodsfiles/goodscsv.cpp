/*
 * Writes the goods as CSV text to the stream of a fresh file: the header first, then one line for
 * each product that forEachProduct hands over. Both follow the order of stock::kFileColumns, so
 * names and values line up. Only product names are quoted; numbers go out bare, which works as
 * long as a dialect's decimal mark differs from its separator.
 */
#include "goodscsv.h"

#include "goodsexport.h"
#include "goodsfields.h"

#include <stock/goodscolumns.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";
const char* const kLineEnd = "\r\n";

// Without a precision, to_chars gives the shortest digits that read back to the same double,
// whatever the locale; 64 characters hold any double or 64-bit integer so written. 12.5 becomes
// "12,5" with a decimal comma. A value of another type leaves `end` at the start and gives an
// empty field.
std::string numberText(const engine::Value& value, char decimalMark)
{
    char digits[64];
    const char* end = digits;
    if (const auto* real = std::get_if<double>(&value)) {
        end = std::to_chars(digits, digits + sizeof digits, *real).ptr;
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        end = std::to_chars(digits, digits + sizeof digits, *integer).ptr;
    }
    std::string text(static_cast<const char*>(digits), end);
    std::replace(text.begin(), text.end(), '.', decimalMark);
    return text;
}

void writeName(std::FILE* file, const engine::Value& value)
{
    // A value that is not a string leaves the field empty, without quotes.
    if (const auto* text = std::get_if<std::string>(&value)) {
        const std::string marked = markedName(*text);
        csv_fwrite2(file, marked.data(), marked.size(), '"');
    }
}

// A field as the export writes it: a name quoted and marked, the article number as a whole
// number, a quantity or price with the dialect's decimal mark.
void writeField(std::FILE* file, engine::ColumnType type, const engine::Value& value, const CsvDialect& dialect)
{
    if (type == engine::ColumnType::String) {
        writeName(file, value);
    } else {
        const char mark = type == engine::ColumnType::AutoInc ? '.' : dialect.decimalMark;
        std::fputs(numberText(value, mark).c_str(), file);
    }
}

}  // namespace

CsvDialect CsvDialect::semicolons()
{
    return CsvDialect{';', ',', false};
}

std::uint64_t exportGoods(engine::StoredTable& table, engine::FreshFile& to, const CsvDialect& dialect)
{
    std::FILE* const file = to.stream();
    std::fputs(dialect.byteOrderMark ? kByteOrderMark : "", file);
    for (std::size_t i = 0; i < stock::kFileColumns.size(); ++i) {
        if (i > 0) {
            std::fputc(dialect.separator, file);
        }
        std::fputs(stock::kFileColumns[i].name, file);
    }
    std::fputs(kLineEnd, file);
    return forEachProduct(table, [&](const ExportedProduct& product) {
        for (std::size_t i = 0; i < product.size(); ++i) {
            if (i > 0) {
                std::fputc(dialect.separator, file);
            }
            writeField(file, stock::kFileColumns[i].type, *product[i], dialect);
        }
        std::fputs(kLineEnd, file);
    });
}
