// Undo of a window's own saves: a change put back, a new record deleted, a deleted one stored
// again under its number; refused, nothing written, when another program changed or deleted the
// record since; a pending edit dropped first; several undos go back one save at a time, and the
// journal tells of each.
#include "recordsaves.h"
#include "testsupport.h"

#include <engine/storedtable.h>

#include <gtest/gtest.h>

namespace {

using testsupport::failureOf;
using testsupport::GoodsTable;
using testsupport::RecordSave;
using testsupport::storedWithQuantities;

// The journal's lines from the last load on, oldest first: "3 update Kol".
std::vector<std::string> journalKinds(GoodsTable& goods)
{
    std::vector<std::string> lines;
    for (const engine::JournalEntry& line : testsupport::allJournalLines(*goods.store())) {
        if (line.kind != engine::kJournalLoad) {
            lines.push_back(std::to_string(line.record) + " " + line.kind + " " + line.field);
        }
    }
    return lines;
}

TEST(Undo, eachKindOfSaveIsTakenBackAndJournalled)
{
    for (const RecordSave& save : testsupport::recordSaves()) {
        SCOPED_TRACE(save.name);
        testsupport::GoodsFixture fixture;
        fixture.createTable(testsupport::fourGoods());
        GoodsTable goods(3);
        goods.table().open();
        const std::string before = storedWithQuantities(fixture);
        EXPECT_FALSE(goods.table().canUndo());
        save.prepare(goods);
        save.save(goods);
        ASSERT_TRUE(goods.table().canUndo());
        const std::size_t saveLines = journalKinds(goods).size();
        EXPECT_EQ(failureOf([&] { goods.table().undoLastSave(); }), "");
        EXPECT_EQ(storedWithQuantities(fixture), before);
        EXPECT_FALSE(goods.table().canUndo());
        EXPECT_GT(journalKinds(goods).size(), saveLines) << "the undo is journalled";
        EXPECT_TRUE(goods.table().checkInvariants());
    }
}

// Another program changed or deleted the record: the refusal says which.
TEST(Undo, refusedWhenAnotherProgramChangedOrDeletedTheRecordSince)
{
    using Elsewhere = void (*)(const testsupport::GoodsFixture&, std::int64_t);
    const struct {
        const char* name;
        Elsewhere act;
        const char* refusal;
    } kCases[] = {
        {"changed", [](const testsupport::GoodsFixture& f, std::int64_t n) { f.changeElsewhere(n, "Kol", 55.0); },
         "Table1: Cannot undo the last change: the record was changed by another program since"},
        {"deleted", [](const testsupport::GoodsFixture& f, std::int64_t n) { f.deleteElsewhere(n); },
         "Table1: Cannot undo the last change: the record was deleted by another program since"},
    };
    for (const auto& elsewhere : kCases) {
        for (const RecordSave& save : testsupport::recordSaves()) {
            if (save.name == std::string("delete")
                || (testsupport::isMovement(save) && elsewhere.name == std::string("changed"))) {
                continue;  // nobody else can store a row under a deleted number; a movement is no conflict
            }
            SCOPED_TRACE(save.name + std::string(", then ") + elsewhere.name + " elsewhere");
            testsupport::GoodsFixture fixture;
            fixture.createTable(testsupport::fourGoods());
            GoodsTable goods(3);
            goods.table().open();
            save.prepare(goods);
            save.save(goods);
            elsewhere.act(fixture, goods.fields().number->value().toLongLong());
            const std::string after = storedWithQuantities(fixture);
            const std::string message = failureOf([&] { goods.table().undoLastSave(); });
            const bool gone = elsewhere.name == std::string("deleted");
            const std::string refusal = testsupport::isCount(save)
                                            ? "Table1: " + engine::undoCountChangedText({{3, gone ? "" : "Винты"}}, 1)
                                            : std::string(elsewhere.refusal);
            EXPECT_EQ(message.substr(0, message.find('\n')), refusal);
            EXPECT_EQ(storedWithQuantities(fixture), after) << "nothing written";
            EXPECT_TRUE(goods.table().canUndo());
        }
    }
}

// Undo in the middle of an edit or an insertion drops it, as cancel does, and then takes back
// the last save: what was typed never reaches the table, nor its journal.
TEST(Undo, aPendingEditIsDroppedNotSaved)
{
    const struct {
        const char* name;
        void (*pending)(GoodsTable&);
    } kPending[] = {
        {"edit of the saved record",
         [](GoodsTable& g) {
             g.table().edit();
             g.fields().cena->setValue(444.0);
         }},
        {"edit of another record",
         [](GoodsTable& g) {
             g.table().next();
             g.table().edit();
             g.fields().cena->setValue(444.0);
         }},
        {"insertion",
         [](GoodsTable& g) {
             g.table().insert();
             g.fields().name->setValue(QStringLiteral("Скобы"));
         }},
    };
    for (const auto& pending : kPending) {
        SCOPED_TRACE(pending.name);
        testsupport::GoodsFixture fixture;
        fixture.createTable(testsupport::fourGoods());
        GoodsTable goods(3);
        goods.table().open();
        const std::string before = storedWithQuantities(fixture);
        goods.table().findNearest({3});
        goods.table().edit();
        goods.fields().cena->setValue(333.0);
        goods.table().post();
        pending.pending(goods);
        EXPECT_EQ(failureOf([&] { goods.table().undoLastSave(); }), "");
        EXPECT_EQ(goods.table().state(), dataset::State::Browse);
        EXPECT_EQ(goods.current(), "3:Винты");
        EXPECT_EQ(storedWithQuantities(fixture), before);
        EXPECT_EQ(journalKinds(goods), (std::vector<std::string>{"3 update Cena", "3 undo-update Cena"}));
        EXPECT_FALSE(goods.table().canUndo());
    }
}

// A movement's undo is the opposite movement: exactly its amount goes back, whatever others
// moved or stored since, and the journal tells it as the undo of that kind.
TEST(Undo, aMovementIsTakenBackByItsAmountAfterOthersChangedTheQuantity)
{
    for (const RecordSave& save : testsupport::recordSaves()) {
        if (!testsupport::isMovement(save)) {
            continue;
        }
        SCOPED_TRACE(save.name);
        testsupport::GoodsFixture fixture;
        fixture.createTable(testsupport::fourGoods());
        GoodsTable goods(3);
        goods.table().open();
        GoodsTable other(3);
        other.table().open();
        other.table().findNearest({3});
        save.prepare(goods);
        save.save(goods);
        other.table().moveQuantity(other.fields().kol, 0.75, {});
        fixture.changeElsewhere(3, "Cena", 8.0);
        goods.table().undoLastSave();
        EXPECT_EQ(storedWithQuantities(fixture), "1:Гвозди:2.5 2:Болты:4 3:Винты:1.75 4:Гайки:10 ");
        EXPECT_DOUBLE_EQ(goods.fields().kol->value().toDouble(), 1.75) << "the window shows it at once";
        const std::vector<std::string> lines = journalKinds(goods);
        if (testsupport::isDelivery(save)) {
            continue;  // its lines are the journal test's
        }
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2],
                  std::string("3 ") + (save.name == std::string("receipt") ? "undo-receipt" : "undo-issue") + " Kol");
    }
}

TEST(Undo, severalUndosGoBackOneSaveAtATime)
{
    testsupport::GoodsFixture fixture;
    fixture.createTable(testsupport::fourGoods());
    GoodsTable goods(3);
    goods.table().open();
    std::vector<std::string> states = {storedWithQuantities(fixture)};
    for (const double kol : {5.0, 6.0, 7.0}) {
        goods.table().edit();
        goods.fields().kol->setValue(kol);
        goods.table().post();
        states.push_back(storedWithQuantities(fixture));
    }
    states.pop_back();
    while (!states.empty()) {
        goods.table().undoLastSave();
        EXPECT_EQ(storedWithQuantities(fixture), states.back());
        states.pop_back();
    }
    EXPECT_FALSE(goods.table().canUndo());
    EXPECT_NE(failureOf([&] { goods.table().undoLastSave(); }), "");
}

}  // namespace
