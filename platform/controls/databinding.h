#pragma once

#include <QString>

#include <map>

class QWidget;

namespace dataset {
class DataLink;
class DataSource;
class Table;
}  // namespace dataset

namespace controls {

// A control that shows a data source; a form names the source by its `dataSource` property.
class DataAware {
public:
    virtual ~DataAware() = default;
    virtual QString dataSourceName() const = 0;
    virtual void setDataSource(dataset::DataSource* source) = 0;
    virtual dataset::DataSource* dataSource() const = 0;
};

// Whether `widget` is a data-aware control showing `source`.
bool showsSource(const QWidget* widget, const dataset::DataSource* source);

// Attaches every data-aware child of `root` to the source its `dataSource` property names.
// Throws std::invalid_argument for a name that is not among `sources`.
void bindDataSources(QWidget* root, const std::map<QString, dataset::DataSource*>& sources);

// Keeps one link attached to at most one data source, and detaches it when destroyed.
class SourceBinding {
public:
    explicit SourceBinding(dataset::DataLink* link) : m_link(link) {}
    ~SourceBinding();
    SourceBinding(const SourceBinding&) = delete;
    SourceBinding& operator=(const SourceBinding&) = delete;

    // Re-attaches the link and tells it the source changed through activeChanged().
    void setSource(dataset::DataSource* source);
    dataset::DataSource* source() const { return m_source; }
    // The source's table while it is open, else null.
    dataset::Table* activeTable() const;

private:
    dataset::DataLink* m_link;
    dataset::DataSource* m_source = nullptr;
};

}  // namespace controls
