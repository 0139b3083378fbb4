// Deliveries booked from a file, on every driver: products named by article or by exact name,
// a new one made where the row has a price, each product's rows summed into one receipt of a
// batch; a file with one bad row, or a header that names no product, books nothing. A stock
// count's file is read alike.
#include <countedfile.h>
#include <goodsreceive.h>
#include <testsupport.h>

#include <engine/engineerror.h>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <QTemporaryDir>

#include <fstream>
#include <set>

namespace {

using testsupport::GoodsFixture;

// The first product takes article 1, the next 2 and so on, and the files below use these numbers.
// Two names differ in the case of one letter, so a lookup that ignored case would book one
// product's rows to another.
const std::vector<testsupport::Product> kStock = {{"Гвозди", 10, 95}, {"Шурупы", 5, 180}, {"шурупы", 1, 170}};

// Renders the journal lines written after entry `since` as "record kind field before->after", so a
// test can compare a whole booking, order included, with a list of strings.
std::vector<std::string> journalSince(engine::StoredTable& table, std::int64_t since)
{
    engine::JournalQuery query;
    query.beyond = since;
    std::vector<std::string> lines;
    for (const engine::JournalEntry& line : testsupport::allJournalLines(table, query)) {
        // A field that begins with '#' carries a batch's token after that sign. The token is cut
        // off here because the expected lines can't name it in advance.
        const std::string field = line.field.rfind('#', 0) == 0 ? "#" : line.field;
        // A line without an old or a new value shows nothing on that side of the arrow: an insert
        // of a name reads "4 insert Name ->Скобы".
        lines.push_back(std::to_string(line.record) + " " + line.kind + " " + field + " " + line.before.value_or("")
                        + "->" + line.after.value_or(""));
    }
    return lines;
}

// Gives each test a goods table of its own holding kStock and a temporary directory for its files,
// so nothing booked by one test is seen by another.
class Receive : public ::testing::Test {
protected:
    void SetUp() override { m_fixture.createTable(kStock); }

    // The stream is a temporary that closes at the end of its statement, so the contents are on
    // disk before the path is returned. A second call with the same name replaces the file.
    std::string file(const std::string& name, const std::string& contents) const
    {
        const std::string path = m_files.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::trunc) << contents;
        return path;
    }
    // Opens the table anew for each delivery and lets a GoodsFileError through to the test.
    Delivery receive(const std::string& path) const
    {
        auto table = m_fixture.openStored();
        return receiveGoods(path, *table, {}, dataset::RegionalSettings());
    }

    GoodsFixture m_fixture;
    // The directory and the files in it are removed when the test ends.
    QTemporaryDir m_files;
};

TEST_F(Receive, eachProductReceivesItsRowsInOneBatch)
{
    // Article 1 gets 2,5 + 0,5 = 3 kg. Its second row has another name and the price 999, and
    // neither changes the product, because the article decides. Скобы is in no stock, so its price
    // makes it a new product, with 3 + 1 = 4 kg from two rows of one price.
    const std::string path = file("поставка.csv", "Артикул;Наименование;Количество, кг;Цена, руб\n"
                                                  "1;;2,5;\n"
                                                  ";Шурупы;4;\n"
                                                  ";Скобы;3;12,5\n"
                                                  "1;Не то имя;0,5;999\n"
                                                  ";Скобы;1;12,5\n");
    // This handle serves to read the journal; receive() opens another for the booking. The last
    // entry is noted before the delivery so that the lines of the stock's creation stay out of the
    // comparison.
    auto table = m_fixture.openStored();
    const std::int64_t before = testsupport::lastJournalEntry(*table);
    const Delivery delivery = receive(path);
    // The new product counts among the three received as well as being the one added.
    EXPECT_EQ(delivery.products, 3u);
    EXPECT_EQ(delivery.added, 1u);
    EXPECT_EQ(m_fixture.storedGoods(GoodsFixture::Detail::WithQuantity),
              (std::vector<std::string>{"1:Гвозди:13", "2:Шурупы:9", "3:шурупы:1", "4:Скобы:4"}));
    // The new product is inserted first with a quantity of 0, and its 4 kg then arrive by a
    // receipt like the others'. Each receipt is two lines: the quantity before and after, then the
    // batch line with the quantity received and the file's name. For article 1 that is 10->13 and
    // 3.
    EXPECT_EQ(
        journalSince(*table, before),
        (std::vector<std::string>{"4 insert Name ->Скобы", "4 insert Kol ->0", "4 insert Cena ->12.5",
                                  "1 receipt Kol 10->13", "1 receipt # 3->поставка.csv", "2 receipt Kol 5->9",
                                  "2 receipt # 4->поставка.csv", "4 receipt Kol 0->4", "4 receipt # 4->поставка.csv"}));
    // Here the '#' fields are kept whole, unlike in journalSince, and gathered in a set: three
    // receipts with one token leave one element.
    std::set<std::string> tokens;
    for (const engine::JournalEntry& line : testsupport::allJournalLines(*table)) {
        if (line.field.rfind('#', 0) == 0) {
            tokens.insert(line.field);
        }
    }
    EXPECT_EQ(tokens.size(), 1u) << "one batch";
}

