#include "location.h"

namespace engine {

namespace {

const char* const kMemoryPrefix = "memory:";

}  // namespace

Location Location::parse(const std::string& text)
{
    if (text.rfind(kMemoryPrefix, 0) == 0) {
        return {kMemory, text.substr(std::string(kMemoryPrefix).size())};
    }
    return {kSqlite, text};
}

std::string Location::text() const
{
    return driver == kMemory ? kMemoryPrefix + address : address;
}

}  // namespace engine
