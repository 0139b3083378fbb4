#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// Error codes of the engine. The high byte is the category, as the codes are shown in hexadecimal.
enum ErrorCode : int {
    kInitFailed = 0x2001,
    kAliasNotFound = 0x2102,
    kDirectoryNotFound = 0x2103,
    kTableNotFound = 0x2104,
    kAccessDenied = 0x2105,
    kInvalidAlias = 0x2106,
    kNotSupported = 0x2107,
    kTableLocked = 0x2201,
    kNotATable = 0x2301,
    kTableDamaged = 0x2302,
    kRecordNotFound = 0x2401,
    kWriteFailed = 0x2402,
    kKeyViolation = 0x2403,
    kTableReadOnly = 0x2404,
    kRecordChanged = 0x2405,
    kDiskFull = 0x2406,
    kStorage = 0x2500,
    kServerError = 0x2600,
    kServerLost = 0x2601,
};

// Why a write was refused: the row is no longer as the writer read it.
inline constexpr const char* kChangedBeforeSaveText =
    "Record was changed by another program since it was shown. Cancel the edit to see the new values, then edit again";
inline constexpr const char* kChangedBeforeDeleteText =
    "Record was changed by another program since it was shown. Refresh to see the new values before deleting it";
inline constexpr const char* kDeletedText = "Record was deleted by another program";
// What waits for a lock is told when it gives up: a table file's write lock, or a record that
// another session on a server holds.
inline constexpr const char* kTableLockedText = "Table is locked by another program";
inline constexpr const char* kRecordLockedText = "Record is locked by another program";
// Why a server address is refused: it would keep the password in a file anyone may read.
inline constexpr const char* kPasswordInAddressText =
    "A server address must not hold a password: keep it in ~/.pgpass or in PGPASSWORD";

// A failure reported by the engine: its own text followed by context lines, one per line.
// An error without text reads "Engine error $XXXX" with the code in four hexadecimal digits.
class EngineError : public std::runtime_error {
public:
    EngineError(int code, const std::string& text, const std::vector<std::string>& context = {});

    int code() const { return m_code; }

private:
    int m_code;
};

// The same failure told in other words, as `code`: its context lines stay.
EngineError retold(const EngineError& failure, int code, const std::string& text);

// A write that a failure of the connection or of the disk stopped, told as a save's failure: what
// the table may hold and what to do. The same failure told as an undo's is at hand for a writer
// that was taking a save of its own back.
class LostSave : public EngineError {
public:
    LostSave(const EngineError& asSave, EngineError asUndo) : EngineError(asSave), m_asUndo(std::move(asUndo)) {}

    const EngineError& asUndo() const { return m_asUndo; }

private:
    EngineError m_asUndo;
};

// An operation stopped on purpose, the user having been told already; error reports show
// nothing for it.
class SilentAbort : public std::runtime_error {
public:
    SilentAbort() : std::runtime_error("Operation aborted") {}
};

// The engine itself could not be started.
class EngineInitError : public std::runtime_error {
public:
    explicit EngineInitError(int code);
};

}  // namespace engine
