#include "goodscsv.h"

#include "progress.h"

#include <engine/engineerror.h>
#include <engine/utf8.h>
#include <stock/goodsschema.h>

#include <csv.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <strings.h>

namespace {

constexpr int kRowsPerRead = 10000;
const char kByteOrderMark[] = "\xEF\xBB\xBF";
const char* const kLineEnd = "\r\n";

struct Product {
    std::string name;
    double kol = 0;
    double cena = 0;
};

int columnNamed(const engine::StoredTable& table, const char* name)
{
    const auto& columns = table.columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == name) {
            return static_cast<int>(i);
        }
    }
    throw engine::EngineError(engine::kNotATable, std::string("The table has no column ") + name);
}

// Where the goods' columns are in a stored row.
struct GoodsColumns {
    int number;
    int name;
    int kol;
    int cena;

    explicit GoodsColumns(const engine::StoredTable& table)
        : number(columnNamed(table, "Number")),
          name(columnNamed(table, "Name")),
          kol(columnNamed(table, "Kol")),
          cena(columnNamed(table, "Cena"))
    {}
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
        csv_fwrite2(file, text->data(), text->size(), '"');
    }
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// A number as written by exportGoods or a spreadsheet: spaces around it and a leading "+"
// allowed, nothing else beside the digits, the decimal mark and an exponent.
std::optional<double> readNumber(const std::string& field, char decimalMark)
{
    std::string text = trimmed(field);
    if (!text.empty() && text.front() == '+') {
        text.erase(0, 1);
    }
    if (text.find('.') != std::string::npos && decimalMark != '.') {
        return std::nullopt;
    }
    std::replace(text.begin(), text.end(), decimalMark, '.');
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The records of a CSV file, each with the line it begins on, read through libcsv.
class CsvRecords {
public:
    CsvRecords(const std::string& path, const CsvDialect& dialect);
    ~CsvRecords() { csv_free(&m_parser); }
    CsvRecords(const CsvRecords&) = delete;
    CsvRecords& operator=(const CsvRecords&) = delete;

    // Calls `take(fields, line)` for every record, in order.
    template <class Take>
    void read(Take take, Progress& progress);

private:
    static void endField(void* text, std::size_t length, void* self)
    {
        static_cast<CsvRecords*>(self)->m_fields.emplace_back(text != nullptr ? static_cast<const char*>(text) : "",
                                                              text != nullptr ? length : 0);
    }
    static void endRecord(int, void* self)
    {
        auto* records = static_cast<CsvRecords*>(self);
        records->m_done.push_back({std::move(records->m_fields), records->m_recordLine});
        records->m_fields.clear();
        records->m_recordLine = records->m_line + 1;
    }

    std::ifstream m_file;
    csv_parser m_parser{};
    std::vector<std::string> m_fields;
    std::vector<std::pair<std::vector<std::string>, int>> m_done;
    int m_line = 0;
    int m_recordLine = 1;
};

CsvRecords::CsvRecords(const std::string& path, const CsvDialect& dialect) : m_file(path, std::ios::binary)
{
    if (!m_file) {
        throw CsvError("cannot be read");
    }
    csv_init(&m_parser, CSV_APPEND_NULL);
    csv_set_delim(&m_parser, static_cast<unsigned char>(dialect.separator));
    // RFC 4180: spaces are part of a field.
    csv_set_space_func(&m_parser, [](unsigned char) { return 0; });
}

template <class Take>
void CsvRecords::read(Take take, Progress& progress)
{
    std::uint64_t bytes = 0;
    for (std::string line; std::getline(m_file, line);) {
        ++m_line;
        if (m_line == 1 && line.compare(0, 3, kByteOrderMark) == 0) {
            line.erase(0, 3);
        }
        bytes += line.size() + 1;
        line += '\n';
        if (csv_parse(&m_parser, line.data(), line.size(), endField, endRecord, this) != line.size()) {
            throw CsvError("line " + std::to_string(m_line) + ": " + csv_strerror(csv_error(&m_parser)));
        }
        for (auto& [fields, at] : m_done) {
            take(fields, at);
        }
        m_done.clear();
        progress.advanceTo(bytes);
    }
    csv_fini(&m_parser, endField, endRecord, this);
    for (auto& [fields, at] : m_done) {
        take(fields, at);
    }
}

// Which field of a record holds each of the goods' columns, from the header.
struct HeaderColumns {
    std::size_t name = 0;
    std::size_t kol = 0;
    std::size_t cena = 0;

    explicit HeaderColumns(const std::vector<std::string>& header)
    {
        name = find(header, "Name");
        kol = find(header, "Kol");
        cena = find(header, "Cena");
    }

    static std::size_t find(const std::vector<std::string>& header, const char* column)
    {
        const auto at = std::find_if(header.begin(), header.end(), [column](const std::string& field) {
            return strcasecmp(trimmed(field).c_str(), column) == 0;
        });
        if (at == header.end()) {
            throw CsvError(std::string("line 1: the header has no column ") + column);
        }
        return static_cast<std::size_t>(at - header.begin());
    }
};

std::string fieldOf(const std::vector<std::string>& fields, std::size_t at)
{
    return at < fields.size() ? fields[at] : std::string();
}

Product productOf(const std::vector<std::string>& fields, const HeaderColumns& columns, int line, char decimalMark)
{
    const auto fail = [line](const char* column, const std::string& why) {
        throw CsvError("line " + std::to_string(line) + ", column " + column + ": " + why);
    };
    Product product;
    product.name = fieldOf(fields, columns.name);
    if (product.name.empty()) {
        fail("Name", "a value is required");
    }
    if (!engine::isValidUtf8(product.name)) {
        fail("Name", "not UTF-8 text");
    }
    if (engine::characterCount(product.name) > static_cast<std::size_t>(stock::kNameSize)) {
        fail("Name", "'" + product.name + "' is longer than " + std::to_string(stock::kNameSize) + " characters");
    }
    const std::pair<const char*, std::size_t> numbers[] = {{"Kol", columns.kol}, {"Cena", columns.cena}};
    double* const targets[] = {&product.kol, &product.cena};
    for (int i = 0; i < 2; ++i) {
        const std::string text = fieldOf(fields, numbers[i].second);
        if (trimmed(text).empty()) {
            fail(numbers[i].first, "a value is required");
        }
        const auto value = readNumber(text, decimalMark);
        if (!value) {
            fail(numbers[i].first, "'" + text + "' is not a number");
        }
        *targets[i] = *value;
    }
    return product;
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
        throw CsvError("cannot be written");
    }
    const GoodsColumns columns(table);
    const char separator = dialect.separator;
    std::fprintf(file.get(), "%sNumber%cName%cKol%cCena%s", dialect.byteOrderMark ? kByteOrderMark : "", separator,
                 separator, separator, kLineEnd);
    std::uint64_t written = 0;
    std::optional<engine::ReadFrom> from;
    for (;;) {
        const auto rows =
            table.read(table.indexes().front(), std::nullopt, engine::Direction::Forward, from, kRowsPerRead);
        for (const engine::Row& row : rows) {
            const auto value = [&row](int column) { return row.values.at(static_cast<std::size_t>(column)); };
            std::fprintf(file.get(), "%s%c", numberText(value(columns.number), '.').c_str(), separator);
            writeName(file.get(), value(columns.name));
            std::fprintf(file.get(), "%c%s%c%s%s", separator,
                         numberText(value(columns.kol), dialect.decimalMark).c_str(), separator,
                         numberText(value(columns.cena), dialect.decimalMark).c_str(), kLineEnd);
        }
        written += rows.size();
        if (rows.size() < static_cast<std::size_t>(kRowsPerRead)) {
            break;
        }
        from = engine::ReadFrom{{{}, rows.back().number}, false};
    }
    if (std::ferror(file.get()) != 0 || std::fclose(file.release()) != 0) {
        throw CsvError("cannot be written");
    }
    return written;
}

