#pragma once

#include "actions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// The floor every action is measured against: hand-written statements that fetch the rows the
// window shows (and make the same durable write), on a connection set up as the engine's, and
// nothing else. For a table file, SQLite statements; for a server, libpq calls running the
// driver's own read statements.

// One goods row as read by a plain client.
struct FloorRow {
    std::int64_t number = 0;
    std::string name;
    double kol = 0;
    double cena = 0;
    double itogo = 0;
};

// One line of a record's journal as read by a plain client.
struct FloorJournalLine {
    std::int64_t entry = 0;
    std::string at, who, kind, field;
    std::optional<std::string> before, after;
};

enum class Order { Number, Name, Cena };

// Keys from low to high, both included: names in the name order, prices in the price order.
struct FloorRange {
    std::string lowName, highName;
    double lowCena = 0, highCena = 0;
};

// Keyset reads in one order, each a seek on the order's index, within the range last set when
// the cursor is a ranged one.
class FloorCursor {
public:
    virtual ~FloorCursor() = default;
    void setRange(const FloorRange& range) { m_range = range; }

    virtual std::vector<FloorRow> first(int limit) = 0;
    virtual std::vector<FloorRow> last(int limit) = 0;
    // The rows beyond `row`, or from it on when `inclusive`.
    virtual std::vector<FloorRow> after(const FloorRow& row, int limit, bool inclusive = false) = 0;
    virtual std::vector<FloorRow> before(const FloorRow& row, int limit) = 0;
    // The rows from a name on: the seek of a search by name.
    virtual std::vector<FloorRow> fromName(const std::string& name, int limit) = 0;
    // The window with `row` (or the first record after it) shown in window row `activeRow`.
    std::vector<FloorRow> around(const FloorRow& row, int activeRow, int windowRows);

protected:
    const std::optional<FloorRange>& range() const { return m_range; }

private:
    std::optional<FloorRange> m_range;
};

// The durable single-record writes of a post or a delete.
class FloorWriter {
public:
    virtual ~FloorWriter() = default;
    // The number a new record will be stored under, had when it is begun: from a server's
    // sequence; a table file gives it at the insert, so there is none.
    virtual std::optional<std::int64_t> numberAhead() = 0;
    // Stores a new record under `number`, had from numberAhead, or under the next free one.
    virtual std::int64_t insert(std::optional<std::int64_t> number, const std::string& name, double kol,
                                double cena) = 0;
    virtual void updateKol(std::int64_t number, double kol) = 0;
    // Adds `change` to the quantity, whatever it holds: a receipt.
    virtual void addKol(std::int64_t number, double change) = 0;
    virtual void remove(std::int64_t number) = 0;
};

// A connection to the goods.
class Floor {
public:
    virtual ~Floor() = default;
    virtual std::unique_ptr<FloorCursor> cursor(Order order, bool ranged = false) = 0;
    virtual std::unique_ptr<FloorWriter> writer() = 0;
    virtual std::int64_t highestNumber() = 0;
    // A record's journal lines, newest first: a seek on the journal's index by record.
    virtual std::vector<FloorJournalLine> history(std::int64_t number, int limit) = 0;
    // A find by part of a name in name or price order: the first `limit` matches of the name
    // index and how many match up to `countUpTo` (plus one beyond). `text` is folded (lower
    // case, е for ё); `wordStart`: matched at word starts, from the word-start index.
    virtual std::pair<std::vector<FloorRow>, std::int64_t> findPart(const std::string& text, bool wordStart,
                                                                    Order order, int limit, std::int64_t countUpTo) = 0;
    // Whether another connection committed a change since the last call: the check alone.
    virtual bool changedElsewhere() = 0;
    // Drops the records stored after `number`, leaving the table as it was generated.
    virtual void removeAfter(std::int64_t number) = 0;
    // The journal's last entry, and the dropping of the lines written after it: the window's
    // saves journal themselves, and the generated table's journal is to stay as it was.
    virtual std::int64_t lastJournalEntry() = 0;
    virtual void removeJournalAfter(std::int64_t entry) = 0;
};

// A floor connection to the goods: to the table file, or to the server.
std::unique_ptr<Floor> openFloor(const Goods& goods);
std::unique_ptr<Floor> openSqliteFloor(const std::string& path);
std::unique_ptr<Floor> openServerFloor(const std::string& uri);

}  // namespace bench
