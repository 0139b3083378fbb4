// Power cuts at the points of every path that writes a table file: before each write,
// truncation or sync of the path (a spread of them, all of them with enough cuts), and after
// its last one. The path runs in a process of its own over the power-cut VFS, which lies beneath
// the program's buffer of log writes: a child of this test saving through Table1, or sklad-admin
// with the VFS preloaded. At the cut each file keeps what was synced and a random part of the
// rest, whole writes or 512-byte sectors. Then the table opens, passes the integrity check and
// holds every acknowledged save, and the one under way wholly or not at all; where a path makes a
// new file, that file is either a sound table or not there. SKLAD_POWER_CUTS sets the cuts per
// path (12 by default); each cut's point and seed are in the failure's trace.
#include "powercutvfs.h"
#include "recordsaves.h"
#include "testsupport.h"

#include <engine/engineerror.h>
#include <engine/session.h>
#include <engine/sqlite/sqlitedriver.h>
#include <stock/demogoods.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testsupport::GoodsFixture;
using testsupport::GoodsTable;
using testsupport::PowerCutVfs;
using testsupport::storedWithQuantities;

int cutsPerPath()
{
    const char* cuts = std::getenv("SKLAD_POWER_CUTS");
    return cuts != nullptr ? std::max(1, std::atoi(cuts)) : 12;
}

// The points to cut at for a path of `total` points, `cuts` in all: after the last one always;
// every one when there are that many cuts; the others anywhere (each cut keeps other writes).
std::vector<int> cutPoints(int total, int cuts, std::mt19937_64& random)
{
    std::vector<int> points = {total + 1};
    for (int point = 1; point <= total && cuts > total; ++point) {
        points.push_back(point);
    }
    std::uniform_int_distribution<int> any(1, total);
    while (static_cast<int>(points.size()) < cuts) {
        points.push_back(any(random));
    }
    return points;
}

// How a run of a path ended: acknowledged steps, and the points it reached when it ran to its end.
struct Run {
    int acknowledged = 0;
    int points = 0;
    bool cut = false;
};

// Runs `steps` in a child over the power-cut VFS cut at `point` (0: after the last step). The
// child tells of each step that returned, then of the points it reached, and the power is cut.
Run runInChild(const std::vector<std::function<void(GoodsTable&)>>& steps, int point, std::uint64_t seed)
{
    int channel[2];
    EXPECT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        PowerCutVfs& vfs = PowerCutVfs::install();
        vfs.arm(point, seed);
        try {
            GoodsTable goods;
            goods.table().open();
            for (const auto& step : steps) {
                step(goods);
                const char ack = 'a';
                if (write(channel[1], &ack, 1) != 1) {
                    _exit(3);
                }
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            _exit(2);
        }
        const std::string points = std::to_string(vfs.points());
        if (write(channel[1], points.data(), points.size()) != static_cast<ssize_t>(points.size())) {
            _exit(3);
        }
        vfs.cutNow();
    }
    close(channel[1]);
    std::string said;
    char buffer[256];
    for (ssize_t got = read(channel[0], buffer, sizeof buffer); got > 0;
         got = read(channel[0], buffer, sizeof buffer)) {
        said.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == PowerCutVfs::kCutExitCode) << status;
    Run run;
    run.acknowledged = static_cast<int>(std::count(said.begin(), said.end(), 'a'));
    const std::size_t digits = said.find_first_not_of('a');
    run.cut = digits == std::string::npos;
    run.points = run.cut ? 0 : std::atoi(said.c_str() + digits);
    return run;
}

// Runs sklad-admin with `arguments` over the power-cut VFS cut at `point` (0: as it exits).
Run runCommand(const std::string& arguments, int point, std::uint64_t seed, const std::string& scratch)
{
    const std::string report = scratch + "/points";
    const std::string command = "SKLAD_POWER_CUT_AT=" + std::to_string(point)
                                + " SKLAD_POWER_CUT_SEED=" + std::to_string(seed) + " SKLAD_POWER_CUT_POINTS=" + report
                                + " LD_PRELOAD=" POWER_CUT_PRELOAD " " SKLAD_ADMIN " " + arguments + " >/dev/null 2>&1";
    fs::remove(report);
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status)) << command;
    const int code = WEXITSTATUS(status);
    EXPECT_TRUE(code == 0 || code == PowerCutVfs::kCutExitCode) << command << ": exit code " << code;
    Run run;
    run.cut = code == PowerCutVfs::kCutExitCode;
    run.acknowledged = code == 0 ? 1 : 0;
    std::ifstream(report) >> run.points;
    return run;
}

