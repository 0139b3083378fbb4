#pragma once

#include <dataset/regionalsettings.h>

#include <QString>

namespace report {

// A weight counted exactly in milligrams, 128 bits wide, so that a column of weights adds up to
// what its printed figures give, in any order and at any length, with no rounding drift.
class Milligrams {
public:
    Milligrams() = default;
    // The weight of `kilograms` rounded half-up to the milligram, from its shortest decimal text.
    // Throws std::overflow_error with the text a report shows for 10^29 kg or more.
    static Milligrams of(double kilograms);

    Milligrams operator-(Milligrams other) const { return Milligrams(m_count - other.m_count); }
    Milligrams& operator+=(Milligrams other);
    bool isZero() const { return m_count == 0; }
    bool isNegative() const { return m_count < 0; }
    Milligrams magnitude() const { return Milligrams(m_count < 0 ? -m_count : m_count); }
    double kilograms() const { return static_cast<double>(m_count) / 1e6; }
    // "12,345" in kilograms: the decimal separator of `settings`, trailing zeros dropped, no
    // grouping, as the grid shows a quantity.
    QString text(const dataset::RegionalSettings& settings) const;

private:
    explicit Milligrams(__int128 count) : m_count(count) {}
    __int128 m_count = 0;
};

}  // namespace report
