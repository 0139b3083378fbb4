#include "csvrecords.h"

#include <engine/utf8.h>

#include <iconv.h>

#include <algorithm>

namespace {

constexpr std::size_t kChunk = 64 * 1024;
const std::string kByteOrderMark = "\xEF\xBB\xBF";

std::string lineNamed(int line)
{
    return "line " + std::to_string(line);
}

// A field's text: UTF-8 as it is, anything else read as Windows-1251, the code page in which
// spreadsheets in Russian save CSV files unless told otherwise. (Every byte but 0x98 is a
// character there; that one is dropped.)
std::string fieldText(const void* bytes, std::size_t length)
{
    std::string text(bytes != nullptr ? static_cast<const char*>(bytes) : "", bytes != nullptr ? length : 0);
    if (engine::isValidUtf8(text)) {
        return text;
    }
    iconv_t convert = iconv_open("UTF-8//IGNORE", "WINDOWS-1251");
    std::string converted(text.size() * 3, '\0');
    char* in = text.data();
    std::size_t inLeft = text.size();
    char* out = converted.data();
    std::size_t outLeft = converted.size();
    iconv(convert, &in, &inLeft, &out, &outLeft);
    iconv_close(convert);
    converted.resize(converted.size() - outLeft);
    return converted;
}

void prepare(csv_parser& parser, char separator)
{
    csv_init(&parser, CSV_APPEND_NULL);
    csv_set_delim(&parser, static_cast<unsigned char>(separator));
    // RFC 4180: spaces are part of a field.
    csv_set_space_func(&parser, [](unsigned char) { return 0; });
    // libcsv grows a field by this much at a time: by its default of 128 bytes a long field
    // would be copied over and over.
    csv_set_blk_size(&parser, kChunk);
}

}  // namespace

LineReader::LineReader(const std::string& path) : m_file(path, std::ios::binary)
{
    if (!m_file) {
        throw GoodsFileError("cannot be read");
    }
}

// Reads another chunk behind what is left of the buffer; false at the end of the file.
bool LineReader::fill()
{
    m_buffer.erase(0, m_start);
    m_start = 0;
    const std::size_t kept = m_buffer.size();
    m_buffer.resize(kept + kChunk);
    m_file.read(&m_buffer[kept], static_cast<std::streamsize>(kChunk));
    m_buffer.resize(kept + static_cast<std::size_t>(m_file.gcount()));
    if (m_file.bad()) {
        throw GoodsFileError("cannot be read");
    }
    return m_buffer.size() > kept;
}

bool LineReader::next(std::string& line)
{
    for (;;) {
        const std::size_t end = m_buffer.find('\n', m_start);
        const std::size_t length = (end == std::string::npos ? m_buffer.size() : end) - m_start;
        if (length > kLongestLine) {
            throw GoodsFileError(lineNamed(m_line + 1) + ": longer than " + std::to_string(kLongestLine) + " bytes");
        }
        if (end != std::string::npos || (!fill() && m_start < m_buffer.size())) {
            const std::size_t stop = end != std::string::npos ? end : m_buffer.size();
            line.assign(m_buffer, m_start, stop - m_start);
            m_bytes += stop - m_start + 1;
            m_start = stop + 1;
            ++m_line;
            return true;
        }
        if (m_start >= m_buffer.size() && m_file.eof()) {
            return false;
        }
    }
}

CsvRecords::CsvRecords(const std::string& path, char separator) : m_lines(path)
{
    prepare(m_parser, separator);
}

CsvRecords::~CsvRecords()
{
    csv_free(&m_parser);
}

void CsvRecords::endField(void* text, std::size_t length, void* self)
{
    static_cast<CsvRecords*>(self)->m_fields.push_back(fieldText(text, length));
}

void CsvRecords::endRecord(int, void* self)
{
    auto* records = static_cast<CsvRecords*>(self);
    records->m_done.push_back({std::move(records->m_fields), records->m_recordLine});
    records->m_fields.clear();
    records->m_recordLine = 0;
    records->m_recordBytes = 0;
}

// A line that is not blank begins a record unless one is under way (libcsv passes over blank
// lines between records).
void CsvRecords::feed(std::string& line)
{
    if (m_lines.lineNumber() == 1 && line.rfind(kByteOrderMark, 0) == 0) {
        line.erase(0, kByteOrderMark.size());
    }
    if (m_recordLine == 0 && line != "" && line != "\r") {
        m_recordLine = m_lines.lineNumber();
    }
    m_recordBytes += line.size() + 1;
    if (m_recordBytes > kLongestRecord) {
        throw GoodsFileError(lineNamed(m_recordLine) + ": a record longer than " + std::to_string(kLongestRecord)
                             + " bytes (is a quote left open?)");
    }
    line += '\n';
    if (csv_parse(&m_parser, line.data(), line.size(), endField, endRecord, this) != line.size()) {
        throw GoodsFileError(lineNamed(m_lines.lineNumber()) + ": " + csv_strerror(csv_error(&m_parser)));
    }
}

void CsvRecords::finish()
{
    m_finished = true;
    if (csv_fini(&m_parser, endField, endRecord, this) != 0) {
        throw GoodsFileError(lineNamed(m_recordLine) + ": " + csv_strerror(csv_error(&m_parser)));
    }
}

bool CsvRecords::next(std::vector<std::string>& fields, int& line)
{
    std::string text;
    while (m_handedOut == m_done.size()) {
        m_done.clear();
        m_handedOut = 0;
        if (m_finished) {
            return false;
        }
        if (m_lines.next(text)) {
            feed(text);
        } else {
            finish();
        }
    }
    fields = std::move(m_done[m_handedOut].first);
    line = m_done[m_handedOut].second;
    ++m_handedOut;
    return true;
}

std::vector<std::string> fieldsOf(const std::string& line, char separator)
{
    csv_parser parser{};
    prepare(parser, separator);
    std::vector<std::string> fields;
    const auto field = [](void* text, std::size_t length, void* into) {
        static_cast<std::vector<std::string>*>(into)->push_back(fieldText(text, length));
    };
    csv_parse(&parser, line.data(), line.size(), field, nullptr, &fields);
    csv_fini(&parser, field, nullptr, &fields);
    csv_free(&parser);
    return fields;
}
