/*
 * Reads a sheet of an .xlsx workbook row by row. A cell there may hold only an index into a list
 * of shared strings and another into a list of styles, so the constructor finds the sheet's part,
 * loads both lists into memory and only then opens the sheet and reads its header. After that
 * readRow walks the sheet's XML once, readCell gathers what a cell's element holds, and cellOf
 * turns it into a typed cell with the help of the lists.
 */
#include "xlsxrows.h"

#include <charconv>
#include <cmath>
#include <map>

namespace {

// The workbook's own small parts: the list of sheets, the relationships, the styles.
constexpr std::uint64_t kLargestSmallPart = 16 * 1024 * 1024;
// Bounds the list of styles kept in memory.
constexpr std::size_t kMostStyles = 65536;

using Token = QXmlStreamReader::TokenType;

// The parts the workbook's relationships name, by their ids, with the paths inside the archive.
std::map<QString, std::string> relationships(const ZipArchive& archive)
{
    XmlPart rels(archive, "xl/_rels/workbook.xml.rels", kLargestSmallPart);
    std::map<QString, std::string> targets;
    for (Token token = rels.next(); token != Token::EndDocument; token = rels.next()) {
        if (token == Token::StartElement && isNamed(rels.reader(), QLatin1String("Relationship"))) {
            // A target with a leading slash is a path from the archive's root and loses the slash;
            // any other is relative to the workbook's folder, so "worksheets/sheet1.xml" becomes
            // "xl/worksheets/sheet1.xml".
            const QString target = rels.attribute(QLatin1String("Target"));
            targets[rels.attribute(QLatin1String("Id"))] =
                target.startsWith(QLatin1Char('/')) ? target.mid(1).toStdString() : "xl/" + target.toStdString();
        }
    }
    return targets;
}

// The path of the first sheet, or of the one named `wanted`.
std::string sheetPath(const ZipArchive& archive, const std::string& wanted)
{
    XmlPart book(archive, "xl/workbook.xml", kLargestSmallPart);
    for (Token token = book.next(); token != Token::EndDocument; token = book.next()) {
        if (token == Token::StartElement && isNamed(book.reader(), QLatin1String("sheet"))
            && (wanted.empty() || book.attribute(QLatin1String("name")).toStdString() == wanted)) {
            // A sheet gives its part only as a relationship id. The relationships are therefore
            // read once the sheet is found, and not at all if there is none.
            const auto targets = relationships(archive);
            const auto target = targets.find(book.attribute(QLatin1String("id")));
            if (target == targets.end()) {
                throw GoodsFileError("the workbook is damaged: a sheet's part is missing");
            }
            return target->second;
        }
    }
    throw GoodsFileError(wanted.empty() ? "the workbook has no sheet"
                                        : "the workbook has no sheet named '" + wanted + "'");
}

// Built-in formats are known by their id alone, with no code to inspect: 14 counts as a date, 13
// and 23 do not. readDateStyles asks this only for ids the workbook does not define itself.
bool isBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// A number format that shows a date or a time: one with a day, month, year, hour or second
// outside quoted text, escaped characters and bracketed colours or locales ("[$-419]"); "[h]"
// and the like are elapsed times.
bool isDateFormatCode(const QString& code)
{
    // In `0" dm"` the quoted letters are passed over and the result is false; "dd.mm" is decided
    // by its first letter.
    for (qsizetype at = 0; at < code.size(); ++at) {
        const QChar ch = code.at(at).toLower();
        if (ch == QLatin1Char('"')) {
            // Goes to the closing quote, or to -1 if there is none.
            at = code.indexOf(QLatin1Char('"'), at + 1);
        } else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
            // The character after one of these is literal, a width or a filler, so a letter there
            // means nothing.
            ++at;
        } else if (ch == QLatin1Char('[')) {
            const qsizetype end = code.indexOf(QLatin1Char(']'), at);
            const QString inside = code.mid(at + 1, end - at - 1).toLower();
            // "[h]" is decided here by its first letter; "[$-419]" begins with '$' and is passed
            // over whole.
            if (!inside.isEmpty() && QStringLiteral("hms").contains(inside.front())) {
                return true;
            }
            at = end;
        } else if (QStringLiteral("dmyhs").contains(ch)) {
            return true;
        }
        // A quote or bracket that is not closed has set `at` to -1. Going on would start the scan
        // again from 0 and never end.
        if (at < 0) {
            return false;
        }
    }
    return false;
}

