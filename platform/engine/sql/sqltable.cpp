#include "sqltable.h"

#include "sqlcalls.h"
#include "sqltext.h"

#include <algorithm>

namespace engine::sql {

namespace {

// Rows of one load beyond which the indexes are built afresh rather than row by row.
constexpr std::int64_t kManyRows = 10000;
// Matches of a find by part of a name up to which the rows of the name index are sorted: beyond
// it, walking the ordering's index and testing each name meets the first rows sooner.
constexpr std::int64_t kSortedMatches = 2000;
// Numbers tried for one new row before giving up: each is taken only by another program
// storing a row in the same moment.
constexpr int kNumberAttempts = 8;

// Whether a read from `from` takes every row of its key (a search for the key) or none of them
// (the rows before a key searched for, read backwards): either is one seek on the key alone.
bool takesWholeKey(const ReadFrom& from, Direction direction)
{
    const bool forward = direction == Direction::Forward;
    if (from.inclusive) {
        return from.position.number == (forward ? kLowestNumber : kHighestNumber);
    }
    return from.position.number == (forward ? kHighestNumber : kLowestNumber);
}

// The least right that allows the save: a change or a movement of quantities alone is the
// quantities right's, anything else the goods right's.
Right rightToWrite(const Save& save, const std::vector<ColumnDef>& columns)
{
    switch (save.kind) {
    case Save::Kind::Update:
        return rightToChange(columns, save.changes);
    case Save::Kind::Move:
        return rightToChange(columns, {{save.movements.column, {}}});
    default:
        return Right::Goods;
    }
}

}  // namespace

SqlTable::SqlTable(std::unique_ptr<SqlConnection> connection, std::unique_ptr<SqlDialect> dialect,
                   TableDefinition definition, bool readOnly, bool hasJournal, TableRights rights)
    : m_connection(std::move(connection)),
      m_dialect(std::move(dialect)),
      m_definition(std::move(definition)),
      m_readOnly(readOnly),
      m_hasJournal(hasJournal),
      m_rights(std::move(rights)),
      m_statements(*m_dialect, m_definition.columns)
{}

SqlTable::~SqlTable() = default;

std::vector<std::string> SqlTable::preparedReads() const
{
    std::vector<std::string> reads;
    for (const auto& [shape, statement] : m_reads) {
        reads.push_back(statement.sql);
    }
    return reads;
}

std::vector<std::string> SqlTable::preparedFinds() const
{
    std::vector<std::string> finds;
    for (const auto& [kind, find] : m_nameFinds) {
        finds.insert(finds.end(), {find.count.sql, find.sorted.sql, find.tested.sql});
    }
    return finds;
}

const Statement& SqlTable::readStatement(const IndexDef& index, const ReadShape& shape)
{
    auto found = m_reads.find(shape);
    if (found == m_reads.end()) {
        found = m_reads.emplace(shape, m_statements.read(index, shape)).first;
    }
    return found->second;
}

// A position among equal keys is passed in one comparison where the server seeks (key, number)
// pairs as one; otherwise the rows of the same key beyond the number come first (SameKey), then
// the rows beyond the key, each one seek, where a single comparison would seek the key alone and
// step over every row that shares it.
ReadShape SqlTable::shapeOf(const IndexDef& index, bool ranged, Direction direction, const ReadFrom* from) const
{
    ReadShape shape{index.name, ranged, direction, Seek::FromEnd, false};
    if (from == nullptr) {
        return shape;
    }
    shape.inclusive = from->inclusive;
    if (index.primary) {
        shape.seek = Seek::SameKey;
    } else if (takesWholeKey(*from, direction)) {
        shape.seek = Seek::BeyondKey;
    } else {
        shape.seek = m_dialect->seeksKeyAndNumber() ? Seek::KeyAndNumber : Seek::SameKey;
    }
    return shape;
}

std::vector<Row> SqlTable::read(const IndexDef& index, const std::optional<KeyRange>& range, Direction direction,
                                const std::optional<ReadFrom>& from, int limit)
{
    const ReadFrom* position = from ? &*from : nullptr;
    const ReadShape shape = shapeOf(index, range.has_value(), direction, position);
    std::vector<Row> rows = readRows(index, shape, range, position, limit);
    if (shape.seek == Seek::SameKey && !index.primary && static_cast<int>(rows.size()) < limit) {
        const ReadShape beyond{index.name, range.has_value(), direction, Seek::BeyondKey, false};
        std::vector<Row> more = readRows(index, beyond, range, position, limit - static_cast<int>(rows.size()));
        rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return rows;
}

const SqlTable::NameFind& SqlTable::nameFind(const IndexDef& index, const NameSearch& search, const ColumnDef& column)
{
    const auto key = std::make_pair(index.name, search.wordStart);
    auto found = m_nameFinds.find(key);
    if (found == m_nameFinds.end()) {
        const std::string name = sqlIdentifier(column.name);
        const std::string number = m_statements.columnName(m_statements.numberColumn());
        const std::string matching = m_dialect->matchingNumbers(search, name, number, m_dialect->parameter(1));
        NameFind find;
        find.count = {"SELECT count(*) FROM (" + matching + " LIMIT " + m_dialect->parameter(2) + ") AS matching",
                      {SqlType::Text, SqlType::Integer}};
        const std::optional<SqlDialect::OrderedMatches> ordered =
            search.wordStart
                ? m_dialect->wordStartsInOrder(index, m_statements.keyColumnOf(index), number, m_dialect->parameter(1))
                : std::nullopt;
        if (ordered) {
            find.sorted = m_statements.rowsJoined(ordered->joined, ordered->condition, ordered->order);
            find.tested = find.sorted;
        } else {
            find.sorted = m_statements.rowsWhere(index, number + " IN (" + matching + ")");
            find.tested =
                m_statements.rowsWhere(index, m_dialect->nameCondition(search, name, m_dialect->parameter(1)));
        }
        found = m_nameFinds.emplace(key, std::move(find)).first;
    }
    return found->second;
}

// A server plans the rows itself, sent with the count in one round trip. Otherwise the count
// chooses: a few matches are taken from the name index and sorted, many are met soonest in the
// ordering's own index.
NameMatches SqlTable::findNames(const IndexDef& index, const NameSearch& search, int limit, std::int64_t countUpTo)
{
    const ColumnDef* column = searchColumnOf(m_definition.columns);
    if (column == nullptr) {
        return {};
    }
    const NameFind& find = nameFind(index, search, *column);
    const BoundStatement count{find.count, {m_dialect->searchArgument(search, false), countUpTo + 1}};
    const BoundStatement tested{find.tested, {m_dialect->searchArgument(search, true), std::int64_t{limit}}};
    NameMatches matches;
    if (m_connection->queriesTogether()) {
        std::vector<BoundStatement> statements = {count, tested};
        if (const std::optional<std::string> before = m_dialect->beforeFind()) {
            statements.insert(statements.begin(), BoundStatement{{*before, {}}, {}});
        }
        std::vector<std::vector<SqlRow>> found = withLockWait([&] { return m_connection->queryEach(statements); });
        matches.rows = rowsOf(std::move(found.back()));
        matches.count = asInteger(scalarOf(found[found.size() - 2]));
        return matches;
    }
    matches.count =
        asInteger(scalarOf(withLockWait([&] { return m_connection->query(count.statement, count.arguments); })));
    const BoundStatement sorted{find.sorted, {m_dialect->searchArgument(search, false), std::int64_t{limit}}};
    const BoundStatement& rows = matches.count <= kSortedMatches ? sorted : tested;
    matches.rows = rowsOf(withLockWait([&] { return m_connection->query(rows.statement, rows.arguments); }));
    return matches;
}

std::pair<Statement, std::vector<Value>> SqlTable::firstStatementOf(const IndexDef& index,
                                                                    const std::optional<KeyRange>& range,
                                                                    Direction direction,
                                                                    const std::optional<ReadFrom>& from, int limit)
{
    const ReadFrom* position = from ? &*from : nullptr;
    return {readStatement(index, shapeOf(index, range.has_value(), direction, position)),
            m_statements.readArguments(index, range, position, limit)};
}

// Where every read is one statement, the reads are sent together; otherwise one by one.
bool SqlTable::readsTogether() const
{
    return m_dialect->seeksKeyAndNumber() && m_connection->queriesTogether();
}

std::vector<std::vector<Row>> SqlTable::readEach(const IndexDef& index, const std::optional<KeyRange>& range,
                                                 const std::vector<ReadRequest>& reads)
{
    if (!readsTogether()) {
        return StoredTable::readEach(index, range, reads);
    }
    const std::vector<BoundStatement> statements = readStatements(index, range, reads);
    return rowsOfEach(withLockWait([&] { return m_connection->queryEach(statements); }));
}

// The statement of each read, as sent when reads go together: one statement a read.
std::vector<BoundStatement> SqlTable::readStatements(const IndexDef& index, const std::optional<KeyRange>& range,
                                                     const std::vector<ReadRequest>& reads)
{
    std::vector<BoundStatement> statements;
    for (const ReadRequest& request : reads) {
        auto [statement, arguments] = firstStatementOf(index, range, request.direction, request.from, request.limit);
        statements.push_back({std::move(statement), std::move(arguments)});
    }
    return statements;
}

std::vector<std::vector<Row>> SqlTable::rowsOfEach(std::vector<std::vector<SqlRow>> found)
{
    std::vector<std::vector<Row>> rows;
    for (std::vector<SqlRow>& each : found) {
        rows.push_back(rowsOf(std::move(each)));
    }
    return rows;
}

std::vector<Row> SqlTable::readRows(const IndexDef& index, const ReadShape& shape, const std::optional<KeyRange>& range,
                                    const ReadFrom* from, int limit)
{
    const Statement& statement = readStatement(index, shape);
    return rowsOf(withLockWait(
        [&] { return m_connection->query(statement, m_statements.readArguments(index, range, from, limit)); }));
}

std::vector<Row> SqlTable::rowsOf(std::vector<SqlRow> found)
{
    const auto number = static_cast<std::size_t>(m_statements.numberColumn());
    std::vector<Row> rows(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        rows[i].number = asInteger(found[i].at(number));
        rows[i].values = std::move(found[i]);
    }
    m_rowsRead += rows.size();
    return rows;
}

void SqlTable::checkWritable() const
{
    if (m_readOnly) {
        throw EngineError(kTableReadOnly, "Table is read only", m_connection->context());
    }
}

std::int64_t SqlTable::insert(const ColumnValues& values)
{
    return storeInsert(values, nullptr);
}

// Only a number this writer owns can be had ahead: a number that is only the next free one may
// be another writer's by the time the row is stored. It is worth having only where the insert
// takes the reads after it along, and only while no earlier save of the writer's is in doubt (the
// next insert may be another try of it, which settles it first and becomes a change of the row it
// stored). Asked for at a save, a number the server cannot give fails the save before anything of
// it was sent.
std::optional<std::int64_t> SqlTable::numberForNextInsert()
{
    if (!m_dialect->numbersAreOwned() || !readsTogether() || m_unsettled || m_storedUntold) {
        return std::nullopt;
    }
    if (!m_numberAhead) {
        try {
            m_numberAhead = withLockWait([&] { return newNumber(); });
        } catch (const ConnectionLost& failure) {
            throw m_connection->failedSave(failure, SaveDoubt::None);
        } catch (const EngineError& failure) {
            rethrowNamingRight(failure, Right::Goods);
        }
    }
    return m_numberAhead;
}

void SqlTable::update(std::int64_t number, const ColumnValues& expected, const ColumnValues& changes)
{
    storeUpdate(number, expected, changes, nullptr);
}

void SqlTable::remove(std::int64_t number, const ColumnValues& expected)
{
    storeRemoval(number, expected, nullptr);
}

std::vector<std::int64_t> SqlTable::move(const Movements& movements)
{
    return storeMovements(movements, nullptr);
}

std::vector<std::int64_t> SqlTable::moveThenRead(const Movements& movements, ReadsAfterSave& then)
{
    std::vector<std::int64_t> added;
    saveThenRead(then, [&](ReadsAlong* along) { added = storeMovements(movements, along); });
    return added;
}

void SqlTable::updateThenRead(std::int64_t number, const ColumnValues& expected, const ColumnValues& changes,
                              ReadsAfterSave& then)
{
    saveThenRead(then, [&](ReadsAlong* along) { storeUpdate(number, expected, changes, along); });
}

void SqlTable::removeThenRead(std::int64_t number, const ColumnValues& expected, ReadsAfterSave& then)
{
    saveThenRead(then, [&](ReadsAlong* along) { storeRemoval(number, expected, along); });
}

std::int64_t SqlTable::insertThenRead(const ColumnValues& values, ReadsAfterSave& then)
{
    std::int64_t number = 0;
    saveThenRead(then, [&](ReadsAlong* along) { number = storeInsert(values, along); });
    return number;
}

std::int64_t SqlTable::storeInsert(const ColumnValues& values, ReadsAlong* along)
{
    Save save{Save::Kind::Insert, 0, {}, withoutColumn(values, m_statements.numberColumn())};
    store(save, along);
    return save.number;
}

void SqlTable::storeUpdate(std::int64_t number, const ColumnValues& expected, const ColumnValues& changes,
                           ReadsAlong* along)
{
    Save save{Save::Kind::Update, number, expected, withoutColumn(changes, m_statements.numberColumn())};
    if (!save.changes.empty()) {
        store(save, along);
    }
}

void SqlTable::storeRemoval(std::int64_t number, const ColumnValues& expected, ReadsAlong* along)
{
    Save save{Save::Kind::Remove, number, expected, {}};
    store(save, along);
}

// The rows added join the movements' rows as they are stored (writeMovements): their numbers
// follow the rows given.
std::vector<std::int64_t> SqlTable::storeMovements(const Movements& movements, ReadsAlong* along)
{
    if (movements.rows.empty() && movements.added.empty() && movements.removed.empty()) {
        return {};
    }
    Save save{Save::Kind::Move, movements.rows.empty() ? 0 : movements.rows.front().number, {}, {}, false, movements};
    store(save, along);
    std::vector<std::int64_t> added;
    for (std::size_t i = movements.rows.size(); i < save.movements.rows.size(); ++i) {
        added.push_back(save.movements.rows[i].number);
    }
    return added;
}

// Where reads go out together, the save's statement takes them along (writeJournalled); a save
// that wrote nothing, or was settled otherwise (after a lost reply), reads them afterwards.
template <class Work>
void SqlTable::saveThenRead(ReadsAfterSave& then, Work save)
{
    ReadsAlong along{&then};
    save(readsTogether() ? &along : nullptr);
    if (!along.made) {
        readAfterSave(then);
    }
}

// Each save is one statement, committed as a transaction of its own. A save left unsettled by
// an earlier failure is settled first: this save is then made on top of it, or not at all when
// it took effect already. Until a try of it succeeds, a failure says that the earlier try may
// stand.
void SqlTable::store(Save& save, ReadsAlong* along)
{
    checkWritable();
    withLockWait([&] {
        if (!settleBefore(save)) {
            if (save.kind == Save::Kind::Move) {
                save.movements = m_storedUntold->movements();  // as the first try stored them
            }
            m_storedUntold.reset();
            return;
        }
        try {
            writeRow(save, along);
        } catch (const CommitInDoubt& failure) {
            settleAfterLoss(save, failure);
        } catch (const ConnectionLost& failure) {
            throw m_connection->failedSave(failure, m_storedUntold ? SaveDoubt::EarlierSave : SaveDoubt::None);
        } catch (const EngineError& failure) {
            rethrowNamingRight(failure, rightToWrite(save, m_definition.columns));
        }
        m_storedUntold.reset();
    });
}

// Called in a handler of `failure`, which it throws again. A server that grants rights of its own
// refuses a write beyond the login's (one revoked since the open, or one the program was not asked
// to hold back): that is told naming the right the write takes.
void SqlTable::rethrowNamingRight(const EngineError& failure, Right needed) const
{
    if (failure.code() == kAccessDenied && m_rights.granted) {
        throw retold(failure, kAccessDenied,
                     std::string("Permission denied: this takes the right \"") + rightName(needed) + "\"");
    }
    throw;
}

// Whether `save` is still to be written once the writer's earlier saves that failed are settled:
// made on top of the one that took effect when `save` is another try of it.
bool SqlTable::settleBefore(Save& save)
{
    if (m_unsettled) {
        const UnsettledSave earlier = *m_unsettled;
        bool tookEffect = false;
        try {
            tookEffect = settle();
        } catch (const EngineError& failure) {
            throw m_connection->failedSave(ConnectionLost(failure), SaveDoubt::EarlierSave);
        }
        if (tookEffect) {
            m_storedUntold = m_storedUntold ? m_storedUntold->followedBy(earlier) : earlier;
        }
    }
    if (m_storedUntold && !m_storedUntold->isRetriedBy(save)) {
        m_storedUntold.reset();
    }
    return !m_storedUntold || m_storedUntold->rebase(save);
}

void SqlTable::writeRow(Save& save, ReadsAlong* along)
{
    if (save.kind == Save::Kind::Insert) {
        insertRow(save, along);
        return;
    }
    if (save.kind == Save::Kind::Restore) {
        restoreRow(save);
        return;
    }
    if (save.kind == Save::Kind::Move) {
        writeMovements(save.movements, along);
        return;
    }
    std::vector<Value> arguments = argumentsOf(save.changes);
    arguments.emplace_back(save.number);
    const Statement statement = save.kind == Save::Kind::Update ? m_statements.update(save.changes, save.expected)
                                                                : m_statements.remove(save.expected);
    if (writeJournalled(save, statement, argumentsOf(save.expected, std::move(arguments)), along) == 0) {
        throwConflict(save.number, save.kind == Save::Kind::Update ? kChangedBeforeSaveText : kChangedBeforeDeleteText);
    }
}

// The new row's number is had first (or ahead, numberForNextInsert), so that a lost reply is
// settled by looking for it. A number that was only the next free one may be taken by another
// program meanwhile: then another. A number had is used once, whatever the write's outcome.
void SqlTable::insertRow(Save& save, ReadsAlong* along)
{
    const Statement statement = m_statements.numberedInsert(save.changes);
    for (int attempt = 0; attempt < kNumberAttempts; ++attempt) {
        save.number = m_numberAhead ? *std::exchange(m_numberAhead, std::nullopt) : newNumber();
        if (writeJournalled(save, statement, argumentsOf(save.changes, {save.number}), along) > 0) {
            return;
        }
    }
    throw EngineError(kKeyViolation, "Key violation", m_connection->context());
}

// A row stored again under its own number; a row under it fails the write as a key violation.
void SqlTable::restoreRow(const Save& save)
{
    std::vector<int> columns = {m_statements.numberColumn()};
    for (const ColumnValue& value : save.changes) {
        columns.push_back(value.column);
    }
    writeJournalled(save, m_statements.insert(columns), argumentsOf(save.changes, {save.number}), nullptr);
}

std::int64_t SqlTable::newNumber()
{
    return asInteger(scalarOf(m_connection->query(m_dialect->newNumber(), {})));
}

// One movement is one write, with the reads after it where they go along (a server's one round
// trip); so are several where the server takes them in one statement. Otherwise, and with rows to
// add or remove, they are one transaction, taken back whole when a row is gone; a commit left in
// doubt is settled as one movement's is, by their token. The rows added are stored first and
// join the movements' rows (so that the token is looked up on one of them when need be).
void SqlTable::writeMovements(Movements& movements, ReadsAlong* along)
{
    if (movements.added.empty() && movements.removed.empty()) {
        std::optional<MovementWrite> one =
            movements.rows.size() == 1 ? movementWrite(movements, 0) : batchWrite(movements);
        if (one) {
            std::vector<BoundStatement>& statements = one->statements;
            moved(*one, along != nullptr && statements.size() == 1
                            ? writeThenRead(std::move(statements.front()), *along).rows
                            : m_connection->write(statements).back().rows);
            return;
        }
    }
    try {
        // within the try: a begin whose reply is lost may have begun the transaction all the same
        m_connection->begin();
        for (const AddedRow& added : std::exchange(movements.added, {})) {
            movements.rows.push_back({insertWithin(added.values), added.change, added.comment});
        }
        if (const std::optional<MovementWrite> batch = batchWrite(movements)) {
            writeWithin(*batch);
        } else {
            for (std::size_t i = 0; i < movements.rows.size(); ++i) {
                writeWithin(movementWrite(movements, i));  // made one at a time: memory stays flat
            }
        }
        for (const RemovedRow& removed : movements.removed) {
            removeWithin(removed);
        }
        m_connection->commit();
    } catch (const CommitInDoubt&) {
        throw;
    } catch (...) {
        m_connection->rollback();
        throw;
    }
}

MovementTarget SqlTable::movementTarget(const Movements& movements) const
{
    return {m_statements.columnName(m_statements.numberColumn()), m_statements.columnName(movements.column),
            columns().at(static_cast<std::size_t>(movements.column)).name};
}

// The statements of the movement of row `i`.
SqlTable::MovementWrite SqlTable::movementWrite(const Movements& movements, std::size_t i) const
{
    const Movement& movement = movements.rows[i];
    const JournalEntry note =
        movementNote(movements.kind, movement.number, movement.change, movement.comment, movements.token);
    return {m_dialect->movement(movementTarget(movements), movements.kind, movement, m_hasJournal ? &note : nullptr),
            1};
}

// The one statement of all the movements, where the server takes them so.
std::optional<SqlTable::MovementWrite> SqlTable::batchWrite(const Movements& movements) const
{
    std::optional<BoundStatement> batch = m_dialect->movements(movementTarget(movements), movements, m_hasJournal);
    if (!batch) {
        return std::nullopt;
    }
    return MovementWrite{{std::move(*batch)}, movements.rows.size()};
}

void SqlTable::writeWithin(const MovementWrite& write)
{
    std::vector<SqlRow> rows;
    for (const BoundStatement& statement : write.statements) {
        rows = m_connection->query(statement.statement, statement.arguments);
    }
    moved(write, rows);
}

// Throws kRecordNotFound unless the write's last statement says each of its rows moved: a
// batch's count, or the one row a single movement gives back.
void SqlTable::moved(const MovementWrite& write, const std::vector<SqlRow>& rows) const
{
    const bool all =
        write.rows > 1 ? !rows.empty() && asInteger(rows.front().at(0)) == std::int64_t(write.rows) : !rows.empty();
    if (!all) {
        throw EngineError(kRecordNotFound, kDeletedText, m_connection->context());
    }
}

// Stores a new row within the transaction under way, as insert does. Returns its number.
std::int64_t SqlTable::insertWithin(const ColumnValues& values)
{
    Save save{Save::Kind::Insert, newNumber(), {}, withoutColumn(values, m_statements.numberColumn())};
    writeWithin(save, {m_statements.numberedInsert(save.changes), argumentsOf(save.changes, {save.number})});
    return save.number;
}

// Deletes a row within the transaction under way, provided it holds what the writer expects,
// journalled as the undo of its insert. Whether the row was there, and whether it went, are
// each a look by number: that reads the same on every server.
void SqlTable::removeWithin(const RemovedRow& removed)
{
    if (!storedWithin(removed.number)) {
        throw EngineError(kRecordNotFound, kDeletedText, m_connection->context());
    }
    const Save save{Save::Kind::Remove, removed.number, removed.expected, {}, true};
    writeWithin(save, {m_statements.remove(save.expected), argumentsOf(save.expected, {save.number})});
    if (storedWithin(removed.number)) {
        throw EngineError(kRecordChanged, kChangedBeforeDeleteText, m_connection->context());
    }
}

void SqlTable::writeWithin(const Save& save, BoundStatement write)
{
    const std::vector<BoundStatement> statements =
        m_hasJournal ? m_dialect->journalled(std::move(write), journalLinesOf(save, columns()))
                     : std::vector<BoundStatement>{std::move(write)};
    for (const BoundStatement& statement : statements) {
        m_connection->query(statement.statement, statement.arguments);
    }
}

bool SqlTable::storedWithin(std::int64_t number)
{
    const Statement stored{"SELECT count(*) FROM " + m_dialect->table() + " WHERE "
                               + m_statements.columnName(m_statements.numberColumn()) + " = " + m_dialect->parameter(1),
                           {SqlType::Integer}};
    return asInteger(scalarOf(m_connection->query(stored, {number}))) > 0;
}

// Whether the journal holds the note of the movements' first row: one seek on the record's lines.
bool SqlTable::movementJournalled(const Movements& movements)
{
    const Statement found{"SELECT count(*) FROM " + m_dialect->journalTable() + " WHERE record = "
                              + m_dialect->parameter(1) + " AND field = " + m_dialect->parameter(2),
                          {SqlType::Integer, SqlType::Text}};
    const Movement& first = movements.rows.front();
    return asInteger(scalarOf(m_connection->query(found, {first.number, kMovementNoteMark + movements.token}))) > 0;
}

// Writes the save's row with its journal lines, as one transaction, taking `along`'s reads with
// it where it is one statement. Returns how many rows the write changed.
std::int64_t SqlTable::writeJournalled(const Save& save, const Statement& statement, std::vector<Value> arguments,
                                       ReadsAlong* along)
{
    BoundStatement write{statement, std::move(arguments)};
    const std::vector<JournalEntry> lines =
        m_hasJournal ? journalLinesOf(save, columns()) : std::vector<JournalEntry>();
    if (lines.empty()) {
        return along != nullptr ? writeThenRead(std::move(write), *along).changed
                                : m_connection->write({std::move(write)}).front().changed;
    }
    std::vector<BoundStatement> statements = m_dialect->journalled(std::move(write), lines);
    if (along != nullptr && statements.size() == 1) {
        return m_dialect->rowsWritten({writeThenRead(std::move(statements.front()), *along)});
    }
    return m_dialect->rowsWritten(m_connection->write(statements));
}

// The write and the reads after it in one go.
WriteResult SqlTable::writeThenRead(BoundStatement write, ReadsAlong& along)
{
    ReadsAfterSave& then = *along.then;
    ReadsAfterWrite after;
    const WriteResult result =
        m_connection->writeThenQuery(write, readStatements(*then.index, then.range, then.reads), after);
    along.made = true;
    then.failure = std::move(after.failure);
    then.rows = rowsOfEach(std::move(after.rows));
    return result;
}

void SqlTable::settleAfterLoss(const Save& save, const CommitInDoubt& failure)
{
    if (save.kind == Save::Kind::Move && !m_hasJournal) {
        // nothing tells whether it took effect: the clerk is told so, and what a read shows
        fenceQuietly();
        throw m_connection->failedSave(failure, SaveDoubt::ThisSave);
    }
    m_unsettled.emplace(save, m_dialect->numbersAreOwned());
    bool tookEffect = false;
    try {
        tookEffect = settle();
    } catch (const EngineError&) {
        throw m_connection->failedSave(failure, SaveDoubt::ThisSave);
    }
    if (!tookEffect) {
        throw m_connection->failedSave(failure, m_storedUntold ? SaveDoubt::EarlierSave : SaveDoubt::None);
    }
}

// Whether the unsettled save took effect, once the connection is back and the old one can no
// longer change the table. Throws EngineError, the save still unsettled, when that cannot be
// told now.
bool SqlTable::settle()
{
    m_connection->reconnectAndFence();
    const bool tookEffect = m_unsettled->isMovement() ? movementJournalled(m_unsettled->movements())
                                                      : m_unsettled->tookEffect(rowNumbered(m_unsettled->number()));
    m_unsettled.reset();
    return tookEffect;
}

void SqlTable::abandonFailedSave()
{
    m_storedUntold.reset();
    if (!m_unsettled) {
        return;
    }
    try {
        withLockWait([&] { settle(); });
    } catch (const std::exception&) {
        // Nothing more can be done now: what the table holds shows when it can be read again.
    }
    m_unsettled.reset();
}

std::optional<std::vector<Value>> SqlTable::rowNumbered(std::int64_t number)
{
    std::vector<SqlRow> rows = m_connection->query(m_statements.lookup(), {number});
    if (rows.empty()) {
        return std::nullopt;
    }
    return std::move(rows.front());
}

// After a write that matched no row: tells whether the row was changed or deleted meanwhile.
void SqlTable::throwConflict(std::int64_t number, const char* changedText)
{
    if (rowNumbered(number)) {
        throw EngineError(kRecordChanged, changedText, m_connection->context());
    }
    throw EngineError(kRecordNotFound, kDeletedText, m_connection->context());
}

// Many rows go in faster without the secondary indexes, which are then built again sorted, all
// within the one transaction (other programs see the new rows and the indexes together). Once
// more rows came than kManyRows and than the table held (building the indexes again costs as
// much as the whole table), the rest follow with the indexes dropped. Numbers kept count as
// given, so that they are never given again.
void SqlTable::insertAll(const RowSource& rows, Numbering numbering)
{
    checkWritable();
    std::vector<int> given;
    for (std::size_t i = 0; i < columns().size(); ++i) {
        if (static_cast<int>(i) != m_statements.numberColumn() || numbering == Numbering::Keep) {
            given.push_back(static_cast<int>(i));
        }
    }
    inTransaction([&] {
        addJournalEntry(wholeTableLine(kJournalLoad, loadRows(given, rows)));
        if (numbering == Numbering::Keep) {
            const ColumnDef& number = columns().at(static_cast<std::size_t>(m_statements.numberColumn()));
            for (const std::string& sql : m_dialect->afterNumbersKept(number)) {
                m_connection->execute(sql);
            }
        }
    });
    finishLoad();
}

// The load is committed and stands whatever follows: what a server does not do now, it does by
// itself later.
void SqlTable::finishLoad()
{
    try {
        for (const std::string& sql : m_dialect->afterLoad()) {
            m_connection->execute(sql);
        }
    } catch (const EngineError&) {
        // the rows are stored; only reads from the indexes alone wait for the server's own vacuum
    }
}

// Runs `work` as one transaction of several statements (a load, a pruning). A commit left in
// doubt is reported so, whatever the table holds is made what it keeps where that can be done.
template <class Work>
void SqlTable::inTransaction(Work work)
{
    withLockWait([&] {
        try {
            m_connection->begin();
            work();
            m_connection->commit();
        } catch (const CommitInDoubt& failure) {
            fenceQuietly();
            throw m_connection->failedSave(failure, SaveDoubt::ThisSave);
        } catch (const ConnectionLost& failure) {
            m_connection->rollback();
            throw m_connection->failedSave(failure, SaveDoubt::None);
        } catch (...) {
            m_connection->rollback();
            throw;
        }
    });
}

// After a commit of many rows left in doubt: whatever the table holds is made what it keeps,
// where that can be done now.
void SqlTable::fenceQuietly()
{
    try {
        m_connection->reconnectAndFence();
    } catch (const EngineError&) {
        // The rows are reported as perhaps stored either way.
    }
}

std::int64_t SqlTable::loadRows(const std::vector<int>& columns, const RowSource& rows)
{
    RowLoad target{m_statements.insert(columns), m_dialect->table(), {}};
    for (int column : columns) {
        target.columns.push_back(m_statements.columnName(column));
    }
    const std::int64_t many = std::max(kManyRows, highestNumber());
    std::int64_t loaded = 0;
    bool more = false;
    std::vector<Value> row;
    const auto next = [&](std::vector<Value>& values) {
        if (loaded == many && !more) {
            more = true;
            return false;
        }
        if (!rows(row)) {
            return false;
        }
        values.clear();
        for (int column : columns) {
            const auto at = static_cast<std::size_t>(column);
            values.push_back(at < row.size() ? row[at] : Value());
        }
        ++loaded;
        return true;
    };
    m_connection->load(target, next);
    if (!more) {
        return loaded;
    }
    const std::vector<std::string> creates = dropSecondaryIndexes();
    m_connection->load(target, next);
    for (const std::string& sql : m_dialect->beforeIndexBuild()) {
        m_connection->execute(sql);
    }
    for (const std::string& sql : creates) {
        m_connection->execute(sql);
    }
    return loaded;
}

std::int64_t SqlTable::highestNumber()
{
    const IndexDef& primary = indexes().front();
    const ReadShape last{primary.name, false, Direction::Backward, Seek::FromEnd, false};
    const std::vector<SqlRow> rows = m_connection->query(readStatement(primary, last),
                                                         m_statements.readArguments(primary, std::nullopt, nullptr, 1));
    return rows.empty() ? 0 : asInteger(rows.front().at(static_cast<std::size_t>(m_statements.numberColumn())));
}

// Drops every index but the primary key's, and what triggers keep in step with the rows, and
// returns the SQL that makes each again.
std::vector<std::string> SqlTable::dropSecondaryIndexes()
{
    std::vector<std::string> creates;
    for (const SqlRow& index : m_connection->query(m_dialect->secondaryIndexes(), {})) {
        m_connection->execute(m_dialect->dropIndex(asText(index.at(0))));
        creates.push_back(asText(index.at(1)));
    }
    for (const std::string& sql : m_dialect->dropKeptByTriggers(m_definition)) {
        m_connection->execute(sql);
    }
    for (std::string& sql : m_dialect->makeKeptByTriggers(m_definition)) {
        creates.push_back(std::move(sql));
    }
    return creates;
}

void SqlTable::undo(Undone undone, std::int64_t number, const ColumnValues& expected, const ColumnValues& values)
{
    switch (undone) {
    case Undone::Insert: {
        Save save{Save::Kind::Remove, number, expected, {}, true};
        store(save, nullptr);
        break;
    }
    case Undone::Update: {
        Save save{Save::Kind::Update, number, expected, withoutColumn(values, m_statements.numberColumn()), true};
        if (!save.changes.empty()) {
            store(save, nullptr);
        }
        break;
    }
    case Undone::Delete: {
        Save save{Save::Kind::Restore, number, {}, withoutColumn(values, m_statements.numberColumn())};
        store(save, nullptr);
        break;
    }
    }
}

void SqlTable::addJournalEntry(const JournalEntry& line)
{
    if (m_hasJournal) {
        const BoundStatement insert = m_dialect->journalInsert({line});
        m_connection->query(insert.statement, insert.arguments);
    }
}

std::vector<JournalEntry> SqlTable::readJournal(const JournalQuery& query)
{
    if (!m_hasJournal) {
        return {};
    }
    std::int64_t beyond = query.beyond;
    if (!query.since.empty()) {
        beyond = std::max(beyond, firstJournalEntrySince(query.since) - 1);
    }
    if (beyond == 0 && query.newestFirst) {
        beyond = kHighestNumber;
    }
    Statement statement;
    std::vector<Value> arguments;
    const auto slot = [&](SqlType type, Value value) {
        statement.parameters.push_back(type);
        arguments.push_back(std::move(value));
        return m_dialect->parameter(static_cast<int>(statement.parameters.size()));
    };
    const std::string order = query.newestFirst ? " DESC" : "";
    std::string where = "entry " + std::string(query.newestFirst ? "<" : ">") + " " + slot(SqlType::Integer, beyond);
    std::string orderBy = "entry" + order;
    if (query.record) {
        where = "record = " + slot(SqlType::Integer, *query.record) + " AND " + where;
        orderBy = "record" + order + ", " + orderBy;
    }
    statement.sql = "SELECT " + journalEntryColumns(m_dialect->journalTime()) + " FROM " + m_dialect->journalTable()
                    + " WHERE " + where + " ORDER BY " + orderBy + " LIMIT " + slot(SqlType::Integer, query.limit);
    std::vector<JournalEntry> entries;
    for (const SqlRow& row : withLockWait([&] { return m_connection->query(statement, arguments); })) {
        entries.push_back(journalEntryOf(row));
    }
    return entries;
}

// The first line written at or after `time`, or one beyond the last line when there is none.
std::int64_t SqlTable::firstJournalEntrySince(const std::string& time)
{
    const Statement first{"SELECT min(entry) FROM " + m_dialect->journalTable() + " WHERE "
                              + m_dialect->journalSince(1),
                          {SqlType::Text}};
    const Value entry = scalarOf(m_connection->query(first, {time}));
    return isBlank(entry) ? kHighestNumber : asInteger(entry);
}

std::int64_t SqlTable::pruneJournal(const std::string& time)
{
    checkWritable();
    const std::string older = " FROM " + m_dialect->journalTable() + " WHERE NOT (" + m_dialect->journalSince(1) + ")";
    std::int64_t pruned = 0;
    inTransaction([&] {
        for (const std::string& sql : m_dialect->beforePrune()) {
            m_connection->execute(sql);
        }
        pruned = asInteger(scalarOf(m_connection->query({"SELECT count(*)" + older, {SqlType::Text}}, {time})));
        m_connection->query({"DELETE" + older, {SqlType::Text}}, {time});
        addJournalEntry(wholeTableLine(kJournalPrune, pruned));
    });
    return pruned;
}

}  // namespace engine::sql
