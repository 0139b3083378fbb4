#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

#include <vector>

namespace report {

// A column of a report: its heading, its share of the width (relative to the other columns')
// and how its cells align.
struct ReportColumn {
    QString title;
    double width = 1;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// What a report prints, handed to the pager a row at a time: the rows are read as the pages
// need them, never all at once. Its calls come in order: titleLines and columns at any time;
// hasRow / takeRow until hasRow is false, pageTotals after each page's last row (where
// totalsEachPage), closingLines once after the last row.
class ReportSource {
public:
    virtual ~ReportSource() = default;

    // The lines on top of the first page: what the report is, of which table, when.
    virtual QStringList titleLines() const = 0;
    virtual const std::vector<ReportColumn>& columns() const = 0;
    // Whether another row follows; may read ahead, but the row counts only once taken.
    virtual bool hasRow() = 0;
    // The next row's texts, one per column. Precondition: hasRow().
    virtual QStringList takeRow() = 0;
    // Whether each page closes with a line of totals of its rows.
    virtual bool totalsEachPage() const { return false; }
    // The cells of the totals of the rows taken since the last call (one page's).
    virtual QStringList pageTotals() { return {}; }
    // The lines after the last row: the report's totals, lines to sign.
    virtual QStringList closingLines() = 0;
};

}  // namespace report
