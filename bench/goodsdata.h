#pragma once

#include "actions.h"

#include <cstdint>
#include <random>
#include <string>

namespace bench {

// Random goods as a clerk would type them, from a fixed seed so that every run sees the same
// table: names of 3-10 letters, mostly Cyrillic, in mixed case; quantities and prices with
// the usual decimals.
class GoodsGenerator {
public:
    explicit GoodsGenerator(std::uint64_t seed);

    std::string name();
    // A name prefix of one or two letters, for ranges and searches that land between names.
    std::string prefix(int letters);
    double quantity();
    double price();
    // A whole number in [0, bound).
    std::int64_t below(std::int64_t bound);

private:
    std::string letter(bool upper);

    std::mt19937_64 m_random;
};

// The directory holding a goods table of `count` records under `dataDirectory`, created through
// the engine's own schema the first time and reused afterwards.
std::string ensureGoodsTable(const std::string& dataDirectory, std::int64_t count);

// The URI of a copy of `goods` on the server `serverUri`, in a schema of its own, made through
// `sklad-admin copy` the first time (and whenever it no longer holds the goods as generated).
std::string ensureServerCopy(const std::string& serverUri, const Goods& goods);

}  // namespace bench
