/*
 * Tells a database address from a directory's path by its text alone. A known scheme is tried
 * first and put in lower case; a keyword list passes through unchanged; other text gives nothing.
 */
#include "pgaddress.h"

#include <cctype>

namespace engine {

namespace {

const char* const kSchemes[] = {"postgresql://", "postgres://"};

// The prefix has to be in lower case already, as only the text is folded. The cast matters:
// tolower is undefined for negative chars, such as bytes of UTF-8.
bool startsWithCaseless(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// "keyword = value ...": a keyword of letters and underscores, then "=". Told without libpq, so
// that a program on table files never loads it.
bool isKeywordList(const std::string& text)
{
    std::size_t at = text.find_first_not_of(" \t");
    const std::size_t keyword = at;
    while (at < text.size() && (std::isalpha(static_cast<unsigned char>(text[at])) != 0 || text[at] == '_')) {
        ++at;
    }
    // Empty or blank text stops here. "host = db" goes on to its "=", while "C:\data" stops at the
    // colon and is refused below.
    if (at == keyword || at == std::string::npos) {
        return false;
    }
    at = text.find_first_not_of(" \t", at);
    return at != std::string::npos && text[at] == '=';
}

}  // namespace

std::optional<std::string> serverAddress(const std::string& text)
{
    for (const std::string scheme : kSchemes) {
        if (startsWithCaseless(text, scheme)) {
            return scheme + text.substr(scheme.size());
        }
    }
    if (isKeywordList(text)) {
        return text;
    }
    return std::nullopt;
}

}  // namespace engine
