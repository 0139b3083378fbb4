/*
 * Plays one clerk of the load test: random saves and moves on a shared table, then a wait until
 * the rows in its window equal the stored ones. Each step works through m_goods and logs a save
 * only after the call that made it has returned, so a save that throws is not logged as done. The
 * counters m_saves and m_products, joined with the clerk's index, make prices, notes and product
 * names unique, which lets the test trace each to one save. ClerkLog carries the results between
 * processes as text, so write() and read() must agree on the order of fields.
 */
#include "loadclerk.h"

#include <engine/engineerror.h>
#include <engine/journal.h>
#include <engine/lockwait.h>
#include <engine/session.h>
#include <stock/goodsschema.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <thread>

namespace loadtest {

namespace {

constexpr int kWindowRows = 9;

std::int64_t microsecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// A clerk who answers "wait" whenever the window asks, for up to two minutes: a busy table
// slows a save down but never refuses it.
class PatientWaiter : public engine::LockWaiter {
public:
    bool keepWaiting(std::chrono::milliseconds waited, engine::LockHeld) override
    {
        return waited < std::chrono::minutes(2);
    }
    void waitEnded() override {}
};

// Shown and stored rows both pass through here, so equal values give equal text and rows can be
// compared as strings.
std::string rowText(std::int64_t record, const std::string& name, double kol, double cena)
{
    return std::to_string(record) + ":" + name + ":" + *engine::journalText(kol) + ":" + *engine::journalText(cena);
}

// Where the rows a window shows part from the stored ones: "row 3 of the window shows 7:Болты:4:3,
// the table holds 7:Болты:4.5:3".
std::string firstDifference(const std::vector<std::string>& shown, const std::vector<std::string>& stored)
{
    // Stops at the first unequal pair or at the end of the shorter list; a side that has run out
    // is reported as "nothing". Rows count from 0.
    std::size_t row = 0;
    while (row < shown.size() && row < stored.size() && shown[row] == stored[row]) {
        ++row;
    }
    const auto at = [row](const std::vector<std::string>& rows) {
        return row < rows.size() ? rows[row] : std::string("nothing");
    };
    return "row " + std::to_string(row) + " of the window shows " + at(shown) + ", the table holds " + at(stored);
}

}  // namespace

// Writes one line for each entry, its kind first and free text last, because names and notes may
// hold spaces: six quarters received in record 3 give "move 3 6 1200 накладная 4-17".
void ClerkLog::write(const std::string& path) const
{
    std::ofstream out(path);
    for (const NewProduct& product : inserted) {
        out << "insert " << product.took << ' ' << product.name << '\n';
    }
    for (const Price& price : prices) {
        out << "price " << price.record << ' ' << price.price << ' ' << price.took << '\n';
    }
    for (const Price& price : refused) {
        out << "refused " << price.record << ' ' << price.price << ' ' << price.took << '\n';
    }
    for (const Movement& movement : movements) {
        out << "move " << movement.record << ' ' << movement.quarters << ' ' << movement.took << ' ' << movement.comment
            << '\n';
    }
    // Written even when all counts are zero, as read() takes a log without this line or a failure
    // for a missing one.
    out << "counts " << refusedOverPrice << ' ' << moves << ' ' << refreshes << ' ' << caughtUp << '\n';
    if (!failure.empty()) {
        // A line break inside the message would end the entry early, and read() would drop the
        // rest as lines of unknown kind.
        std::string oneLine = failure;
        std::replace(oneLine.begin(), oneLine.end(), '\n', '/');
        out << "failure " << oneLine << '\n';
    }
}

ClerkLog ClerkLog::read(const std::string& path)
{
    ClerkLog log;
    std::ifstream in(path);
    bool counted = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        // Skips the blank after the last number, then takes everything to the end of the line,
        // spaces included.
        const auto rest = [&fields] {
            std::string text;
            std::getline(fields >> std::ws, text);
            return text;
        };
        if (kind == "insert") {
            NewProduct& product = log.inserted.emplace_back();
            fields >> product.took;
            product.name = rest();
        } else if (kind == "price" || kind == "refused") {
            Price& price = (kind == "price" ? log.prices : log.refused).emplace_back();
            fields >> price.record >> price.price >> price.took;
        } else if (kind == "move") {
            Movement& movement = log.movements.emplace_back();
            fields >> movement.record >> movement.quarters >> movement.took;
            movement.comment = rest();
        } else if (kind == "counts") {
            fields >> log.refusedOverPrice >> log.moves >> log.refreshes >> log.caughtUp;
            counted = true;
        } else if (kind == "failure") {
            log.failure = rest();
        }
    }
    // A file that can't be opened gives no lines and ends here too. A failure the clerk wrote
    // itself is kept.
    if (!counted && log.failure.empty()) {
        log.failure = "no log at " + path;
    }
    return log;
}

