#pragma once

#include <engine/freshfile.h>
#include <engine/storedtable.h>

#include <optional>
#include <string>

// What `sklad-admin report` prints: the goods in the order of one field (Number, Name, Cena),
// and only those whose name or price lies between two bounds when `range` is given (bounds of
// the ordering's field: names, or prices as the user's locale writes them).
struct ReportRequest {
    std::string orderField = "Number";
    std::optional<std::pair<std::string, std::string>> range;
};

// Writes the goods list of `table` as a PDF into the fresh file `to` (which the caller puts in
// place), as the window prints it, reading a page's rows at a time; `shownName` names the table
// in the title. Needs a QGuiApplication. Returns how many products it lists. Throws
// std::invalid_argument for a bound that is not a price, EngineError from the table,
// engine::FileWriteError("cannot be written") for the file.
std::uint64_t reportGoods(engine::StoredTable& table, const ReportRequest& request, engine::FreshFile& to,
                          const std::string& shownName);
