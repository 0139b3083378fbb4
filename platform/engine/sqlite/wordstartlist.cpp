#include "wordstartlist.h"

#include <engine/namesearch.h>

namespace engine {

namespace {

// A start holds letters and digits, but the bytes of a name that is not well-formed UTF-8 may
// hold anything: JSON's own escapes keep them as they are.
void appendJsonString(std::string& json, const std::string& text)
{
    json += '"';
    for (const char ch : text) {
        if (ch == '"' || ch == '\\') {
            json += '\\';
            json += ch;
        } else if (static_cast<unsigned char>(ch) < 0x20) {
            const char* const hex = "0123456789abcdef";
            json += "\\u00";
            json += hex[static_cast<unsigned char>(ch) >> 4];
            json += hex[ch & 0xF];
        } else {
            json += ch;
        }
    }
    json += '"';
}

}  // namespace

std::string wordStartList(std::string_view name)
{
    std::string json = "[";
    for (const std::string& start : wordStartsOf(name)) {
        if (json.size() > 1) {
            json += ',';
        }
        appendJsonString(json, start);
    }
    return json + "]";
}

}  // namespace engine
