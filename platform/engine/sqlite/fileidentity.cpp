#include "fileidentity.h"

#include "logframes.h"
#include "sequencepage.h"
#include "tablefile.h"
#include "tablefilelock.h"

#include <engine/engineerror.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace engine {

namespace {

// The names of the rows in sqlite_sequence, beside those of the tables.
const std::string kIdentityRow = "table file identity";
const std::string kStateRow = "table file state";
const std::string kPreviousStateRow = "previous table file state";
// A log no longer than its header holds no page.
constexpr std::uintmax_t kLogHeaderSize = 32;

// What a version of the sequence page says of the file: none for each row it lacks.
struct FileMarks {
    std::optional<std::int64_t> identity;
    std::optional<std::int64_t> state;
    std::optional<std::int64_t> previous;
};

FileMarks marksOf(const SequenceRows& rows)
{
    const auto value = [&rows](const std::string& name) {
        const auto found = rows.find(name);
        return found == rows.end() ? std::nullopt : found->second;
    };
    return {value(kIdentityRow), value(kStateRow), value(kPreviousStateRow)};
}

// The table file as it lies on the disk, its log left aside.
struct FileAlone {
    FileMarks marks;
    std::uint32_t pageSize = 0;
    std::uint32_t sequencePage = 0;  // the root page of sqlite_sequence
};

// The page at `number` as the file holds it; empty when the file is shorter.
std::vector<unsigned char> pageOf(const std::string& path, std::uint32_t number, std::uint32_t size)
{
    std::vector<unsigned char> page(size);
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(number - 1) * size);
    if (!file.read(reinterpret_cast<char*>(page.data()), static_cast<std::streamsize>(size))) {
        return {};
    }
    return page;
}

// The sequence page is read as the log's versions of it are, from its bytes: a page torn by a
// power cut in the middle of a checkpoint is then not taken for a state when it reads as none.
std::optional<FileAlone> readAlone(const std::string& path, const std::vector<std::string>& context)
{
    const SqliteHandle db = openHandle(path, OpenMode::Immutable, context);
    FileAlone file;
    file.pageSize = static_cast<std::uint32_t>(pragmaValue(db.get(), "PRAGMA page_size", context));
    SqliteStatement root(db.get(), "SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_sequence'", context);
    const Value page = root.scalar();
    if (isBlank(page)) {
        return file;
    }
    file.sequencePage = static_cast<std::uint32_t>(asInteger(page));
    const std::optional<SequenceRows> rows = readSequencePage(pageOf(path, file.sequencePage, file.pageSize));
    if (!rows) {
        return std::nullopt;
    }
    file.marks = marksOf(*rows);
    return file;
}

// None when the file cannot be read alone: a power cut in the middle of a checkpoint leaves the
// file inconsistent until its own log is replayed. Then nothing can be told, and the log is
// taken as its own, which it is.
std::optional<FileAlone> fileAlone(const std::string& path, const std::vector<std::string>& context)
{
    try {
        return readAlone(path, context);
    } catch (const EngineError&) {
        return std::nullopt;
    }
}

bool holdsPages(const std::string& log)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(log, error);
    return !error && size > kLogHeaderSize;
}

enum class LogVerdict { Own, OtherTable, OtherState };

// Follows the versions of the sequence page through the log's transactions.
class LogJudge {
public:
    explicit LogJudge(const FileMarks& file) : m_file(file) {}

    void take(const std::vector<unsigned char>* page)
    {
        if (page == nullptr) {
            return;
        }
        m_identityWritten = true;
        const std::optional<SequenceRows> rows = readSequencePage(*page);
        const FileMarks marks = rows ? marksOf(*rows) : FileMarks{};
        if (marks.identity != m_file.identity) {
            m_otherIdentity = true;
        }
        if (!marks.state) {
            return;
        }
        const bool startedFromFile = !m_stateSeen && marks.previous == m_file.state;
        m_fileStateFound = m_fileStateFound || startedFromFile || marks.state == m_file.state;
        m_stateSeen = true;
    }

    // Logs of files without a state, and those of programs that wrote none, are told by their
    // identity alone.
    LogVerdict verdict() const
    {
        if (m_otherIdentity) {
            return LogVerdict::OtherTable;
        }
        if (!m_file.state) {
            return LogVerdict::Own;
        }
        if (!m_identityWritten) {
            return LogVerdict::OtherTable;
        }
        return m_fileStateFound ? LogVerdict::Own : LogVerdict::OtherState;
    }

private:
    FileMarks m_file;
    bool m_identityWritten = false;
    bool m_otherIdentity = false;
    bool m_stateSeen = false;
    bool m_fileStateFound = false;
};

