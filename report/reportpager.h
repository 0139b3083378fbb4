#pragma once

#include "reportsource.h"

#include <QPageLayout>
#include <QStringList>

#include <optional>

class QPagedPaintDevice;
class QPainter;

namespace report {

// Lays a report out on pages, one page at a time, reading its source only as far as the page
// needs: the title on the first page, the column headings on each, the page's totals where the
// source has them, the page number at its foot, the closing lines after the last row. Each
// page holds the same number of rows on any device: the layout is in points.
class ReportPager {
public:
    explicit ReportPager(ReportSource& source);

    // The page every report is laid out on: A4 upright with 15 mm margins.
    static QPageLayout pageLayout();
    // Draws the next page with `painter`, whose coordinates are points from the top left of the
    // page's printable area. False, drawing nothing, once the report is done.
    bool drawNextPage(QPainter& painter);
    bool isDone() const { return m_done; }
    int pagesDrawn() const { return m_page; }

private:
    double drawTitle(QPainter& painter);
    enum class Line { Headings, Row, Totals };
    double drawRow(QPainter& painter, double top, const QStringList& cells, Line line);
    double drawRows(QPainter& painter, double top);
    double drawClosingLines(QPainter& painter, double top);
    void drawPageNumber(QPainter& painter);
    double rowsBottom() const;

    ReportSource& m_source;
    const double m_width;
    const double m_height;
    int m_page = 0;
    bool m_rowsDone = false;
    std::optional<QStringList> m_closing;  // asked for once, after the last row
    bool m_done = false;
};

// Draws every page of the report on `device` (a PDF writer, a printer), a page at a time.
// Throws what the source throws.
void renderReport(QPagedPaintDevice& device, ReportSource& source);

}  // namespace report
