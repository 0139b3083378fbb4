// Workbooks imported as goods: cells read by their type (text that looks like a number stays
// text; formulas, dates and true/false values refused naming the cell), blank rows passed over,
// merged cells and a second sheet, in xlsx written by libxlsxwriter and in ods; a sheet as long as
// a spreadsheet holds; and workbooks that must not be read: zip bombs (a gibibyte, its size told
// or hidden), a file cut short, a sheet cut short, a row beyond the last a sheet may have. Where LibreOffice is
// installed, the same cases saved again by it (xlsx and ods) import the same; the files it saved
// once are kept beside this test (libreoffice/, remade by its remake.sh) and read everywhere.
#include <goodsimport.h>
#include <goodsrows.h>
#include <testsupport.h>

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using Sheet = std::function<void(lxw_workbook*, lxw_worksheet*)>;

// A workbook written by libxlsxwriter: one sheet filled by `fill`.
void writeXlsx(const std::string& path, const Sheet& fill)
{
    // The workbook is built in memory and goes to `path` when it is closed, which also frees it
    // and its sheets. No sheet pointer may be used after that.
    lxw_workbook* workbook = workbook_new(path.c_str());
    fill(workbook, workbook_add_worksheet(workbook, "Товары"));
    // A fatal assertion returns from this function only; the caller goes on and the test is marked
    // as failed. It also requires a function that returns void, as the writers here do.
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
}

// Writes the texts as string cells from column A on. Rows and columns count from 0 in
// libxlsxwriter, so row 0 is row 1 of the sheet and of the error messages.
void titles(lxw_worksheet* sheet, lxw_row_t row, const std::vector<const char*>& texts)
{
    for (std::size_t i = 0; i < texts.size(); ++i) {
        worksheet_write_string(sheet, row, static_cast<lxw_col_t>(i), texts[i], nullptr);
    }
}

// A product in columns A to C of `row`.
void product(lxw_worksheet* sheet, lxw_row_t row, const char* name, double kol, double cena)
{
    worksheet_write_string(sheet, row, 0, name, nullptr);
    worksheet_write_number(sheet, row, 1, kol, nullptr);
    worksheet_write_number(sheet, row, 2, cena, nullptr);
}

// Puts the Russian titles in the first row and leaves the rest to `more`, whose products therefore
// start at row 1. `more` is captured by value because the returned function is called after this
// one has ended.
Sheet goodsSheet(const std::function<void(lxw_workbook*, lxw_worksheet*)>& more)
{
    return [more](lxw_workbook* workbook, lxw_worksheet* sheet) {
        titles(sheet, 0, {"Наименование", "Количество, кг", "Цена, руб"});
        more(workbook, sheet);
    };
}

// A zip archive of `parts` (name, contents), deflated.
void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts)
{
    int error = 0;
    // An existing file at `path` is emptied first, so no part of an earlier archive stays.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, contents] : parts) {
        // The source refers to the bytes of `contents` without copying them (the last 0 also tells
        // libzip not to free them). They are read in zip_close, so `parts` must outlive it, and
        // the loop must bind by reference.
        zip_source_t* source = zip_source_buffer(archive, contents.data(), contents.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
    }
    // Compression and writing happen here, so an error in either shows up at this call and not at
    // zip_file_add.
    ASSERT_EQ(zip_close(archive), 0);
}

// Leaves the body and spreadsheet elements open: tables go between this and kOdsEnd. The
// namespaces must be declared here because the helpers below use their prefixes without declaring
// them.
const char* const kOdsStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>";
const char* const kOdsEnd = "</office:spreadsheet></office:body></office:document-content>";
// A ready header row with the titles Name, Kol and Cena. It is row 1 of its table, so the first
// row after it is row 2 in the errors expected.
const std::string kOdsHeader = "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Name</text:p>"
                               "</table:table-cell><table:table-cell office:value-type=\"string\"><text:p>Kol</text:p>"
                               "</table:table-cell><table:table-cell office:value-type=\"string\"><text:p>Cena</text:p>"
                               "</table:table-cell></table:table-row>";

