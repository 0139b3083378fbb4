#pragma once

#include "record.h"

#include <engine/storedtable.h>

#include <optional>
#include <vector>

namespace dataset {

// What a record window reads: a table's records in its current order and range.
class RecordReader {
public:
    virtual ~RecordReader() = default;
    // At most `limit` records beyond `from` (or from an end) in `direction`.
    virtual std::vector<Record> read(engine::Direction direction, const std::optional<engine::ReadFrom>& from,
                                     int limit) = 0;
    // Several reads as read() makes them, in one go where the table can (engine::StoredTable::readEach).
    virtual std::vector<std::vector<Record>> readEach(const std::vector<engine::ReadRequest>& reads);
    // Whether readEach sends its reads together, so that reading more costs no extra wait.
    virtual bool readsTogether() const { return false; }
    // A record's place in the current order.
    virtual engine::KeyPosition positionOf(const Record& record) const = 0;
};

// The records of a table that are in memory: a few consecutive ones around the current record,
// as many as the controls show at once, and whether the first and the last record of the table
// (or of its range) are among them. Every load is one keyset read next to a known position, or
// two made at once, so its cost does not depend on the table's size.
//
// `size` is always the number of records wanted, at least 1. After a load the window holds
// min(size, records available) records; the current row is -1 only when it holds none.
class RecordWindow {
public:
    explicit RecordWindow(RecordReader& reader) : m_reader(reader) {}

    int count() const { return static_cast<int>(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    int activeRow() const { return m_activeRow; }
    const Record& row(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }
    const Record& current() const { return row(m_activeRow); }
    Record& current() { return m_rows.at(static_cast<std::size_t>(m_activeRow)); }
    const std::vector<Record>& rows() const { return m_rows; }
    // Whether the window holds the first / the last record of the table or range.
    bool holdsFirst() const { return m_atStart; }
    bool holdsLast() const { return m_atEnd; }
    // Whether the current record is the first / the last of the table or range.
    bool isFirst() const { return m_atStart && m_activeRow <= 0; }
    bool isLast() const { return m_atEnd && m_activeRow >= count() - 1; }

    void clear();
    // The first records, the first current.
    void loadFirst(int size);
    // The last records, the last current, leaving `reserved` rows of the window free below.
    void loadLast(int size, int reserved = 0);
    // The record at `position`, or the first after it, else the last one, current in window row
    // `row` as far as there are records above and below it.
    void loadAround(const engine::KeyPosition& position, int row, int size);
    // The same from the rows of the reads readsAround gives, read already (with a save).
    std::vector<engine::ReadRequest> readsAround(const engine::KeyPosition& position, int row, int size) const;
    void loadAround(const engine::KeyPosition& position, int row, int size, std::vector<std::vector<Record>> sides);
    // `deleted`, a record no longer stored, current in window row `row` among the records that
    // stand around its place now (as far as there are records above and below it).
    void loadAroundDeleted(Record deleted, int row, int size);
    // Makes the record `distance` records on (back when negative) current, stopping at either
    // end; slides the window over records read beyond its edge. Returns the distance moved: 0
    // when it could not move at all (no records, distance 0, or already at that end).
    int moveBy(int distance, int size);

    // A new record not yet stored: in front of window row `row` (dropping the last record
    // when the window is full), or after the last record. It becomes current.
    void insertNew(int row, Record record, int size);
    void appendNew(Record record, int size);
    // Takes the current record out of the window; the next one becomes current (the previous
    // one when it was the last).
    void removeCurrent();
    // Holds `record` alone, current, neither end of the table known: what is left when reading
    // around a record failed.
    void showOnly(Record record);

private:
    // How far loadAround reads on each side of its position for the current record in `row`.
    struct Around {
        int row = 0;
        int forward = 0;
        int backward = 0;
    };
    Around around(int row, int size) const;
    int slide(engine::Direction direction, int count, int size);
    // Reads up to `limit` records, and whether that reached an end (fewer came than asked for).
    std::pair<std::vector<Record>, bool> readUpTo(engine::Direction direction,
                                                  const std::optional<engine::ReadFrom>& from, int limit);
    bool readMore(std::vector<Record>& records, engine::Direction direction, const engine::KeyPosition& from,
                  int limit);

    RecordReader& m_reader;
    std::vector<Record> m_rows;
    int m_activeRow = -1;
    bool m_atStart = true;
    bool m_atEnd = true;
};

}  // namespace dataset