// Gives `otherwise` for a missing or malformed number, so each caller picks its own default or an
// invalid value to detect.
int integerOf(QStringView text, int otherwise)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : otherwise;
}

}  // namespace

// A cell's t attribute: a number where it has none.
XlsxRows::CellType XlsxRows::cellTypeOf(QStringView type)
{
    if (type == QLatin1String("s")) {
        return CellType::Shared;
    }
    if (type == QLatin1String("inlineStr") || type == QLatin1String("str")) {
        return CellType::Text;
    }
    if (type == QLatin1String("b") || type == QLatin1String("e") || type == QLatin1String("d")) {
        return type == QLatin1String("b")   ? CellType::Truth
               : type == QLatin1String("e") ? CellType::Failure
                                            : CellType::Date;
    }
    // An unknown type is treated as a number as well, so cellOf then insists on numeric content.
    return CellType::Number;
}

XlsxRows::XlsxRows(const std::string& path, GoodsUse use, const std::string& sheet) : m_archive(path)
{
    // Both lists must be complete before readHeader, since the titles are usually shared strings
    // and rows are converted as they are read.
    const std::string sheetPart = sheetPath(m_archive, sheet);
    readSharedStrings();
    readDateStyles();
    m_sheet = std::make_unique<XmlPart>(m_archive, sheetPart, kLargestPart);
    readHeader(use);
}

void XlsxRows::readSharedStrings()
{
    // A workbook without shared strings is valid. The list then stays empty, and a cell that
    // refers to it is reported as damaged by cellOf.
    if (!m_archive.has("xl/sharedStrings.xml")) {
        return;
    }
    XmlPart strings(m_archive, "xl/sharedStrings.xml", kLargestPart);
    // All strings go into one long text, with the end of each noted, instead of one allocation per
    // string: "ab" and "c" are kept as "abc" with ends 2 and 3.
    bool inText = false;
    int phonetic = 0;
    for (Token token = strings.next(); token != Token::EndDocument; token = strings.next()) {
        const auto& reader = strings.reader();
        if (token == Token::StartElement) {
            // A string may be split into several runs, whose texts join here. Phonetic guides
            // (rPh) have text elements of their own, which must not mix with the string.
            inText = isNamed(reader, QLatin1String("t")) && phonetic == 0;
            phonetic += isNamed(reader, QLatin1String("rPh")) ? 1 : 0;
        } else if (token == Token::EndElement) {
            inText = false;
            phonetic -= isNamed(reader, QLatin1String("rPh")) ? 1 : 0;
            if (isNamed(reader, QLatin1String("si"))) {
                // Noted for an empty string too; otherwise every later index would point to the
                // wrong string.
                m_sharedEnds.push_back(m_sharedText.size());
            }
        } else if (token == Token::Characters && inText) {
            m_sharedText += reader.text().toUtf8().toStdString();
            if (m_sharedText.size() > kMostSharedText) {
                throw GoodsFileError("the workbook's shared strings hold more than " + std::to_string(kMostSharedText)
                                     + " bytes");
            }
        }
    }
}