// The text goes in as it is, unescaped, so a case can put markup such as a run of spaces or a note
// inside the paragraph.
std::string odsText(const std::string& text)
{
    return "<table:table-cell office:value-type=\"string\"><text:p>" + text + "</text:p></table:table-cell>";
}

// The value stands both in the attribute and in the text shown. `attributes` is placed inside the
// opening tag: with number-columns-repeated="2" one cell of 7 fills both Kol and Cena, and with
// table:formula the cell becomes a formula that still carries its value.
std::string odsNumber(const char* value, const char* attributes = "")
{
    return std::string("<table:table-cell office:value-type=\"float\" office:value=\"") + value + "\" " + attributes
           + "><text:p>" + value + "</text:p></table:table-cell>";
}

// `attributes` belong to the row: number-rows-repeated="2" makes one written row stand for two,
// which import as two products.
std::string odsRow(const std::string& cells, const char* attributes = "")
{
    return std::string("<table:table-row ") + attributes + ">" + cells + "</table:table-row>";
}

// A spreadsheet of tables (name, rows), as LibreOffice saves one: the mimetype first.
std::function<void(const std::string&)> ods(const std::vector<std::pair<std::string, std::string>>& tables)
{
    // The tables are copied into the returned function, since a case is written long after the
    // list passed to ods() is gone.
    return [tables](const std::string& path) {
        std::string content = kOdsStart;
        for (const auto& [name, rows] : tables) {
            content += "<table:table table:name=\"" + name + "\">" + rows + "</table:table>";
        }
        writeZip(path,
                 {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content + kOdsEnd}});
    };
}

std::function<void(const std::string&)> xlsx(const Sheet& fill)
{
    // Turns a sheet filler into a writer that needs only a path, the form that Case::write takes.
    // `fill` is captured by value for the same reason as in ods().
    return [fill](const std::string& path) { writeXlsx(path, fill); };
}

// The goods in the fixture table after importing `path` ("1:Гвозди:120.5" each), or the error.
std::vector<std::string> imported(testsupport::GoodsFixture& fixture, const std::string& path,
                                  const std::string& sheet = {})
{
    GoodsFileOptions options;
    // When the name is empty the first sheet is read, as theFirstSheetIsReadUnlessAnotherIsNamed
    // shows.
    options.sheet = sheet;
    try {
        // The table is opened inside the block, so this handle is closed before the goods are read
        // back below.
        auto table = fixture.openStored();
        importGoods(path, *table, options, dataset::RegionalSettings());
    } catch (const GoodsFileError& error) {
        // An error becomes a list of one string, so goods and errors are compared in the same way.
        // Exceptions of another type are not caught and fail the test.
        return {error.what()};
    }
    return fixture.storedGoods(testsupport::GoodsFixture::Detail::WithQuantity);
}

// What importing a case leaves: the goods, or an error; where the end of an error is not fixed
// (sizes a compressor chose), its beginning.
enum class Outcome { Goods, Error, ErrorBeginning };

// One workbook and what importing it must leave. The tests below share these cases: written
// directly, saved again by LibreOffice, and read from the files kept.
struct Case {
    // More than a label: savedByLibreOffice looks for words in it and savedFile makes a file name
    // of it. A renamed case needs its kept files remade.
    const char* name;
    // Writes the workbook at the path given; it may be called several times, once for each format
    // tried.
    std::function<void(const std::string&)> write;
    Outcome outcome;
    std::vector<std::string> goods;  // or the one error
    // The sheet to ask for by name, or empty to ask for none.
    std::string sheet;
};

