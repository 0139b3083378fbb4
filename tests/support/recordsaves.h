#pragma once

#include "testsupport.h"

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Four goods for saving tests; product 3 is the one edited and deleted.
const std::vector<Product>& fourGoods();

// One way to save a record through Table1: made ready by `prepare`, saved by `save`.
struct RecordSave {
    const char* name;
    std::function<void(GoodsTable&)> prepare;
    std::function<void(GoodsTable&)> save;
    // Whether the table still holds the clerk's work after a failed save.
    std::function<bool(GoodsTable&)> workKept;
};

// Whether the save is a movement of goods (a receipt, an issue or a delivery); whether a delivery
// of several products; whether a stock count applied.
bool isMovement(const RecordSave& save);
bool isDelivery(const RecordSave& save);
bool isCount(const RecordSave& save);

// An edit of product 3's quantity to 9, a new product "Скобы", the deletion of product 3, a
// receipt of 2.5 kg of it, an issue of 0.25 kg, deliveries of 2.5 kg of it with 1 kg of product 4
// or of a new product "Скобы", and a count that finds 9 kg of it (and product 1's 2.5 kg as
// stored).
const std::vector<RecordSave>& recordSaves();

// The stored goods with their quantities, "3:Винты:1 ", each product not among those the table was
// made with (`loaded`) shown as "new" (a server's sequence may have given a number to a try that
// stored nothing).
std::string storedWithQuantities(const GoodsFixture& fixture, const std::vector<Product>& loaded = fourGoods());

// The goods as the journal tells them, in the form storedWithQuantities gives: its lines replayed
// from an empty table, a load taken as the goods the table was made with (the fixtures load them
// at once). Equal to what is stored when the journal holds every change and nothing else.
std::string replayedJournal(const GoodsFixture& fixture, const std::vector<Product>& loaded = fourGoods());

// What `action` failed with; empty when it did not.
std::string failureOf(const std::function<void()>& action);

}  // namespace testsupport
