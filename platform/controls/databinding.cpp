/*
 * Connects controls to data sources by name, and keeps a control's link attached to the source it
 * shows. bindDataSources() walks a form once and hands each named control its source. The controls
 * keep that source in a SourceBinding, whose activeTable() gives them a table only while it is
 * open.
 */
#include "databinding.h"

#include <dataset/datalink.h>
#include <dataset/datasource.h>
#include <dataset/table.h>

#include <QWidget>

#include <stdexcept>

namespace controls {

void bindDataSources(QWidget* root, const std::map<QString, dataset::DataSource*>& sources)
{
    for (QWidget* child : root->findChildren<QWidget*>()) {
        auto* control = dynamic_cast<DataAware*>(child);
        if (control == nullptr || control->dataSourceName().isEmpty()) {
            continue;
        }
        const auto found = sources.find(control->dataSourceName());
        if (found == sources.end()) {
            throw std::invalid_argument(QStringLiteral("Data source '%1' of control '%2' not found")
                                            .arg(control->dataSourceName(), child->objectName())
                                            .toStdString());
        }
        control->setDataSource(found->second);
    }
}

bool showsSource(const QWidget* widget, const dataset::DataSource* source)
{
    const auto* control = dynamic_cast<const DataAware*>(widget);
    return control != nullptr && source != nullptr && control->dataSource() == source;
}

SourceBinding::~SourceBinding()
{
    // The source must still exist here; detaching keeps it from calling a link that is gone.
    if (m_source != nullptr) {
        m_source->detach(m_link);
    }
}

void SourceBinding::setSource(dataset::DataSource* source)
{
    if (source == m_source) {
        return;
    }
    if (m_source != nullptr) {
        m_source->detach(m_link);
    }
    m_source = source;
    if (m_source != nullptr) {
        m_source->attach(m_link);
    }
    // Sent for a null source too, so that the control lets go of the old table's fields.
    m_link->activeChanged();
}

dataset::Table* SourceBinding::activeTable() const
{
    dataset::Table* table = m_source != nullptr ? m_source->table() : nullptr;
    return table != nullptr && table->isActive() ? table : nullptr;
}

}  // namespace controls