// Keeps references to `goods` and `log`, so both must outlive the clerk. The fixed seed gives a
// clerk the same random sequence in each run; it starts from 1 because this generator treats seed
// 0 as 1, and clerks 0 and 1 would otherwise draw alike.
Clerk::Clerk(const engine::Location& location, const std::vector<testsupport::Product>& goods, int index, int clerks,
             ClerkLog& log)
    : m_location(location),
      m_startingGoods(goods),
      m_index(index),
      m_clerks(clerks),
      m_log(log),
      m_goods(kWindowRows, location),
      m_random(static_cast<std::minstd_rand::result_type>(index + 1))
{
    // Static because the engine is given its address, which must stay valid after the constructor
    // returns.
    static PatientWaiter waiter;
    engine::setLockWaiter(&waiter);
    if (index % 2 == 1) {
        m_goods.table().setIndexFieldNames(QStringLiteral("Name"));
    }
    m_goods.table().open();
}

void Clerk::work(Clock::time_point until)
{
    // The mix of a busy day: of eight steps two change a price, two book goods in or out, one
    // adds a product and three move about.
    static constexpr std::array<void (Clerk::*)(), 8> kSteps = {
        &Clerk::changePrice, &Clerk::changePrice, &Clerk::bookMovement, &Clerk::bookMovement,
        &Clerk::addProduct,  &Clerk::browse,      &Clerk::browse,       &Clerk::browse,
    };
    // The time is checked only between steps, so a step already begun is finished, even if its
    // save has to wait past `until`.
    while (Clock::now() < until) {
        (this->*kSteps[static_cast<std::size_t>(below(kSteps.size()))])();
        m_log.refreshes += m_goods.table().refreshIfChangedElsewhere() ? 1 : 0;
    }
}

// The price of the record shown, as the clerk last saw it, to a value no other clerk saves.
void Clerk::changePrice()
{
    const stock::GoodsFields& fields = m_goods.fields();
    const std::int64_t record = currentNumber();
    const double shown = fields.cena->value().toDouble();
    // Divided by m_clerks, the price leaves m_index, so no two clerks share one: with 8 clerks,
    // clerk 3 saves 11, 19, 27 and so on. bookMovement() raises m_saves as well, which skips
    // prices but never repeats one.
    const int price = ++m_saves * m_clerks + m_index;
    m_goods.table().edit();
    fields.cena->setValue(static_cast<double>(price));
    const Clock::time_point start = Clock::now();
    try {
        m_goods.table().post();
        m_log.prices.push_back({record, price, microsecondsSince(start)});
    } catch (const engine::EngineError& error) {
        // Only a record changed by someone else is an expected refusal; other errors end the
        // clerk's work.
        if (error.code() != engine::kRecordChanged) {
            throw;
        }
        // Taken before cancel(), so that the time covers the refused save alone.
        const std::int64_t took = microsecondsSince(start);
        m_goods.table().cancel();
        m_log.refused.push_back({record, price, took});
        // Compares the price after cancel() with the one shown before the edit. Since clerks'
        // prices don't repeat, an unchanged price means that something else in the record had
        // changed.
        m_log.refusedOverPrice += fields.cena->value().toDouble() != shown ? 1 : 0;
    }
}

// A receipt of a quarter to two kilograms, or an issue of a quarter to one, of one of the
// starting goods, with a document no other movement names.
void Clerk::bookMovement()
{
    const std::int64_t record = 1 + below(static_cast<int>(m_startingGoods.size()));
    goTo(record);
    // Gives 1 to 8 or -1 to -4, never 0, so each movement changes the quantity. Quarters are exact
    // in binary, so the test's sums come out the same in whatever order the movements are added.
    const int quarters = below(2) == 0 ? 1 + below(8) : -1 - below(4);
    const std::string comment = "накладная " + std::to_string(m_index) + "-" + std::to_string(++m_saves);
    const Clock::time_point start = Clock::now();
    m_goods.table().moveQuantity(m_goods.fields().kol, quarters / 4.0, QString::fromStdString(comment));
    m_log.movements.push_back({record, quarters, comment, microsecondsSince(start)});
}

// A product of one kilogram at one rouble under a name no other clerk gives.
void Clerk::addProduct()
{
    // The hyphen keeps clerk 1's eleventh product, "Л1-11", apart from clerk 11's first, "Л11-1".
    const std::string name = "Л" + std::to_string(m_index) + "-" + std::to_string(++m_products);
    const stock::GoodsFields& fields = m_goods.fields();
    m_goods.table().insert();
    fields.name->setValue(QString::fromStdString(name));
    fields.kol->setValue(1.0);
    fields.cena->setValue(1.0);
    const Clock::time_point start = Clock::now();
    m_goods.table().post();
    m_log.inserted.push_back({name, microsecondsSince(start)});
}

