#pragma once

#include "unit1.h"

#include <testsupport.h>

#include <dataset/regionalsettings.h>

#include <memory>
#include <utility>
#include <vector>

namespace testsupport {

// The main window shown over a table of `goods` made afresh, numbers and money as `settings`
// give them: the table's fixture and the window, to be let go window first.
std::pair<std::unique_ptr<GoodsFixture>, std::unique_ptr<TForm1>>
showWindow(const std::vector<Product>& goods, const dataset::RegionalSettings& settings = russianSettings());

}  // namespace testsupport
