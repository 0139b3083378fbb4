// Printed reports, read back from the PDF's text: the goods list holds the grid's rows in each
// ordering and range, in the user's formats, across page breaks, with an exact total; the
// count sheet's columns, page totals and closing lines; sklad-admin report writes the same list.
#include "testsupport.h"

#include <dataset/numberformat.h>
#include <report/countdifferences.h>
#include <report/countlines.h>
#include <report/countsheet.h>
#include <report/goodslist.h>
#include <report/pdffile.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

// Strings in failures as text.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using testsupport::Product;

// The text of a PDF file laid out as printed, its pages parted by form feeds.
QString pdfText(const QString& path)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(pdftotext.waitForFinished(60000)) << "pdftotext did not finish";
    EXPECT_EQ(pdftotext.exitCode(), 0) << pdftotext.readAllStandardError().toStdString();
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// A line with its runs of spaces (no-break ones too) made one space.
QString simplified(QString line)
{
    line.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
    return line.simplified();
}

// The lines of a page's text, simplified, the empty ones left out.
QStringList linesOf(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!simplified(line).isEmpty()) {
            lines << simplified(line);
        }
    }
    return lines;
}

// The lines that start with a digit: a report's rows (the line counts of page totals aside).
QStringList rowLines(const QStringList& lines)
{
    QStringList rows;
    for (const QString& line : lines) {
        if (!line.isEmpty() && line.front().isDigit()) {
            rows << line;
        }
    }
    return rows;
}

// 130 products, three pages of a list: names repeated (ties broken by number across the
// reads of a page), Cyrillic with Ё, prices repeated, quantities with fractions.
std::vector<Product> manyProducts()
{
    const char* names[] = {"Гвозди", "Болты М8", "Ёрш", "Шайбы", "Цемент", "Гвозди", "Яблоки", "Абрикосы"};
    std::vector<Product> products;
    for (int i = 0; i < 130; ++i) {
        products.push_back({names[i % 8], 0.25 * (i % 17) + i, 10.5 * (i % 9) + 0.95});
    }
    return products;
}

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override { dataset::RegionalSettings::setSystem(testsupport::russianSettings()); }
    void TearDown() override { dataset::RegionalSettings::setSystem(dataset::RegionalSettings()); }

    // Opens Table1 on the fixture's table with `products`, ordered and ranged as given.
    void openTable(const std::vector<Product>& products, const QString& order = QStringLiteral("Number"),
                   const QVariantList& range = {})
    {
        m_fixture.createTable(products);
        m_goods = std::make_unique<testsupport::GoodsTable>(5);
        m_goods->table().open();
        m_goods->table().setIndexFieldNames(order);
        if (!range.isEmpty()) {
            m_goods->table().setRange({range[0]}, {range[1]});
        }
    }

    // The grid's rows: each record of the ordering and range, its fields' display texts.
    QStringList gridRows()
    {
        dataset::Table& table = m_goods->table();
        QStringList rows;
        table.first();
        for (bool more = !table.isEmpty(); more; more = !table.isLast(), table.next()) {
            QStringList cells;
            for (int field = 0; field < table.fieldCount(); ++field) {
                cells << table.field(field)->displayText();
            }
            rows << simplified(cells.join(QLatin1Char(' ')));
        }
        return rows;
    }

    report::GoodsSelection selection() { return report::GoodsSelection::shownBy(m_goods->table(), m_goods->fields()); }

    // The report saved as a PDF and read back, a page per entry.
    QStringList printed(report::ReportSource& source)
    {
        const QString path = m_dir.filePath(QStringLiteral("report.pdf"));
        report::savePdf(path, source);
        QStringList pages = pdfText(path).split(QLatin1Char('\f'));
        pages.removeAll(QString());
        return pages;
    }

    testsupport::GoodsFixture m_fixture;
    std::unique_ptr<testsupport::GoodsTable> m_goods;
    QTemporaryDir m_dir;
};

struct ListCase {
    const char* name;
    const char* order;
    QVariantList range;
    const char* rangeLine;  // the title's, or none
    int pages;
};

