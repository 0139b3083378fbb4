// Workbooks imported as goods: cells read by their type (text that looks like a number stays
// text; formulas, dates and true/false values refused naming the cell), blank rows passed over,
// merged cells and a second sheet, in xlsx written by libxlsxwriter and in ods; and workbooks
// that must not be read: a zip bomb, a file cut short, a sheet cut short. Where LibreOffice is
// installed, the same cases saved again by it (xlsx and ods) import the same.
#include <goodsimport.h>
#include <testsupport.h>

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using Sheet = std::function<void(lxw_workbook*, lxw_worksheet*)>;

// A workbook written by libxlsxwriter: one sheet filled by `fill`.
void writeXlsx(const std::string& path, const Sheet& fill)
{
    lxw_workbook* workbook = workbook_new(path.c_str());
    fill(workbook, workbook_add_worksheet(workbook, "Товары"));
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
}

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
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, contents] : parts) {
        zip_source_t* source = zip_source_buffer(archive, contents.data(), contents.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

const char* const kOdsStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>";
const char* const kOdsEnd = "</office:spreadsheet></office:body></office:document-content>";
const std::string kOdsHeader = "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Name</text:p>"
                               "</table:table-cell><table:table-cell office:value-type=\"string\"><text:p>Kol</text:p>"
                               "</table:table-cell><table:table-cell office:value-type=\"string\"><text:p>Cena</text:p>"
                               "</table:table-cell></table:table-row>";

std::string odsText(const std::string& text)
{
    return "<table:table-cell office:value-type=\"string\"><text:p>" + text + "</text:p></table:table-cell>";
}

std::string odsNumber(const char* value, const char* attributes = "")
{
    return std::string("<table:table-cell office:value-type=\"float\" office:value=\"") + value + "\" " + attributes
           + "><text:p>" + value + "</text:p></table:table-cell>";
}

std::string odsRow(const std::string& cells, const char* attributes = "")
{
    return std::string("<table:table-row ") + attributes + ">" + cells + "</table:table-row>";
}

// A spreadsheet of tables (name, rows), as LibreOffice saves one: the mimetype first.
std::function<void(const std::string&)> ods(const std::vector<std::pair<std::string, std::string>>& tables)
{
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
    return [fill](const std::string& path) { writeXlsx(path, fill); };
}

// The goods in the fixture table after importing `path` ("1:Гвозди:120.5" each), or the error.
std::vector<std::string> imported(testsupport::GoodsFixture& fixture, const std::string& path,
                                  const std::string& sheet = {})
{
    GoodsFileOptions options;
    options.sheet = sheet;
    try {
        auto table = fixture.openStored();
        importGoods(path, *table, options, dataset::RegionalSettings());
    } catch (const GoodsFileError& error) {
        return {error.what()};
    }
    return fixture.storedGoods(testsupport::GoodsFixture::Detail::WithQuantity);
}

// What importing a case leaves: the goods, or an error; where the end of an error is not fixed
// (sizes a compressor chose), its beginning.
enum class Outcome { Goods, Error, ErrorBeginning };

struct Case {
    const char* name;
    std::function<void(const std::string&)> write;
    Outcome outcome;
    std::vector<std::string> goods;  // or the one error
    std::string sheet;
};

std::vector<Case> cases()
{
    const std::string blank100(100, ' ');
    return {
        {"text that looks like a number or a formula stays text; a number names a product",
         xlsx(goodsSheet([](lxw_workbook*, lxw_worksheet* sheet) {
             product(sheet, 1, "0125", 1, 2);
             product(sheet, 2, "=1+1", 3, 4);
             worksheet_write_number(sheet, 3, 0, 125, nullptr);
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
             worksheet_write_formula(sheet, 2, 1, "=B2*2", nullptr);
         })),
         Outcome::Error,
         {"cell B3, column Kol: a formula where a value is expected (save the sheet with values only)"},
         ""},
        {"a date is refused with its cell",
         xlsx(goodsSheet([](lxw_workbook* workbook, lxw_worksheet* sheet) {
             lxw_format* date = workbook_add_format(workbook);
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
             worksheet_write_boolean(sheet, 1, 1, 1, nullptr);
         })),
         Outcome::Error,
         {"cell B2, column Kol: a true/false value where a number is expected"},
         ""},
        {"blank rows are passed over, before the header too",
         xlsx([](lxw_workbook*, lxw_worksheet* sheet) {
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
             worksheet_merge_range(sheet, 1, 3, 2, 3, "одна партия", nullptr);
         }),
         Outcome::Goods,
         {"1:Гвозди:1", "2:Шурупы:3"},
         ""},
        {"a name merged over two rows leaves the second without one",
         xlsx(goodsSheet([](lxw_workbook*, lxw_worksheet* sheet) {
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
             fs::resize_file(path, fs::file_size(path) / 2);
         },
         Outcome::Error,
         {"the workbook is damaged or cut short (Not a zip archive)"},
         ""},
    };
}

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
        testsupport::GoodsFixture fixture;
        fixture.createTable();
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
    EXPECT_EQ(imported(fixture, path, "Второй"), std::vector<std::string>{"1:Шурупы:3"});
    EXPECT_EQ(imported(fixture, path), (std::vector<std::string>{"1:Шурупы:3", "2:Гвозди:1"}));
    EXPECT_EQ(imported(fixture, path, "Третий"), std::vector<std::string>{"the workbook has no sheet named 'Третий'"});
}

// LibreOffice saves each xlsx case again, as xlsx and as ods: the cells keep their types.
TEST(Workbooks, whatLibreOfficeSavesImportsTheSame)
{
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: the workbooks it saves are not tried";
    }
    for (const Case& c : cases()) {
        if (!c.sheet.empty() || std::string(c.name).find("ods") != std::string::npos
            || std::string(c.name).find("cut short") != std::string::npos || c.outcome == Outcome::ErrorBeginning) {
            continue;
        }
        for (const char* format : {"ods", "xlsx"}) {
            SCOPED_TRACE(std::string(c.name) + ", saved by LibreOffice as " + format);
            testsupport::GoodsFixture fixture;
            fixture.createTable();
            const std::string source = fixture.dataDir() + "/source.xlsx";
            const std::string out = fixture.dataDir() + "/saved";
            c.write(source);
            const std::string command = "HOME='" + fixture.dataDir() + "' soffice --headless --convert-to " + format
                                        + " --outdir '" + out + "' '" + source + "' >/dev/null 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0);
            expectOutcome(imported(fixture, out + "/source." + format), c);
        }
    }
}

}  // namespace
