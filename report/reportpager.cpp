/*
 * Paints a report on A4 pages, pulling rows from the source only as space allows. The render loop
 * asks the pager for one page after another, opening a new device page between calls until the
 * report is done. Within a page, a running top offset in points passes from the title to headings,
 * rows, totals and closing lines. Whether the rows have run out, and the closing lines once
 * fetched, carry over between pages, so one pager makes a single pass over its source.
 */
#include "reportpager.h"

#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>

#include <numeric>
#include <stdexcept>

namespace report {

namespace {

// Heights in points; fixed, so that a page holds as many rows on paper as in a preview.
constexpr double kTitleLineHeight = 16;
constexpr double kRowHeight = 14;
constexpr double kClosingLineHeight = 22;
constexpr double kFooterHeight = 18;
constexpr double kGapAfterTitle = 8;
constexpr double kCellPadding = 3;
constexpr double kMarginMillimetres = 15;
constexpr int kTitlePointSize = 11;
constexpr int kTextPointSize = 8;

// The painter's unit is the point: a font sized in those units is as large on every device.
QFont reportFont(int pointSize, bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    // A pixel here is one painter unit, so the painter's scale alone enlarges the text; a size in
    // points would be multiplied by the device's resolution as well.
    font.setPixelSize(pointSize);
    font.setBold(bold);
    return font;
}

}  // namespace

ReportPager::ReportPager(ReportSource& source)
    : m_source(source),
      m_width(pageLayout().paintRect(QPageLayout::Point).width()),
      m_height(pageLayout().paintRect(QPageLayout::Point).height())
{}

QPageLayout ReportPager::pageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(kMarginMillimetres, kMarginMillimetres, kMarginMillimetres, kMarginMillimetres),
                       QPageLayout::Millimeter);
}

bool ReportPager::drawNextPage(QPainter& painter)
{
    if (m_done) {
        return false;
    }
    ++m_page;
    double top = m_page == 1 ? drawTitle(painter) : 0;
    // Read before drawRows can change m_rowsDone: true only when an earlier page finished the rows
    // but had no room for the closing lines. Such a page has neither headings nor rows.
    const bool closingOnly = m_rowsDone;
    if (!closingOnly) {
        top = drawRows(painter, top);
    }
    if (m_rowsDone) {
        if (!m_closing) {
            m_closing = m_source.closingLines();
        }
        // The extra half line is the gap drawClosingLines leaves first: three lines need 22 * 3.5
        // = 77 points. A page of closing lines alone draws them whatever their height, so they are
        // not put off again.
        const double closingHeight = kClosingLineHeight * (m_closing->size() + 0.5);
        if (closingOnly || top + closingHeight <= m_height - kFooterHeight) {
            drawClosingLines(painter, top);
            m_done = true;
        }
    }
    drawPageNumber(painter);
    return true;
}

double ReportPager::drawTitle(QPainter& painter)
{
    painter.setFont(reportFont(kTitlePointSize, true));
    double top = 0;
    for (const QString& line : m_source.titleLines()) {
        painter.drawText(QRectF(0, top, m_width, kTitleLineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        top += kTitleLineHeight;
        // Only the first title line is bold; later ones take this smaller font. Two lines return
        // 16 + 16 + 8 = 40.
        painter.setFont(reportFont(kTextPointSize + 1, false));
    }
    return top + kGapAfterTitle;
}

// One line of cells in boxes across the width; returns where the next line starts.
double ReportPager::drawRow(QPainter& painter, double top, const QStringList& cells, Line line)
{
    const auto& columns = m_source.columns();
    const double units = std::accumulate(columns.begin(), columns.end(), 0.0,
                                         [](double sum, const ReportColumn& column) { return sum + column.width; });
    painter.setFont(reportFont(kTextPointSize, line != Line::Row));
    const QFontMetricsF metrics(painter.font(), painter.device());
    double left = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const double width = m_width * columns[i].width / units;
        const QRectF box(left, top, width, kRowHeight);
        painter.drawRect(box);
        const QRectF inside = box.adjusted(kCellPadding, 0, -kCellPadding, 0);
        const QString text = i < std::size_t(cells.size()) ? cells[int(i)] : QString();
        const Qt::Alignment alignment = line == Line::Headings ? Qt::AlignHCenter : columns[i].alignment;
        painter.drawText(inside, alignment | Qt::AlignVCenter,
                         metrics.elidedText(text, Qt::ElideRight, inside.width()));
        left += width;
    }
    return top + kRowHeight;
}

// The headings and as many rows as the page holds, then the page's totals.
double ReportPager::drawRows(QPainter& painter, double top)
{
    QStringList headings;
    for (const ReportColumn& column : m_source.columns()) {
        headings << column.title;
    }
    top = drawRow(painter, top, headings, Line::Headings);
    bool anyRow = false;
    // Space is tested before a row is taken, so a row that does not fit stays in the source for
    // the next page. On a page without title, about 757 points high and with totals, rows end by
    // 725; after 14 for the headings, 50 fit.
    while (top + kRowHeight <= rowsBottom() && m_source.hasRow()) {
        top = drawRow(painter, top, m_source.takeRow(), Line::Row);
        anyRow = true;
    }
    // Asked again because the loop may have stopped for lack of space: if the last row just filled
    // the page, no page of bare headings follows. An empty source ends here too, with headings but
    // no totals.
    m_rowsDone = !m_source.hasRow();
    if (anyRow && m_source.totalsEachPage()) {
        top = drawRow(painter, top, m_source.pageTotals(), Line::Totals);
    }
    return top;
}

double ReportPager::drawClosingLines(QPainter& painter, double top)
{
    painter.setFont(reportFont(kTextPointSize + 1, false));
    top += kClosingLineHeight / 2;
    for (const QString& line : *m_closing) {
        painter.drawText(QRectF(0, top, m_width, kClosingLineHeight), Qt::AlignLeft | Qt::AlignBottom, line);
        top += kClosingLineHeight;
    }
    return top;
}

void ReportPager::drawPageNumber(QPainter& painter)
{
    painter.setFont(reportFont(kTextPointSize, false));
    painter.drawText(QRectF(0, m_height - kFooterHeight, m_width, kFooterHeight), Qt::AlignRight | Qt::AlignBottom,
                     QStringLiteral("Страница %1").arg(m_page));
}

// Where the last row of a page may end: above the footer, with room for the page's totals.
double ReportPager::rowsBottom() const
{
    return m_height - kFooterHeight - (m_source.totalsEachPage() ? kRowHeight : 0);
}

void renderReport(QPagedPaintDevice& device, ReportSource& source)
{
    device.setPageLayout(ReportPager::pageLayout());
    QPainter painter;
    if (!painter.begin(&device)) {
        throw std::runtime_error("cannot be written");
    }
    // At 1200 dots per inch a point becomes 1200 / 72 = 16.67 device units. The scale and the pen
    // hold for later pages too.
    const double scale = device.logicalDpiX() / 72.0;
    painter.scale(scale, device.logicalDpiY() / 72.0);
    painter.setPen(QPen(Qt::black, 0.5));
    ReportPager pager(source);
    while (pager.drawNextPage(painter)) {
        // Painting starts on a first page already, so a new one is opened only when more is to
        // come; otherwise the report would end in a blank sheet.
        if (!pager.isDone()) {
            device.newPage();
        }
    }
    painter.end();
}

}  // namespace report
