// Saves on a failing disk, through a VFS shim under SQLite: the Nth write, sync, read or lock of
// a save fails (or the disk is full) for every N the save performs. Each time the save either
// fails with a clear message, the edit kept and the record exactly as before, or succeeds
// wholly; a save that may have reached the disk says so. A retry after the fault succeeds and
// the file stays sound. A crash right after a failed save and a cancel shows the old values.
#include "faultyvfs.h"
#include "recordsaves.h"
#include "testsupport.h"

#include <engine/engineerror.h>
#include <engine/session.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using dataset::State;
using testsupport::FaultyVfs;
using testsupport::GoodsTable;
using Operation = FaultyVfs::Operation;
using testsupport::failureOf;
using testsupport::RecordSave;
using testsupport::storedWithQuantities;

const char* const kNothingSaved = "nothing was saved";
const char* const kMaybeSaved = "may have been saved";

struct Fault {
    const char* name;
    Operation operation;
    int code;
};

const std::vector<Fault> kFaults = {
    // clang-format off
    {"write", Operation::Write, SQLITE_IOERR_WRITE},
    {"disk full", Operation::Write, SQLITE_FULL},
    {"sync", Operation::Sync, SQLITE_IOERR_FSYNC},
    {"read", Operation::Read, SQLITE_IOERR_READ},
    {"lock", Operation::Lock, SQLITE_IOERR_LOCK},
    // clang-format on
};

class DiskFaults : public ::testing::Test {
protected:
    void SetUp() override { m_vfs = &FaultyVfs::install(); }

    // A clean run of the save: the goods before and after it, and how many of `operation` it made.
    struct CleanRun {
        std::string before;
        std::string saved;
        int operations = 0;
    };
    CleanRun cleanRun(const RecordSave& save, Operation operation)
    {
        testsupport::GoodsFixture clean;
        clean.createTable(testsupport::fourGoods());
        CleanRun run{storedWithQuantities(clean), {}, 0};
        GoodsTable counting;
        counting.table().open();
        save.prepare(counting);
        m_vfs->reset();
        save.save(counting);
        run.operations = m_vfs->count(operation);
        run.saved = storedWithQuantities(clean);
        return run;
    }

    FaultyVfs* m_vfs = nullptr;
};

TEST_F(DiskFaults, everySaveFailsCleanlyOrSucceedsWhollyAtEveryFault)
{
    int injected = 0;
    int failed = 0;
    for (const RecordSave& save : testsupport::recordSaves()) {
        for (const Fault& fault : kFaults) {
            SCOPED_TRACE(std::string(save.name) + ", " + fault.name);
            const auto [before, saved, operations] = cleanRun(save, fault.operation);

            for (int nth = 1; nth <= operations; ++nth) {
                SCOPED_TRACE("failing " + std::to_string(nth) + " of " + std::to_string(operations));
                testsupport::GoodsFixture fixture;
                fixture.createTable(testsupport::fourGoods());
                GoodsTable goods;
                goods.table().open();
                save.prepare(goods);
                m_vfs->failAt(fault.operation, nth, fault.code);
                const std::string message = failureOf([&] { save.save(goods); });
                m_vfs->reset();
                ++injected;
                const bool savedButNotReread =
                    message.find("but the table could not be read again") != std::string::npos;
                if (message.empty() || savedButNotReread) {
                    EXPECT_EQ(storedWithQuantities(fixture), saved) << "a save that did not fail is whole";
                    EXPECT_EQ(goods.table().state(), State::Browse);
                } else {
                    ++failed;
                    const bool maybe = message.find(kMaybeSaved) != std::string::npos;
                    EXPECT_TRUE(maybe || message.find(kNothingSaved) != std::string::npos) << message;
                    EXPECT_TRUE(save.workKept(goods)) << "the clerk's work stays";
                    const std::string now = storedWithQuantities(fixture);
                    EXPECT_TRUE(now == before || (maybe && now == saved)) << message << "\n" << now;
                    if (fault.code == SQLITE_FULL) {
                        EXPECT_EQ(message.rfind("The disk is full", 0), 0u) << message;
                    }
                    EXPECT_EQ(failureOf([&] { save.save(goods); }), "") << "retried after the fault";
                    EXPECT_EQ(storedWithQuantities(fixture), saved);
                }
                EXPECT_NO_THROW(testsupport::testSession().check(fixture.location(), stock::kTableName));
                EXPECT_EQ(testsupport::replayedJournal(fixture), storedWithQuantities(fixture))
                    << "the journal tells what is stored";
            }
        }
    }
    std::printf("%d faults injected into saves, %d saves failed cleanly, the rest succeeded wholly\n", injected,
                failed);
}

