// The alias file: any bytes in it are read without harm, and any alias is either refused or
// stored so that it reads back exactly as the engine read its address.
#include "fuzzinput.h"

#include <engine/aliases.h>
#include <engine/engineerror.h>
#include <engine/session.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

std::string scratchFile()
{
    return "/tmp/sklad-aliases-fuzz-" + std::to_string(getpid()) + ".ini";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::string path = scratchFile();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << input.bytes();
    engine::AliasRegistry registry(path);
    for (const auto& [name, location] : registry.aliases()) {
        require(registry.addressOf(name) == location);
    }
    const std::string name = input.bytes();
    const std::string location = input.bytes();
    try {
        const engine::Location located = engine::standardSession().locationOf(location);
        registry.define(name, located);
        require(registry.addressOf(name) == located.address);
    } catch (const engine::EngineError& error) {
        require(error.code() == engine::kInvalidAlias);
    }
    std::remove(path.c_str());
    return 0;
}
