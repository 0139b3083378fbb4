// The case-insensitive order, on any bytes (invalid UTF-8 too): a total order, the same as the
// byte order of the keys a server indexes, and the scroll fraction grows with it.
#include "fuzzinput.h"

#include <engine/collation.h>
#include <engine/utf8.h>

#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::string a = input.bytes();
    const std::string b = input.bytes();
    const std::string c = input.bytes();
    require(engine::compareCaseInsensitive(a, a) == 0);
    require(sign(engine::compareCaseInsensitive(a, b)) == -sign(engine::compareCaseInsensitive(b, a)));
    if (engine::compareCaseInsensitive(a, b) <= 0 && engine::compareCaseInsensitive(b, c) <= 0) {
        require(engine::compareCaseInsensitive(a, c) <= 0);
    }
    const std::string keyA = engine::byteOrderKey(a);
    const std::string keyB = engine::byteOrderKey(b);
    require(sign(keyA.compare(keyB)) == sign(engine::compareCaseInsensitive(a, b)));
    require(!engine::isValidUtf8(a) || engine::isValidUtf8(keyA));
    if (engine::compareCaseInsensitive(a, b) < 0) {
        require(engine::collationFraction(a) <= engine::collationFraction(b));
    }
    const double fraction = engine::collationFraction(a);
    require(fraction >= 0 && fraction < 1);
    require(engine::collationFraction(engine::textAtFraction(fraction)) <= fraction);
    return 0;
}
