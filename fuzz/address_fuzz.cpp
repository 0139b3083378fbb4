// Passwords in server addresses: whatever libpq reads as a password, the engine finds too, and
// the address it shows in its place holds none of it.
#include "fuzzinput.h"

#include <engine/addresspassword.h>
#include <engine/pg/libpq.h>

#include <cstdlib>
#include <string>

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// The passwords libpq reads in `address` (a key's and the login's), joined; nothing when it
// cannot read the address at all.
std::string passwordsOf(const std::string& address, bool& parsed)
{
    PQconninfoOption* options = engine::libpq().PQconninfoParse(address.c_str(), nullptr);
    parsed = options != nullptr;
    std::string found;
    for (PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr; ++option) {
        const std::string keyword = option->keyword;
        if ((keyword == "password" || keyword == "sslpassword") && option->val != nullptr) {
            found += option->val;
        }
    }
    engine::libpq().PQconninfoFree(options);
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::string address = input.bytes();
    const std::string shown = engine::withoutPassword(address);
    require(engine::withoutPassword(shown) == shown);
    bool parsed = false;
    const std::string passwords = passwordsOf(address, parsed);
    if (parsed && !passwords.empty()) {
        require(engine::holdsPassword(address));
        bool shownParsed = false;
        const std::string left = passwordsOf(shown, shownParsed);
        require(!shownParsed || left.find_first_not_of('*') == std::string::npos);
    }
    return 0;
}
