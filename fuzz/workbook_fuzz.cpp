// Workbooks: any bytes in a file read as goods are read or refused without harm, within the
// limits on a cell, a row and the rows read.
#include <goodsrows.h>
#include <sheetrows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

std::string scratchFile()
{
    return "/tmp/sklad-workbook-fuzz-" + std::to_string(getpid());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = scratchFile();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    for (const GoodsUse use : {GoodsUse::Import, GoodsUse::Receipt}) {
        try {
            const auto rows = openGoodsRows(path, use, {});
            const GoodsValues values(*rows, NumberStyle{QLatin1Char('.'), {}, {}});
            int previous = 0;
            for (GoodsRow row; rows->next(row);) {
                require(row.line > previous && row.cells.size() <= SheetRows::kMostColumns);
                previous = row.line;
                for (std::size_t column = 0; column < stock::kFileColumns.size(); ++column) {
                    try {
                        values.value(row, column, false);
                    } catch (const GoodsFileError&) {
                        // a cell a goods column does not take
                    }
                }
            }
        } catch (const GoodsFileError&) {
            // refused as a whole
        }
    }
    std::remove(path.c_str());
    return 0;
}
