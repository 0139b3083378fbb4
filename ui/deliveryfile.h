#pragma once

#include <QString>

class QWidget;

namespace dataset {
class Table;
}

// "Приход из файла…": a delivery file chosen by the clerk (CSV, xlsx or ods; of a workbook its
// first sheet), every row checked against the table, then booked as one change of the window's
// (dataset::Table::moveRecords), which undo takes back whole. A file refused is told by the error
// box as "<file>: <place>: <why>", the tool's words, and nothing is booked. The check's progress
// shows in a dialog over `parent` while it lasts.
void receiveDeliveryFile(dataset::Table& table, QWidget* parent);
// The same for the file at `path`, chosen already.
void receiveDeliveryFrom(const QString& path, dataset::Table& table, QWidget* parent);
