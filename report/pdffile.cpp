#include "pdffile.h"

#include "reportpager.h"

#include <QPdfWriter>
#include <QSaveFile>

namespace report {

void writePdf(QIODevice& device, ReportSource& source)
{
    QPdfWriter writer(&device);
    writer.setCreator(QStringLiteral("Sklad"));
    writer.setTitle(source.titleLines().value(0));
    renderReport(writer, source);
}

void savePdf(const QString& path, ReportSource& source)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw PdfWriteError();
    }
    writePdf(file, source);
    // QSaveFile flushes the file to disk before it takes the name.
    if (!file.commit()) {
        throw PdfWriteError();
    }
}

}  // namespace report