// Builds the list afresh at each call. Articles in the expected goods start at 1 because a case is
// imported into an empty table.
std::vector<Case> cases()
{
    const std::string blank100(100, ' ');
    return {
        {"text that looks like a number or a formula stays text; a number names a product",
         xlsx(goodsSheet([](lxw_workbook*, lxw_worksheet* sheet) {
             product(sheet, 1, "0125", 1, 2);
             product(sheet, 2, "=1+1", 3, 4);
             // A number in the name column: the product is then named "125", while the text "0125"
             // above keeps its leading zero.
             worksheet_write_number(sheet, 3, 0, 125, nullptr);
             // The nearest double above 0.3, as a sum of 0.1 and 0.2 gives; it must be stored as
             // plain 0.3.
             worksheet_write_number(sheet, 3, 1, 0.30000000000000004, nullptr);
             worksheet_write_number(sheet, 3, 2, 6, nullptr);
         })),
         Outcome::Goods,
         {"1:0125:1", "2:=1+1:3", "3:125:0.3"},
         ""},
        {"a formula is refused with its cell",
         xlsx(goodsSheet([](lxw_workbook*, lxw_worksheet* sheet) {
             product(sheet, 1, "Гвозди", 1, 2);
             product(sheet, 2, "Шурупы", 1, 2);
             // Overwrites the quantity that product() has just put there. Row 2 and column 1,
             // counted from 0, are the cell B3 of the error.
             worksheet_write_formula(sheet, 2, 1, "=B2*2", nullptr);
         })),
         Outcome::Error,
         {"cell B3, column Kol: a formula where a value is expected (save the sheet with values only)"},
         ""},
        {"a date is refused with its cell",
         xlsx(goodsSheet([](lxw_workbook* workbook, lxw_worksheet* sheet) {
             lxw_format* date = workbook_add_format(workbook);
             // In xlsx a date is stored as a number, and the cell's format is what marks it as a
             // date. Without this format the cell would be read as a plain number and not refused.
             format_set_num_format(date, "dd.mm.yyyy");
             lxw_datetime day = {2026, 12, 31, 0, 0, 0};
             product(sheet, 1, "Гвозди", 1, 2);
             worksheet_write_datetime(sheet, 1, 2, &day, date);
         })),
         Outcome::Error,
         {"cell C2, column Cena: a date where a number is expected"},
         ""},
        {"a true/false value is refused with its cell",
         xlsx(goodsSheet([](lxw_workbook*, lxw_worksheet* sheet) {
             product(sheet, 1, "Гвозди", 1, 2);
             // Replaces the quantity at B2. A boolean is stored as 1 or 0, so its cell type has to
             // be looked at, or true would pass for a quantity of 1.
             worksheet_write_boolean(sheet, 1, 1, 1, nullptr);
         })),
         Outcome::Error,
         {"cell B2, column Kol: a true/false value where a number is expected"},
         ""},
        {"blank rows are passed over, before the header too",
         xlsx([](lxw_workbook*, lxw_worksheet* sheet) {
             // The header is in the sheet's third row, and the products are in rows 6 and 10 with
             // gaps between. The articles are still 1 and 2, so blank rows use up no numbers.
             titles(sheet, 2, {"Name", "Kol", "Cena"});
             worksheet_write_string(sheet, 3, 0, "", nullptr);
             product(sheet, 5, "Гвозди", 1, 2);
             product(sheet, 9, "Шурупы", 3, 4);
         }),
         Outcome::Goods,
         {"1:Гвозди:1", "2:Шурупы:3"},
         ""},
        {"a merged cell in another column is no matter",
         xlsx([](lxw_workbook*, lxw_worksheet* sheet) {
             titles(sheet, 0, {"Name", "Kol", "Cena", "Примечание"});
             product(sheet, 1, "Гвозди", 1, 2);
             product(sheet, 2, "Шурупы", 3, 4);
             // Merges D2:D3, under a title that is not one of the goods' columns. The third row
             // has no value of its own there, and its product imports all the same.
             worksheet_merge_range(sheet, 1, 3, 2, 3, "одна партия", nullptr);
         }),
         Outcome::Goods,
         {"1:Гвозди:1", "2:Шурупы:3"},
         ""},
        {"a second sheet is passed over",
         [](const std::string& path) {
             // Written out by hand because writeXlsx makes a single sheet.
             lxw_workbook* workbook = workbook_new(path.c_str());
             goodsSheet([](lxw_workbook*, lxw_worksheet* sheet) { product(sheet, 1, "Гвозди", 1, 2); })(
                 workbook, workbook_add_worksheet(workbook, "Товары"));
             // This sheet has a valid header too, so it is passed over for its place and not for
             // its contents.
             titles(workbook_add_worksheet(workbook, "Итоги"), 0, {"Name", "Kol", "Cena"});
             ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
         },
         Outcome::Goods,
         {"1:Гвозди:1"},
         ""},
        {"a name merged over two rows leaves the second without one",
         xlsx(goodsSheet([](lxw_workbook*, lxw_worksheet* sheet) {
             // A merged range keeps its value in the top left cell, A2, and leaves A3 empty. Row 3
             // has a quantity and a price, so it isn't blank and can't be passed over: its missing
             // name is an error.
             worksheet_merge_range(sheet, 1, 0, 2, 0, "Гвозди", nullptr);
             worksheet_write_number(sheet, 1, 1, 1, nullptr);
             worksheet_write_number(sheet, 1, 2, 2, nullptr);
             worksheet_write_number(sheet, 2, 1, 3, nullptr);
             worksheet_write_number(sheet, 2, 2, 4, nullptr);
         })),
         Outcome::Error,
         {"cell A3, column Name: a value is required"},
         ""},
        {"an ods: cells by their value type, repeated rows and cells, a covered cell, a note",
         ods({{"Товары",
               kOdsHeader
                   + odsRow(odsText("0125") + odsNumber("120.5") + odsNumber("95"), "table:number-rows-repeated=\"2\"")
                   + odsRow("<table:table-cell table:number-columns-repeated=\"3\"/>",
                            "table:number-rows-repeated=\"1048560\"")
                   + odsRow(odsText("a<text:s text:c=\"2\"/>b<office:annotation><text:p>note</text:p>"
                                    "</office:annotation>")
                            + odsNumber("7", "table:number-columns-repeated=\"2\"")
                            + "<table:covered-table-cell/><table:table-cell table:number-columns-repeated=\"1020\"/>")
                   + odsRow("<table:table-cell table:number-columns-repeated=\"1024\"/>",
                            "table:number-rows-repeated=\"10\"")}}),
         Outcome::Goods,
         {"1:0125:120.5", "2:0125:120.5", "3:a  b:7"},
         ""},
        {"an ods: a formula is refused with its cell",
         ods({{"Товары",
               kOdsHeader + odsRow(odsText("Гвозди") + odsNumber("3", "table:formula=\"of:=1+2\"") + odsNumber("1"))}}),
         Outcome::Error,
         {"cell B2, column Kol: a formula where a value is expected (save the sheet with values only)"},
         ""},
        {"an ods: a date is refused with its cell",
         ods({{"Товары", kOdsHeader
                             + odsRow(odsText("Гвозди") + odsNumber("1")
                                      + "<table:table-cell office:value-type=\"date\" "
                                        "office:date-value=\"2026-12-31\"><text:p>31.12.26</text:p>"
                                        "</table:table-cell>")}}),
         Outcome::Error,
         {"cell C2, column Cena: a date where a number is expected"},
         ""},
        {"an ods: the second table by its name",
         ods({{"Первый", kOdsHeader + odsRow(odsText("Гвозди") + odsNumber("1") + odsNumber("2"))},
              {"Второй", kOdsHeader + odsRow(odsText("Шурупы") + odsNumber("3") + odsNumber("4"))}}),
         Outcome::Goods,
         {"1:Шурупы:3"},
         "Второй"},
        {"a sheet named that is not there",
         ods({{"Первый", kOdsHeader}}),
         Outcome::Error,
         {"the workbook has no sheet named 'Второй'"},
         "Второй"},
        {"a zip bomb is refused before it is inflated",
         [](const std::string& path) {
             // The size expected below is 5 << 20 = 5242880 spaces plus 11 characters of the
             // opening tag and 12 of the closing one: 5242903. The packed size after "from"
             // depends on the compressor, so only the beginning of the error is compared.
             writeZip(path, {{"xl/workbook.xml", "<workbook><sheets><sheet name=\"a\" r:id=\"rId1\" "
                                                 "xmlns:r=\"urn:r\"/></sheets></workbook>"},
                             {"xl/_rels/workbook.xml.rels",
                              "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
                              "</Relationships>"},
                             {"xl/worksheets/sheet1.xml", "<worksheet>" + std::string(5 << 20, ' ') + "</worksheet>"}});
         },
         Outcome::ErrorBeginning,
         {"xl/worksheets/sheet1.xml would unpack to 5242903 bytes from "},
         ""},
        {"a sheet cut short",
         [](const std::string& path) {
             // The archive itself is whole here; it is the XML that stops in the middle of a
             // cell's text, with its elements unclosed.
             writeZip(path, {{"content.xml", std::string(kOdsStart) + "<table:table table:name=\"a\">" + kOdsHeader
                                                 + "<table:table-row><table:table-cell office:value-type=\"string\">"
                                                   "<text:p>Гвоз"}});
         },
         Outcome::Error,
         {"the workbook is damaged: content.xml is cut short"},
         ""},
        {"a workbook cut short",
         [](const std::string& path) {
             writeXlsx(path,
                       goodsSheet([](lxw_workbook*, lxw_worksheet* sheet) { product(sheet, 1, "Гвозди", 1, 2); }));
             // A zip keeps its directory at the end, so half a file has lost it, and the archive
             // can't even be opened.
             fs::resize_file(path, fs::file_size(path) / 2);
         },
         Outcome::Error,
         {"the workbook is damaged or cut short (Not a zip archive)"},
         ""},
    };
}

