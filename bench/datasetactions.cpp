// The clerk's actions as the window performs them: calls on Table1 with a grid bound to it.
#include "actions.h"
#include "floor.h"
#include "goodsdata.h"
#include "goodswindow.h"

namespace bench {

namespace {

using benchmark::State;

template <class Prepare, class Act>
void timeWindow(State& state, GoodsWindow& window, Prepare&& prepare, Act&& act)
{
    std::uint64_t rows = 0;
    timeEach(state, prepare, [&] {
        const std::uint64_t before = window.table().rowsRead();
        act();
        rows += window.table().rowsRead() - before;
    });
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

template <class Act>
void timeWindow(State& state, GoodsWindow& window, Act&& act)
{
    timeWindow(
        state, window, [] {}, act);
}

// Opens the table with the record in the middle of the table current, in the middle of the grid.
void openInMiddle(GoodsWindow& window, const Goods& goods)
{
    window.table().open();
    window.table().findNearest({QString::number(goods.count / 2)});
}

void open(State& state, const Goods& goods)
{
    GoodsWindow window(goods.alias);
    timeWindow(
        state, window, [&] { window.table().close(); }, [&] { window.table().open(); });
}

void first(State& state, const Goods& goods)
{
    GoodsWindow window(goods.alias);
    openInMiddle(window, goods);
    timeWindow(state, window, [&] { window.table().first(); });
}

void last(State& state, const Goods& goods)
{
    GoodsWindow window(goods.alias);
    openInMiddle(window, goods);
    timeWindow(state, window, [&] { window.table().last(); });
}

// Where a scroll in name or price order starts on a half-alike table: the first of the records
// that share their key, so that every move reads among them.
QVariant alikeKey(const QString& fieldList)
{
    return fieldList == QStringLiteral("Name") ? QVariant(QString::fromUtf8(kAlikeName)) : QVariant(kAlikePrice);
}

// Moves by `distance` again and again, starting at the grid's edge in that direction so that
// every move brings new records in; at the table's end it starts over.
void scroll(State& state, const Goods& goods, const QString& fieldList, int distance)
{
    GoodsWindow window(goods.alias);
    dataset::Table& table = window.table();
    table.open();
    table.setIndexFieldNames(fieldList);
    const bool forward = distance > 0;
    const auto restart = [&] {
        if (forward && goods.halfAlike) {
            table.findNearest({alikeKey(fieldList)});
        } else if (forward) {
            table.first();
            table.moveBy(kVisibleRows - 1);
        } else {
            table.last();
            table.moveBy(1 - kVisibleRows);
        }
    };
    restart();
    const auto restartAtEnd = [&] {
        if (forward ? table.isLast() : table.isFirst()) {
            restart();
        }
    };
    timeWindow(state, window, restartAtEnd, [&] { table.moveBy(distance); });
}

void next(State& state, const Goods& goods)
{
    scroll(state, goods, QStringLiteral("Number"), 1);
}
void prior(State& state, const Goods& goods)
{
    scroll(state, goods, QStringLiteral("Number"), -1);
}
void pageDown(State& state, const Goods& goods)
{
    scroll(state, goods, QStringLiteral("Number"), kVisibleRows);
}
void pageUp(State& state, const Goods& goods)
{
    scroll(state, goods, QStringLiteral("Number"), -kVisibleRows);
}
void pageDownByName(State& state, const Goods& goods)
{
    scroll(state, goods, QStringLiteral("Name"), kVisibleRows);
}
void pageDownByPrice(State& state, const Goods& goods)
{
    scroll(state, goods, QStringLiteral("Cena"), kVisibleRows);
}

// The scroll thumb dragged over the table: each step is a move to a fraction of the way along the
// keys, measured against the span taken when the thumb was pressed.
void thumbDrag(State& state, const Goods& goods)
{
    GoodsWindow window(goods.alias);
    openInMiddle(window, goods);
    const dataset::Table::KeySpan span = window.table().keySpan();
    GoodsGenerator steps(kKeySeed);
    double fraction = 0;
    timeWindow(
        state, window, [&] { fraction = steps.trackFraction(); },
        [&] { window.table().moveToFraction(fraction, span); });
}

// The window's look for other programs' saves while nothing was saved: it must read no rows.
void refreshTick(State& state, const Goods& goods)
{
    GoodsWindow window(goods.alias);
    openInMiddle(window, goods);
    timeWindow(state, window, [&] { benchmark::DoNotOptimize(window.table().refreshIfChangedElsewhere()); });
}

// The find buttons: switch to the key's ordering, then find the nearest record.
void findNearest(State& state, const Goods& goods, bool byName)
{
    const QString fieldList = byName ? QStringLiteral("Name") : QStringLiteral("Number");
    GoodsWindow window(goods.alias);
    openInMiddle(window, goods);
    GoodsGenerator keys(kKeySeed);
    QString key;
    timeWindow(
        state, window,
        [&] { key = byName ? QString::fromStdString(keys.name()) : QString::number(1 + keys.below(goods.count)); },
        [&] {
            window.table().setIndexFieldNames(fieldList);
            window.table().findNearest({key});
        });
}

void findArticle(State& state, const Goods& goods)
{
    findNearest(state, goods, false);
}
void findName(State& state, const Goods& goods)
{
    findNearest(state, goods, true);
}

// "Найти…" in name or price order, a keystroke at a time: three letters (a few thousand matches
// among ten million, taken from the name index and sorted), or one or two letters at a word start
// (up to a great many, the first of them a seek of the word starts by the ordering's key).
void findBy(State& state, const Goods& goods, int letters, const char* ordering)
{
    GoodsWindow window(goods.alias);
    openInMiddle(window, goods);
    window.table().setIndexFieldNames(QString::fromLatin1(ordering));
    GoodsGenerator keys(kKeySeed);
    QString text;
    timeEach(
        state, [&] { text = QString::fromStdString(keys.part(letters)); },
        [&] { benchmark::DoNotOptimize(window.table().findByName(text, kFoundShown, kFoundCounted)); });
}

void findPart(State& state, const Goods& goods)
{
    findBy(state, goods, 3, "Name");
}

void findPartByPrice(State& state, const Goods& goods)
{
    findBy(state, goods, 3, "Cena");
}

void findTwoLetters(State& state, const Goods& goods)
{
    findBy(state, goods, 2, "Name");
}

void findWordStart(State& state, const Goods& goods)
{
    findBy(state, goods, 1, "Name");
}

void findWordStartByPrice(State& state, const Goods& goods)
{
    findBy(state, goods, 1, "Cena");
}

// The sort menu and the article search, round and round: Name, Cena, Number.
void reorder(State& state, const Goods& goods)
{
    GoodsWindow window(goods.alias);
    openInMiddle(window, goods);
    const QString orders[] = {QStringLiteral("Name"), QStringLiteral("Cena"), QStringLiteral("Number")};
    int step = 0;
    timeWindow(state, window, [&] { window.table().setIndexFieldNames(orders[step++ % 3]); });
}

// Names from one letter on, up to that letter followed by "я": a fresh letter each time.
QString nextLetter(GoodsGenerator& keys, const QString& previous)
{
    QString letter;
    do {
        letter = QString::fromStdString(keys.prefix(1));
    } while (letter == previous);
    return letter;
}

void rangeNames(State& state, const Goods& goods)
{
    GoodsWindow window(goods.alias);
    openInMiddle(window, goods);
    GoodsGenerator keys(kKeySeed);
    QString low;
    timeWindow(
        state, window, [&] { low = nextLetter(keys, low); },
        [&] {
            window.table().setIndexFieldNames(QStringLiteral("Name"));
            window.table().setRange({low}, {low + QStringLiteral("я")});
        });
}

void rangePrices(State& state, const Goods& goods)
{
    GoodsWindow window(goods.alias);
    openInMiddle(window, goods);
    GoodsGenerator keys(kKeySeed);
    double low = 0;
    timeWindow(
        state, window, [&] { low = keys.price(); },
        [&] {
            window.table().setIndexFieldNames(QStringLiteral("Cena"));
            window.table().setRange({low}, {low + 1000.0});
        });
}

void cancelRange(State& state, const Goods& goods)
{
    GoodsWindow window(goods.alias);
    openInMiddle(window, goods);
    window.table().setIndexFieldNames(QStringLiteral("Name"));
    GoodsGenerator keys(kKeySeed);
    QString low;
    timeWindow(
        state, window,
        [&] {
            low = nextLetter(keys, low);
            window.table().setRange({low}, {low + QStringLiteral("я")});
        },
        [&] { window.table().cancelRange(); });
}

// Runs a benchmark of the window's saves, then drops the journal lines they wrote, so that the
// journal stays as generated however many runs a machine does.
template <class Saves>
void keepingJournal(const Goods& goods, Saves&& saves)
{
    const std::int64_t lastEntry = openFloor(goods)->lastJournalEntry();
    saves();
    openFloor(goods)->removeJournalAfter(lastEntry);
}

// New records stored again and again: the navigator's `+`, the clerk's typing and the navigator's
// post, with `measure` timing one part of each. The records stored are removed afterwards, so
// that the cached table keeps its contents.
template <class Measure>
void storeNewRecords(const Goods& goods, Measure&& measure)
{
    const std::int64_t highest = openFloor(goods)->highestNumber();
    keepingJournal(goods, [&] {
        GoodsWindow window(goods.alias);
        openInMiddle(window, goods);
        GoodsGenerator values(kKeySeed);
        const auto typeAndPost = [&] {
            window.type(values.name(), values.quantity(), values.price());
            window.table().post();
        };
        measure(window, typeAndPost);
    });
    openFloor(goods)->removeAfter(highest);
}

// The navigator's `+`: a blank record, and on a server the number it will be stored under.
void newRecord(State& state, const Goods& goods)
{
    storeNewRecords(goods, [&](GoodsWindow& window, const auto& typeAndPost) {
        timeWindow(
            state, window,
            [&] {
                if (window.table().isEditing()) {
                    typeAndPost();
                }
            },
            [&] { window.table().insert(); });
        window.table().cancel();
    });
}

// The clerk's typing into a new record and the navigator's post.
void postInsert(State& state, const Goods& goods)
{
    storeNewRecords(goods, [&](GoodsWindow& window, const auto& typeAndPost) {
        timeWindow(
            state, window, [&] { window.table().insert(); }, typeAndPost);
    });
}

void postEdit(State& state, const Goods& goods)
{
    keepingJournal(goods, [&] {
        GoodsWindow window(goods.alias);
        openInMiddle(window, goods);
        GoodsGenerator values(kKeySeed);
        double quantity = 0;
        timeWindow(
            state, window, [&] { quantity = values.quantity(); },
            [&] {
                window.table().edit();
                window.fields().kol->setValue(quantity);
                window.table().post();
            });
    });
}

// "Приход…" of one kilogram with its document, the window read again.
void receipt(State& state, const Goods& goods)
{
    keepingJournal(goods, [&] {
        GoodsWindow window(goods.alias);
        openInMiddle(window, goods);
        timeWindow(state, window,
                   [&] { window.table().moveQuantity(window.fields().kol, 1, QStringLiteral("накладная 1")); });
    });
}

// Deletes a record stored just before, so that the table keeps its size.
void deleteRecord(State& state, const Goods& goods)
{
    keepingJournal(goods, [&] {
        GoodsWindow window(goods.alias);
        openInMiddle(window, goods);
        GoodsGenerator values(kKeySeed);
        timeWindow(
            state, window,
            [&] {
                window.table().insert();
                window.type(values.name(), values.quantity(), values.price());
                window.table().post();
            },
            [&] { window.table().deleteRecord(); });
    });
}

// "История записи…" on a record found by article: its journal lines, newest first.
void history(State& state, const Goods& goods)
{
    GoodsWindow window(goods.alias);
    openInMiddle(window, goods);
    GoodsGenerator keys(kKeySeed);
    timeEach(
        state, [&] { window.table().findNearest({QString::number(1 + keys.below(goods.count))}); },
        [&] { benchmark::DoNotOptimize(window.table().currentRecordHistory(kHistoryLines)); });
}

}  // namespace

Actions datasetActions()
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
