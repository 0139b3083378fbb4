#include "goodscsv.h"

#include "goodsexport.h"
#include "goodsfields.h"
#include "progress.h"

#include <engine/utf8.h>
#include <stock/goodsschema.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";
const char* const kLineEnd = "\r\n";

struct Product {
    std::string name;
    double kol = 0;
    double cena = 0;
};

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
        csv_fwrite2(file, marked.data(), marked.size(), '"');
    }
}

// The product a record of the file holds; throws GoodsFileError naming the line and the column.
Product productOf(const std::vector<std::string>& fields, const GoodsHeader& header, int line, const NumberStyle& style)
{
    const auto fail = [line](const char* column, const std::string& why) {
        throw GoodsFileError("line " + std::to_string(line) + ", column " + column + ": " + why);
    };
    if (fields.size() != header.fields) {
        throw GoodsFileError("line " + std::to_string(line) + ": " + std::to_string(fields.size())
                             + " fields where the header has " + std::to_string(header.fields));
    }
    Product product;
    product.name = unmarkedName(fields[header.name]);
    if (product.name.empty()) {
        fail("Name", "a value is required");
    }
    if (engine::characterCount(product.name) > static_cast<std::size_t>(stock::kNameSize)) {
        fail("Name", quotedField(product.name) + " is longer than " + std::to_string(stock::kNameSize) + " characters");
    }
    const std::pair<const char*, std::size_t> numbers[] = {{"Kol", header.kol}, {"Cena", header.cena}};
    double* const targets[] = {&product.kol, &product.cena};
    for (int i = 0; i < 2; ++i) {
        const std::string& text = fields[numbers[i].second];
        if (QString::fromUtf8(text).trimmed().isEmpty()) {
            fail(numbers[i].first, "a value is required");
        }
        const auto value = readNumber(text, style);
        if (!value) {
            fail(numbers[i].first, quotedField(text) + " is not a number");
        }
        *targets[i] = *value;
    }
    return product;
}

// The file's first line, which names its columns.
std::string headerLine(const std::string& path)
{
    LineReader lines(path);
    std::string line;
    if (!lines.next(line) || line.find_first_not_of("\r") == std::string::npos) {
        throw GoodsFileError("line 1: the header is missing");
    }
    return line.rfind(kByteOrderMark, 0) == 0 ? line.substr(3) : line;
}

std::vector<Product> checkedProducts(const std::string& path, std::optional<char> separator,
                                     const dataset::RegionalSettings& locale)
{
    const GoodsHeader header = GoodsHeader::of(headerLine(path), separator);
    const NumberStyle style = NumberStyle::of(header, locale);
    std::error_code ignored;
    Progress checking("Checking", std::filesystem::file_size(path, ignored));
    std::vector<Product> products;
    bool headerSeen = false;
    CsvRecords(path, header.separator)
        .read(
            [&](const std::vector<std::string>& fields, int line) {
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
    return CsvDialect{';', ',', false};
}

std::uint64_t exportGoods(engine::StoredTable& table, const std::string& path, const CsvDialect& dialect)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        throw GoodsFileError("cannot be written");
    }
    const char separator = dialect.separator;
    std::fprintf(file.get(), "%sNumber%cName%cKol%cCena%s", dialect.byteOrderMark ? kByteOrderMark : "", separator,
                 separator, separator, kLineEnd);
    const std::uint64_t written = forEachProduct(table, [&](const ExportedProduct& product) {
        std::fprintf(file.get(), "%s%c", numberText(product.number, '.').c_str(), separator);
        writeName(file.get(), product.name);
        std::fprintf(file.get(), "%c%s%c%s%s", separator, numberText(product.kol, dialect.decimalMark).c_str(),
                     separator, numberText(product.cena, dialect.decimalMark).c_str(), kLineEnd);
    });
    if (std::ferror(file.get()) != 0 || std::fclose(file.release()) != 0) {
        throw GoodsFileError("cannot be written");
    }
    syncToDisk(path);
    return written;
}

std::uint64_t importGoods(const std::string& path, engine::StoredTable& table, std::optional<char> separator,
                          const dataset::RegionalSettings& locale)
{
    const std::vector<Product> products = checkedProducts(path, separator, locale);
    const std::size_t name = columnNamed(table, "Name");
    const std::size_t kol = columnNamed(table, "Kol");
    const std::size_t cena = columnNamed(table, "Cena");
    Progress writing("Writing", products.size());
    std::size_t next = 0;
    table.insertAll(
        [&](std::vector<engine::Value>& row) {
            if (next == products.size()) {
                return false;
            }
            const Product& product = products[next++];
            row.assign(table.columns().size(), engine::Value());
            row[name] = product.name;
            row[kol] = product.kol;
            row[cena] = product.cena;
            writing.advanceTo(next);
            return true;
        },
        engine::Numbering::Assign);
    return products.size();
}
