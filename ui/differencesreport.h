#pragma once

#include "reportpreview.h"

#include <engine/stockcount.h>
#include <stock/goodstable.h>

namespace dataset {
class Table;
}

// The differences report of `count`, read from the stored table behind `table` (open), which
// with the fields' owner must outlive the maker.
ReportMaker differencesReport(const dataset::Table& table, const stock::GoodsFields& fields,
                              const engine::StockCount& count);
