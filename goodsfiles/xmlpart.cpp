/*
 * Pulls XML tokens out of a zip part, inflating more of it only when the reader runs dry. The
 * element helpers work on the token that next() returned last, so a call of next() comes before
 * them.
 */
#include "xmlpart.h"

#include "csvrecords.h"

XmlPart::XmlPart(const ZipArchive& archive, const std::string& name, std::uint64_t largest)
    : m_part(archive, name, largest)
{}

QXmlStreamReader::TokenType XmlPart::next()
{
    for (;;) {
        const QXmlStreamReader::TokenType token = m_reader.readNext();
        // Running out of bytes is no failure here: the reader resumes once addData() supplies
        // more, and the first call starts this way.
        if (m_reader.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
            if (m_reader.hasError()) {
                throw GoodsFileError("the workbook is damaged: " + m_part.name() + ", line "
                                     + std::to_string(m_reader.lineNumber()) + ": "
                                     + m_reader.errorString().toStdString());
            }
            return token;
        }
        // No more bytes while the document is still open means a truncated part; m_inflated spares
        // later calls another read.
        if (m_inflated || !m_part.read(m_chunk)) {
            m_inflated = true;
            throw GoodsFileError("the workbook is damaged: " + m_part.name() + " is cut short");
        }
        m_reader.addData(m_chunk);
    }
}

void XmlPart::skipElement()
{
    // From the start of a in <a><b/></a>, depth goes 1, 2, 1, 0.
    for (int depth = 1; depth > 0;) {
        const QXmlStreamReader::TokenType token = next();
        depth += token == QXmlStreamReader::StartElement ? 1 : token == QXmlStreamReader::EndElement ? -1 : 0;
        if (token == QXmlStreamReader::EndDocument) {
            return;
        }
    }
}

QString XmlPart::attribute(QLatin1String name) const
{
    // Read through a const copy: iterating the reader's own list through a mutable one would
    // copy every attribute of every element.
    const QXmlStreamAttributes attributes = m_reader.attributes();
    for (const QXmlStreamAttribute& attribute : attributes) {
        if (attribute.name() == name) {
            return attribute.value().toString();
        }
    }
    return {};
}
