#pragma once

#include <engine/tabledef.h>
#include <engine/value.h>

#include <QString>
#include <QVariant>
#include <Qt>

namespace dataset {

class Table;

// The number of characters (code points) in `text`, and its first `count` characters; a
// character beyond the BMP is never split.
int characterCount(const QString& text);
QString leftCharacters(const QString& text, int count);

enum class FieldType { AutoInc, String, Float, Currency };

// A field object of a table: the definition of one column as the program sees it, and access to
// that column's value in the table's current record (or in the record being calculated while
// the table's calculated-fields handler runs). Owned by its table.
//
// Each kind of field is the one place that converts its values: to and from the engine's stored
// value, from whatever a program assigns, from a key given to a search or a range, and to and
// from text.
class Field {
public:
    virtual ~Field() = default;
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    FieldType type() const { return m_type; }
    const QString& fieldName() const { return m_fieldName; }
    // The label if there is one, else the field name; fields are named so in messages.
    QString displayName() const;
    const QString& displayLabel() const { return m_displayLabel; }
    void setDisplayLabel(const QString& label) { m_displayLabel = label; }
    int displayWidth() const { return m_displayWidth; }
    void setDisplayWidth(int width) { m_displayWidth = width; }
    bool isRequired() const { return m_required; }
    void setRequired(bool required) { m_required = required; }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isCalculated() const { return m_calculated; }
    void setCalculated(bool calculated) { m_calculated = calculated; }
    // Characters for String fields, 0 otherwise.
    int size() const { return m_size; }
    Qt::Alignment alignment() const;
    // Position in the table's field list, from 0.
    int index() const;
    Table* table() const { return m_table; }

    // Whether the value can be changed by typing: not read-only, not calculated, table writable.
    bool canModify() const;
    // Whether a typed character may go into this field's text.
    virtual bool isValidChar(QChar ch) const;
    // Whether text may stand in this field's box: every character valid, and no more
    // characters (code points, not UTF-16 units) than a string field holds.
    bool fitsText(const QString& text) const;

    // The value in the current record: null (blank), int, QString or double.
    QVariant value() const;
    // Writes the value into the record being edited, inserted or calculated.
    void setValue(const QVariant& value);
    bool isNull() const { return value().isNull(); }
    void clear() { setValue(QVariant()); }

    QString displayText() const { return displayTextOf(value()); }
    QString editText() const { return editTextOf(value()); }
    // Reads typed text into the field; empty text clears it. Throws ConvertError for a bad number.
    void setText(const QString& text);
    // The value typed text gives the field, read as setText reads it, without storing it.
    QVariant valueOfText(const QString& text) const;

    // Text of any value of this field, for rows other than the current one.
    virtual QString displayTextOf(const QVariant& value) const = 0;
    virtual QString editTextOf(const QVariant& value) const { return displayTextOf(value); }

    // The engine's column type this field reads.
    virtual engine::ColumnType columnType() const = 0;
    // A value as this field holds it (null, int, QString or double), from what was assigned.
    virtual QVariant normalised(const QVariant& value) const = 0;
    // A value read from the stored column; text that a foreign program put into a number
    // column stays text.
    virtual QVariant fromStored(const engine::Value& stored) const;
    // The field's value as the engine stores it.
    virtual engine::Value toStored(const QVariant& value) const;
    // A key given to a search or a range, as the engine compares it with this field's column.
    // Throws ConvertError when the key cannot be read as this field's value.
    virtual engine::Value keyFor(const QVariant& given) const { return toStored(normalised(given)); }

    // Asks the bound control that edits this field to take the focus.
    void focusControl();

protected:
    Field(Table* table, FieldType type, const QString& fieldName, int size = 0);
    // Converts typed, non-empty text into a value; throws ConvertError.
    virtual QVariant parseText(const QString& text) const = 0;

private:
    Table* m_table;
    FieldType m_type;
    QString m_fieldName;
    QString m_displayLabel;
    int m_size;
    int m_displayWidth = 0;
    bool m_required = false;
    bool m_readOnly = false;
    bool m_calculated = false;
};

// Integer numbered by the table engine when a new record is stored.
class AutoIncField : public Field {
public:
    AutoIncField(Table* table, const QString& fieldName);
    QString displayTextOf(const QVariant& value) const override;
    engine::ColumnType columnType() const override { return engine::ColumnType::AutoInc; }
    QVariant normalised(const QVariant& value) const override;
    QVariant fromStored(const engine::Value& stored) const override;
    engine::Value toStored(const QVariant& value) const override;
    // Text is read as a 32-bit integer, decimal or hexadecimal; empty text is a blank key.
    engine::Value keyFor(const QVariant& given) const override;

protected:
    QVariant parseText(const QString& text) const override;
};

// Text of at most `size` characters. Shown with its control characters as "�" and its
// bidirectional controls made harmless (they reorder nothing on the screen); edited as stored.
class StringField : public Field {
public:
    StringField(Table* table, const QString& fieldName, int size);
    QString displayTextOf(const QVariant& value) const override;
    QString editTextOf(const QVariant& value) const override;
    engine::ColumnType columnType() const override { return engine::ColumnType::String; }
    // The text's first `size` characters.
    QVariant normalised(const QVariant& value) const override;

protected:
    QVariant parseText(const QString& text) const override;
};

// 8-byte floating-point number, shown in general format with 15 significant digits. Text that
// another program stored in the column shows as "неверное значение" and is edited as it is.
class FloatField : public Field {
public:
    FloatField(Table* table, const QString& fieldName);
    bool isValidChar(QChar ch) const override;
    QString displayTextOf(const QVariant& value) const override;
    QString editTextOf(const QVariant& value) const override;
    engine::ColumnType columnType() const override { return engine::ColumnType::Float; }
    QVariant normalised(const QVariant& value) const override;

protected:
    // For number fields of another kind that read and check text as floats do.
    FloatField(Table* table, FieldType type, const QString& fieldName);
    QVariant parseText(const QString& text) const override;
};

// Money held as an 8-byte double: shown in the currency format, edited in fixed notation.
class CurrencyField : public FloatField {
public:
    CurrencyField(Table* table, const QString& fieldName);
    QString displayTextOf(const QVariant& value) const override;
    QString editTextOf(const QVariant& value) const override;
    engine::ColumnType columnType() const override { return engine::ColumnType::Currency; }
};

}  // namespace dataset
