#include "addresspassword.h"

#include <cctype>
#include <utility>
#include <vector>

namespace engine {

namespace {

const char* const kSchemes[] = {"postgresql://", "postgres://"};
const char* const kPasswordKeywords[] = {"password", "sslpassword"};
const std::string kHidden = "****";
constexpr int kMostPasses = 16;

// Where a password's value stands in the address, as written (quotes and escapes included).
struct Span {
    std::size_t begin;
    std::size_t end;
    bool quoted = false;  // a keyword's value in quotes
};

bool isSpace(char ch)
{
    return std::isspace(static_cast<unsigned char>(ch)) != 0;
}

int hexDigit(char ch)
{
    const int lower = std::tolower(static_cast<unsigned char>(ch));
    if (lower >= '0' && lower <= '9') {
        return lower - '0';
    }
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

std::string lowered(std::string text)
{
    for (char& ch : text) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return text;
}

// A keyword, or a URI parameter's name as libpq decodes it, in lower case.
std::string decodedLower(const std::string& text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return lowered(decoded);
}

bool isPasswordKeyword(const std::string& keyword)
{
    const std::string name = decodedLower(keyword);
    for (const char* password : kPasswordKeywords) {
        if (name == password) {
            return true;
        }
    }
    return false;
}

std::size_t schemeLength(const std::string& text)
{
    for (const std::string scheme : kSchemes) {
        if (lowered(text.substr(0, scheme.size())) == scheme) {
            return scheme.size();
        }
    }
    return 0;
}

// "scheme://user:password@host...": libpq takes the user information up to the first '@'
// before any '/'; then "?name=value&..." after the first '?'.
std::vector<Span> uriPasswords(const std::string& uri, std::size_t authority)
{
    std::vector<Span> spans;
    const std::size_t at = uri.find_first_of("@/", authority);
    if (at != std::string::npos && uri[at] == '@') {
        const std::size_t colon = uri.find(':', authority);
        if (colon < at) {
            spans.push_back({colon + 1, at, false});
        }
    }
    const std::size_t query = uri.find('?', at == std::string::npos || uri[at] != '@' ? authority : at);
    for (std::size_t next = query; next != std::string::npos && next < uri.size();) {
        const std::size_t begin = next + 1;
        next = uri.find('&', begin);
        const std::size_t end = next == std::string::npos ? uri.size() : next;
        const std::size_t equals = uri.find('=', begin);
        if (equals < end && isPasswordKeyword(uri.substr(begin, equals - begin))) {
            spans.push_back({equals + 1, end, false});
        }
    }
    return spans;
}

// Past a keyword's value as libpq reads it: a quoted string, or up to the next space, a
// backslash escaping the next character in either. An unterminated quote runs to the end.
std::size_t valueEnd(const std::string& text, std::size_t at)
{
    const bool quoted = at < text.size() && text[at] == '\'';
    for (std::size_t i = quoted ? at + 1 : at; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (quoted ? text[i] == '\'' : isSpace(text[i])) {
            return quoted ? i + 1 : i;
        }
    }
    return text.size();
}

std::size_t skipSpaces(const std::string& text, std::size_t at)
{
    while (at < text.size() && isSpace(text[at])) {
        ++at;
    }
    return at;
}

// "keyword = value ...". Read on past a word without "=", which libpq refuses, so that a
// password after it is found all the same.
std::vector<Span> keywordPasswords(const std::string& text)
{
    std::vector<Span> spans;
    std::size_t at = skipSpaces(text, 0);
    while (at < text.size()) {
        const std::size_t keyword = at;
        while (at < text.size() && text[at] != '=' && !isSpace(text[at])) {
            ++at;
        }
        const std::string name = text.substr(keyword, at - keyword);
        at = skipSpaces(text, at);
        if (at == text.size() || text[at] != '=') {
            continue;
        }
        const std::size_t value = skipSpaces(text, at + 1);
        at = valueEnd(text, value);
        if (isPasswordKeyword(name)) {
            spans.push_back({value, at, value < text.size() && text[value] == '\''});
        }
        at = skipSpaces(text, at);
    }
    return spans;
}

std::vector<Span> passwordsIn(const std::string& address)
{
    const std::size_t scheme = schemeLength(address);
    return scheme > 0 ? uriPasswords(address, scheme) : keywordPasswords(address);
}

bool isEmptyValue(const std::string& address, const Span& span)
{
    return span.end == span.begin || (span.quoted && address.compare(span.begin, span.end - span.begin, "''") == 0);
}

// Each password's value replaced once; a quoted value stays quoted, so that the text after it
// reads as it did.
std::string hiddenOnce(const std::string& address)
{
    std::string shown;
    std::size_t from = 0;
    for (const Span& span : passwordsIn(address)) {
        if (!isEmptyValue(address, span)) {
            shown += address.substr(from, span.begin - from) + (span.quoted ? "'" + kHidden + "'" : kHidden);
            from = span.end;
        }
    }
    return shown + address.substr(from);
}

}  // namespace

bool holdsPassword(const std::string& address)
{
    for (const Span& span : passwordsIn(address)) {
        if (!isEmptyValue(address, span)) {
            return true;
        }
    }
    return false;
}

// Hiding a value can change how the rest of a URI reads (a '/' gone from a query value lets a
// later '@' end user information): hidden again until nothing more is found, a few passes at
// most.
std::string withoutPassword(const std::string& address)
{
    std::string shown = hiddenOnce(address);
    for (int pass = 0; pass < kMostPasses; ++pass) {
        std::string again = hiddenOnce(shown);
        if (again == shown) {
            break;
        }
        shown = std::move(again);
    }
    return shown;
}

}  // namespace engine