// Compares the whole list, except that for ErrorBeginning the single string need only start with
// the one expected. If such a case yields any other number of strings, the full comparison below
// reports it.
void expectOutcome(const std::vector<std::string>& got, const Case& c)
{
    if (c.outcome == Outcome::ErrorBeginning && got.size() == 1) {
        EXPECT_EQ(got[0].substr(0, c.goods.at(0).size()), c.goods.at(0));
    } else {
        EXPECT_EQ(got, c.goods);
    }
}

TEST(Workbooks, cellsAreReadByTheirTypeAndWhatCannotBeReadIsRefused)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // A new table for each case, so goods left by one can't shift the articles of the next.
        testsupport::GoodsFixture fixture;
        fixture.createTable();
        // The path has no extension and is the same for xlsx and ods, so the format must be told
        // from the contents.
        const std::string path = fixture.dataDir() + "/goods";
        c.write(path);
        expectOutcome(imported(fixture, path, c.sheet), c);
    }
}

TEST(Workbooks, theFirstSheetIsReadUnlessAnotherIsNamed)
{
    testsupport::GoodsFixture fixture;
    fixture.createTable();
    const std::string path = fixture.dataDir() + "/two.xlsx";
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_worksheet* first = workbook_add_worksheet(workbook, "Первый");
    lxw_worksheet* second = workbook_add_worksheet(workbook, "Второй");
    titles(first, 0, {"Name", "Kol", "Cena"});
    product(first, 1, "Гвозди", 1, 2);
    titles(second, 0, {"Name", "Kol", "Cena"});
    product(second, 1, "Шурупы", 3, 4);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    // The three imports go into one table and build on each other. The second sheet comes first
    // and takes article 1; the import without a name then adds the first sheet's product as
    // article 2. If the sheets were mixed up, the order would show it.
    EXPECT_EQ(imported(fixture, path, "Второй"), std::vector<std::string>{"1:Шурупы:3"});
    EXPECT_EQ(imported(fixture, path), (std::vector<std::string>{"1:Шурупы:3", "2:Гвозди:1"}));
    EXPECT_EQ(imported(fixture, path, "Третий"), std::vector<std::string>{"the workbook has no sheet named 'Третий'"});
}

