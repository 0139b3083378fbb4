#pragma once

#include "databinding.h"

#include <dataset/datalink.h>

#include <QLineEdit>

namespace dataset {
class Field;
}

namespace controls {

// An edit box showing one field of a data source's current record.
//
// Typing starts editing the record; the typed text goes into the field only when the box loses
// the focus or the table saves or leaves the record, and only if it was changed. The keys that
// change text are the box's own also while it is read-only (a calculated field, a table that
// cannot be written): they are refused with a beep, never left to the window's shortcuts.
class DBEdit : public QLineEdit, public DataAware, private dataset::DataLink {
    Q_OBJECT
    Q_PROPERTY(QString dataSource READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)

public:
    explicit DBEdit(QWidget* parent = nullptr);

    QString dataSourceName() const override { return m_dataSourceName; }
    void setDataSourceName(const QString& name) { m_dataSourceName = name; }
    void setDataSource(dataset::DataSource* source) override;
    dataset::DataSource* dataSource() const override { return m_binding.source(); }
    QString dataField() const { return m_dataField; }
    void setDataField(const QString& fieldName);
    dataset::Field* field() const { return m_field; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void activeChanged() override;
    void dataSetChanged() override { showField(); }
    void dataSetScrolled(int) override { showField(); }
    void recordChanged(dataset::Field* field) override;
    void updateData() override { writeText(); }
    bool hasPendingText() const override { return m_modified; }
    bool focusControl(dataset::Field* field) override;

    void keyPressed(QKeyEvent* event);
    void bindField();
    void showField();
    bool isWithheld() const;
    void markDeletedElsewhere(bool deleted);
    bool canType() const;
    void beginEdit();
    void onTextEdited();
    void writeText();
    void restoreField();

    QString m_dataSourceName;
    QString m_dataField;
    dataset::Field* m_field = nullptr;
    bool m_modified = false;
    bool m_markedDeleted = false;
    SourceBinding m_binding{this};
};

}  // namespace controls
