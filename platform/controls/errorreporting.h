#pragma once

#include <exception>
#include <functional>

namespace controls {

// Where an error that a command does not handle itself ends up. The application installs its
// error box here; a handler that must not let an exception cross the toolkit's event dispatch
// hands its error over instead of throwing.
using ErrorReporter = std::function<void(const std::exception& error)>;

// Installs `reporter`; returns the one it replaces.
ErrorReporter setErrorReporter(ErrorReporter reporter);

// Hands the error to the installed reporter; without one it goes to standard error.
void reportError(const std::exception& error);

// Runs an event handler's work: an error it throws is reported here and goes no further, so no
// exception crosses the toolkit's event dispatch. Returns whether the work finished.
template <class Work>
bool reportingErrors(Work&& work)
{
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        reportError(error);
        return false;
    }
}

}  // namespace controls
