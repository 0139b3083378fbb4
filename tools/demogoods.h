#pragma once

#include <engine/value.h>

#include <vector>

// About twenty goods of a small warehouse, as rows of the goods table.
std::vector<std::vector<engine::Value>> demoGoodsRows();
