#pragma once

#include <csv.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// A file of goods that cannot be read or written, or a row of it that cannot be a product: where and
// what, "line 12, column Kol: 'x' is not a number".
class GoodsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The lines of a text file one at a time, without their line ends, none longer than
// kLongestLine bytes: a file without line ends is never read whole into memory.
class LineReader {
public:
    static constexpr std::size_t kLongestLine = 64 * 1024;

    // Throws GoodsFileError("cannot be read").
    explicit LineReader(const std::string& path);

    // The next line; false after the last one. Throws GoodsFileError for a longer line.
    bool next(std::string& line);
    // The number of the line `next` gave last, from 1.
    int lineNumber() const { return m_line; }
    std::uint64_t bytesRead() const { return m_bytes; }

private:
    bool fill();

    std::ifstream m_file;
    std::string m_buffer;
    std::size_t m_start = 0;
    int m_line = 0;
    std::uint64_t m_bytes = 0;
};

// The records of a CSV file (RFC 4180), read line by line through libcsv, each with the line it
// begins on (blank lines between records count). A UTF-8 byte-order mark is skipped; a field that
// is not UTF-8 is read as Windows-1251. A record may span lines inside quotes, up to
// kLongestRecord bytes.
class CsvRecords {
public:
    static constexpr std::size_t kLongestRecord = 1024 * 1024;

    CsvRecords(const std::string& path, char separator);
    ~CsvRecords();
    CsvRecords(const CsvRecords&) = delete;
    CsvRecords& operator=(const CsvRecords&) = delete;

    // The next record and the line it begins on; false after the last. Throws GoodsFileError
    // where the file breaks the format.
    bool next(std::vector<std::string>& fields, int& line);
    std::uint64_t bytesRead() const { return m_lines.bytesRead(); }

private:
    static void endField(void* text, std::size_t length, void* self);
    static void endRecord(int, void* self);
    void feed(std::string& line);
    void finish();

    LineReader m_lines;
    csv_parser m_parser{};
    std::vector<std::string> m_fields;
    // The records the last line ended, oldest first, and how many of them were handed out.
    std::vector<std::pair<std::vector<std::string>, int>> m_done;
    std::size_t m_handedOut = 0;
    bool m_finished = false;
    int m_recordLine = 0;  // where the record under way began; 0 between records
    std::size_t m_recordBytes = 0;
};

// The fields of one line of CSV text separated by `separator`.
std::vector<std::string> fieldsOf(const std::string& line, char separator);
