/*
 * Turns the records of a CSV file into rows of text cells. The file is opened twice: once for its
 * first line alone, which settles the separator and the columns, then from the start with that
 * separator.
 */
#include "csvrows.h"

#include <stock/goodscolumns.h>

#include <filesystem>

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";
// The name among stock::kFileColumns.
constexpr std::size_t kNameColumn = stock::kFirstTypedColumn;

// The file's first line, which names its columns.
std::string headerLine(const std::string& path)
{
    LineReader lines(path);
    std::string line;
    if (!lines.next(line) || line.find_first_not_of("\r") == std::string::npos) {
        throw GoodsFileError("line 1: the header is missing");
    }
    // The mark is 3 bytes long.
    return line.rfind(kByteOrderMark, 0) == 0 ? line.substr(3) : line;
}

std::uint64_t sizeOf(const std::string& path)
{
    std::error_code ignored;
    const auto size = std::filesystem::file_size(path, ignored);
    return ignored ? 0 : size;
}

}  // namespace

// m_header has to be initialised before m_records, which takes its separator; the order of
// declaration in the class sees to that.
CsvRows::CsvRows(const std::string& path, GoodsUse use, std::optional<char> separator)
    : m_header(GoodsHeader::of(headerLine(path), separator, use)),
      m_records(path, m_header.separator),
      m_size(sizeOf(path))
{
    // Passes over the header record, so that the first call of next() gives the first row of
    // goods.
    int line = 0;
    m_records.next(m_fields, line);
}

bool CsvRows::next(GoodsRow& row)
{
    if (!m_records.next(m_fields, row.line)) {
        return false;
    }
    // The positions in m_header.columns fit a record only if it splits into as many fields as the
    // header.
    if (m_fields.size() != m_header.fields) {
        throw GoodsFileError("line " + std::to_string(row.line) + ": " + std::to_string(m_fields.size())
                             + " fields where the header has " + std::to_string(m_header.fields));
    }
    row.cells.resize(m_fields.size());
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        row.cells[i].kind = GoodsCell::Kind::Text;
        row.cells[i].text = i == m_header.columns[kNameColumn] ? unmarkedName(m_fields[i]) : std::move(m_fields[i]);
    }
    return true;
}

std::string CsvRows::placeOf(int line, std::size_t) const
{
    return "line " + std::to_string(line);
}