class GoodsListTest : public ReportTest, public ::testing::WithParamInterface<ListCase> {};

// The sum of shown amounts, added up as a clerk adds up the printed column.
QString sumOfShown(const QStringList& amounts)
{
    std::int64_t sum = 0;
    for (const QString& amount : amounts) {
        QString digits = amount;
        digits.remove(QStringLiteral(" ₽")).remove(QLatin1Char(' '));
        sum += dataset::parseCurrency(digits, testsupport::russianSettings()).value();
    }
    return dataset::formatCurrencyCount(sum, testsupport::russianSettings());
}

TEST_P(GoodsListTest, holdsTheGridsRowsAndTheirTotal)
{
    const ListCase& given = GetParam();
    openTable(manyProducts(), QString::fromLatin1(given.order), given.range);
    const QStringList grid = gridRows();
    ASSERT_FALSE(grid.isEmpty());
    report::GoodsList list(selection(), QDateTime(QDate(2027, 1, 4), QTime(9, 30)));
    const QStringList pages = printed(list);

    QStringList rows;
    for (const QString& page : pages) {
        rows += rowLines(linesOf(page));
    }
    EXPECT_EQ(rows, grid);
    EXPECT_EQ(pages.size(), given.pages);
    for (int page = 0; page < pages.size(); ++page) {
        EXPECT_TRUE(linesOf(pages[page]).contains(QStringLiteral("Страница %1").arg(page + 1))) << page;
    }
    const QStringList title = linesOf(pages.front()).mid(0, 5);
    EXPECT_EQ(title.mid(0, 2), (QStringList{"Список товаров", "Напечатан 04.01.2027 09:30"}));
    EXPECT_EQ(title.contains(QString::fromUtf8(given.rangeLine)), given.rangeLine[0] != '\0')
        << title.join('|').toStdString();

    const QRegularExpression amount(QStringLiteral("\\d[\\d ]*,\\d\\d ₽$"));
    QStringList totals;
    for (const QString& row : grid) {
        totals << amount.match(row).captured(0);
    }
    EXPECT_EQ(linesOf(pages.back()).filter(QStringLiteral("Итого товаров")),
              QStringList{simplified(
                  QStringLiteral("Итого товаров: %1, на сумму %2").arg(grid.size()).arg(sumOfShown(totals)))});
}

