// Names as sklad-admin prints them (history, alias, its messages): any bytes come out as text a
// terminal only shows (no control character, no bidirectional control, well-formed UTF-8), one
// line and one tab-separated field, and read back to exactly the bytes they were.
#include "fuzzinput.h"

#include <engine/utf8.h>
#include <terminaltext.h>

#include <QString>

#include <cstdlib>
#include <string>

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

std::uint32_t hexValue(const std::string& text, std::size_t at, std::size_t digits)
{
    require(at + digits <= text.size());
    return static_cast<std::uint32_t>(std::stoul(text.substr(at, digits), nullptr, 16));
}

// The bytes terminalText was given, read back from what it printed.
std::string unescaped(const std::string& shown)
{
    std::string text;
    for (std::size_t at = 0; at < shown.size(); ++at) {
        if (shown[at] != '\\') {
            text += shown[at];
            continue;
        }
        require(at + 1 < shown.size());
        const char kind = shown[++at];
        if (kind == 'x') {
            text += static_cast<char>(hexValue(shown, at + 1, 2));
            at += 2;
        } else if (kind == 'u') {
            text += QString(QChar(static_cast<char16_t>(hexValue(shown, at + 1, 4)))).toStdString();
            at += 4;
        } else {
            require(kind == '\\' || kind == 't' || kind == 'n' || kind == 'r');
            text += kind == '\\' ? '\\' : kind == 't' ? '\t' : kind == 'n' ? '\n' : '\r';
        }
    }
    return text;
}

bool obeyed(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F
           || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string name(reinterpret_cast<const char*>(data), size);
    const std::string shown = terminalText(name);
    require(engine::isValidUtf8(shown));
    for (const QChar c : QString::fromStdString(shown)) {
        require(!obeyed(c.unicode()));
    }
    require(unescaped(shown) == name);
    return 0;
}
