// Loaded into a command with LD_PRELOAD, makes the power-cut VFS its SQLite's default:
// SKLAD_POWER_CUT_AT=N cuts the power before the Nth write, truncation or sync (0 only counts),
// the kept writes chosen by SKLAD_POWER_CUT_SEED; a command that ends first is cut as it exits.
// The number of points it reached is written to the file SKLAD_POWER_CUT_POINTS names.
#include "powercutvfs.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using testsupport::PowerCutVfs;

int cutPoint()
{
    const char* point = std::getenv("SKLAD_POWER_CUT_AT");
    return point != nullptr ? std::atoi(point) : 0;
}

void atExit()
{
    PowerCutVfs& vfs = PowerCutVfs::install();
    if (const char* report = std::getenv("SKLAD_POWER_CUT_POINTS"); report != nullptr) {
        if (std::FILE* file = std::fopen(report, "w"); file != nullptr) {
            std::fprintf(file, "%d\n", vfs.points());
            std::fclose(file);
        }
    }
    if (cutPoint() > 0) {
        vfs.cutPower();
    }
}

__attribute__((constructor)) void armFromEnvironment()
{
    if (std::getenv("SKLAD_POWER_CUT_AT") == nullptr) {
        return;
    }
    const char* seed = std::getenv("SKLAD_POWER_CUT_SEED");
    PowerCutVfs::install().arm(cutPoint(), seed != nullptr ? std::strtoull(seed, nullptr, 10) : 0);
    std::atexit(atExit);
}

}  // namespace
