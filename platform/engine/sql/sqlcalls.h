#pragma once

#include "sqlconnection.h"

#include <engine/lockwait.h>

#include <vector>

namespace engine::sql {

// The first value of the first row; blank when there is none.
inline Value scalarOf(const std::vector<SqlRow>& rows)
{
    return rows.empty() || rows.front().empty() ? Value() : rows.front().front();
}

// Runs a call into the storage. When the call waited for another program's lock and the waiter
// (the clerk) chose not to wait on, its failure needs no report of its own.
template <class Call>
auto withLockWait(Call call)
{
    const LockWaitScope lockWait;
    try {
        return call();
    } catch (const EngineError&) {
        if (lockWait.waitWasDeclined()) {
            throw SilentAbort();
        }
        throw;
    }
}

}  // namespace engine::sql