void XlsxRows::readDateStyles()
{
    // Without styles no number can be told to be a date, and all are read as plain numbers.
    if (!m_archive.has("xl/styles.xml")) {
        return;
    }
    XmlPart styles(m_archive, "xl/styles.xml", kLargestSmallPart);
    // Whether each format the workbook defines shows a date, by format id. The format definitions
    // stand before the cell formats in the part, so one pass is enough.
    std::map<int, bool> customDates;
    bool inCellFormats = false;
    for (Token token = styles.next(); token != Token::EndDocument; token = styles.next()) {
        const auto& reader = styles.reader();
        if (token == Token::StartElement && isNamed(reader, QLatin1String("numFmt"))) {
            customDates[integerOf(styles.attribute(QLatin1String("numFmtId")), -1)] =
                isDateFormatCode(styles.attribute(QLatin1String("formatCode")));
        } else if (token == Token::StartElement && isNamed(reader, QLatin1String("cellXfs"))) {
            // Only the xf elements in here are counted, as a cell's style is a position in this
            // list. Other lists of the part hold xf elements too and would shift the positions.
            inCellFormats = true;
        } else if (token == Token::EndElement && isNamed(reader, QLatin1String("cellXfs"))) {
            inCellFormats = false;
        } else if (token == Token::StartElement && inCellFormats && isNamed(reader, QLatin1String("xf"))
                   && m_dateStyles.size() < kMostStyles) {
            // Styles beyond the limit are not recorded, and cellOf takes their cells for plain
            // numbers. The workbook's own definition of a format wins over the built-in meaning of
            // its id.
            const int id = integerOf(styles.attribute(QLatin1String("numFmtId")), 0);
            const auto custom = customDates.find(id);
            m_dateStyles.push_back(custom != customDates.end() ? custom->second : isBuiltInDateFormat(id));
        }
    }
}

bool XlsxRows::readRow(GoodsRow& row)
{
    for (Token token = m_sheet->next(); token != Token::EndDocument; token = m_sheet->next()) {
        if (token == Token::StartElement && isNamed(m_sheet->reader(), QLatin1String("row"))) {
            // A row without a number follows the one before. Rows the file leaves out show only as
            // a jump in the numbers, while a number that repeats or goes back is refused.
            row.line = integerOf(m_sheet->attribute(QLatin1String("r")), m_lastRow + 1);
            checkRowNumber(row.line, m_lastRow);
            m_lastRow = row.line;
            // Both run on through the whole row: the place for a cell without an address, and the
            // bytes of text stored so far.
            std::size_t column = 0;
            std::size_t rowBytes = 0;
            for (token = m_sheet->next();
                 token != Token::EndElement || !isNamed(m_sheet->reader(), QLatin1String("row"));
                 token = m_sheet->next()) {
                if (token == Token::StartElement && isNamed(m_sheet->reader(), QLatin1String("c"))) {
                    readCell(row, column, rowBytes);
                }
            }
            // A row without cells is returned as well; next passes over it.
            return true;
        }
    }
    return false;
}