// A copy of every file in a folder, put back before each cut.
class Snapshot {
public:
    explicit Snapshot(std::string folder) : m_folder(std::move(folder)), m_copy(m_folder + ".snapshot")
    {
        fs::remove_all(m_copy);
        fs::copy(m_folder, m_copy, fs::copy_options::recursive);
    }
    ~Snapshot() { fs::remove_all(m_copy); }
    void putBack() const
    {
        fs::remove_all(m_folder);
        fs::copy(m_copy, m_folder, fs::copy_options::recursive);
    }

private:
    std::string m_folder;
    std::string m_copy;
};

// The goods of the table file `name` in `folder` as "1:Гвозди:2.5 ...", after the integrity check;
// "(none)" when there is no such file.
std::string checkedGoods(const std::string& folder, const std::string& name = stock::kTableName)
{
    if (!fs::exists(folder + "/" + name)) {
        return "(none)";
    }
    const engine::Location location{engine::SqliteDriver::kName, folder};
    testsupport::testSession().check(location, name);
    auto table = testsupport::testSession().open(location, name);
    std::ostringstream goods;
    for (const engine::Row& row : testsupport::allRows(*table)) {
        goods << row.number << ":" << std::get<std::string>(row.values[1]) << ":" << std::get<double>(row.values[2])
              << " ";
    }
    return goods.str();
}

// One path of writes: run at a cut point, then what the table may hold after the cut, given the
// steps acknowledged; each is checked by the caller against the list.
struct CutCase {
    std::string name;
    std::function<Run(int point, std::uint64_t seed)> run;
    std::function<std::string()> holds;
    std::function<std::set<std::string>(const Run&)> allowed;
};

void cutEverywhere(const CutCase& path, const Snapshot& start)
{
    std::mt19937_64 random(std::hash<std::string>()(path.name));
    start.putBack();
    const Run whole = path.run(0, random());
    ASSERT_FALSE(whole.cut);
    ASSERT_GT(whole.points, 0);
    const std::vector<int> points = cutPoints(whole.points, cutsPerPath(), random);
    std::printf("%s: %zu cuts among %d points\n", path.name.c_str(), points.size(), whole.points + 1);
    for (const int point : points) {
        const std::uint64_t seed = random();
        SCOPED_TRACE(path.name + ": cut at " + std::to_string(point) + " of " + std::to_string(whole.points) + ", seed "
                     + std::to_string(seed));
        start.putBack();
        const Run run = path.run(point > whole.points ? 0 : point, seed);
        EXPECT_EQ(run.cut, point <= whole.points);
        std::string held;
        try {
            held = path.holds();
        } catch (const std::exception& error) {
            held = std::string("refused: ") + error.what();
        }
        const std::set<std::string> allowed = path.allowed(run);
        EXPECT_TRUE(allowed.count(held) == 1) << "holds " << held << "\nacknowledged " << run.acknowledged;
    }
}

class PowerCut : public ::testing::Test {
protected:
    // Before the first table opens in this process, so that the program's buffer of log writes
    // is laid over the cut layer here and in the children that save.
    static void SetUpTestSuite() { PowerCutVfs::install(); }

    void SetUp() override
    {
        m_fixture.createTable(testsupport::fourGoods());
        ASSERT_TRUE(PowerCutVfs::install().hasLayerAbove()) << "the cut layer lies beneath the buffer of log writes";
    }

    std::string folder() const { return m_fixture.dataDir(); }

    GoodsFixture m_fixture;
    QTemporaryDir m_scratch;
};

// The saves a clerk makes: a change, a new product, a deletion, another change, a stock count of
// two products applied.
const std::vector<std::function<void(GoodsTable&)>> kSaves = {
    [](GoodsTable& goods) {
        goods.table().findNearest({3});
        goods.table().edit();
        goods.fields().kol->setValue(9.0);
        goods.table().post();
    },
    [](GoodsTable& goods) {
        goods.table().insert();
        goods.fields().name->setValue(QStringLiteral("Скобы"));
        goods.fields().kol->setValue(1.0);
        goods.fields().cena->setValue(2.0);
        goods.table().post();
    },
    [](GoodsTable& goods) {
        goods.table().findNearest({2});
        goods.table().deleteRecord();
    },
    [](GoodsTable& goods) {
        goods.table().findNearest({1});
        goods.table().edit();
        goods.fields().name->setValue(QStringLiteral("Гвоздики"));
        goods.table().post();
    },
    [](GoodsTable& goods) {
        const std::int64_t count = goods.table().startCount(QStringLiteral("Пересчёт")).id;
        goods.table().countRecord(count, 3, 12.0);
        goods.table().countRecord(count, 4, 5.0);
        goods.table().applyCount(count, goods.fields().kol, goods.fields().name);
    },
};