TEST_F(Receive, aWorkbookIsReceivedAsACsvFileIs)
{
    const std::string path = m_files.path().toStdString() + "/delivery.xlsx";
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    worksheet_write_string(sheet, 0, 0, "Наименование", nullptr);
    worksheet_write_string(sheet, 0, 1, "Количество, кг", nullptr);
    worksheet_write_string(sheet, 1, 0, "Гвозди", nullptr);
    // The cell holds a number, so no decimal sign is involved: 10 + 0.25 gives 10.25.
    worksheet_write_number(sheet, 1, 1, 0.25, nullptr);
    // Closing is what writes the file, so it must come before receive().
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    EXPECT_EQ(receive(path).products, 1u);
    EXPECT_EQ(m_fixture.storedGoods(GoodsFixture::Detail::WithQuantity),
              (std::vector<std::string>{"1:Гвозди:10.25", "2:Шурупы:5", "3:шурупы:1"}));
}

TEST_F(Receive, aFileWithOneBadRowBooksNothing)
{
    const std::string header = "Number,Name,Kol,Cena\n";
    const std::string good = "1,,1,\n,Шурупы,1,\n,Скобы,1,2\n";
    const std::vector<std::pair<std::string, std::string>> files = {
        {header + good + "7,,1,\n", "line 5, column Number: no product has the article 7"},
        {header + good + "1.5,,1,\n", "line 5, column Number: '1.5' is not an article number"},
        {header + good + ",Болты,1,\n",
         "line 5, column Name: no product is named 'Болты', and the row has no price to make it a new one"},
        {header + good + ",Скобы,1,3\n", "line 5, column Cena: 'Скобы' is new at line 4 with another price"},
        {header + good + "2,,x,\n", "line 5, column Kol: 'x' is not a number"},
        {header + good + "2,,-1,\n", "line 5, column Kol: a delivery brings no less than 0"},
        {header + good + ",,1,\n", "line 5, column Name: a value is required, or an article in column Number"},
        {"Name,Kol\nГвозди,1\nГвозди,1\nГвозди,1\nГвозди,1\nГвозди,1\nшурупы,1\nШУРУПЫ,1\n",
         "line 8, column Name: no product is named 'ШУРУПЫ', and the row has no price to make it a new one"},
        {"Name,Cena\nГвозди,1\n", "line 1: the header has no column Kol (nor Количество, кг)"},
        {"Kol,Cena\n1,1\n", "line 1: the header has no column Name (nor Наименование)"},
    };
    auto table = m_fixture.openStored();
    // Noted once for all the files: as none may write to the journal, it stays the last entry
    // through the whole loop.
    const std::int64_t before = testsupport::lastJournalEntry(*table);
    for (const auto& [contents, error] : files) {
        SCOPED_TRACE(error);
        try {
            receive(file("bad.csv", contents));
            // Reached only if nothing was thrown. It records a failure without leaving the loop,
            // so the remaining files are still tried.
            ADD_FAILURE() << "received";
        } catch (const GoodsFileError& failure) {
            EXPECT_EQ(failure.what(), error);
        }
        EXPECT_EQ(m_fixture.storedGoods(GoodsFixture::Detail::WithQuantity),
                  (std::vector<std::string>{"1:Гвозди:10", "2:Шурупы:5", "3:шурупы:1"}));
        EXPECT_EQ(journalSince(*table, before), std::vector<std::string>{});
    }
}

