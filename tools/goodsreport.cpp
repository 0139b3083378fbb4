/*
 * Turns a request for an order and an optional pair of bounds into a PDF goods list. The order
 * field picks one of the table's indexes, the index gives its key field, and that field turns the
 * text of the bounds into keys. The selection made from these feeds the list, which is drawn into
 * the file at the fresh file's path.
 */
#include "goodsreport.h"

#include <dataset/numberformat.h>
#include <dataset/ordering.h>
#include <dataset/table.h>
#include <engine/engineerror.h>
#include <report/goodslist.h>
#include <report/pdffile.h>

#include <QFile>

#include <stdexcept>

namespace {

// A bound of the range as the key field compares it.
engine::Value boundOf(const dataset::Field& keyField, const std::string& given)
{
    const QString text = QString::fromStdString(given);
    if (keyField.type() != dataset::FieldType::Currency) {
        return keyField.keyFor(text);
    }
    // The price passes through whole ten-thousandths: a text read as 12.5 gives 125000, and the
    // division makes it the double 12.5 for the key.
    const auto tenThousandths = dataset::parseCurrency(text, dataset::RegionalSettings::system());
    if (!tenThousandths) {
        throw std::invalid_argument("'" + given + "' is not a price");
    }
    return keyField.keyFor(static_cast<double>(*tenThousandths) / 10000.0);
}

}  // namespace

std::uint64_t reportGoods(engine::StoredTable& table, const ReportRequest& request, engine::FreshFile& to,
                          const std::string& shownName)
{
    dataset::Table goods(QStringLiteral("Table1"));
    const stock::GoodsFields fields = stock::defineGoodsTable(goods);
    const QString orderField = QString::fromStdString(request.orderField);
    const engine::IndexDef* index = dataset::Ordering::chooseIndex(table.indexes(), orderField);
    if (index == nullptr) {
        throw engine::EngineError(engine::kNotATable, "The table has no index on " + request.orderField);
    }
    std::optional<engine::KeyRange> range;
    if (request.range) {
        const dataset::Field& keyField = report::keyFieldOf(*index, fields);
        range = engine::KeyRange{boundOf(keyField, request.range->first), boundOf(keyField, request.range->second)};
    }
    report::GoodsList list(report::GoodsSelection(table, *index, range, fields, QString::fromStdString(shownName)),
                           QDateTime::currentDateTime());
    QFile file(QString::fromStdString(to.path()));
    if (!file.open(QIODevice::WriteOnly)) {
        throw engine::FileWriteError("cannot be written");
    }
    report::writePdf(file, list);
    // Closing writes out what is still buffered, and a failure there shows only in the error read
    // afterwards.
    file.close();
    if (file.error() != QFileDevice::NoError) {
        throw engine::FileWriteError("cannot be written");
    }
    return list.count();
}