// What the steps leave, one after another, done without any cut: the first is the start.
std::vector<std::string> statesAfterEach(const std::vector<std::function<void(GoodsTable&)>>& steps,
                                         const std::function<std::string()>& holds)
{
    std::vector<std::string> states = {holds()};
    GoodsTable goods;
    goods.table().open();
    for (const auto& step : steps) {
        step(goods);
        states.push_back(holds());
    }
    return states;
}

// The table after saves: its goods, and whether its journal tells them.
std::string savedGoods(const GoodsFixture& fixture)
{
    const std::string goods = checkedGoods(fixture.dataDir());
    const std::string stored = storedWithQuantities(fixture);
    const std::string replayed = testsupport::replayedJournal(fixture);
    return goods + (replayed == stored ? "" : "\njournal tells " + replayed + " of " + stored);
}

// A path of saves through Table1, started on the table as it is now: after the cut the table
// holds the acknowledged saves and the one under way wholly or not at all.
CutCase savesCase(const std::string& name, const std::vector<std::function<void(GoodsTable&)>>& steps,
                  const std::function<std::string()>& holds)
{
    const std::vector<std::string> states = statesAfterEach(steps, holds);
    return {name, [steps](int point, std::uint64_t seed) { return runInChild(steps, point, seed); }, holds,
            [states](const Run& run) {
                const std::size_t done = static_cast<std::size_t>(run.acknowledged);
                std::set<std::string> allowed = {states.at(done)};
                if (run.cut && done + 1 < states.size()) {
                    allowed.insert(states.at(done + 1));
                }
                return allowed;
            }};
}

TEST_F(PowerCut, savesThroughTable1)
{
    const Snapshot start(folder());
    const GoodsFixture& fixture = m_fixture;
    cutEverywhere(savesCase("post, insert, delete and count", kSaves, [&fixture] { return savedGoods(fixture); }),
                  start);
}

// A table file of the first layout is upgraded at the first open for writing, then saved to.
TEST_F(PowerCut, layoutUpgradeThenSaves)
{
    testsupport::makeOlderLayout(m_fixture.tablePath(), 1);
    const Snapshot start(folder());
    const std::string table = folder();
    cutEverywhere(savesCase("layout upgrade", kSaves, [table] { return checkedGoods(table); }), start);
}

// A sklad-admin command: cut, it leaves what was there before, what it leaves when it runs to
// its end, or one of `between`; run to its end, only that.
CutCase commandCase(const std::string& name, const std::string& arguments, const std::function<std::string()>& holds,
                    const std::vector<std::string>& between, const Snapshot& start, const std::string& scratch)
{
    start.putBack();
    const std::string before = holds();
    EXPECT_EQ(std::system((SKLAD_ADMIN " " + arguments + " >/dev/null").c_str()), 0) << arguments;
    const std::string after = holds();
    EXPECT_NE(after, before) << arguments;
    return {name,
            [arguments, scratch](int point, std::uint64_t seed) { return runCommand(arguments, point, seed, scratch); },
            holds,
            [before, after, between](const Run& run) {
                std::set<std::string> allowed = {after};
                if (run.cut) {
                    allowed.insert(before);
                    allowed.insert(between.begin(), between.end());
                }
                return allowed;
            }};
}

TEST_F(PowerCut, adminCommands)
{
    const std::string table = folder();
    const std::string csv = m_scratch.path().toStdString() + "/goods.csv";
    std::ofstream(csv) << "Name,Kol,Cena\nШайбы,5,1.5\nШпильки,2,3\n";
    ASSERT_EQ(std::system((SKLAD_ADMIN " backup " + table + " " + table + "/backup.DB >/dev/null").c_str()), 0);
    m_fixture.deleteElsewhere(4);
    fs::create_directory(table + "/copy");
    fs::create_directory(table + "/new");
    const Snapshot start(table);
    const std::string scratch = m_scratch.path().toStdString();
    const auto source = [table] { return checkedGoods(table); };
    const auto copy = [table] { return checkedGoods(table + "/copy") + "| from " + checkedGoods(table); };
    const auto backup = [table] { return checkedGoods(table, "backup2.DB") + "| from " + checkedGoods(table); };
    const auto made = [table] { return checkedGoods(table + "/new"); };
    const std::string empty = "| from " + source();

    const CutCase cases[] = {
        commandCase("import", "import " + csv + " " + table, source, {}, start, scratch),
        commandCase("copy into a file", "copy " + table + " " + table + "/copy", copy, {empty}, start, scratch),
        commandCase("backup", "backup " + table + " " + table + "/backup2.DB", backup, {}, start, scratch),
        commandCase("restore", "restore " + table + "/backup.DB " + table, source, {}, start, scratch),
        commandCase("create", "create " + table + "/new", made, {}, start, scratch),
        commandCase("demo", "demo " + table + "/new", made, {""}, start, scratch),
    };
    for (const CutCase& path : cases) {
        cutEverywhere(path, start);
    }
}

}  // namespace
