#pragma once

#include "sheetrows.h"
#include "xmlpart.h"

#include <memory>

// The rows of a table of an OpenDocument spreadsheet (.ods): the first table or the one named.
// A cell is read by its value type: a float, percentage or currency as the double it stores,
// a string as its text (paragraphs joined by line ends), a date or a time, a true/false value,
// a formula as such. A repeated row or cell counts as that many; repeated blank ones are never
// spelt out, so that the trailing blank rows and columns a sheet is saved with cost nothing.
class OdsRows : public SheetRows {
public:
    // Throws GoodsFileError when the workbook cannot be read, has no such table, or its header
    // lacks a column `use` needs.
    OdsRows(const std::string& path, GoodsUse use, const std::string& sheet);

    std::uint64_t done() const override { return m_content->done(); }
    std::uint64_t size() const override { return m_content->size(); }

private:
    bool readRow(GoodsRow& row) override;
    void readCells(GoodsRow& row);
    void readCell(GoodsRow& row, std::size_t& column, std::size_t& rowBytes);
    std::string paragraphsOf(const GoodsRow& row, std::size_t column);
    void findTable(const std::string& sheet);

    ZipArchive m_archive;
    std::unique_ptr<XmlPart> m_content;
    GoodsRow m_repeated;
    int m_repeatsLeft = 0;
    int m_lastRow = 0;
    bool m_ended = false;
};