// The parts of an xlsx around one sheet whose XML is `sheet`.
std::vector<std::pair<std::string, std::string>> xlsxParts(std::string sheet)
{
    // The smallest chain that leads to a sheet: the workbook names the sheet's relationship rId1,
    // and the relationships part turns that into the sheet's path. The sheet's XML can thus be
    // something that libxlsxwriter wouldn't write.
    return {{"xl/workbook.xml",
             "<workbook><sheets><sheet name=\"a\" r:id=\"rId1\" xmlns:r=\"urn:r\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
            {"xl/worksheets/sheet1.xml", std::move(sheet)}};
}

// A sheet of `rows` goods under the header, written row by row as a spreadsheet's largest is.
void writeLongXlsx(const std::string& path, lxw_row_t rows)
{
    lxw_workbook_options options = {};
    // Each row is flushed to disk when the next one starts, which keeps memory small for a million
    // rows. It requires the rows to be written from top to bottom, as the loop below does.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Товары");
    titles(sheet, 0, {"Name", "Kol", "Cena"});
    // Row 0 is the header, so the products are rows 1 to `rows`, the last one included.
    for (lxw_row_t row = 1; row <= rows; ++row) {
        // The quantity is the row's own number and the last name differs from the others, so a
        // reader can tell that it has truly reached the last row.
        product(sheet, row, row == rows ? "Последний" : "Гвозди", row, 2);
    }
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
}

// Makes the central directory of the zip at `path` claim that part `name` unpacks to `size`
// bytes, as a crafted bomb does.
void claimUnpackedSize(const std::string& path, const std::string& name, std::uint32_t size)
{
    // Opened for reading and writing without truncation, since four bytes are to be changed in
    // place.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The signature that starts each entry of the central directory. The length 4 is given so that
    // the string is exactly these bytes.
    const std::string entry = std::string("PK\x01\x02", 4);
    std::size_t at = bytes.find(entry);
    // The same four bytes might turn up by chance in packed data, so a match counts only if the
    // part's name follows where an entry would have it; otherwise the search goes on from the next
    // byte.
    for (; at != std::string::npos; at = bytes.find(entry, at + 1)) {
        // The name's length is two bytes at offset 28 of an entry, low byte first. For
        // xl/worksheets/sheet1.xml they are 24 and 0. The casts to unsigned char keep a byte above
        // 127 from turning negative.
        const auto nameLength = static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 28])
                                                         | static_cast<unsigned char>(bytes[at + 29]) << 8);
        // The name follows the 46 fixed bytes of the entry.
        if (bytes.compare(at + 46, nameLength, name) == 0) {
            break;
        }
    }
    ASSERT_NE(at, std::string::npos) << name << " is not in the central directory";
    // Low byte first, whatever the machine's own order: 1000 is 0x3E8 and becomes E8 03 00 00.
    const char little[4] = {static_cast<char>(size), static_cast<char>(size >> 8), static_cast<char>(size >> 16),
                            static_cast<char>(size >> 24)};
    // Offset 24 of an entry holds the unpacked size. The packed size, the checksum and the data
    // stay as they were, so the claim is the only thing that is untrue.
    file.seekp(static_cast<std::streamoff>(at + 24));
    file.write(little, 4);
    ASSERT_TRUE(file.good());
}

