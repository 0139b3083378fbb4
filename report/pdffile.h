#pragma once

#include "reportsource.h"

#include <QString>

#include <stdexcept>

class QIODevice;

namespace report {

// The report's file could not be written: its text is "cannot be written".
class PdfWriteError : public std::runtime_error {
public:
    PdfWriteError() : std::runtime_error("cannot be written") {}
};

// Writes the report as PDF into `device`, open for writing: page by page, as the source gives
// its rows. Throws std::runtime_error("cannot be written") when nothing can be drawn on it, and
// what the source throws.
void writePdf(QIODevice& device, ReportSource& source);

// Writes the report as a PDF file at `path`, replacing the file only once the whole report is
// written and on disk: a report that fails midway leaves whatever was there. Throws
// PdfWriteError when the file cannot be written, and what the source throws.
void savePdf(const QString& path, ReportSource& source);

}  // namespace report
