#include "throwsite.h"

#include <dlfcn.h>

#include <array>
#include <cstddef>

namespace {

// One exception thrown on this thread and still alive, and the code that threw it.
struct Raise {
    const void* thrown = nullptr;
    const void* site = nullptr;
};

// The exceptions thrown on this thread that the runtime has not freed yet. An error on its way to
// the failure box stays here while clean-ups on the way throw and catch errors of their own.
// Fixed in size, since it is filled while an exception is being thrown: when full, the oldest
// entry gives way.
constexpr std::size_t kMostAlive = 64;
thread_local std::array<Raise, kMostAlive> t_alive{};
thread_local std::size_t t_next = 0;

Raise* raiseOf(const void* thrown)
{
    for (Raise& raise : t_alive) {
        if (raise.thrown == thrown) {
            return &raise;
        }
    }
    return nullptr;
}

void noteRaise(const void* thrown, const void* site)
{
    Raise* slot = raiseOf(thrown);
    if (slot == nullptr) {
        slot = raiseOf(nullptr);
    }
    if (slot == nullptr) {
        slot = &t_alive[t_next];
        t_next = (t_next + 1) % kMostAlive;
    }
    *slot = {thrown, site};
}

template <class Function>
Function runtimeFunction(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The type information is a std::type_info; the compiler declares the function with void* for it.
using ThrowFunction = void (*)(void*, void*, void (*)(void*));
using FreeFunction = void (*)(void*);

}  // namespace

// Every throw expression of the program calls the C++ runtime's __cxa_throw. Defined here, it
// takes the calls of the program's own code first: it notes where it was called from, then hands
// the exception on to the runtime's own, which throws it. A rethrow ("throw;") keeps the note.
extern "C" [[noreturn]] void __cxa_throw(void* thrown, void* type, void (*destroy)(void*))
{
    static const auto runtimeThrow = runtimeFunction<ThrowFunction>("__cxa_throw");
    // The return address follows the call, which may be the last instruction of its function:
    // one byte back is within the call itself.
    noteRaise(thrown, static_cast<const char*>(__builtin_return_address(0)) - 1);
    runtimeThrow(thrown, type, destroy);
    __builtin_unreachable();
}

// The runtime frees an exception here once its last handler is done with it: its note goes too,
// so that a later exception made at the same address is not taken for it.
extern "C" void __cxa_free_exception(void* thrown) noexcept
{
    static const auto runtimeFree = runtimeFunction<FreeFunction>("__cxa_free_exception");
    if (Raise* raise = raiseOf(thrown)) {
        *raise = {};
    }
    runtimeFree(thrown);
}

quintptr throwSiteOf(const std::exception& error)
{
    const Raise* raise = raiseOf(&error);
    Dl_info module{};
    if (raise == nullptr || dladdr(raise->site, &module) == 0 || module.dli_fbase == nullptr) {
        return 0;
    }
    return reinterpret_cast<quintptr>(raise->site) - reinterpret_cast<quintptr>(module.dli_fbase);
}
