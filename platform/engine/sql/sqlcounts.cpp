#include "sqltable.h"

namespace engine::sql {

namespace {

[[noreturn]] void notYet(const std::vector<std::string>& context)
{
    throw EngineError(kNotSupported, "Stock counts are not kept on this storage yet", context);
}

}  // namespace

StockCount SqlTable::startCount(const std::string&)
{
    notYet(m_connection->context());
}

std::vector<StockCount> SqlTable::openCounts()
{
    notYet(m_connection->context());
}

CountState SqlTable::countState(std::int64_t)
{
    notYet(m_connection->context());
}

void SqlTable::discardCount(std::int64_t)
{
    notYet(m_connection->context());
}

void SqlTable::setCounted(std::int64_t, const CountedLine&)
{
    notYet(m_connection->context());
}

void SqlTable::clearCounted(std::int64_t, std::int64_t)
{
    notYet(m_connection->context());
}

void SqlTable::keepCounted(std::int64_t, std::int64_t)
{
    notYet(m_connection->context());
}

std::vector<CountedLine> SqlTable::countedOf(std::int64_t, const std::vector<std::int64_t>&)
{
    notYet(m_connection->context());
}

std::vector<CountedLine> SqlTable::readCounted(std::int64_t, std::int64_t, int)
{
    notYet(m_connection->context());
}

std::int64_t SqlTable::countedProducts(std::int64_t)
{
    notYet(m_connection->context());
}

std::int64_t SqlTable::applyCount(std::int64_t, const CountColumns&)
{
    notYet(m_connection->context());
}

void SqlTable::undoCount(std::int64_t, const CountColumns&)
{
    notYet(m_connection->context());
}

}  // namespace engine::sql
