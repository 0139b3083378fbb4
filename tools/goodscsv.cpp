/*
 * Writes the goods table to a CSV file, and adds the products of such a file to a table.
 * exportGoods() sends a header and then a line per product to the stream, in the dialect's
 * separator and decimal mark. importGoods() works in two passes: checkedProducts() reads the whole
 * file into memory and throws at the first bad record, and only then does the insertion begin, so
 * a faulty file adds nothing. Between the passes a Product holds its values in a fixed order,
 * whatever the order in the file or the table.
 */
#include "goodscsv.h"

#include "goodsexport.h"
#include "goodsfields.h"
#include "progress.h"

#include <engine/utf8.h>
#include <stock/goodscolumns.h>
#include <stock/goodsschema.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";
const char* const kLineEnd = "\r\n";

// A product of the file: the values of the typed columns, in the order of stock::kFileColumns.
using Product = std::array<engine::Value, stock::kTypedColumns>;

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
    if (const auto* text = std::get_if<std::string>(&value)) {
        const std::string marked = markedName(*text);
        // Puts quotes around the name and doubles those inside it, so a separator or line break in
        // a name does not end the field.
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
        // Numbers go out without quotes, so the dialect's decimal mark must differ from its
        // separator, or 12,5 would read as two fields.
        std::fputs(numberText(value, mark).c_str(), file);
    }
}

// A name field's name; `fail(why)` throws for a blank or too long one.
template <class Fail>
engine::Value nameOf(const std::string& field, const Fail& fail)
{
    const std::string name = unmarkedName(field);
    if (name.empty()) {
        fail("a value is required");
    }
    // The limit is in characters, not bytes: a Cyrillic letter takes two bytes in UTF-8.
    if (engine::characterCount(name) > static_cast<std::size_t>(stock::kNameSize)) {
        fail(quotedField(name) + " is longer than " + std::to_string(stock::kNameSize) + " characters");
    }
    return name;
}

// A number field's value; `fail(why)` throws for a blank field or one that is no number.
template <class Fail>
engine::Value numberOf(const std::string& field, const NumberStyle& style, const Fail& fail)
{
    // QString trims Unicode spaces too, so a field of no-break spaces counts as blank.
    if (QString::fromUtf8(field).trimmed().isEmpty()) {
        fail("a value is required");
    }
    const auto value = readNumber(field, style);
    if (!value) {
        fail(quotedField(field) + " is not a number");
    }
    // Relies on fail() having thrown, as an empty optional must not be read here.
    return *value;
}

// The product a record of the file holds; throws GoodsFileError naming the line and the column.
Product productOf(const std::vector<std::string>& fields, const GoodsHeader& header, int line, const NumberStyle& style)
{
    // Checked first, since the places in header.typed index the fields below without a bounds
    // check.
    if (fields.size() != header.fields) {
        throw GoodsFileError("line " + std::to_string(line) + ": " + std::to_string(fields.size())
                             + " fields where the header has " + std::to_string(header.fields));
    }
    Product product;
    for (std::size_t i = 0; i < product.size(); ++i) {
        // i counts the typed columns only, hence the offset into kFileColumns. header.typed[i] is
        // that column's place in this file.
        const stock::GoodsColumn& column = stock::kFileColumns.at(stock::kFirstTypedColumn + i);
        const std::string& text = fields[header.typed[i]];
        const auto fail = [&](const std::string& why) {
            throw GoodsFileError("line " + std::to_string(line) + ", column " + column.name + ": " + why);
        };
        product[i] = column.type == engine::ColumnType::String ? nameOf(text, fail) : numberOf(text, style, fail);
    }
    return product;
}

// The file's first line, which names its columns.
std::string headerLine(const std::string& path)
{
    LineReader lines(path);
    std::string line;
    // A line of nothing but "\r", as an empty line ended by "\r\n" may leave, counts as missing
    // too.
    if (!lines.next(line) || line.find_first_not_of("\r") == std::string::npos) {
        throw GoodsFileError("line 1: the header is missing");
    }
    // The mark is three bytes long and would otherwise stay part of the first column's name.
    return line.rfind(kByteOrderMark, 0) == 0 ? line.substr(3) : line;
}

std::vector<Product> checkedProducts(const std::string& path, std::optional<char> separator,
                                     const dataset::RegionalSettings& locale)
{
    // The header is read on its own beforehand, because CsvRecords needs the separator to split
    // the file.
    const GoodsHeader header = GoodsHeader::of(headerLine(path), separator);
    const NumberStyle style = NumberStyle::of(header, locale);
    std::error_code ignored;
    Progress checking("Checking", std::filesystem::file_size(path, ignored));
    std::vector<Product> products;
    bool headerSeen = false;
    CsvRecords(path, header.separator)
        .read(
            [&](const std::vector<std::string>& fields, int line) {
                // The first record is the header again, so it is passed over and products start
                // with the second.
                if (headerSeen) {
                    products.push_back(productOf(fields, header, line, style));
                }
                headerSeen = true;
            },
            checking);
    return products;
}

}  // namespace

CsvDialect CsvDialect::semicolons()
{
    // With ';' between the fields, the comma is free to be the decimal mark.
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
        // One index serves kFileColumns and the product, so its values must come in the order of
        // the header written above.
        for (std::size_t i = 0; i < product.size(); ++i) {
            if (i > 0) {
                std::fputc(dialect.separator, file);
            }
            writeField(file, stock::kFileColumns[i].type, *product[i], dialect);
        }
        std::fputs(kLineEnd, file);
    });
}

std::uint64_t importGoods(const std::string& path, engine::StoredTable& table, std::optional<char> separator,
                          const dataset::RegionalSettings& locale)
{
    const std::vector<Product> products = checkedProducts(path, separator, locale);
    std::array<std::size_t, stock::kTypedColumns> positions{};
    // Looks the places up once, by name, so the table's own column order does not matter.
    for (std::size_t i = 0; i < positions.size(); ++i) {
        positions[i] = columnNamed(table, stock::kFileColumns.at(stock::kFirstTypedColumn + i).name);
    }
    Progress writing("Writing", products.size());
    std::size_t next = 0;
    table.insertAll(
        [&](std::vector<engine::Value>& row) {
            // False ends the insertion; for a file with a header alone it is the first answer, and
            // 0 is returned.
            if (next == products.size()) {
                return false;
            }
            const Product& product = products[next++];
            // Sizes the row to the table and clears it, so a column outside positions holds a
            // default Value and not something left over.
            row.assign(table.columns().size(), engine::Value());
            for (std::size_t i = 0; i < positions.size(); ++i) {
                row[positions[i]] = product[i];
            }
            // next has moved on already, so it is the number of products handed over, this one
            // included.
            writing.advanceTo(next);
            return true;
        },
        engine::Numbering::Assign);
    return products.size();
}
