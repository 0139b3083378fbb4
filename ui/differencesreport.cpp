/*
 * Prepares a maker that builds the differences report anew, with the current time, at each call.
 */
#include "differencesreport.h"

#include <dataset/table.h>
#include <report/countdifferences.h>
#include <report/countlines.h>

#include <QDateTime>

ReportMaker differencesReport(const dataset::Table& table, const stock::GoodsFields& fields,
                              const engine::StockCount& count)
{
    const QStringList title{QStringLiteral("Таблица: %1 (%2)").arg(table.tableName(), table.databaseName()),
                            QStringLiteral("Пересчёт: %1, начал %2")
                                .arg(QString::fromStdString(count.title), QString::fromStdString(count.startedBy))};
    // `table` and `fields` are held by reference, while the id and title lines are copies, so
    // `count` itself may go before the maker runs.
    return [&table, &fields, id = count.id, title] {
        return std::make_unique<report::CountDifferences>(
            std::make_unique<report::CountLines>(table.storedTable(), id, fields, title), fields,
            QDateTime::currentDateTime());
    };
}
