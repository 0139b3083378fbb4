#include "throwsite.h"

#include <dlfcn.h>

namespace {

// The exception most recently thrown on this thread, and the code that threw it.
thread_local const void* t_thrown = nullptr;
thread_local const void* t_site = nullptr;

// The type information is a std::type_info; the compiler declares the function with void* for it.
using ThrowFunction = void (*)(void*, void*, void (*)(void*));

}  // namespace

// Every throw expression of the program calls the C++ runtime's __cxa_throw. Defined here, it
// takes the calls of the program's own code first: it notes where it was called from, then hands
// the exception on to the runtime's own, which throws it. A rethrow ("throw;") keeps the note.
extern "C" [[noreturn]] void __cxa_throw(void* thrown, void* type, void (*destroy)(void*))
{
    static const auto runtimeThrow = reinterpret_cast<ThrowFunction>(dlsym(RTLD_NEXT, "__cxa_throw"));
    t_thrown = thrown;
    // The return address follows the call, which may be the last instruction of its function:
    // one byte back is within the call itself.
    t_site = static_cast<const char*>(__builtin_return_address(0)) - 1;
    runtimeThrow(thrown, type, destroy);
    __builtin_unreachable();
}

quintptr throwSiteOf(const std::exception& error)
{
    Dl_info module{};
    if (&error != t_thrown || dladdr(t_site, &module) == 0 || module.dli_fbase == nullptr) {
        return 0;
    }
    return reinterpret_cast<quintptr>(t_site) - reinterpret_cast<quintptr>(module.dli_fbase);
}
