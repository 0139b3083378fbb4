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
    // Letters in lower case, ё written as е, as a clerk types part of a name to find it.
    std::string part(int letters);
    double quantity();
    double price();
    // A whole number in [0, bound).
    std::int64_t below(std::int64_t bound);
    // A place along a scroll bar's track, strictly between its ends: one of a thousand steps.
    double trackFraction();

private:
    std::string letter(bool upper);

    std::mt19937_64 m_random;
};

// The product every other record of a half-alike table is: one name and one price shared by half
// the goods, as real stock shares prices.
inline constexpr const char* kAlikeName = "Гвозди";
inline constexpr double kAlikePrice = 95.0;

// The directory holding a goods table of `count` records under `dataDirectory` (half of them
// alike when `halfAlike`), in today's file layout, created through the engine's own schema the
// first time and reused afterwards.
std::string ensureGoodsTable(const std::string& dataDirectory, std::int64_t count, bool halfAlike);

// The directory holding a copy of the goods table in `directory` in the file layout before
// covering indexes (layout 1), made the first time and reused afterwards: the floor measured on
// it is the floor before that change.
std::string ensureLayoutOneCopy(const std::string& directory);

// The URI of a copy of `goods` on the server `serverUri`, in a schema of its own, made through
// `sklad-admin copy` the first time (and whenever it no longer holds the goods as generated).
std::string ensureServerCopy(const std::string& serverUri, const Goods& goods);

}  // namespace bench
