/*
 * Shows a report as page pictures recorded on demand and kept, so turning back repaints a stored
 * picture without reading rows again. One source feeds one pager, which is asked only for its next
 * page; turn() calls for pages until the wanted one exists, then showPage() paints it and updates
 * the buttons. Printing and PDF saving each take a new source from the maker, leaving the
 * preview's place untouched.
 */
#include "reportpreview.h"

#include "closebutton.h"

#include <controls/errorreporting.h>
#include <report/pdffile.h>
#include <report/reportpager.h>

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Screen pixels per point of the page shown.
constexpr double kZoom = 1.3;

}  // namespace

// `m_source` is made by calling `m_maker`, which works because the header declares `m_maker`
// first: members are initialized in declaration order.
ReportPreview::ReportPreview(ReportMaker maker, const QString& fileName, QWidget* parent)
    : QDialog(parent),
      m_maker(std::move(maker)),
      m_fileName(fileName),
      m_source(m_maker())
{
    setWindowTitle(m_source->titleLines().value(0));
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    m_prior = addPlainButton(QStringLiteral("◀ Предыдущая"), buttons);
    m_pageNumber = new QLabel;
    buttons->addWidget(m_pageNumber);
    m_next = addPlainButton(QStringLiteral("Следующая ▶"), buttons);
    buttons->addStretch();
    connect(addPlainButton(QStringLiteral("&Печать…"), buttons), &QPushButton::clicked, this, &ReportPreview::print);
    connect(addPlainButton(QStringLiteral("&Сохранить в PDF…"), buttons), &QPushButton::clicked, this,
            &ReportPreview::saveAsPdf);
    connect(addPlainButton(QStringLiteral("Закрыть"), buttons), &QPushButton::clicked, this, &QDialog::reject);
    connect(m_prior, &QPushButton::clicked, this, [this] { turn(-1); });
    connect(m_next, &QPushButton::clicked, this, [this] { turn(1); });
    layout->addLayout(buttons);
    auto* scroll = new QScrollArea;
    m_page = new QLabel;
    scroll->setWidget(m_page);
    scroll->setAlignment(Qt::AlignHCenter);
    scroll->setBackgroundRole(QPalette::Dark);
    layout->addWidget(scroll);
    const QSizeF page = report::ReportPager::pageLayout().fullRect(QPageLayout::Point).size() * kZoom;
    resize(int(page.width()) + 60, 760);
    m_pager = std::make_unique<report::ReportPager>(*m_source);
    layOutNextPage();
    showPage();
}

// Defined here, where ReportPager is a complete type, as its unique_ptr needs for deletion.
ReportPreview::~ReportPreview() = default;

bool ReportPreview::layOutNextPage()
{
    QPicture picture;
    QPainter painter(&picture);
    painter.setPen(QPen(Qt::black, 0.5));
    const bool drawn = m_pager->drawNextPage(painter);
    // Recording must end before the picture is copied into the list.
    painter.end();
    if (drawn) {
        m_pages.push_back(picture);
    }
    return drawn;
}

void ReportPreview::turn(int distance)
{
    controls::reportingErrors([&] {
        // With page 0 shown and one page laid out, turn(1) wants 1 and lays out another; if the
        // report has ended, the minimum brings it back to 0. An error in layout leaves m_current
        // as it was.
        const int wanted = std::max(m_current + distance, 0);
        while (pagesLaidOut() <= wanted && layOutNextPage()) {}
        m_current = std::min(wanted, pagesLaidOut() - 1);
    });
    showPage();
}

// The page on paper: white, its printable area inside the margins.
void ReportPreview::showPage()
{
    const QPageLayout layout = report::ReportPager::pageLayout();
    const QRectF paper = layout.fullRect(QPageLayout::Point);
    QPixmap pixmap((paper.size() * kZoom).toSize());
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(kZoom, kZoom);
    // Scaling comes first, so the margin offset is given in points: 20 points move the drawing 26
    // pixels.
    painter.translate(layout.paintRect(QPageLayout::Point).topLeft());
    if (m_current < pagesLaidOut()) {
        painter.drawPicture(0, 0, m_pages[std::size_t(m_current)]);
    }
    painter.end();
    m_page->setPixmap(pixmap);
    m_page->resize(pixmap.size());
    m_pageNumber->setText(QStringLiteral("Страница %1").arg(m_current + 1));
    m_prior->setEnabled(m_current > 0);
    // An unfinished pager keeps the button enabled although the next page is not laid out yet.
    m_next->setEnabled(m_current + 1 < pagesLaidOut() || !m_pager->isDone());
}

void ReportPreview::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    controls::reportingErrors([&] { report::renderReport(printer, *m_maker()); });
}

void ReportPreview::saveAsPdf()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить в PDF"), m_fileName,
                                                      QStringLiteral("Документ PDF (*.pdf)"));
    if (path.isEmpty()) {
        return;
    }
    controls::reportingErrors([&] {
        // Only a write failure is reworded to name the file; other errors reach reportingErrors
        // unchanged.
        try {
            report::savePdf(path, *m_maker());
        } catch (const report::PdfWriteError&) {
            throw std::runtime_error(QStringLiteral("Не удалось записать файл %1").arg(path).toStdString());
        }
    });
}