// The disk stops syncing as a save is committed and stays so while the clerk saves again: that
// try says that the earlier one may have saved the change, never that nothing was saved for a
// record that is stored; once the disk works, saving again stores the record once.
TEST_F(DiskFaults, aTryWhileTheDiskStaysBrokenLeavesTheEarlierOneInDoubt)
{
    int inDoubt = 0;
    for (const RecordSave& save : testsupport::recordSaves()) {
        SCOPED_TRACE(save.name);
        const auto [before, saved, syncs] = cleanRun(save, Operation::Sync);
        for (int nth = 1; nth <= syncs; ++nth) {
            SCOPED_TRACE("every sync from the " + std::to_string(nth) + "th");
            testsupport::GoodsFixture fixture;
            fixture.createTable(testsupport::fourGoods());
            GoodsTable goods;
            goods.table().open();
            save.prepare(goods);
            m_vfs->failAt(Operation::Sync, nth, SQLITE_IOERR_FSYNC, FaultyVfs::Persistence::Lasting);
            const std::string first = failureOf([&] { save.save(goods); });
            const std::string again = failureOf([&] { save.save(goods); });
            m_vfs->reset();
            const std::string now = storedWithQuantities(fixture);
            if (first.find(kMaybeSaved) != std::string::npos) {
                EXPECT_NE(again.find("the earlier attempt may have saved the change"), std::string::npos) << again;
                ++inDoubt;
            }
            EXPECT_TRUE(again.find(kNothingSaved) == std::string::npos || now == before) << again << "\n" << now;
            EXPECT_EQ(failureOf([&] { save.save(goods); }), "") << "saved once the disk works";
            EXPECT_EQ(storedWithQuantities(fixture), saved);
            EXPECT_EQ(testsupport::replayedJournal(fixture), saved) << "the journal tells what is stored";
            EXPECT_NO_THROW(testsupport::testSession().check(fixture.location(), stock::kTableName));
        }
    }
    EXPECT_GT(inDoubt, 0) << "some sync left a save in doubt";
    std::printf("%d saves left in doubt by a disk that stayed broken\n", inDoubt);
}

// Starts a child that opens the table and waits to be killed, as another clerk's program
// would: it keeps the write-ahead log open, so that only a recovery after a crash reads it.
pid_t otherProgramOn(const testsupport::GoodsFixture&)
{
    int ready[2];
    if (pipe(ready) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        GoodsTable goods;
        goods.table().open();
        const ssize_t written = write(ready[1], "r", 1);
        pause();
        _exit(written == 1 ? 0 : 1);
    }
    char signal = 0;
    const ssize_t got = read(ready[0], &signal, 1);
    close(ready[0]);
    close(ready[1]);
    return got == 1 ? child : -1;
}

struct CrashCase {
    const char* name;
    Operation operation;
    int code;
    FaultyVfs::Persistence persistence;
    const char* phrase;  // what a failed save says
};

// A child saves with the `nth` operation of the case failing, cancels the edit and is killed at
// once, together with the other program on the file: a crash of everything. The file, recovered
// afterwards, holds the edit only when the save succeeded: a cancelled change stays cancelled,
// even when the disk still fails while the clerk cancels.
void crashRightAfterAFailedSave(const testsupport::GoodsFixture& fixture, const CrashCase& crash, int nth)
{
    const pid_t other = otherProgramOn(fixture);
    ASSERT_GT(other, 0);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        GoodsTable goods;
        goods.table().open();
        goods.table().findNearest({3});
        goods.table().edit();
        goods.fields().kol->setValue(9.0);
        FaultyVfs::install().failAt(crash.operation, nth, crash.code, crash.persistence);
        const std::string message = failureOf([&] { goods.table().post(); });
        goods.table().cancel();
        const ssize_t written = write(report[1], message.c_str(), message.size());
        close(report[1]);
        pause();
        _exit(written > 0 ? 0 : 1);
    }
    close(report[1]);
    char buffer[1024] = {};
    const ssize_t got = read(report[0], buffer, sizeof buffer - 1);
    close(report[0]);
    for (const pid_t pid : {child, other}) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    const std::string message(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
    const bool present = storedWithQuantities(fixture).find("3:Винты:9 ") != std::string::npos;
    if (message.empty()) {
        EXPECT_TRUE(present) << "a save that succeeded (the save has fewer such operations) is in the file";
    } else {
        EXPECT_NE(message.find(crash.phrase), std::string::npos) << message;
        EXPECT_FALSE(present) << "a change cancelled after a failed save came back";
    }
    EXPECT_NO_THROW(testsupport::testSession().check(fixture.location(), stock::kTableName));
    EXPECT_EQ(testsupport::replayedJournal(fixture), storedWithQuantities(fixture))
        << "the journal tells what is stored";
    std::printf("%s %d: %s; after a crash the edit is %s\n", crash.name, nth,
                message.empty() ? "saved" : message.substr(0, message.find('\n')).c_str(),
                present ? "in the file" : "not in the file");
}

// A sync that fails once is made good when the save is settled: the log is closed with a commit
// that reaches the disk, and the save said to be lost is lost. A disk that goes on failing leaves
// the save in doubt, and the cancel that follows still keeps it from coming back.
TEST_F(DiskFaults, aCancelledChangeStaysCancelledAfterACrash)
{
    using Persistence = FaultyVfs::Persistence;
    const std::vector<CrashCase> cases = {
        {"sync", Operation::Sync, SQLITE_IOERR_FSYNC, Persistence::Once, kNothingSaved},
        {"every sync", Operation::Sync, SQLITE_IOERR_FSYNC, Persistence::Lasting, kMaybeSaved},
        {"write", Operation::Write, SQLITE_IOERR_WRITE, Persistence::Once, kNothingSaved},
        {"disk full", Operation::Write, SQLITE_FULL, Persistence::Once, kNothingSaved},
    };
    for (const CrashCase& crash : cases) {
        for (int nth = 1; nth <= 3; ++nth) {
            SCOPED_TRACE(std::string(crash.name) + " " + std::to_string(nth));
            testsupport::GoodsFixture fixture;
            fixture.createTable(testsupport::fourGoods());
            crashRightAfterAFailedSave(fixture, crash, nth);
        }
    }
}

}  // namespace
