/*
 * Describes the ways a goods record can be saved and tells afterwards what the table holds, once
 * from the stored rows and once by replaying the journal. An entry's prepare and save run in that
 * order on one GoodsTable; workKept then looks at that same table after a failed save. The count
 * hands its id from prepare to save through a variable shared by the process, so the two must run
 * as a pair. Both accounts of the goods use one text form and order, so a test can compare them as
 * plain strings.
 */
#include "recordsaves.h"

#include <engine/journal.h>
#include <engine/storedtable.h>

#include <map>

namespace testsupport {

namespace {

// Goods in for product 3 and, as a delivery from a file books them, another product or a new one.
void deliver(GoodsTable& goods, bool newProduct)
{
    goods.table().moveRecords([newProduct](engine::StoredTable&) {
        engine::Movements delivery{engine::kJournalReceipt, 2, {{3, 2.5, "поставка"}}, {}};
        if (newProduct) {
            // The column values start the new product at quantity 0, and the 1 beside them is the
            // amount delivered, so the stock comes from the movement.
            delivery.added.push_back({{{1, std::string("Скобы")}, {2, 0.0}, {3, 2.0}}, 1, "поставка"});
        } else {
            delivery.rows.push_back({4, 1, "поставка"});
        }
        return delivery;
    });
}

// The count the count's save made ready, which it applies.
std::int64_t preparedCount = 0;

}  // namespace

const std::vector<Product>& fourGoods()
{
    // The order fixes the numbers that the saves below rely on: Винты is product 3 with quantity
    // 1, and Гайки is product 4.
    static const std::vector<Product> goods = {
        {"Гвозди", 2.5, 10},
        {"Болты", 4, 3},
        {"Винты", 1, 7.5},
        {"Гайки", 10, 2},
    };
    return goods;
}

const std::vector<RecordSave>& recordSaves()
{
    using dataset::State;
    static const std::vector<RecordSave> saves = {
        {"post edit",
         [](GoodsTable& g) {
             g.table().findNearest({3});
             g.table().edit();
             // Left unposted, so the table is still in the Edit state when save runs post.
             g.fields().kol->setValue(9.0);
         },
         [](GoodsTable& g) { g.table().post(); },
         [](GoodsTable& g) { return g.table().state() == State::Edit && g.fields().kol->value().toDouble() == 9.0; }},
        {"post insert",
         [](GoodsTable& g) {
             g.table().insert();
             g.fields().name->setValue(QStringLiteral("Скобы"));
             g.fields().kol->setValue(1.0);
             g.fields().cena->setValue(2.0);
         },
         [](GoodsTable& g) { g.table().post(); },
         [](GoodsTable& g) {
             // A failed post must leave the new record open with its typed name, so both the state
             // and a field are checked.
             return g.table().state() == State::Insert
                    && g.fields().name->value().toString() == QStringLiteral("Скобы");
         }},
        {"delete", [](GoodsTable& g) { g.table().findNearest({3}); }, [](GoodsTable& g) { g.table().deleteRecord(); },
         [](GoodsTable& g) { return g.table().state() == State::Browse && g.current() == "3:Винты"; }},
        {"receipt", [](GoodsTable& g) { g.table().findNearest({3}); },
         [](GoodsTable& g) { g.table().moveQuantity(g.fields().kol, 2.5, QStringLiteral("накладная 17")); },
         [](GoodsTable& g) { return g.table().state() == State::Browse && g.current() == "3:Винты"; }},
        {"issue", [](GoodsTable& g) { g.table().findNearest({3}); },
         [](GoodsTable& g) { g.table().moveQuantity(g.fields().kol, -0.25, {}); },
         [](GoodsTable& g) { return g.table().state() == State::Browse && g.current() == "3:Винты"; }},
        {"delivery", [](GoodsTable& g) { g.table().findNearest({3}); }, [](GoodsTable& g) { deliver(g, false); },
         [](GoodsTable& g) { return g.table().state() == State::Browse && g.current() == "3:Винты"; }},
        {"delivery of a new product", [](GoodsTable& g) { g.table().findNearest({3}); },
         [](GoodsTable& g) { deliver(g, true); },
         [](GoodsTable& g) { return g.table().state() == State::Browse && g.current() == "3:Винты"; }},
        {"count",
         [](GoodsTable& g) {
             g.table().findNearest({3});
             // The id exists only once the count has started, so it is kept for the save, which
             // gets nothing but the table.
             preparedCount = g.table().startCount(QStringLiteral("Пересчёт")).id;
             g.table().countCurrent(preparedCount, 9.0);
             // Product 1 is counted at the 2.5 it already has, so the count also covers a product
             // without a difference.
             g.table().countRecord(preparedCount, 1, 2.5);
         },
         [](GoodsTable& g) { g.table().applyCount(preparedCount, g.fields().kol, g.fields().name); },
         [](GoodsTable& g) { return g.table().state() == State::Browse && g.current() == "3:Винты"; }},
    };
    return saves;
}

bool isMovement(const RecordSave& save)
{
    return save.name == std::string("receipt") || save.name == std::string("issue") || isDelivery(save);
}

bool isDelivery(const RecordSave& save)
{
    // Matches at position 0 only, so both "delivery" and "delivery of a new product" pass, while a
    // name with the word further on does not.
    return std::string(save.name).rfind("delivery", 0) == 0;
}

bool isCount(const RecordSave& save)
{
    return save.name == std::string("count");
}

std::string storedWithQuantities(const GoodsFixture& fixture, const std::vector<Product>& loaded)
{
    std::string text;
    for (const std::string& good : fixture.storedGoods(GoodsFixture::Detail::WithQuantity)) {
        // std::stoi stops at the colon, so "5:Скобы:1" gives 5. With four goods loaded that is
        // above 4, and the text becomes "new:Скобы:1 ".
        const bool isNew = std::stoi(good) > static_cast<int>(loaded.size());
        text += (isNew ? "new" + good.substr(good.find(':')) : good) + " ";
    }
    return text;
}

namespace {

// A record as the journal tells it: its fields' values by column name.
using ReplayedRecord = std::map<std::string, std::string>;

// Applies one journal line to the records built so far. Later values overwrite earlier ones, so
// lines must come oldest first.
void replay(std::map<std::int64_t, ReplayedRecord>& records, const engine::JournalEntry& line,
            const std::vector<Product>& loaded)
{
    if (line.kind == engine::kJournalLoad) {
        // One load line stands for all the loaded goods, so they are numbered here from 1 in the
        // order given.
        std::int64_t number = 0;
        for (const Product& product : loaded) {
            records[++number] = {{"Name", product.name}, {"Kol", *engine::journalText(product.kol)}};
        }
    } else if (line.record == 0) {
        // a line of the whole table's or of a count's own tells no record's value
    } else if (line.kind == engine::kJournalDelete || line.kind == engine::kJournalUndoInsert) {
        records.erase(line.record);
    } else if (line.after) {
        // The record is created by its first line with a value, so an insert needs no case of its
        // own.
        records[line.record][line.field] = *line.after;
    } else {
        // A line without a new value blanks the field; replayedJournal then shows it as an empty
        // text.
        records[line.record].erase(line.field);
    }
}

}  // namespace

std::string replayedJournal(const GoodsFixture& fixture, const std::vector<Product>& loaded)
{
    auto table = fixture.openStored();
    std::map<std::int64_t, ReplayedRecord> records;
    for (const engine::JournalEntry& line : allJournalLines(*table)) {
        replay(records, line, loaded);
    }
    std::string text;
    // The map is sorted by number, which gives the primary index's order that storedWithQuantities
    // reads in.
    for (const auto& [number, record] : records) {
        const ReplayedRecord& fields = record;  // a lambda cannot capture a structured binding
        const bool isNew = number > static_cast<std::int64_t>(loaded.size());
        const std::string shownNumber = isNew ? "new" : std::to_string(number);
        const auto field = [&fields](const char* name) {
            return fields.count(name) != 0 ? fields.at(name) : std::string();
        };
        text += shownNumber + ":" + field("Name") + ":" + field("Kol") + " ";
    }
    return text;
}

std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

}  // namespace testsupport
