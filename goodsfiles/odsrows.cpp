/*
 * Streams a table of the workbook's content.xml into rows of cells, without loading the sheet
 * whole. The constructor moves the XML reader to the wanted table and then reads the header, so
 * later calls of readRow go on from the row below it. Each row passes from readRow to readCells to
 * readCell, and all of them advance the same reader: each leaves it at the end of its own element,
 * where its caller resumes. Repeat counts are kept as counts for blank rows and cells, and turned
 * into copies only for filled ones.
 */
#include "odsrows.h"

#include <charconv>
#include <cmath>

namespace {

using Token = QXmlStreamReader::TokenType;

// How often a row, cell or space counts. A missing, malformed, zero or negative count gives 1, so
// callers can add the result without checking it.
int repeatsOf(const XmlPart& part, QLatin1String attribute)
{
    bool ok = false;
    const int repeats = part.attribute(attribute).toInt(&ok);
    return ok && repeats > 0 ? repeats : 1;
}

// The whole text must be one finite number with a decimal point, whatever the locale: "12.5" gives
// 12.5, while "12,5" stops at the comma and gives none. The finite check is needed because
// from_chars also accepts "inf" and "nan".
std::optional<double> numberOf(const QString& text)
{
    const std::string digits = text.toStdString();
    double number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

GoodsCell::Kind kindOf(const QString& type)
{
    using Kind = GoodsCell::Kind;
    if (type == QLatin1String("float") || type == QLatin1String("percentage") || type == QLatin1String("currency")) {
        return Kind::Number;
    }
    if (type == QLatin1String("date") || type == QLatin1String("time")) {
        return Kind::Date;
    }
    // A missing or unknown type counts as empty, so readCell drops whatever text such a cell
    // shows.
    return type == QLatin1String("boolean") ? Kind::Truth : type == QLatin1String("string") ? Kind::Text : Kind::Empty;
}

}  // namespace

OdsRows::OdsRows(const std::string& path, GoodsUse use, const std::string& sheet)
    : m_archive(path),
      m_content(std::make_unique<XmlPart>(m_archive, "content.xml", kLargestPart))
{
    // The order matters: readHeader takes rows from wherever the reader stands, which must be
    // inside the chosen table. Its call of readRow reaches this class's own, as the base and the
    // members are complete by now.
    findTable(sheet);
    readHeader(use);
}

void OdsRows::findTable(const std::string& sheet)
{
    for (Token token = m_content->next(); token != Token::EndDocument; token = m_content->next()) {
        if (token == Token::StartElement && isNamed(m_content->reader(), QLatin1String("table"))) {
            if (sheet.empty() || m_content->attribute(QLatin1String("name")).toStdString() == sheet) {
                return;
            }
            // Passing over the whole unwanted table keeps its rows from being looked at.
            m_content->skipElement();
        }
    }
    throw GoodsFileError(sheet.empty() ? "the workbook has no sheet"
                                       : "the workbook has no sheet named '" + sheet + "'");
}

bool OdsRows::readRow(GoodsRow& row)
{
    // Copies still owed from a repeated row come first, before the reader moves. Each is the
    // stored row under its own number.
    if (m_repeatsLeft > 0) {
        --m_repeatsLeft;
        row = m_repeated;
        row.line = ++m_lastRow;
        return true;
    }
    for (Token token = m_ended ? Token::EndDocument : m_content->next(); token != Token::EndDocument;
         token = m_content->next()) {
        if (token == Token::StartElement && isNamed(m_content->reader(), QLatin1String("table-row"))) {
            const int repeats = repeatsOf(*m_content, QLatin1String("number-rows-repeated"));
            row.line = m_lastRow + 1;
            readCells(row);
            // A blank row is returned once but moves the count by all its repeats: after row 4, a
            // blank row repeated 1000 times is row 5 and the next one is row 1005. A filled row
            // moves the count by one, and each later copy adds its own.
            m_lastRow += row.cells.empty() ? repeats : 1;
            if (!row.cells.empty() && repeats > 1) {
                // The last copy's number is checked before any copy is handed out. A filled row 5
                // repeated 3 times needs row 7 to be allowed, then leaves 2 copies for the next
                // calls.
                checkRowNumber(row.line + repeats - 1, m_lastRow);
                m_repeated = row;
                m_repeatsLeft = repeats - 1;
            }
            return true;
        }
        if (token == Token::EndElement && isNamed(m_content->reader(), QLatin1String("table"))) {
            break;
        }
    }
    // Remembered because the reader now stands just past the table: another call would otherwise
    // read on into the rows of a following table.
    m_ended = true;
    return false;
}

void OdsRows::readCells(GoodsRow& row)
{
    // Checked where a row begins, so blank rows that fill the sheet up to its limit are accepted
    // as long as no row follows them.
    if (row.line > kMostRows) {
        throw GoodsFileError("the sheet has more than " + std::to_string(kMostRows) + " rows");
    }
    std::size_t column = 0;
    std::size_t rowBytes = 0;
    for (Token token = m_content->next();
         token != Token::EndElement || !isNamed(m_content->reader(), QLatin1String("table-row"));
         token = m_content->next()) {
        if (token == Token::StartElement && isNamed(m_content->reader(), QLatin1String("table-cell"))) {
            readCell(row, column, rowBytes);
        } else if (token == Token::StartElement) {
            // a merged cell's covered part holds nothing of its own
            column += static_cast<std::size_t>(repeatsOf(*m_content, QLatin1String("number-columns-repeated")));
            m_content->skipElement();
        } else if (token == Token::EndDocument) {
            // Without this the loop would wait for an end of row that no longer comes.
            throw GoodsFileError("the workbook is damaged: the sheet ends inside a row");
        }
    }
}

// Reads the cell the content stands on into `row` at `column`, as many times as it repeats;
// `column` is left after it.
void OdsRows::readCell(GoodsRow& row, std::size_t& column, std::size_t& rowBytes)
{
    // All attributes are taken before paragraphsOf runs, because that call moves the reader to the
    // cell's end and the start element is then gone. It runs for cells of every type for the same
    // reason: readCells resumes after the cell.
    const int repeats = repeatsOf(*m_content, QLatin1String("number-columns-repeated"));
    const QString type = m_content->attribute(QLatin1String("value-type"));
    const QString value = m_content->attribute(QLatin1String("value"));
    const QString stringValue = m_content->attribute(QLatin1String("string-value"));
    const QString formula = m_content->attribute(QLatin1String("formula"));
    GoodsCell cell{kindOf(type), paragraphsOf(row, column), 0};
    // A spreadsheet program without a type of its own for true/false saves such a cell as the
    // number 1 or 0 computed by TRUE() or FALSE().
    if (formula == QLatin1String("of:=TRUE()") || formula == QLatin1String("of:=FALSE()")) {
        cell = {GoodsCell::Kind::Truth, {}, 0};
    } else if (!formula.isEmpty()) {
        // The result stored beside a formula is dropped; only the fact that it is a formula is
        // kept.
        cell = {GoodsCell::Kind::Formula, {}, 0};
    } else if (cell.kind == GoodsCell::Kind::Number) {
        const auto number = numberOf(value);
        if (!number) {
            throw GoodsFileError("the workbook is damaged: cell " + columnLetters(column) + std::to_string(row.line)
                                 + " holds '" + value.left(40).toStdString() + "'");
        }
        cell = {GoodsCell::Kind::Number, {}, *number};
    } else if (cell.kind == GoodsCell::Kind::Text && !stringValue.isEmpty()) {
        // An explicit string value wins over the paragraphs, which are what the cell displays.
        cell.text = stringValue.toStdString();
    } else if (cell.kind != GoodsCell::Kind::Text) {
        // What a date, time or truth cell displays is not kept, so it does not count towards the
        // row's length.
        cell.text.clear();
    }
    if (cell.kind == GoodsCell::Kind::Empty) {
        // Nothing is stored for blank cells. If a filled cell follows, place fills the gap with
        // empty ones.
        column += static_cast<std::size_t>(repeats);
        return;
    }
    // A cell at column 2 repeated 3 times fills columns 2, 3 and 4 and leaves `column` at 5. An
    // excessive repeat count ends in the error place throws at the column limit.
    for (int i = 0; i < repeats; ++i) {
        place(row, column++, GoodsCell(cell), rowBytes);
    }
}

// The text of the cell the content stands on: its paragraphs, one a line, with their spaces,
// tabs and line breaks; a note attached to the cell is not its text.
std::string OdsRows::paragraphsOf(const GoodsRow& row, std::size_t column)
{
    std::string text;
    int paragraphs = 0;
    int inParagraph = 0;
    for (Token token = m_content->next();
         token != Token::EndElement || !isNamed(m_content->reader(), QLatin1String("table-cell"));
         token = m_content->next()) {
        const auto& reader = m_content->reader();
        if (token == Token::StartElement && isNamed(reader, QLatin1String("annotation"))) {
            m_content->skipElement();
        } else if (token == Token::StartElement && isNamed(reader, QLatin1String("p"))) {
            // The line end goes before each paragraph but the first, so "a" and "b" give "a\nb"
            // with nothing trailing.
            appendText(text, paragraphs++ > 0 ? u"\n" : u"", row.line, column);
            ++inParagraph;
        } else if (token == Token::EndElement && isNamed(reader, QLatin1String("p"))) {
            --inParagraph;
        } else if (token == Token::StartElement && isNamed(reader, QLatin1String("s"))) {
            // One space more than a cell may hold is enough for appendText to refuse it, so a huge
            // count never builds a huge string.
            const int spaces = std::min(repeatsOf(*m_content, QLatin1String("c")), static_cast<int>(kLongestCell) + 1);
            appendText(text, QString(spaces, QLatin1Char(' ')), row.line, column);
        } else if (token == Token::StartElement && isNamed(reader, QLatin1String("tab"))) {
            appendText(text, u"\t", row.line, column);
        } else if (token == Token::StartElement && isNamed(reader, QLatin1String("line-break"))) {
            appendText(text, u"\n", row.line, column);
        } else if (token == Token::Characters && inParagraph > 0) {
            // Characters between paragraphs, such as the indentation of the XML, are not part of
            // the text.
            appendText(text, reader.text(), row.line, column);
        } else if (token == Token::EndDocument) {
            throw GoodsFileError("the workbook is damaged: the sheet ends inside a cell");
        }
    }
    return text;
}
