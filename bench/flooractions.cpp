// The floor of each action: the hand-written statements that fetch the rows the grid shows after
// it (and make the same durable write), on a connection set up as the engine's.
#include "actions.h"
#include "floor.h"
#include "goodsdata.h"
#include "goodswindow.h"

#include <memory>
#include <optional>

namespace bench {

namespace {

using benchmark::State;

// With nine visible rows this is (9 - 1) / 2 = 4, counted from zero: a window placed with it has
// four rows above the wanted record and four below.
constexpr int kMiddleRow = (kVisibleRows - 1) / 2;

// The record in the middle of the table, as the window's start position.
FloorRow middleRecord(Floor& db, const Goods& goods)
{
    FloorRow key;
    // For 1,000 records the key is number 500. The fetched row is returned whole, not just its
    // number, so callers can use it as the key in any order. at() throws if the window comes back
    // with fewer than five rows, so a tiny table stops the run instead of yielding a made-up
    // record.
    key.number = goods.count / 2;
    return db.cursor(Order::Number)->around(key, kMiddleRow, kVisibleRows).at(kMiddleRow);
}

void open(State& state, const Goods& goods)
{
    // The cursor comes from the connection, so it has to go first: close resets it first, and the
    // declaration order gives the same result if an exception leaves the function.
    std::unique_ptr<Floor> db;
    std::unique_ptr<FloorCursor> firstRows;
    const auto close = [&] {
        firstRows.reset();
        db.reset();
    };
    // The timed step covers connecting, making the cursor and fetching the first window. close
    // runs as the untimed preparation, so dropping the previous iteration's connection is not
    // counted; on the first iteration both pointers are still null and it does nothing.
    timeEach(state, close, [&] {
        db = openFloor(goods);
        firstRows = db->cursor(Order::Number);
        benchmark::DoNotOptimize(firstRows->first(kVisibleRows));
    });
    close();
}

void first(State& state, const Goods& goods)
{
    // Connection and cursor are made once, before timing, so unlike open only the fetch itself is
    // measured. The other actions below follow the same pattern.
    const auto db = openFloor(goods);
    const auto cursor = db->cursor(Order::Number);
    timeEach(state, [&] { benchmark::DoNotOptimize(cursor->first(kVisibleRows)); });
}

void last(State& state, const Goods& goods)
{
    const auto db = openFloor(goods);
    const auto cursor = db->cursor(Order::Number);
    timeEach(state, [&] { benchmark::DoNotOptimize(cursor->last(kVisibleRows)); });
}

// The rows a forward scroll starts with: the first of the table or, on a half-alike table in name
// or price order, the first of the records that share their key.
std::vector<FloorRow> firstShown(FloorCursor& cursor, const Goods& goods, Order order)
{
    if (!goods.halfAlike || order == Order::Number) {
        return cursor.first(kVisibleRows);
    }
    if (order == Order::Name) {
        return cursor.fromName(kAlikeName, kVisibleRows);
    }
    // Only the price is filled in. The number keeps its default because no particular record is
    // meant, just the place where the run of equal prices begins.
    FloorRow alike;
    alike.cena = kAlikePrice;
    return cursor.after(alike, kVisibleRows, true);
}

// The rows that come into view, read beyond the row at the grid's edge; from the start again
// once the table's end is reached.
void scroll(State& state, const Goods& goods, Order order, int distance)
{
    const auto db = openFloor(goods);
    const auto cursor = db->cursor(order);
    const bool forward = distance > 0;
    FloorRow edge;
    // Starting as true makes the first preparation choose the starting edge, through the same path
    // that later restarts the scroll.
    bool atEnd = true;
    const auto restartAtEnd = [&] {
        if (atEnd) {
            // The edge is the last row of the starting window, so the first timed read brings in
            // rows not yet shown. Going backward, this and the update below need back() to be the
            // row farthest in the direction of the scroll, or the scroll would not move on.
            edge = (forward ? firstShown(*cursor, goods, order) : cursor->last(kVisibleRows)).back();
            atEnd = false;
        }
    };
    timeEach(state, restartAtEnd, [&] {
        // Page down on 1,000 records in number order starts with edge 9, reads 10 to 18, then
        // continues from 18. The last page holds record 1000 alone; the read after it is empty, is
        // still timed, and sends the next preparation back to the start. The sign of distance
        // gives the direction and its size the number of rows.
        const auto rows = forward ? cursor->after(edge, distance) : cursor->before(edge, -distance);
        atEnd = rows.empty();
        if (!atEnd) {
            edge = rows.back();
        }
    });
}

void next(State& state, const Goods& goods)
{
    scroll(state, goods, Order::Number, 1);
}
void prior(State& state, const Goods& goods)
{
    scroll(state, goods, Order::Number, -1);
}
void pageDown(State& state, const Goods& goods)
{
    scroll(state, goods, Order::Number, kVisibleRows);
}
void pageUp(State& state, const Goods& goods)
{
    scroll(state, goods, Order::Number, -kVisibleRows);
}
void pageDownByName(State& state, const Goods& goods)
{
    scroll(state, goods, Order::Name, kVisibleRows);
}
void pageDownByPrice(State& state, const Goods& goods)
{
    scroll(state, goods, Order::Cena, kVisibleRows);
}

// A step of the dragged thumb: the window around the number that far along the table.
void thumbDrag(State& state, const Goods& goods)
{
    const auto db = openFloor(goods);
    const auto cursor = db->cursor(Order::Number);
    // The ends of the table are read once, outside the timing, so a step costs one window only.
    // front() needs at least one record in the table.
    const std::int64_t low = cursor->first(1).front().number;
    const std::int64_t high = cursor->last(1).front().number;
    GoodsGenerator steps(kKeySeed);
    FloorRow key;
    timeEach(
        state,
        [&] {
            const double fraction = steps.trackFraction();
            // The fraction runs from 0.0005 to 0.9995 and the product is cut to a whole number.
            // With numbers 1 to 1000 the lowest step gives 1 + 0 = 1 and the highest 1 + 998 =
            // 999, so the key stays within the table.
            key.number = low + static_cast<std::int64_t>(fraction * static_cast<double>(high - low));
        },
        [&] { benchmark::DoNotOptimize(cursor->around(key, kMiddleRow, kVisibleRows)); });
}

void refreshTick(State& state, const Goods& goods)
{
    const auto db = openFloor(goods);
    timeEach(state, [&] { benchmark::DoNotOptimize(db->changedElsewhere()); });
}

void findArticle(State& state, const Goods& goods)
{
    const auto db = openFloor(goods);
    const auto cursor = db->cursor(Order::Number);
    GoodsGenerator keys(kKeySeed);
    FloorRow key;
    // The generated records are numbered 1 to count, so 1 + [0, count) names a record that was
    // generated. The fixed seed repeats the same keys on each run.
    timeEach(
        state, [&] { key.number = 1 + keys.below(goods.count); },
        [&] { benchmark::DoNotOptimize(cursor->around(key, kMiddleRow, kVisibleRows)); });
}

void findName(State& state, const Goods& goods)
{
    const auto db = openFloor(goods);
    const auto cursor = db->cursor(Order::Name);
    GoodsGenerator keys(kKeySeed);
    std::string key;
    timeEach(
        state, [&] { key = keys.name(); },
        [&] {
            // A random name mostly falls between stored ones, so the window is put together from
            // two reads. The first asks for 9 - 4 = 5 rows from the name onward; the second takes
            // the rest from before the first of those. With five found that is 4 more, near the
            // end with only two found it is 7, and with none the last nine rows are shown.
            const auto after = cursor->fromName(key, kVisibleRows - kMiddleRow);
            if (after.empty()) {
                benchmark::DoNotOptimize(cursor->last(kVisibleRows));
            } else {
                benchmark::DoNotOptimize(cursor->before(after.front(), kVisibleRows - static_cast<int>(after.size())));
            }
        });
}

void findBy(State& state, const Goods& goods, int letters, Order order)
{
    const auto db = openFloor(goods);
    GoodsGenerator keys(kKeySeed);
    std::string text;
    // Each iteration searches for a new text, made outside the timing. The flag passed to findPart
    // is true for one or two letters and false for three, so the callers' letter counts choose
    // between its two kinds of search.
    timeEach(
        state, [&] { text = keys.part(letters); },
        [&] { benchmark::DoNotOptimize(db->findPart(text, letters < 3, order, kFoundShown, kFoundCounted)); });
}

void findPart(State& state, const Goods& goods)
{
    findBy(state, goods, 3, Order::Name);
}

void findPartByPrice(State& state, const Goods& goods)
{
    findBy(state, goods, 3, Order::Cena);
}

void findTwoLetters(State& state, const Goods& goods)
{
    findBy(state, goods, 2, Order::Name);
}

void findWordStart(State& state, const Goods& goods)
{
    findBy(state, goods, 1, Order::Name);
}

void findWordStartByPrice(State& state, const Goods& goods)
{
    findBy(state, goods, 1, Order::Cena);
}

void reorder(State& state, const Goods& goods)
{
    const auto db = openFloor(goods);
    const FloorRow current = middleRecord(*db, goods);
    const auto byName = db->cursor(Order::Name);
    const auto byPrice = db->cursor(Order::Cena);
    const auto byNumber = db->cursor(Order::Number);
    // The array only borrows the cursors; the three unique_ptrs above own them and outlive the
    // loop.
    FloorCursor* const orders[] = {byName.get(), byPrice.get(), byNumber.get()};
    int step = 0;
    // Steps 0, 1, 2 show the same record by name, by price and by number, and step 3 starts over
    // with name. The reported time is therefore a mix of the three orders.
    timeEach(state, [&] { benchmark::DoNotOptimize(orders[step++ % 3]->around(current, kMiddleRow, kVisibleRows)); });
}

std::string nextLetter(GoodsGenerator& keys, const std::string& previous)
{
    std::string letter;
    // Draws again until the letter differs, so that two iterations in a row never set the same
    // range.
    do {
        letter = keys.prefix(1);
    } while (letter == previous);
    return letter;
}

void rangeNames(State& state, const Goods& goods)
{
    const auto db = openFloor(goods);
    const auto cursor = db->cursor(Order::Name, true);
    GoodsGenerator keys(kKeySeed);
    FloorRange range;
    timeEach(
        state,
        [&] {
            range.lowName = nextLetter(keys, range.lowName);
            // The upper bound is the letter followed by я, the last letter of the alphabet: for Д
            // the range runs from Д to Дя.
            range.highName = range.lowName + "я";
        },
        [&] {
            // Setting the range belongs to the action, so it is timed together with the first
            // window inside it.
            cursor->setRange(range);
            benchmark::DoNotOptimize(cursor->first(kVisibleRows));
        });
}

void rangePrices(State& state, const Goods& goods)
{
    const auto db = openFloor(goods);
    const auto cursor = db->cursor(Order::Cena, true);
    GoodsGenerator keys(kKeySeed);
    FloorRange range;
    timeEach(
        state,
        [&] {
            range.lowCena = keys.price();
            // Random prices spread evenly up to 100,000, so a span of 1,000 holds about one record
            // in a hundred: some ten of 1,000 records, just over a window. A low price above
            // 99,000 finds fewer.
            range.highCena = range.lowCena + 1000.0;
        },
        [&] {
            cursor->setRange(range);
            benchmark::DoNotOptimize(cursor->first(kVisibleRows));
        });
}

// The window after the range is gone: the records around the one that was current in it.
void cancelRange(State& state, const Goods& goods)
{
    const auto db = openFloor(goods);
    const auto ranged = db->cursor(Order::Name, true);
    const auto byName = db->cursor(Order::Name);
    GoodsGenerator keys(kKeySeed);
    FloorRange range;
    std::vector<FloorRow> shown;
    // Setting the range and reading its window is preparation; the timed part uses a second cursor
    // that never had a range. The range's first record becomes the top row, with 0 rows above it.
    // If no name fell into the range, the table's first rows are shown.
    timeEach(
        state,
        [&] {
            range.lowName = nextLetter(keys, range.lowName);
            range.highName = range.lowName + "я";
            ranged->setRange(range);
            shown = ranged->first(kVisibleRows);
        },
        [&] {
            benchmark::DoNotOptimize(shown.empty() ? byName->first(kVisibleRows)
                                                   : byName->around(shown.front(), 0, kVisibleRows));
        });
}

// New records stored again and again, each under the number had for it when it was begun, where
// the table has numbers ahead; `measure` times one part of each. The records stored are removed
// afterwards.
template <class Measure>
void storeNewRecords(const Goods& goods, Measure&& measure)
{
    const auto db = openFloor(goods);
    // Must be read before the first insert: removeAfter at the end takes this as the limit between
    // the generated records and the new ones.
    const std::int64_t highest = db->highestNumber();
    {
        const auto writer = db->writer();
        const auto cursor = db->cursor(Order::Number);
        GoodsGenerator values(kKeySeed);
        // Shared by the two lambdas: begin sets it and store uses it, so a begin has to come
        // before each store. When it is empty, insert chooses the number, and the returned one
        // places the window.
        std::optional<std::int64_t> number;
        const auto begin = [&] { number = writer->numberAhead(); };
        const auto store = [&] {
            FloorRow stored;
            stored.number = writer->insert(number, values.name(), values.quantity(), values.price());
            benchmark::DoNotOptimize(cursor->around(stored, kMiddleRow, kVisibleRows));
        };
        measure(begin, store);
    }
    db->removeAfter(highest);
}

// The number of the record begun, right after the one before was stored.
void newRecord(State& state, const Goods& goods)
{
    // The first iteration has no begun record to store yet. From the second on, the preparation
    // stores the previous one, so each number is asked for right after an insert. The last record
    // begun is never stored.
    bool begun = false;
    storeNewRecords(goods, [&](const auto& begin, const auto& store) {
        timeEach(
            state,
            [&] {
                if (begun) {
                    store();
                }
            },
            [&] {
                begin();
                begun = true;
            });
    });
}

void postInsert(State& state, const Goods& goods)
{
    // Here begin is the preparation and store is timed: the insert and the window around the new
    // record.
    storeNewRecords(goods, [&](const auto& begin, const auto& store) { timeEach(state, begin, store); });
}

void postEdit(State& state, const Goods& goods)
{
    const auto db = openFloor(goods);
    const FloorRow current = middleRecord(*db, goods);
    const auto writer = db->writer();
    const auto cursor = db->cursor(Order::Number);
    GoodsGenerator values(kKeySeed);
    double quantity = 0;
    timeEach(
        state, [&] { quantity = values.quantity(); },
        [&] {
            // The same record is rewritten on each iteration, with a quantity drawn beforehand.
            // The window is read again after the write, as the grid would show it. The old
            // quantity is not put back.
            writer->updateKol(current.number, quantity);
            benchmark::DoNotOptimize(cursor->around(current, kMiddleRow, kVisibleRows));
        });
}

void receipt(State& state, const Goods& goods)
{
    const auto db = openFloor(goods);
    const FloorRow current = middleRecord(*db, goods);
    const auto writer = db->writer();
    const auto cursor = db->cursor(Order::Number);
    // The amount is added to what is stored, so there is nothing to prepare; after n iterations
    // the record's quantity is n higher.
    timeEach(state, [&] {
        writer->addKol(current.number, 1);
        benchmark::DoNotOptimize(cursor->around(current, kMiddleRow, kVisibleRows));
    });
}

void deleteRecord(State& state, const Goods& goods)
{
    const auto db = openFloor(goods);
    const auto writer = db->writer();
    const auto cursor = db->cursor(Order::Number);
    GoodsGenerator values(kKeySeed);
    FloorRow stored;
    // Each iteration first stores a record to delete, untimed, so the table keeps its size however
    // long the loop runs. After the removal the number belongs to no record and serves just as the
    // place to read around.
    timeEach(
        state, [&] { stored.number = writer->insert(std::nullopt, values.name(), values.quantity(), values.price()); },
        [&] {
            writer->remove(stored.number);
            benchmark::DoNotOptimize(cursor->around(stored, kMiddleRow, kVisibleRows));
        });
}

// The journal lines of a record already shown.
void history(State& state, const Goods& goods)
{
    const auto db = openFloor(goods);
    GoodsGenerator keys(kKeySeed);
    std::int64_t record = 0;
    // A record from 1 to count has a journal line from when the table was generated, so the read
    // finds something.
    timeEach(
        state, [&] { record = 1 + keys.below(goods.count); },
        [&] { benchmark::DoNotOptimize(db->history(record, kHistoryLines)); });
}

}  // namespace

// The entries are matched by position, here and again when the benchmarks pair this list with the
// dataset's by index. All functions have the same signature, so a swapped pair would compile and
// be timed under the wrong action's name.
Actions floorActions()
{
    return {open,           first,          last,
            next,           prior,          pageDown,
            pageUp,         pageDownByName, pageDownByPrice,
            thumbDrag,      refreshTick,    findArticle,
            findName,       findPart,       findPartByPrice,
            findTwoLetters, findWordStart,  findWordStartByPrice,
            reorder,        rangeNames,     rangePrices,
            cancelRange,    newRecord,      postInsert,
            postEdit,       receipt,        deleteRecord,
            history};
}

}  // namespace bench
