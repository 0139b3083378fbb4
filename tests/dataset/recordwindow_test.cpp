// The record window on its own, over a reader of numbered records 1..N: which records each load
// and move leaves in memory, which is current, whether the ends are known, and how many
// records it read to get there. A failed read leaves the window as it was.
#include <dataset/recordwindow.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using dataset::Record;
using dataset::RecordWindow;
using engine::Direction;

// Records numbered 1..count, in number order; counts the records handed out, and the waits for
// them: one per read, or one per group of reads where they are sent together.
class NumberedRecords : public dataset::RecordReader {
public:
    explicit NumberedRecords(int count, bool together = false) : m_count(count), m_together(together) {}

    bool readsTogether() const override { return m_together; }
    std::vector<std::vector<Record>> readEach(const std::vector<engine::ReadSpec>& reads) override
    {
        if (!m_together) {
            return RecordReader::readEach(reads);
        }
        std::vector<std::vector<Record>> records;
        for (const engine::ReadSpec& spec : reads) {
            records.push_back(take(spec.direction, spec.from, spec.limit));
        }
        ++m_waits;
        return records;
    }
    std::vector<Record> read(Direction direction, const std::optional<engine::ReadFrom>& from, int limit) override
    {
        ++m_waits;
        return take(direction, from, limit);
    }
    engine::KeyPosition positionOf(const Record& record) const override { return {{}, record.number.value_or(0)}; }

    int read() const { return m_read; }
    int waits() const { return m_waits; }
    void failNextRead() { m_failNext = true; }

private:
    std::vector<Record> take(Direction direction, const std::optional<engine::ReadFrom>& from, int limit)
    {
        if (m_failNext) {
            m_failNext = false;
            throw std::runtime_error("read failed");
        }
        const bool forward = direction == Direction::Forward;
        std::int64_t number = forward ? 1 : m_count;
        if (from) {
            number = from->position.number + (forward ? 1 : -1) * (from->inclusive ? 0 : 1);
            number = forward ? std::max<std::int64_t>(number, 1) : std::min<std::int64_t>(number, m_count);
        }
        std::vector<Record> records;
        for (; number >= 1 && number <= m_count && static_cast<int>(records.size()) < limit;
             number += forward ? 1 : -1) {
            records.push_back(Record{{}, number, {}});
        }
        m_read += static_cast<int>(records.size());
        return records;
    }

    int m_count;
    bool m_together;
    int m_read = 0;
    int m_waits = 0;
    bool m_failNext = false;
};

// "|2 (3) 4>": the numbers in memory, the current one in brackets, "|" when the first record of
// the table is among them, ">" when the last one is; "new" for a record not yet stored.
std::string render(const RecordWindow& window)
{
    std::string text = window.holdsFirst() ? "|" : "";
    for (int row = 0; row < window.count(); ++row) {
        const auto& number = window.row(row).number;
        const std::string shown = number ? std::to_string(*number) : "new";
        text += (row == 0 ? "" : " ") + (row == window.activeRow() ? "(" + shown + ")" : shown);
    }
    return text + (window.holdsLast() ? ">" : "");
}

struct Step {
    const char* name;
    int tableSize;
    std::function<void(RecordWindow&)> steps;
    std::string window;
    int recordsRead;
};

const int kSize = 3;