std::uint64_t importGoods(const std::string& path, engine::StoredTable& table, const CsvDialect& dialect)
{
    std::error_code ignored;
    const std::uint64_t size = std::filesystem::file_size(path, ignored);
    CsvRecords records(path, dialect);
    std::optional<HeaderColumns> header;
    std::vector<Product> products;
    {
        Progress checking("Checking", size);
        records.read(
            [&](const std::vector<std::string>& fields, int line) {
                if (!header) {
                    header.emplace(fields);
                } else {
                    products.push_back(productOf(fields, *header, line, dialect.decimalMark));
                }
            },
            checking);
    }
    if (!header) {
        throw CsvError("line 1: the header is missing");
    }
    const GoodsColumns columns(table);
    Progress writing("Writing", products.size());
    std::size_t next = 0;
    table.insertAll(
        [&](std::vector<engine::Value>& row) {
            if (next == products.size()) {
                return false;
            }
            const Product& product = products[next++];
            row.assign(table.columns().size(), engine::Value());
            row[static_cast<std::size_t>(columns.name)] = product.name;
            row[static_cast<std::size_t>(columns.kol)] = product.kol;
            row[static_cast<std::size_t>(columns.cena)] = product.cena;
            writing.advanceTo(next);
            return true;
        },
        engine::Numbering::Assign);
    return products.size();
}
