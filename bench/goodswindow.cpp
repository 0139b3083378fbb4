#include "goodswindow.h"

namespace bench {

void GridLink::show()
{
    if (!m_table.isActive()) {
        return;
    }
    for (int row = 0; row < m_table.windowCount(); ++row) {
        for (int field = 0; field < m_table.fieldCount(); ++field) {
            const QVariant value = m_table.valueAt(row, field);
            // A null value converts to 0 and adds nothing to the sum.
            m_seen += value.typeId() == QMetaType::QString ? value.toString().size() : value.toDouble();
        }
    }
}

GoodsWindow::GoodsWindow(const std::string& alias) : m_fields(stock::defineGoodsTable(m_table))
{
    m_table.setDatabaseName(QString::fromStdString(alias));
    m_table.setOnCalcFields(stock::calculateTotal);
    m_source.attach(&m_grid);
}

GoodsWindow::~GoodsWindow()
{
    // Members are destroyed in reverse order, the grid before the source, so it must be detached
    // while both exist.
    m_source.detach(&m_grid);
}

void GoodsWindow::type(const std::string& name, double quantity, double price)
{
    m_fields.name->setValue(QString::fromStdString(name));
    m_fields.kol->setValue(quantity);
    m_fields.cena->setValue(price);
}

}  // namespace bench
