#pragma once

#include <QDialog>

namespace dataset {
class Table;
}

// "О программе": the program's name, version and licence, and the table in use: its alias,
// where that leads, the driver that serves it and whether the table keeps a journal. Modal;
// "Закрыть" and Esc close it.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    AboutDialog(const dataset::Table& table, QWidget* parent);

    // What the dialog says, line by line.
    static QStringList lines(const dataset::Table& table);
};
