#pragma once

#include <report/reportsource.h>

#include <QDialog>
#include <QPicture>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;

namespace report {
class ReportPager;
}

// A fresh source of one report's rows, read from the start: each output (the preview, a
// printer, a PDF file) reads the report through one of its own.
using ReportMaker = std::function<std::unique_ptr<report::ReportSource>()>;

// The preview of a report, a page at a time: a page is laid out when the clerk first turns to
// it, so that the first page of a list of millions shows at once; from here the report goes to
// a printer ("Печать…") or to a PDF file ("Сохранить в PDF…"), each written page by page.
// Modal; owned by whoever opens it.
class ReportPreview : public QDialog {
    Q_OBJECT

public:
    ReportPreview(ReportMaker maker, const QString& fileName, QWidget* parent);
    ~ReportPreview() override;

    // The page shown, from 0, and the pages laid out so far.
    int currentPage() const { return m_current; }
    int pagesLaidOut() const { return int(m_pages.size()); }
    // Turns to the page `distance` on (back when negative), as far as there are pages.
    void turn(int distance);
    void print();
    void saveAsPdf();

private:
    bool layOutNextPage();
    void showPage();

    ReportMaker m_maker;
    QString m_fileName;
    std::unique_ptr<report::ReportSource> m_source;
    std::unique_ptr<report::ReportPager> m_pager;
    std::vector<QPicture> m_pages;
    int m_current = 0;
    QLabel* m_page;
    QLabel* m_pageNumber;
    QPushButton* m_prior;
    QPushButton* m_next;
};
