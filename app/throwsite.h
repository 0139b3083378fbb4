#pragma once

#include <QtGlobal>

#include <exception>

// Where `error` was raised: the address of the code that threw it, relative to the load address
// of the module (the program or a library) holding that code. The same failure raised by the
// same code gives the same address in every run; 0 when `error` is not the exception most
// recently thrown on this thread.
quintptr throwSiteOf(const std::exception& error);
