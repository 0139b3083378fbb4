#pragma once

#include "actions.h"

namespace bench {

// Makes every kind of read the driver has on the server copy of `goods` (each index, each
// direction, from an end or from a position, with a range or without) and checks the server's
// plan of each: an index scan, no Seq Scan, no Sort. Prints one line, and every plan that is
// not; returns whether all were.
bool reportServerPlans(const Goods& goods);

}  // namespace bench