void Clerk::browse()
{
    dataset::Table& table = m_goods.table();
    switch (below(4)) {
    case 0:
        // From four rows back to four rows on; a draw of 0 stays put but is still counted as a
        // move.
        table.moveBy(below(9) - 4);
        break;
    case 1:
        table.moveBy(below(2) == 0 ? kWindowRows : -kWindowRows);
        break;
    case 2:
        goTo(1 + below(static_cast<int>(m_startingGoods.size())));
        // Returns at once because goTo() has counted the move itself.
        return;
    default:
        below(2) == 0 ? table.first() : table.last();
        break;
    }
    ++m_log.moves;
}

// One of the starting goods current, found by the key of the ordering.
void Clerk::goTo(std::int64_t number)
{
    // Record numbers start at 1, the vector at 0.
    const std::string& name = m_startingGoods.at(static_cast<std::size_t>(number - 1)).name;
    m_goods.table().findNearest({byName() ? QVariant(QString::fromStdString(name)) : QVariant(qlonglong(number))});
    ++m_log.moves;
    // A nearest match may be a neighbour, and a movement booked there would be logged under the
    // wrong record, so the number is checked.
    if (currentNumber() != number) {
        throw std::runtime_error("looked for record " + std::to_string(number) + ", found " + m_goods.current());
    }
}

void Clerk::catchUp(std::chrono::seconds patience)
{
    // The stored rows are read through a table opened separately from the window's, so the window
    // isn't compared with itself.
    const auto table = testsupport::testSession().open(m_location, stock::kTableName);
    const Clock::time_point start = Clock::now();
    for (;;) {
        m_goods.table().refreshIfChangedElsewhere();
        const std::vector<std::string> shown = shownRows();
        const std::vector<std::string> stored = storedRowsFromTheFirstShown(*table);
        if (shown == stored) {
            m_log.caughtUp = microsecondsSince(start);
            return;
        }
        // Checked only after a failed comparison, so the rows are compared at least once however
        // short the patience.
        if (Clock::now() - start > patience) {
            throw std::runtime_error(firstDifference(shown, stored));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::int64_t Clerk::currentNumber()
{
    return m_goods.fields().number->value().toLongLong();
}

bool Clerk::byName()
{
    return m_goods.table().indexFieldNames() == QStringLiteral("Name");
}

// Gives 0 to bound - 1, both ends included, so `bound` must be at least 1.
int Clerk::below(int bound)
{
    return std::uniform_int_distribution<int>(0, bound - 1)(m_random);
}

std::vector<std::string> Clerk::shownRows()
{
    const dataset::Table& table = m_goods.table();
    const stock::GoodsFields& fields = m_goods.fields();
    std::vector<std::string> rows;
    for (int row = 0; row < table.windowCount(); ++row) {
        const auto value = [&](const dataset::Field* field) { return table.valueAt(row, table.indexOf(field)); };
        rows.push_back(rowText(table.numberAt(row).value(), value(fields.name).toString().toStdString(),
                               value(fields.kol).toDouble(), value(fields.cena).toDouble()));
    }
    return rows;
}

// As many rows of `stored` as the window shows, in its order from the record in its first row on.
std::vector<std::string> Clerk::storedRowsFromTheFirstShown(engine::StoredTable& stored)
{
    const dataset::Table& table = m_goods.table();
    const std::string keyColumn = byName() ? "Name" : "Number";
    // Takes the first index that leads with the column the window is ordered by, so that both
    // lists run in the same order.
    const auto index = std::find_if(stored.indexes().begin(), stored.indexes().end(),
                                    [&](const engine::IndexDef& each) { return each.fields.front() == keyColumn; });
    // Ordered by number, the key stays blank, as the record number in the position below is enough
    // to find the row. The window must have at least one row, since row 0 is read here.
    const engine::Value key =
        byName() ? engine::Value(table.valueAt(0, table.indexOf(m_goods.fields().name)).toString().toStdString())
                 : engine::Value();
    const engine::ReadFrom first{{key, table.numberAt(0).value()}, true};
    std::vector<std::string> rows;
    for (const engine::Row& row :
         stored.read(*index, std::nullopt, engine::Direction::Forward, first, table.windowCount())) {
        // Values 1 to 3 are name, quantity and price, the order in which shownRows() passes them.
        rows.push_back(rowText(row.number, engine::asText(row.values[1]), std::get<double>(row.values[2]),
                               std::get<double>(row.values[3])));
    }
    return rows;
}

}  // namespace loadtest
