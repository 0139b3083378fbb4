/*
 * Steps one SQLite statement over a goods table and paints each row as five boxed cells the moment
 * it is read. The loop in drawFloorList keeps the running height and the row count of the page;
 * cellsOf turns the current row into texts and drawCells places them. Pages break by row count
 * alone, so the row height and the page capacities must change together.
 */
#include "reportfloor.h"

#include <dataset/numberformat.h>

#include <sqlite3.h>

#include <QStringList>

#include <stdexcept>

namespace bench {

namespace {

constexpr double kWidth = 510.2;
constexpr double kRowHeight = 14;
constexpr double kTitleHeight = 80;
// Relative column widths; they add up to 7.8, the divisor in drawCells, so the first column gets
// 510.2 * 1 / 7.8, about 65.4 points.
constexpr double kWidths[] = {1, 2, 1.5, 1.5, 1.8};

void drawCells(QPainter& painter, double top, const QStringList& cells)
{
    double left = 0;
    for (int i = 0; i < cells.size(); ++i) {
        const double width = kWidth * kWidths[i] / 7.8;
        const QRectF box(left, top, width, kRowHeight);
        painter.drawRect(box);
        painter.drawText(box.adjusted(3, 0, -3, 0), (i == 1 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                         cells[i]);
        left += width;
    }
}

QStringList cellsOf(sqlite3_stmt* statement, const dataset::RegionalSettings& settings)
{
    const double kol = sqlite3_column_double(statement, 2);
    const double cena = sqlite3_column_double(statement, 3);
    return {QString::number(sqlite3_column_int64(statement, 0)),
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))),
            dataset::formatGeneral(kol, settings), dataset::formatCurrency(cena, settings),
            dataset::formatCurrency(kol * cena, settings)};
}

}  // namespace

std::int64_t drawFloorList(const std::string& tablePath, QPainter& painter, int pages,
                           const std::function<void()>& newPage)
{
    sqlite3* db = nullptr;
    // SQLite hands back a handle even when opening fails, so it is closed before the throw.
    if (sqlite3_open_v2(tablePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + tablePath);
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT Number, Name, Kol, Cena FROM records ORDER BY Number", -1, &statement, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot read " + tablePath);
    }
    const dataset::RegionalSettings& settings = dataset::RegionalSettings::system();
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(8);
    painter.setFont(font);
    painter.setPen(QPen(Qt::black, 0.5));
    std::int64_t rows = 0;
    int page = 1;
    int onPage = 0;
    double top = kTitleHeight;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        // Tested with the next row already read, so a list of exactly 46 rows never asks for a
        // second page.
        if (onPage == (page == 1 ? kFloorFirstPageRows : kFloorPageRows)) {
            if (pages != 0 && page == pages) {
                break;
            }
            newPage();
            ++page;
            onPage = 0;
            top = 0;
        }
        drawCells(painter, top, cellsOf(statement, settings));
        top += kRowHeight;
        ++onPage;
        ++rows;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // Stopping at the page limit leaves SQLITE_ROW here, which is no error.
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        throw std::runtime_error("cannot read " + tablePath);
    }
    return rows;
}

}  // namespace bench
