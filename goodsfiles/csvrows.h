#pragma once

#include "csvrecords.h"
#include "goodsrows.h"

// The rows of a CSV file of goods: the header line tells the separator (unless one is forced)
// and the columns; every record must have as many fields as the header, and each is a text
// cell, a name's formula mark (markedName) taken off.
class CsvRows : public GoodsRows {
public:
    // Throws GoodsFileError when the file cannot be read or its header lacks a column.
    CsvRows(const std::string& path, GoodsUse use, std::optional<char> separator);

    const GoodsHeader& header() const override { return m_header; }
    bool next(GoodsRow& row) override;
    std::string placeOf(int line, std::size_t column) const override;
    std::uint64_t done() const override { return m_records.bytesRead(); }
    std::uint64_t size() const override { return m_size; }

private:
    GoodsHeader m_header;
    CsvRecords m_records;
    std::uint64_t m_size;
    std::vector<std::string> m_fields;
};
