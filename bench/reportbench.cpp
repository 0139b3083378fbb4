// sklad-report-bench: the printed goods list on tables of 1,000 and 1,000,000 goods (and
// 10,000,000 with --ten-million), each beside its floor (the same rows by one plain SQLite
// statement, drawn straight on the device): the preview's first page, and sklad-admin report
// writing the whole list to a PDF file, with the tool's peak memory. The tables are the ones
// sklad-bench generates, in bench/data (or $SKLAD_BENCH_DATA).
#include "goodsdata.h"
#include "reportfloor.h"

#include <dataset/regionalsettings.h>
#include <dataset/table.h>
#include <engine/session.h>
#include <engine/sqlite/sqlitedriver.h>
#include <report/goodslist.h>
#include <report/reportpager.h>
#include <stock/goodsschema.h>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QGuiApplication>
#include <QImage>
#include <QPdfWriter>
#include <QPicture>

#include <cstring>
#include <filesystem>
#include <iostream>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Screen pixels per point, as the preview shows a page.
constexpr double kZoom = 1.3;

struct Table {
    std::int64_t count;
    std::string label;
    std::string directory;
    std::string path() const { return (fs::path(directory) / stock::kTableName).string(); }
};

// The page as the preview shows it: the picture drawn on a white A4 image.
void showOnScreen(const QPicture& page)
{
    QImage image(int(595 * kZoom), int(842 * kZoom), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(kZoom, kZoom);
    painter.translate(42.5, 42.5);
    painter.drawPicture(0, 0, page);
}

// The table open in the window; each time the clerk asks for the preview, its first page.
void previewOurs(benchmark::State& state, const Table& table)
{
    const auto stored =
        engine::standardSession().open({engine::SqliteDriver::kName, table.directory}, stock::kTableName);
    dataset::Table goods(QStringLiteral("Table1"));
    const stock::GoodsFields fields = stock::defineGoodsTable(goods);
    for (auto _ : state) {
        report::GoodsList list(report::GoodsSelection(*stored, stored->indexes().front(), std::nullopt, fields,
                                                      QStringLiteral("Sklad.DB")),
                               QDateTime::currentDateTime());
        report::ReportPager pager(list);
        QPicture page;
        QPainter painter(&page);
        pager.drawNextPage(painter);
        painter.end();
        showOnScreen(page);
    }
}

void previewFloor(benchmark::State& state, const Table& table)
{
    for (auto _ : state) {
        QPicture page;
        QPainter painter(&page);
        bench::drawFloorList(table.path(), painter, 1, [] {});
        painter.end();
        showOnScreen(page);
    }
}

// sklad-admin report as the administrator runs it; its peak memory as a counter.
void reportOurs(benchmark::State& state, const Table& table)
{
    const std::string out = (fs::temp_directory_path() / ("sklad-report-bench-" + table.label + ".pdf")).string();
    for (auto _ : state) {
        fs::remove(out);
        std::string path = table.path();
        const char* argv[] = {SKLAD_ADMIN, "report", path.c_str(), out.c_str(), nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, SKLAD_ADMIN, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("cannot start sklad-admin");
            return;
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("sklad-admin report failed");
            return;
        }
        state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
    }
    fs::remove(out);
}

void reportFloor(benchmark::State& state, const Table& table)
{
    const std::string out = (fs::temp_directory_path() / ("sklad-report-floor-" + table.label + ".pdf")).string();
    for (auto _ : state) {
        QPdfWriter writer(QString::fromStdString(out));
        writer.setPageLayout(report::ReportPager::pageLayout());
        QPainter painter(&writer);
        painter.scale(writer.logicalDpiX() / 72.0, writer.logicalDpiY() / 72.0);
        bench::drawFloorList(table.path(), painter, 0, [&writer] { writer.newPage(); });
        painter.end();
    }
    fs::remove(out);
}

std::vector<Table> prepareTables(bool tenMillion)
{
    const char* data = std::getenv("SKLAD_BENCH_DATA");
    const std::string dataDirectory = data != nullptr ? data : SKLAD_BENCH_DATA_DIR;
    std::vector<Table> tables{{1000, "1K", {}}, {1000000, "1M", {}}};
    if (tenMillion) {
        tables.push_back({10000000, "10M", {}});
    }
    for (Table& table : tables) {
        table.directory = bench::ensureGoodsTable(dataDirectory, table.count, false);
    }
    return tables;
}

void registerBenchmarks(const std::vector<Table>& tables)
{
    for (const Table& table : tables) {
        const std::string preview = "preview first page/" + table.label;
        benchmark::RegisterBenchmark((preview + "/ours").c_str(), previewOurs, table)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((preview + "/floor").c_str(), previewFloor, table)->Unit(benchmark::kMillisecond);
        // The whole list of ten million goods takes minutes a side: the first page shows the scale.
        if (table.count <= 1000000) {
            const std::string report = "sklad-admin report/" + table.label;
            benchmark::RegisterBenchmark((report + "/ours").c_str(), reportOurs, table)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(table.count > 1000 ? 1 : 10)
                ->UseRealTime();
            benchmark::RegisterBenchmark((report + "/floor").c_str(), reportFloor, table)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(table.count > 1000 ? 1 : 10)
                ->UseRealTime();
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int qtArgc = 3;
    char* qtArgv[] = {argv[0], const_cast<char*>("-platform"), const_cast<char*>("offscreen"), nullptr};
    QGuiApplication application(qtArgc, qtArgv);
    dataset::RegionalSettings::setSystem(dataset::RegionalSettings::fromLocale());
    std::vector<char*> args{argv[0]};
    bool tenMillion = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ten-million") == 0) {
            tenMillion = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    try {
        registerBenchmarks(prepareTables(tenMillion));
    } catch (const std::exception& error) {
        std::cerr << "sklad-report-bench: " << error.what() << '\n';
        return 1;
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