TEST(RecordWindow, eachLoadAndMoveHoldsTheRightRecordsAndReadsFew)
{
    const std::vector<Step> cases = {
        {"first", 10, [](RecordWindow& w) { w.loadFirst(kSize); }, "|(1) 2 3", 4},
        {"last", 10, [](RecordWindow& w) { w.loadLast(kSize); }, "8 9 (10)>", 4},
        {"first of a short table", 2, [](RecordWindow& w) { w.loadFirst(kSize); }, "|(1) 2>", 2},
        {"empty table", 0, [](RecordWindow& w) { w.loadFirst(kSize); }, "|>", 0},
        {"around the middle", 10,
         [](RecordWindow& w) {
             w.loadAround({{}, 5}, 1, kSize);
         },
         "4 (5) 6", 5},
        {"around the first fills from below", 10,
         [](RecordWindow& w) {
             w.loadAround({{}, 1}, 2, kSize);
         },
         "|(1) 2 3", 5},
        {"around a place beyond the last", 10,
         [](RecordWindow& w) {
             w.loadAround({{}, 99}, 1, kSize);
         },
         "8 9 (10)>", 5},
        {"next within the window", 10,
         [](RecordWindow& w) {
             w.loadFirst(kSize);
             w.moveBy(1, kSize);
         },
         "|1 (2) 3", 4},
        {"next past the window slides", 10,
         [](RecordWindow& w) {
             w.loadFirst(kSize);
             w.moveBy(3, kSize);
         },
         "2 3 (4)", 6},
        {"far back stops at the first", 10,
         [](RecordWindow& w) {
             w.loadLast(kSize);
             w.moveBy(-20, kSize);
         },
         "|(1) 2 3", 11},
        {"new record in front", 10,
         [](RecordWindow& w) {
             w.loadFirst(kSize);
             w.moveBy(1, kSize);
             w.insertNew(1, Record{}, kSize);
         },
         "|1 (new) 2", 4},
        {"new record after the last", 10,
         [](RecordWindow& w) {
             w.loadFirst(kSize);
             w.appendNew(Record{}, kSize);
         },
         "9 10 (new)>", 7},
        {"removing the current leaves its next", 10,
         [](RecordWindow& w) {
             w.loadFirst(kSize);
             w.removeCurrent();
         },
         "|(2) 3", 4},
        {"removing the last leaves its previous", 10,
         [](RecordWindow& w) {
             w.loadLast(kSize);
             w.removeCurrent();
         },
         "8 (9)>", 4},
        {"one record alone", 10,
         [](RecordWindow& w) {
             w.showOnly(Record{{}, 7, {}});
         },
         "(7)", 0},
    };
    for (const Step& test : cases) {
        SCOPED_TRACE(test.name);
        NumberedRecords records(test.tableSize);
        RecordWindow window(records);
        test.steps(window);
        EXPECT_EQ(render(window), test.window);
        EXPECT_EQ(records.read(), test.recordsRead);
    }
}

// Where reads sent together cost one wait, a window around any position, near an end of the
// table as well, is one wait, and holds what it holds where each read costs a wait of its own.
TEST(RecordWindow, aWindowAroundAPositionIsOneWaitWhereReadsGoTogether)
{
    const std::vector<std::pair<std::int64_t, int>> places = {{5, 1}, {1, 2}, {2, 0}, {9, 0}, {10, 1}, {99, 1}};
    for (const auto& [number, row] : places) {
        SCOPED_TRACE(std::to_string(number) + " in row " + std::to_string(row));
        NumberedRecords oneByOne(10);
        RecordWindow expected(oneByOne);
        expected.loadAround({{}, number}, row, kSize);
        NumberedRecords together(10, true);
        RecordWindow window(together);
        window.loadAround({{}, number}, row, kSize);
        EXPECT_EQ(render(window), render(expected));
        EXPECT_EQ(together.waits(), 1);
    }
    NumberedRecords few(2, true);
    RecordWindow window(few);
    window.loadAround({{}, 2}, 2, kSize);
    EXPECT_EQ(render(window), "|1 (2)>");
}

TEST(RecordWindow, aFailedReadLeavesTheWindowAsItWas)
{
    const std::vector<std::pair<const char*, std::function<void(RecordWindow&)>>> loads = {
        {"first", [](RecordWindow& w) { w.loadFirst(kSize); }},
        {"last", [](RecordWindow& w) { w.loadLast(kSize); }},
        {"around",
         [](RecordWindow& w) {
             w.loadAround({{}, 7}, 1, kSize);
         }},
        {"slide", [](RecordWindow& w) { w.moveBy(2, kSize); }},
        {"append", [](RecordWindow& w) { w.appendNew(Record{}, kSize); }},
    };
    for (const auto& [name, load] : loads) {
        SCOPED_TRACE(name);
        NumberedRecords records(10);
        RecordWindow window(records);
        window.loadAround({{}, 4}, 1, kSize);
        const std::string before = render(window);
        records.failNextRead();
        EXPECT_THROW(load(window), std::runtime_error);
        EXPECT_EQ(render(window), before);
    }
}

}  // namespace
