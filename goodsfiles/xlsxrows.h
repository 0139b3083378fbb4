#pragma once

#include "sheetrows.h"
#include "xmlpart.h"

#include <memory>

// The rows of a sheet of an Office Open XML workbook (.xlsx): the first sheet or the one named.
// A cell is read by its type: a number as the double it stores (a date format makes it a date),
// a shared or an inline string as its text, a formula as such whatever its cached value. The
// shared strings are held in memory, at most kMostSharedText bytes of them; the sheet streams.
class XlsxRows : public SheetRows {
public:
    static constexpr std::size_t kMostSharedText = 64 * 1024 * 1024;

    // Throws GoodsFileError when the workbook cannot be read, has no such sheet, or its header
    // lacks a column `use` needs.
    XlsxRows(const std::string& path, GoodsUse use, const std::string& sheet);

    std::uint64_t done() const override { return m_sheet->done(); }
    std::uint64_t size() const override { return m_sheet->size(); }

private:
    enum class CellType { Number, Shared, Text, Truth, Failure, Date };

    static CellType cellTypeOf(QStringView type);
    bool readRow(GoodsRow& row) override;
    void readCell(GoodsRow& row, std::size_t& column, std::size_t& rowBytes);
    GoodsCell cellOf(CellType type, int style, const std::string& value, bool formula, int line,
                     std::size_t column) const;
    void readSharedStrings();
    void readDateStyles();

    ZipArchive m_archive;
    std::string m_sharedText;
    std::vector<std::size_t> m_sharedEnds;
    std::vector<bool> m_dateStyles;
    std::unique_ptr<XmlPart> m_sheet;
    int m_lastRow = 0;
};
