#pragma once

#include "ziparchive.h"

#include <QXmlStreamReader>

#include <string>

// The XML of one part of a zip archive read token by token through QXmlStreamReader, the part
// inflated a chunk at a time as the reader needs more: memory holds a chunk and the element
// under way, whatever the part's size.
class XmlPart {
public:
    // Throws GoodsFileError as ZipPart does.
    XmlPart(const ZipArchive& archive, const std::string& name, std::uint64_t largest);

    // The next token; EndDocument after the last. Throws GoodsFileError for XML that is not well
    // formed or cut short.
    QXmlStreamReader::TokenType next();
    // Reads on to the end of the element the reader stands on the start of.
    void skipElement();
    const QXmlStreamReader& reader() const { return m_reader; }
    // The value of the attribute of the element the reader stands on: by its local name, in
    // whatever namespace.
    QString attribute(QLatin1String name) const;
    std::uint64_t done() const { return m_part.done(); }
    std::uint64_t size() const { return m_part.size(); }

private:
    ZipPart m_part;
    QXmlStreamReader m_reader;
    QByteArray m_chunk;
    bool m_inflated = false;
};

// The local name of the element the reader stands on is `name`.
inline bool isNamed(const QXmlStreamReader& reader, QLatin1String name)
{
    return reader.name() == name;
}