LogVerdict judge(const std::string& log, const FileAlone& file)
{
    LogJudge judge(file.marks);
    const LogFrames frames(log, file.sequencePage,
                           [&judge](const std::vector<unsigned char>* page) { judge.take(page); });
    if (frames.commits() == 0) {
        return LogVerdict::Own;  // SQLite replays nothing of it
    }
    return frames.pageSize() != file.pageSize ? LogVerdict::OtherTable : judge.verdict();
}

void addRow(sqlite3* db, const std::string& name, const char* value, const std::vector<std::string>& context)
{
    SqliteStatement add(db,
                        std::string("INSERT INTO sqlite_sequence (name, seq) SELECT ?1, ") + value
                            + " WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = ?1)",
                        context);
    add.bind(1, name);
    add.run();
}

// The names of the file's own rows as parameters 1 to 3.
void bindOwnRows(SqliteStatement& statement)
{
    statement.bind(1, kIdentityRow);
    statement.bind(2, kStateRow);
    statement.bind(3, kPreviousStateRow);
}

}  // namespace

void giveIdentity(sqlite3* db, IdentityChange change, const std::vector<std::string>& context)
{
    if (change == IdentityChange::Renew) {
        SqliteStatement drop(db, "DELETE FROM sqlite_sequence WHERE name IN (?1, ?2, ?3)", context);
        bindOwnRows(drop);
        drop.run();
    }
    addRow(db, kIdentityRow, "random()", context);
    addRow(db, kStateRow, "random()", context);
    addRow(db, kPreviousStateRow, "NULL", context);
}

bool hasIdentity(sqlite3* db, const std::vector<std::string>& context)
{
    SqliteStatement read(db, "SELECT count(*) FROM sqlite_sequence WHERE name IN (?1, ?2, ?3)", context);
    bindOwnRows(read);
    return asInteger(read.scalar()) == 3;
}

// The old state is read before any row is changed: an UPDATE's FROM is joined in full first.
const sql::BoundStatement& stateAdvance()
{
    static const sql::BoundStatement advance{
        {"UPDATE sqlite_sequence AS mark SET seq = CASE mark.name WHEN ?1 THEN random() ELSE former.seq END"
         " FROM (SELECT seq FROM sqlite_sequence WHERE name = ?1) AS former WHERE mark.name IN (?1, ?2)",
         {sql::SqlType::Text, sql::SqlType::Text}},
        {kStateRow, kPreviousStateRow}};
    return advance;
}

void changeFile(sqlite3* db, const std::function<void()>& work, const std::vector<std::string>& context)
{
    execute(db, "BEGIN IMMEDIATE", context);
    try {
        work();
        const sql::BoundStatement& advance = stateAdvance();
        SqliteStatement statement(db, advance.statement.sql, context);
        for (std::size_t i = 0; i < advance.arguments.size(); ++i) {
            statement.bind(static_cast<int>(i) + 1, advance.arguments[i]);
        }
        statement.run();
        execute(db, "COMMIT", context);
    } catch (...) {
        if (sqlite3_get_autocommit(db) == 0) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        throw;
    }
}

void refuseForeignLog(const std::string& path, const std::vector<std::string>& context)
{
    const std::string log = path + "-wal";
    if (!holdsPages(log)) {
        return;
    }
    std::optional<TableFileLock> alone;
    try {
        alone.emplace(path, TableFileLock::Mode::Exclusive, context);
    } catch (const EngineError&) {
        return;  // a program has the table open: the log is its own
    }
    const std::optional<FileAlone> file = fileAlone(path, context);
    if (!file || !file->marks.identity) {
        return;
    }
    const LogVerdict verdict = judge(log, *file);
    if (verdict == LogVerdict::Own) {
        return;
    }
    std::vector<std::string> lines = {"Log: " + log};
    lines.insert(lines.end(), context.begin(), context.end());
    throw EngineError(kTableDamaged,
                      verdict == LogVerdict::OtherTable
                          ? "The log file beside the table belongs to another table: move it out of the folder, "
                            "then open the table again"
                          : "The log file beside the table was written to another state of the table file, as when "
                            "an older copy is put back over it: move the log out of the folder, then open the table "
                            "again",
                      lines);
}

}  // namespace engine