// Reads the cell the sheet stands on (its value, its inline text, whether it holds a formula)
// into `row`; `column` is where a cell without an address goes, and the next one after it.
void XlsxRows::readCell(GoodsRow& row, std::size_t& column, std::size_t& rowBytes)
{
    CellType type = CellType::Number;
    int style = 0;
    {
        // Let go before the reader goes on, which would copy the list otherwise.
        const QXmlStreamAttributes attributes = m_sheet->reader().attributes();
        // The letters of an address override the running position: "C7" puts the cell in column 2
        // and the next one without an address in column 3. The address's row number is not used.
        column = columnOfAddress(attributes.value(QLatin1String("r"))).value_or(column);
        type = cellTypeOf(attributes.value(QLatin1String("t")));
        style = integerOf(attributes.value(QLatin1String("s")), 0);
    }
    std::string value;
    bool formula = false;
    bool inValue = false;
    int phonetic = 0;
    for (Token token = m_sheet->next(); token != Token::EndElement || !isNamed(m_sheet->reader(), QLatin1String("c"));
         token = m_sheet->next()) {
        const auto& reader = m_sheet->reader();
        if (token == Token::StartElement && isNamed(reader, QLatin1String("f"))) {
            formula = true;
            // The formula's own text is passed over so that it cannot be taken for the value,
            // which stands in an element beside it.
            m_sheet->skipElement();
        } else if (token == Token::StartElement) {
            phonetic += isNamed(reader, QLatin1String("rPh")) ? 1 : 0;
            // The value is in v, an inline string in t; phonetic guides inside an inline string
            // are left out as they are in the shared ones.
            inValue = (isNamed(reader, QLatin1String("v")) || isNamed(reader, QLatin1String("t"))) && phonetic == 0;
        } else if (token == Token::EndElement) {
            phonetic -= isNamed(reader, QLatin1String("rPh")) ? 1 : 0;
            inValue = false;
        } else if (token == Token::Characters && inValue) {
            appendText(value, reader.text(), row.line, column);
        } else if (token == Token::EndDocument) {
            throw GoodsFileError("the workbook is damaged: the sheet ends inside a cell");
        }
    }
    GoodsCell cell = cellOf(type, style, value, formula, row.line, column);
    // A cell that has only a style stores nothing, but still takes up its column.
    if (cell.kind != GoodsCell::Kind::Empty) {
        place(row, column, std::move(cell), rowBytes);
    }
    ++column;
}

GoodsCell XlsxRows::cellOf(CellType type, int style, const std::string& value, bool formula, int line,
                           std::size_t column) const
{
    using Kind = GoodsCell::Kind;
    // Quotes at most 40 bytes of the value, so that a long one does not swell the message.
    const auto damaged = [&] {
        return GoodsFileError("the workbook is damaged: cell " + columnLetters(column) + std::to_string(line)
                              + " holds '" + value.substr(0, 40) + "'");
    };
    // A spreadsheet program without a type of its own for true/false keeps such a cell as the
    // formula TRUE() with its value: the cell's type tells it still.
    if (formula && type != CellType::Truth) {
        return {Kind::Formula, {}, 0};
    }
    if (type == CellType::Shared) {
        // A missing or malformed index becomes -1 and is refused like one past the end of the
        // list.
        const int index = integerOf(QString::fromStdString(value), -1);
        if (index < 0 || static_cast<std::size_t>(index) >= m_sharedEnds.size()) {
            throw damaged();
        }
        // A string begins where the one before it ends: with ends 2 and 3, index 1 is the one byte
        // from 2 to 3, and index 0 begins at 0.
        const std::size_t begin = index == 0 ? 0 : m_sharedEnds[static_cast<std::size_t>(index) - 1];
        return {Kind::Text, m_sharedText.substr(begin, m_sharedEnds[static_cast<std::size_t>(index)] - begin), 0};
    }
    if (type == CellType::Text) {
        return {Kind::Text, value, 0};
    }
    if (type != CellType::Number) {
        // Only the kind is kept for these; what the cell holds is not checked or passed on.
        return {type == CellType::Truth ? Kind::Truth : type == CellType::Failure ? Kind::Failure : Kind::Date, {}, 0};
    }
    // No value means an empty cell, even if its style is a date's; readCell then stores nothing.
    if (value.empty()) {
        return {};
    }
    double number = 0;
    // Read with a decimal point whatever the locale. Text left over after the number, or an
    // infinite or NaN value, makes the cell damaged.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(number)) {
        throw damaged();
    }
    // Dates are stored as ordinary numbers, and only the style tells them apart: "45000" is a Date
    // if its style shows dates and a Number otherwise, with 45000 kept in both. A style outside
    // the list counts as no date.
    const bool date = style >= 0 && static_cast<std::size_t>(style) < m_dateStyles.size()
                      && m_dateStyles[static_cast<std::size_t>(style)];
    return {date ? Kind::Date : Kind::Number, {}, number};
}
