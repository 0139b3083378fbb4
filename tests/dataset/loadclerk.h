#pragma once

#include "testsupport.h"

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace loadtest {

using Clock = std::chrono::steady_clock;

// What one clerk of the load test did, written down by the clerk's process for the test to check
// against the table: each save with how long it took, in microseconds.
struct ClerkLog {
    struct NewProduct {
        std::string name;
        std::int64_t took;
    };
    struct Price {
        std::int64_t record;
        int price;
        std::int64_t took;
    };
    struct Movement {
        std::int64_t record;
        int quarters;  // of a kilogram, received (above 0) or issued
        std::string comment;
        std::int64_t took;
    };

    std::vector<NewProduct> inserted;  // new products saved
    std::vector<Price> prices;         // prices saved
    std::vector<Price> refused;        // prices refused: the record had changed since it was shown
    int refusedOverPrice = 0;          // of those, the ones where another clerk had saved its price
    std::vector<Movement> movements;   // receipts and issues booked
    std::int64_t moves = 0;            // moves of the current record
    std::int64_t refreshes = 0;        // windows read again for others' saves
    std::int64_t caughtUp = -1;        // how long the window took to show the table once all stopped
    std::string failure;               // what stopped the clerk; empty when nothing did

    void write(const std::string& path) const;
    // The log at `path`; one whose failure tells that it is missing or unreadable when it is.
    static ClerkLog read(const std::string& path);
};

// Clerk number `index` of the load test, in a process of its own: Table1 on the shared table
// through a connection of its own, showing a grid's nine rows, ordered by article number (an
// even index) or by name (an odd one). `goods` are the products the table started with, numbered
// from 1; their names are unique. Waits for locks as long as a patient clerk would.
class Clerk {
public:
    Clerk(const engine::Location& location, const std::vector<testsupport::Product>& goods, int index, int clerks,
          ClerkLog& log);

    // Until `until`: changes prices, adds goods, books receipts and issues and moves about, in
    // a random mix, looking for others' saves after each step as the window's timer does.
    void work(Clock::time_point until);
    // Once every clerk has stopped: looks for others' saves as the window's timer does until the
    // rows shown are the stored ones; throws when they are not within `patience`.
    void catchUp(std::chrono::seconds patience);

private:
    void changePrice();
    void bookMovement();
    void addProduct();
    void browse();
    void goTo(std::int64_t number);
    std::int64_t currentNumber();
    bool byName();
    int below(int bound);
    std::vector<std::string> shownRows();
    std::vector<std::string> storedRowsFromTheFirstShown(engine::StoredTable& stored);

    engine::Location m_location;
    const std::vector<testsupport::Product>& m_startingGoods;
    int m_index;
    int m_clerks;
    ClerkLog& m_log;
    testsupport::GoodsTable m_goods;
    std::minstd_rand m_random;
    int m_saves = 0;
    int m_products = 0;
};

}  // namespace loadtest