INSTANTIATE_TEST_SUITE_P(OrderingsAndRanges, GoodsListTest,
                         ::testing::Values(ListCase{"byNumber", "Number", {}, "", 3},
                                           ListCase{"byName", "Name", {}, "", 3},
                                           ListCase{"byPrice", "Cena", {}, "", 3},
                                           ListCase{"namesRange",
                                                    "Name",
                                                    {QStringLiteral("Б"), QStringLiteral("Гвозди")},
                                                    "Диапазон: наименования от «Б» до «Гвозди»",
                                                    2},
                                           ListCase{"pricesRange",
                                                    "Cena",
                                                    {22.0, 53.45},
                                                    "Диапазон: цены от «22,00 ₽» до «53,45 ₽»",
                                                    1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Each row's total counts as shown: a column of amounts rounded for show adds up to what the
// list prints, where the sum of the unrounded products (0,115 ₽ here) would not.
TEST_F(ReportTest, totalIsTheSumOfTheShownAmounts)
{
    std::vector<Product> products(3, Product{"Мел", 1, 0.005});
    products.insert(products.end(), 10, Product{"Песок", 0.1, 0.1});
    openTable(products);
    report::GoodsList list(selection(), QDateTime::currentDateTime());
    const QStringList lines = linesOf(printed(list).join(QString()));
    EXPECT_TRUE(lines.contains(QStringLiteral("1 Мел 1 0,01 ₽ 0,01 ₽"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Итого товаров: 13, на сумму 0,13 ₽")))
        << lines.join('\n').toStdString();
}

// Ten million goods of a few hundred million roubles each add up beyond what one amount holds
// (922 337 203 685 477 ₽ in ten-thousandths): the sum still comes out exact, to the kopeck.
TEST(MoneySumTest, addsUpBeyondTheRangeOfOneAmount)
{
    const dataset::RegionalSettings settings = testsupport::russianSettings();
    report::MoneySum sum(settings);
    for (int i = 0; i < 10000; ++i) {
        sum.add(123456789012.34);
    }
    sum.add(-0.01);
    EXPECT_EQ(simplified(sum.text()), QStringLiteral("1 234 567 890 123 399,99 ₽"));
}

struct LocaleCase {
    const char* locale;
    const char* row;
    const char* closing;
};

class ReportLocaleTest : public ReportTest, public ::testing::WithParamInterface<LocaleCase> {};

// The list writes numbers in the user's conventions, as the grid shows them.
TEST_P(ReportLocaleTest, writesNumbersAsTheUsersLocale)
{
    if (!testsupport::useLocale(GetParam().locale)) {
        GTEST_SKIP() << GetParam().locale << " is not installed";
    }
    dataset::RegionalSettings::setSystem(dataset::RegionalSettings::fromLocale());
    testsupport::useLocale("C");
    openTable({{"Гвозди", 1234.5, 1000.5}, {"Мел", 2, 0.25}});
    report::GoodsList list(selection(), QDateTime::currentDateTime());
    const QStringList lines = linesOf(printed(list).join(QString()));
    EXPECT_EQ(rowLines(lines).value(0), QString::fromUtf8(GetParam().row));
    EXPECT_EQ(lines.filter(QStringLiteral("Итого товаров")), QStringList{QString::fromUtf8(GetParam().closing)});
}

INSTANTIATE_TEST_SUITE_P(Locales, ReportLocaleTest,
                         ::testing::Values(LocaleCase{"ru_RU.UTF-8",
                                                      "1 Гвозди 1234,5 1 000,50 ₽ 1 235 117,25 ₽",
                                                      "Итого товаров: 2, на сумму 1 235 117,75 ₽"},
                                           LocaleCase{"en_US.UTF-8", "1 Гвозди 1234.5 $1,000.50 $1,235,117.25",
                                                      "Итого товаров: 2, на сумму $1,235,117.75"}),
                         [](const auto& info) { return std::string(info.param.locale).substr(0, 5); });

// The count sheet numbers its lines through the pages, leaves the counted quantity and the
// difference blank, closes each page with its line count and quantity on record, and the
// sheet with its totals and the lines to sign.
TEST_F(ReportTest, countSheetTotalsEachPage)
{
    const std::vector<Product> products = manyProducts();
    openTable(products);
    report::CountSheet sheet(selection(), QDateTime(QDate(2027, 1, 4), QTime(9, 30)));
    const QStringList pages = printed(sheet);
    ASSERT_EQ(pages.size(), 3);
    const auto kolText = [](double kol) { return dataset::formatGeneral(kol, testsupport::russianSettings()); };
    int line = 0;
    double allKol = 0;
    for (const QString& page : pages) {
        const QStringList lines = linesOf(page);
        double pageKol = 0;
        int pageLines = 0;
        for (const QString& row : rowLines(lines)) {
            const Product& product = products.at(std::size_t(line));
            ++line;
            ++pageLines;
            pageKol += product.kol;
            EXPECT_TRUE(row.startsWith(QStringLiteral("%1 %1 %2 %3 ")
                                           .arg(line)
                                           .arg(QString::fromStdString(product.name), kolText(product.kol))))
                << row.toStdString();
            EXPECT_TRUE(row.endsWith(QStringLiteral(" ₽"))) << "nothing after the price: " << row.toStdString();
        }
        allKol += pageKol;
        EXPECT_EQ(lines.filter(QStringLiteral("Итого по странице")),
                  QStringList{QStringLiteral("Итого по странице: %1 %2").arg(pageLines).arg(kolText(pageKol))});
    }
    EXPECT_EQ(line, int(products.size()));
    const QStringList closing = linesOf(pages.back());
    const QString sheetTotal = QStringLiteral("Всего по описи: 130, по учёту %1 кг на сумму ").arg(kolText(allKol));
    EXPECT_TRUE(closing.filter(QStringLiteral("Всего по описи")).value(0).startsWith(sheetTotal))
        << closing.join('\n').toStdString();
    for (const char* signer : {"Председатель комиссии", "Члены комиссии", "Материально ответственное лицо"}) {
        EXPECT_EQ(closing.filter(QString::fromUtf8(signer)).size(), 1) << signer;
    }
    EXPECT_EQ(linesOf(pages.front()).value(0), QStringLiteral("Инвентаризационная опись"));
}

// The differences report of a count typed into `counted` (article, quantity), read back.
class DifferencesTest : public ReportTest {
protected:
    QStringList differences(const std::vector<std::pair<std::int64_t, double>>& counted)
    {
        dataset::Table& table = m_goods->table();
        const engine::StockCount count = table.startCount(QStringLiteral("Пересчёт 04.01.2027 09:30"));
        for (const auto& [number, quantity] : counted) {
            table.countRecord(count.id, number, quantity);
        }
        report::CountDifferences report(
            std::make_unique<report::CountLines>(
                table.storedTable(), count.id, m_goods->fields(),
                QStringList{QStringLiteral("Пересчёт: ") + QString::fromStdString(count.title)}),
            m_goods->fields(), QDateTime(QDate(2027, 1, 4), QTime(10, 0)));
        return printed(report);
    }
};

// Only products counted otherwise than on record are listed, numbered, each difference in its
// column, exact as typed (10,3 - 10,1 is 0,2, not the 0,200000000000001 of doubles); the totals
// are those of the printed figures, to the milligram and the kopeck.
TEST_F(DifferencesTest, listsEachDifferenceAndTheirExactTotals)
{
    openTable({{"Гвозди", 10, 95}, {"Шурупы", 5, 180.5}, {"Болты", 10.1, 40}, {"Мел", 0.1, 0.05}, {"Песок", 0.2, 1}});
    const QStringList lines = linesOf(differences({{1, 9.5}, {2, 5}, {3, 10.3}, {4, 0}, {5, 0}}).join(QString()));
    EXPECT_EQ(lines.mid(0, 3),
              (QStringList{QStringLiteral("Ведомость расхождений"), QStringLiteral("Составлена 04.01.2027 10:00"),
                           QStringLiteral("Пересчёт: Пересчёт 04.01.2027 09:30")}));
    EXPECT_EQ(rowLines(lines), (QStringList{QStringLiteral("1 1 Гвозди 10 9,5 0,5 47,50 ₽"),
                                            QStringLiteral("2 3 Болты 10,1 10,3 0,2 8,00 ₽"),
                                            QStringLiteral("3 4 Мел 0,1 0 0,1 0,01 ₽"),
                                            QStringLiteral("4 5 Песок 0,2 0 0,2 0,20 ₽")}));
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^(Товаров|Недостача:|Излишек:)"))),
              (QStringList{QStringLiteral("Товаров с расхождениями: 4"),
                           QStringLiteral("Недостача: 0,8 кг на сумму 47,71 ₽"),
                           QStringLiteral("Излишек: 0,2 кг на сумму 8,00 ₽")}));
}

// A count of many products runs over pages, numbered through them, read a batch at a time.
TEST_F(DifferencesTest, numbersItsLinesAcrossPages)
{
    const std::vector<Product> products = manyProducts();
    openTable(products);
    std::vector<std::pair<std::int64_t, double>> counted;
    report::MoneySum surplus(dataset::RegionalSettings::system());
    for (std::size_t i = 0; i < products.size(); ++i) {
        counted.push_back({std::int64_t(i + 1), products[i].kol + 0.1});
        surplus.add(0.1 * products[i].cena);
    }
    const QStringList pages = differences(counted);
    ASSERT_GT(pages.size(), 1);
    QStringList numbers;
    for (const QString& row : rowLines(linesOf(pages.join(QString())))) {
        numbers << row.section(QLatin1Char(' '), 0, 0);
    }
    QStringList expected;
    for (std::size_t i = 1; i <= products.size(); ++i) {
        expected << QString::number(i);
    }
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(linesOf(pages.back()).filter(QStringLiteral("Излишек:")),
              QStringList{QStringLiteral("Излишек: 13 кг на сумму ") + simplified(surplus.text())});
}

// sklad-admin report, on table files (the tool is given the fixture's file).
class AdminReportOnFiles : public ReportTest {};

// The tool's list is the window's: the same rows and total for the same ordering and range.
TEST_F(AdminReportOnFiles, listsAsTheWindow)
{
    openTable(manyProducts(), QStringLiteral("Name"), {QStringLiteral("Б"), QStringLiteral("Гвозди")});
    report::GoodsList list(selection(), QDateTime::currentDateTime());
    const QStringList window = linesOf(printed(list).join(QString()));
    const QString path = m_dir.filePath(QStringLiteral("admin.pdf"));
    QProcess admin;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
    admin.setProcessEnvironment(environment);
    admin.start(QStringLiteral(SKLAD_ADMIN),
                {QStringLiteral("report"), QString::fromStdString(m_fixture.tablePath()), path,
                 QStringLiteral("--names"), QStringLiteral("Б"), QStringLiteral("Гвозди")});
    ASSERT_TRUE(admin.waitForFinished(60000));
    ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();
    EXPECT_EQ(admin.readAllStandardError(), QByteArray());
    const QStringList tool = linesOf(pdfText(path));
    if (!testsupport::useLocale("ru_RU.UTF-8")) {
        GTEST_SKIP() << "ru_RU.UTF-8 is not installed";
    }
    testsupport::useLocale("C");
    EXPECT_EQ(rowLines(tool), rowLines(window));
    EXPECT_EQ(tool.filter(QStringLiteral("Итого")), window.filter(QStringLiteral("Итого")));
    EXPECT_TRUE(tool.contains(QStringLiteral("Диапазон: наименования от «Б» до «Гвозди»")));
}

TEST_F(AdminReportOnFiles, refusesAnOrderOrRangeItDoesNotKnow)
{
    m_fixture.createTable({{"Мел", 1, 2}});
    for (const QStringList& options : {QStringList{"--prices", "дёшево", "10"}, QStringList{"--order", "weight"},
                                       QStringList{"--order", "price", "--names", "А", "Б"},
                                       QStringList{"--names", "А", "Б", "--prices", "1", "2"}}) {
        QProcess admin;
        admin.start(QStringLiteral(SKLAD_ADMIN),
                    QStringList{QStringLiteral("report"), QString::fromStdString(m_fixture.tablePath()),
                                m_dir.filePath(QStringLiteral("bad.pdf"))}
                        + options);
        ASSERT_TRUE(admin.waitForFinished(60000));
        EXPECT_EQ(admin.exitCode(), 2) << options.join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("bad.pdf"))));
    }
}

// A file of that name stays as it was unless --force is given, as with the tool's other files.
TEST_F(AdminReportOnFiles, replacesAFileOnlyWithForce)
{
    m_fixture.createTable({{"Мел", 1, 2}});
    const QString path = m_dir.filePath(QStringLiteral("goods.pdf"));
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();
    for (const auto& [force, exitCode] : {std::pair{false, 1}, std::pair{true, 0}}) {
        QStringList arguments{QStringLiteral("report"), QString::fromStdString(m_fixture.tablePath()), path};
        if (force) {
            arguments << QStringLiteral("--force");
        }
        QProcess admin;
        admin.start(QStringLiteral(SKLAD_ADMIN), arguments);
        ASSERT_TRUE(admin.waitForFinished(60000));
        EXPECT_EQ(admin.exitCode(), exitCode) << admin.readAllStandardError().toStdString();
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.read(4), force ? QByteArray("%PDF") : QByteArray("kept")) << "force " << force;
    }
}

}  // namespace

// Drawing text needs a GUI application, made before the tests and gone before the program's end,
// fonts and all; on the offscreen platform also where the build lists the tests.
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