// A zip holding `size` bytes of spaces as an xlsx sheet, deflated as it is made: a bomb.
// Unless `declared` is 0, the archive then claims the sheet unpacks to `declared` bytes.
void writeBomb(const std::string& path, zip_uint64_t size, std::uint32_t declared)
{
    // The state of the source below: how many spaces it still has to give. Producing them on
    // demand avoids holding a gibibyte in memory.
    struct Spaces {
        zip_uint64_t left;
    };
    // Captures nothing, so that it converts to the plain function pointer libzip takes. Its state
    // comes back through the `state` pointer.
    const auto spaces = [](void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) -> zip_int64_t {
        auto* bomb = static_cast<Spaces*>(state);
        switch (command) {
        case ZIP_SOURCE_READ: {
            // Gives at most what is left. Once that is 0 the call returns 0, which libzip takes as
            // the end of the data.
            const zip_uint64_t n = std::min(length, bomb->left);
            std::memset(data, ' ', n);
            bomb->left -= n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_STAT: {
            auto* stat = static_cast<zip_stat_t*>(data);
            // The size is left unset, so libzip learns it by counting what it reads.
            zip_stat_init(stat);
            return sizeof(zip_stat_t);
        }
        // Tells libzip which commands the source answers; the list ends with -1. Seeking isn't
        // among them, so the data is read once from start to end.
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        // Opening, closing and freeing need no work: the state is a local variable of writeBomb.
        default:
            return 0;
        }
    };
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // Kept in a variable until the archive is closed, because the buffer sources point into its
    // strings.
    const auto parts = xlsxParts("");
    for (const auto& [name, contents] : parts) {
        // The sheet's own part is left out here, as the function source supplies it below.
        if (name != "xl/worksheets/sheet1.xml") {
            ASSERT_GE(zip_file_add(archive, name.c_str(),
                                   zip_source_buffer(archive, contents.data(), contents.size(), 0), ZIP_FL_OVERWRITE),
                      0);
        }
    }
    // Must live until zip_close, which is when the spaces are drawn from it.
    Spaces bomb{size};
    const zip_int64_t index =
        zip_file_add(archive, "xl/worksheets/sheet1.xml", zip_source_function(archive, spaces, &bomb), 0);
    ASSERT_GE(index, 0);
    // The lowest level is the quickest, and a run of spaces still packs to a small fraction of its
    // size.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    ASSERT_EQ(zip_close(archive), 0);
    if (declared != 0) {
        // Done after zip_close, since the directory is in the file only then.
        claimUnpackedSize(path, "xl/worksheets/sheet1.xml", declared);
    }
}

// As many rows as a spreadsheet holds import whole; a row beyond them is refused.
TEST(Workbooks, aSheetAsLongAsASpreadsheetHoldsImportsWhole)
{
    testsupport::GoodsFixture fixture;
    fixture.createTable();
    const std::string path = fixture.dataDir() + "/long.xlsx";
    const lxw_row_t mostGoods = 1048575;  // the rows of a spreadsheet but its header
    writeLongXlsx(path, mostGoods);
    // Reads the rows through the importer's own reader but without a table, so a million products
    // needn't be stored to check that the sheet is read to its end.
    const auto rows = openGoodsRows(path, GoodsUse::Import, GoodsFileOptions());
    GoodsRow row;
    GoodsRow last;
    lxw_row_t read = 0;
    for (; rows->next(row); ++read) {
        // Keeps the latest row, since `row` is filled again by the next call and holds nothing to
        // rely on once next() has returned false.
        last = std::move(row);
    }
    EXPECT_EQ(read, mostGoods);
    // Fatal, because the cells are indexed right after it.
    ASSERT_EQ(last.cells.size(), 3u);
    EXPECT_EQ(last.cells[0].text, "Последний");
    // The last product's quantity is its row number, 1048575, so no row was lost or read twice at
    // the end.
    EXPECT_EQ(last.cells[1].number, mostGoods);

    const std::string beyond = fixture.dataDir() + "/beyond.xlsx";
    // A cell with its text inside it, so the archive needs no part for shared strings.
    const auto text = [](const char* cell, const char* value) {
        return std::string("<c r=\"") + cell + "\" t=\"inlineStr\"><is><t>" + value + "</t></is></c>";
    };
    // The sheet is made by hand because libxlsxwriter refuses to write past row 1048576. The row
    // here is 1048577, one beyond it.
    writeZip(beyond, xlsxParts("<worksheet><sheetData><row r=\"1\">" + text("A1", "Name") + text("B1", "Kol")
                               + text("C1", "Cena") + "</row><row r=\"1048577\">" + text("A1048577", "Гвозди")
                               + "</row></sheetData></worksheet>"));
    EXPECT_EQ(imported(fixture, beyond), std::vector<std::string>{"the workbook is damaged: row 1048577 after row 1"});
}

// A gibibyte of spaces packed into about a megabyte: refused before it is unpacked when the
// archive tells its size, and as soon as it unpacks beyond the size it claims when it lies.
TEST(Workbooks, aGibibyteBombIsNeverUnpacked)
{
    testsupport::GoodsFixture fixture;
    fixture.createTable();
    // The type comes first so that the shift is done in 64 bits: 1073741824.
    const zip_uint64_t gibibyte = zip_uint64_t{1} << 30;
    const std::string told = fixture.dataDir() + "/told.xlsx";
    // With 0 declared, the directory keeps the true size that libzip wrote.
    writeBomb(told, gibibyte, 0);
    const std::vector<std::string> refused = imported(fixture, told);
    ASSERT_EQ(refused.size(), 1u);
    // rfind from position 0 finds the text only at the very start, so this checks the beginning.
    // What follows is the packed size, which depends on the compressor.
    EXPECT_EQ(refused[0].rfind("xl/worksheets/sheet1.xml would unpack to 1073741824 bytes from ", 0), 0u) << refused[0];

    const std::string lying = fixture.dataDir() + "/lying.xlsx";
    // With 1000 declared, a check of the claimed size alone would let the sheet through, so the
    // bytes have to be counted as they come out.
    writeBomb(lying, gibibyte, 1000);
    EXPECT_EQ(
        imported(fixture, lying),
        std::vector<std::string>{"the workbook is damaged: xl/worksheets/sheet1.xml holds more than the 1000 bytes "
                                 "it declares"});
}

// The cases LibreOffice saves again: the xlsx ones that it can open.
bool savedByLibreOffice(const Case& c)
{
    // Left out are the cases that name a sheet, those written as ods, those cut short and the bomb
    // whose error is known by its beginning. All but the first and last are told by words in the
    // name, so a new xlsx case mustn't have "ods" anywhere in its name.
    return c.sheet.empty() && std::string(c.name).find("ods") == std::string::npos
           && std::string(c.name).find("cut short") == std::string::npos && c.outcome != Outcome::ErrorBeginning;
}

// The file LibreOffice saved of a case, kept beside this test: "a-formula-is-refused-with-its-cell.ods".
std::string savedFile(const Case& c, const std::string& format)
{
    std::string name = c.name;
    for (char& letter : name) {
        // Whatever isn't a letter or digit becomes a hyphen, one for one: "true/false" gives
        // "true-false", and "text; a" gives "text--a". The cast is needed because isalnum is
        // undefined for negative values.
        letter = std::isalnum(static_cast<unsigned char>(letter)) != 0 ? letter : '-';
    }
    return std::string(SKLAD_LIBREOFFICE_FILES) + "/" + name + "." + format;
}

// LibreOffice saves each xlsx case again, as xlsx and as ods: the cells keep their types. With
// SKLAD_KEEP_LIBREOFFICE_FILES set, the files it saves are kept as the files the next test reads.
TEST(Workbooks, whatLibreOfficeSavesImportsTheSame)
{
    // The shell's lookup returns a status other than 0 when soffice isn't on the path. The test is
    // then skipped and not failed.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: the workbooks it saves are not tried";
    }
    for (const Case& c : cases()) {
        if (!savedByLibreOffice(c)) {
            continue;
        }
        for (const char* format : {"ods", "xlsx"}) {
            SCOPED_TRACE(std::string(c.name) + ", saved by LibreOffice as " + format);
            // New for each format too, as both conversions write into the fixture's directory and
            // import into its table.
            testsupport::GoodsFixture fixture;
            fixture.createTable();
            const std::string source = fixture.dataDir() + "/source.xlsx";
            const std::string out = fixture.dataDir() + "/saved";
            c.write(source);
            // HOME points into the fixture's directory, so LibreOffice keeps its profile there and
            // not in the user's own. It names the result after the source, hence source.ods or
            // source.xlsx in `out`.
            const std::string command = "HOME='" + fixture.dataDir() + "' soffice --headless --convert-to " + format
                                        + " --outdir '" + out + "' '" + source + "' >/dev/null 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0);
            // The same outcome as for the source, so a refused cell must keep its type and its
            // address through the conversion.
            expectOutcome(imported(fixture, out + "/source." + format), c);
            if (std::getenv("SKLAD_KEEP_LIBREOFFICE_FILES") != nullptr) {
                // Replaces the file kept before under the name that the next test looks for.
                fs::copy_file(out + "/source." + format, savedFile(c, format), fs::copy_options::overwrite_existing);
            }
        }
    }
}

// The same cases as LibreOffice saved them once, on any machine.
TEST(Workbooks, whatLibreOfficeSavedImportsTheSame)
{
    for (const Case& c : cases()) {
        if (!savedByLibreOffice(c)) {
            continue;
        }
        for (const char* format : {"ods", "xlsx"}) {
            SCOPED_TRACE(std::string(c.name) + ", as LibreOffice saved it as " + format);
            const std::string path = savedFile(c, format);
            // Fatal: the first file not found ends the test, with a message that tells how to make
            // it.
            ASSERT_TRUE(fs::exists(path)) << path << ": remake the files with remake.sh";
            testsupport::GoodsFixture fixture;
            fixture.createTable();
            // The kept file is imported where it lies, and the expected outcome is that of the
            // case it was saved from.
            expectOutcome(imported(fixture, path), c);
        }
    }
}

}  // namespace