// Two products of one name, letter case and all, are told apart by article only.
TEST_F(Receive, aNameTwoProductsShareIsRefused)
{
    // Adds a second product with the very name of article 1, so the exact name no longer picks
    // one.
    m_fixture.insertElsewhere({"Гвозди", 1, 1});
    try {
        receive(file("same.csv", "Name,Kol\nГвозди,1\n"));
        ADD_FAILURE() << "received";
    } catch (const GoodsFileError& failure) {
        EXPECT_STREQ(failure.what(),
                     "line 2, column Name: more than one product is named 'Гвозди': name it by its article");
    }
}

std::vector<std::string> shown(const std::vector<CountedQuantity>& quantities)
{
    std::vector<std::string> lines;
    for (const CountedQuantity& quantity : quantities) {
        lines.push_back(std::to_string(quantity.number) + ":" + std::to_string(quantity.counted));
    }
    return lines;
}

// Counted quantities read from a hand scanner's file: an article and a quantity a row, the rows
// of one article added up; a file with one bad row gives nothing.
class CountedFile : public Receive {
protected:
    std::vector<CountedQuantity> read(const std::string& path) const
    {
        auto table = m_fixture.openStored();
        return readCountedQuantities(path, *table, {}, dataset::RegionalSettings());
    }
};

TEST_F(CountedFile, eachArticleAddsUpItsRows)
{
    // Article 3 adds up 2,5 + 0,25 + 1 = 3,75 over rows that are not adjacent, and the empty line
    // between them is passed over. The result is in order of article, although 3 comes first in
    // the file.
    const std::string path = file("сканер.csv", "Артикул;Наименование;Количество, кг\n"
                                                "3;;2,5\n"
                                                "1;Гвозди;4\n"
                                                "3;;0,25\n"
                                                "\n"
                                                "3;;1\n");
    EXPECT_EQ(shown(read(path)), (std::vector<std::string>{"1:4.000000", "3:3.750000"}));
}

TEST_F(CountedFile, aWorkbookIsReadAsACsvFileIs)
{
    const std::string path = m_files.path().toStdString() + "/scanner.xlsx";
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    // The quantity stands before the article here, so the columns must be found by their titles
    // and not by their places. Article 2 gets 0.5 + 0.25 = 0.75.
    worksheet_write_string(sheet, 0, 0, "Kol", nullptr);
    worksheet_write_string(sheet, 0, 1, "Number", nullptr);
    worksheet_write_number(sheet, 1, 0, 0.5, nullptr);
    worksheet_write_number(sheet, 1, 1, 2, nullptr);
    worksheet_write_number(sheet, 2, 0, 0.25, nullptr);
    worksheet_write_number(sheet, 2, 1, 2, nullptr);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    EXPECT_EQ(shown(read(path)), (std::vector<std::string>{"2:0.750000"}));
}

TEST_F(CountedFile, aFileWithOneBadRowGivesNothing)
{
    const std::string header = "Number,Kol\n";
    const std::string good = "1,1\n2,1.5\n";
    // A count needs the article itself: a file with names but no Number column is refused at its
    // header, where a delivery would accept it.
    const std::vector<std::pair<std::string, std::string>> files = {
        {header + good + "7,1\n", "line 4, column Number: no product has the article 7"},
        {header + good + "1,x\n", "line 4, column Kol: 'x' is not a number"},
        {header + good + "1,-1\n", "line 4, column Kol: a count finds no less than 0"},
        {header + good + ",1\n", "line 4, column Number: a value is required"},
        {header + good + "2,\n", "line 4, column Kol: a value is required"},
        {header + good + "2.5,1\n", "line 4, column Number: '2.5' is not an article number"},
        {"Name,Kol\nГвозди,1\n", "line 1: the header has no column Number (nor Артикул)"},
        {"Number,Cena\n1,1\n", "line 1: the header has no column Kol (nor Количество, кг)"},
    };
    for (const auto& [contents, error] : files) {
        SCOPED_TRACE(error);
        try {
            read(file("bad.csv", contents));
            ADD_FAILURE() << "read";
        } catch (const GoodsFileError& failure) {
            EXPECT_EQ(failure.what(), error);
        }
    }
}

}  // namespace
