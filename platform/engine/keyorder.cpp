/*
 * Orders index keys and maps them to and from a numeric scale. compareKeys ranks the two kinds
 * first and compares contents only when they match, so a number is never compared with a text.
 * keyScale and keyAtScale go between key and scale, and sameValue borrows compareKeys for numbers
 * alone.
 */
#include "keyorder.h"

#include "collation.h"

#include <cmath>

namespace engine {

namespace {

// Blank, number, text: the kinds of keys in the order they sort.
int kindOf(const Value& value)
{
    if (isBlank(value)) {
        return 0;
    }
    return std::holds_alternative<std::string>(value) ? 2 : 1;
}

double numberOf(const Value& value)
{
    if (const auto* real = std::get_if<double>(&value)) {
        return *real;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*integer);
    }
    return 0;
}

int compareNumbers(const Value& a, const Value& b)
{
    const auto* integerA = std::get_if<std::int64_t>(&a);
    const auto* integerB = std::get_if<std::int64_t>(&b);
    if (integerA != nullptr && integerB != nullptr) {
        // Two integers are compared as integers because a double cannot tell 9007199254740993 from
        // 9007199254740992; a mixed pair goes through double.
        return *integerA < *integerB ? -1 : *integerA > *integerB ? 1 : 0;
    }
    const double x = numberOf(a);
    const double y = numberOf(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

int compareKeys(const IndexDef& index, const Value& a, const Value& b)
{
    const int kindA = kindOf(a);
    const int kindB = kindOf(b);
    if (kindA != kindB) {
        return kindA < kindB ? -1 : 1;
    }
    if (kindA == 1) {
        return compareNumbers(a, b);
    }
    if (kindA == 2) {
        const std::string& textA = std::get<std::string>(a);
        const std::string& textB = std::get<std::string>(b);
        if (index.caseInsensitive) {
            return compareCaseInsensitive(textA, textB);
        }
        const int order = textA.compare(textB);
        // string::compare promises only the sign of its result, so it is brought to -1, 0 or 1.
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    return 0;
}

double keyScale(const Value& key)
{
    if (const auto* text = std::get_if<std::string>(&key)) {
        return collationFraction(*text);
    }
    // A blank key lands at 0, the same place as the number 0.
    return numberOf(key);
}

Value keyAtScale(double scale, const Value& sample)
{
    if (std::holds_alternative<std::string>(sample)) {
        return textAtFraction(scale);
    }
    if (std::holds_alternative<std::int64_t>(sample)) {
        // Rounds to the nearest integer, so a scale of 41.6 gives key 42.
        return static_cast<std::int64_t>(std::llround(scale));
    }
    return scale;
}

bool sameValue(const Value& a, const Value& b)
{
    if (isBlank(a) || isBlank(b)) {
        return isBlank(a) && isBlank(b);
    }
    if (std::holds_alternative<std::string>(a) || std::holds_alternative<std::string>(b)) {
        return a == b;
    }
    // Only two numbers get this far, so the default index has no say in the result: 1 and 1.0 are
    // the same, while 1 and "1" were told apart above.
    return compareKeys(IndexDef{}, a, b) == 0;
}

}  // namespace engine
