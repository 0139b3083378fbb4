#pragma once

#include <QString>
#include <Qt>

#include <optional>

class QFontMetrics;

namespace dataset {
class Field;
class Table;
}  // namespace dataset

namespace controls {

// One column of a data grid: which field it shows, its title, alignments and width.
struct GridColumn {
    QString fieldName;
    QString title;                                // empty: the field's display name
    std::optional<Qt::Alignment> cellAlignment;   // empty: the field's own alignment
    std::optional<Qt::Alignment> titleAlignment;  // empty: left
    std::optional<int> width;                     // empty: from the field's display width
    dataset::Field* field = nullptr;              // found when the table opens

    // Reads "Field;Title;CellAlign;TitleAlign;Width", where an align is left, center, right or
    // empty, and trailing parts may be left out. Throws std::invalid_argument for a bad part.
    static GridColumn parse(const QString& definition);
    // A column for a field with everything at its default.
    static GridColumn forField(const dataset::Field& field);

    QString titleText() const;
    Qt::Alignment cellAlignmentOrDefault() const;
    Qt::Alignment titleAlignmentOrDefault() const;
    // The given width, else the field's display width in digits plus 4, at least the title plus 4.
    int widthFor(const QFontMetrics& metrics) const;
    // Whether typing may change the column's field.
    bool isEditable() const;
};

}  // namespace controls
