/*
 * Holds one reporter for the whole program in a function-local static, created on first use, so
 * installing one does not depend on the order in which other static objects are initialised.
 */
#include "errorreporting.h"

#include <cstdio>

namespace controls {

namespace {

ErrorReporter& installedReporter()
{
    static ErrorReporter reporter;
    return reporter;
}

}  // namespace

ErrorReporter setErrorReporter(ErrorReporter reporter)
{
    ErrorReporter previous = std::move(installedReporter());
    installedReporter() = std::move(reporter);
    return previous;
}

void reportError(const std::exception& error)
{
    if (installedReporter()) {
        installedReporter()(error);
    } else {
        std::fprintf(stderr, "%s\n", error.what());
    }
}

}  // namespace controls
