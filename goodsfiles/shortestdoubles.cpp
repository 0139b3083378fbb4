/*
 * Hooks %G in the GNU C library's printf for as long as a ShortestDoubles object lives. The
 * constructor registers two callbacks for the whole process: printf asks argumentOf what the
 * conversion takes, then calls printShortest, which writes the text made by shortestText. The
 * destructor removes them again.
 */
#include "shortestdoubles.h"

#include <printf.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

constexpr int kConversion = 'G';

// The conversion's one argument: a double, or a long double after "L".
int argumentOf(const printf_info* info, std::size_t count, int* types, int* sizes)
{
    // The arrays have room for `count` entries, which may be none; the return value still tells
    // that one argument is needed.
    if (count > 0) {
        types[0] = PA_DOUBLE | (info->is_long_double ? PA_FLAG_LONG_DOUBLE : 0);
        sizes[0] = info->is_long_double ? sizeof(long double) : sizeof(double);
    }
    return 1;
}

// The shortest text of `value`, in capitals as %G writes it, with the sign and width asked for.
std::string shortestText(double value, const printf_info& info)
{
    char digits[32];
    // The shortest form of a double takes at most 24 characters, so the buffer cannot be too
    // small.
    std::string text(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    // A negative number brings its own sign. If both flags are set, '+' wins over the space.
    if (text.front() != '-' && (info.showsign != 0 || info.space != 0)) {
        text.insert(text.begin(), info.showsign != 0 ? '+' : ' ');
    }
    // Padding is made of spaces, on the right with the '-' flag: "3" in width 5 gets two.
    if (info.width > 0 && text.size() < static_cast<std::size_t>(info.width)) {
        const std::string padding(static_cast<std::size_t>(info.width) - text.size(), ' ');
        text = info.left != 0 ? text + padding : padding + text;
    }
    return text;
}

// Each of `arguments` points to an argument's value.
int printShortest(FILE* stream, const printf_info* info, const void* const* arguments)
{
    const double value = info->is_long_double ? static_cast<double>(*static_cast<const long double*>(arguments[0]))
                                              : *static_cast<const double*>(arguments[0]);
    const std::string text = shortestText(value, *info);
    // printf expects the number of characters written, or a negative value on failure.
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() ? static_cast<int>(text.size()) : -1;
}

}  // namespace

ShortestDoubles::ShortestDoubles()
{
    if (register_printf_specifier(kConversion, printShortest, argumentOf) != 0) {
        throw std::runtime_error("numbers cannot be written exactly");
    }
}

ShortestDoubles::~ShortestDoubles()
{
    register_printf_specifier(kConversion, nullptr, nullptr);
}
