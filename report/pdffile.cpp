#include "pdffile.h"

#include "reportpager.h"

#include <QPdfWriter>
#include <QSaveFile>

#include <stdexcept>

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
        throw std::runtime_error("cannot be written");
    }
    writePdf(file, source);
    // QSaveFile flushes the file to disk before it takes the name.
    if (!file.commit()) {
        throw std::runtime_error("cannot be written");
    }
}

}  // namespace report
