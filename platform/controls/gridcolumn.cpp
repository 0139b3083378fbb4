/*
 * Reads grid columns from text definitions and settles what a column shows where its definition is
 * silent. An explicit setting wins, then the attached field is asked, and a fixed default serves
 * while no field is attached. The field pointer is not set here, so both parse() and forField()
 * return columns that know their field only by name.
 */
#include "gridcolumn.h"

#include <dataset/field.h>

#include <QFontMetrics>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace controls {

namespace {

constexpr int kTextMargin = 4;
constexpr int kFallbackDisplayWidth = 10;

[[noreturn]] void badPart(const QString& what, const QString& definition)
{
    // Both values go into one arg() call, so a "%2" inside the quoted text is not mistaken for a
    // placeholder.
    throw std::invalid_argument(QStringLiteral("Invalid %1 in grid column '%2'").arg(what, definition).toStdString());
}

std::optional<Qt::Alignment> alignmentOf(const QString& word, const QString& definition)
{
    const QString key = word.trimmed().toLower();
    if (key.isEmpty()) {
        return std::nullopt;
    }
    if (key == QLatin1String("left")) {
        return Qt::AlignLeft;
    }
    if (key == QLatin1String("center")) {
        return Qt::AlignHCenter;
    }
    if (key == QLatin1String("right")) {
        return Qt::AlignRight;
    }
    badPart(QStringLiteral("alignment '%1'").arg(word), definition);
}

std::optional<int> widthOf(const QString& text, const QString& definition)
{
    if (text.trimmed().isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const int width = text.trimmed().toInt(&ok);
    if (!ok || width <= 0) {
        badPart(QStringLiteral("width '%1'").arg(text), definition);
    }
    return width;
}

}  // namespace

// "Name;Full name;;center;120" gives field Name, title "Full name", no cell alignment, a centred
// title and width 120. A title cannot contain a semicolon, and it keeps its surrounding spaces,
// unlike the other parts.
GridColumn GridColumn::parse(const QString& definition)
{
    const QStringList parts = definition.split(QLatin1Char(';'));
    // Left-out trailing parts read as empty strings, which the helpers take as not given.
    const auto part = [&parts](int index) { return index < parts.size() ? parts.at(index) : QString(); };
    if (parts.size() > 5 || part(0).trimmed().isEmpty()) {
        badPart(QStringLiteral("definition"), definition);
    }
    GridColumn column;
    column.fieldName = part(0).trimmed();
    column.title = part(1);
    column.cellAlignment = alignmentOf(part(2), definition);
    column.titleAlignment = alignmentOf(part(3), definition);
    column.width = widthOf(part(4), definition);
    return column;
}

GridColumn GridColumn::forField(const dataset::Field& field)
{
    GridColumn column;
    column.fieldName = field.fieldName();
    return column;
}

QString GridColumn::titleText() const
{
    if (!title.isEmpty()) {
        return title;
    }
    return field != nullptr ? field->displayName() : fieldName;
}

Qt::Alignment GridColumn::cellAlignmentOrDefault() const
{
    if (cellAlignment) {
        return *cellAlignment;
    }
    return field != nullptr ? field->alignment() : Qt::AlignLeft;
}

Qt::Alignment GridColumn::titleAlignmentOrDefault() const
{
    return titleAlignment.value_or(Qt::AlignLeft);
}

int GridColumn::widthFor(const QFontMetrics& metrics) const
{
    if (width) {
        return *width;
    }
    // A field that states no positive display width is treated like a missing one. With 10 digits
    // of 7 pixels the column needs 10 * 7 + 4 = 74; a title 90 pixels wide raises that to 94.
    const int digits = field != nullptr && field->displayWidth() > 0 ? field->displayWidth() : kFallbackDisplayWidth;
    const int forDigits = metrics.horizontalAdvance(QLatin1Char('0')) * digits + kTextMargin;
    return std::max(forDigits, metrics.horizontalAdvance(titleText()) + kTextMargin);
}

bool GridColumn::isEditable() const
{
    return field != nullptr && field->canModify();
}

}  // namespace controls
