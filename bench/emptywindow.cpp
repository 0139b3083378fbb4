// The yardsticks for the program's start-up: plain Qt main windows of the program's size, built
// with the same toolchain and libraries. Without arguments the window is empty; with --label it
// shows one line of text, so that it also pays for loading the fonts, as any window with text
// does; with --table it shows that label beside a table view of nine rows in the goods' columns,
// so that it also pays for an item view, its headers and its scroll bars.
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <cstring>

namespace {

constexpr int kWidth = 605;
constexpr int kHeight = 318;
constexpr int kRows = 9;

QLabel* newLabel(QWidget* parent)
{
    return new QLabel(QStringLiteral("Наименование"), parent);
}

QStandardItemModel* newGoodsModel(QObject* parent)
{
    auto* model = new QStandardItemModel(kRows, 0, parent);
    model->setHorizontalHeaderLabels({QStringLiteral("Артикул"), QStringLiteral("Наименование"),
                                      QStringLiteral("Количество, кг"), QStringLiteral("Цена, руб"),
                                      QStringLiteral("Итого, руб")});
    for (int row = 0; row < kRows; ++row) {
        const QString number = QString::number(row + 1);
        model->setItem(row, 0, new QStandardItem(number));
        model->setItem(row, 1, new QStandardItem(QStringLiteral("Товар ") + number));
        model->setItem(row, 2, new QStandardItem(QStringLiteral("12,5")));
        model->setItem(row, 3, new QStandardItem(QStringLiteral("100,00р.")));
        model->setItem(row, 4, new QStandardItem(QStringLiteral("1 250,00р.")));
    }
    return model;
}

// A table view tall enough to show every row of its model above its horizontal scroll bar.
QTableView* newTableView(QWidget* parent)
{
    auto* view = new QTableView(parent);
    view->setModel(newGoodsModel(view));
    view->setMinimumHeight(view->horizontalHeader()->sizeHint().height()
                           + kRows * view->verticalHeader()->defaultSectionSize()
                           + view->horizontalScrollBar()->sizeHint().height() + 2 * view->frameWidth());
    return view;
}

QWidget* newLabelAndTable(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(newTableView(page), 1);
    layout->addWidget(newLabel(page), 0, Qt::AlignTop);
    return page;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Empty"));
    const char* const mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "--label") == 0) {
        window.setCentralWidget(newLabel(&window));
    } else if (std::strcmp(mode, "--table") == 0) {
        window.setCentralWidget(newLabelAndTable(&window));
    }
    window.resize(QSize(kWidth, kHeight).expandedTo(window.minimumSizeHint()));
    window.show();
    return application.exec();
}
