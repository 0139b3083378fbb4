// The yardsticks for the program's start-up: an empty Qt main window of the program's size,
// built with the same toolchain and libraries; with --label it shows one line of text, so that
// it also pays for loading the fonts, as any window with text does.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <cstring>

namespace {

constexpr int kWidth = 605;
constexpr int kHeight = 318;

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Empty"));
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0) {
        window.setCentralWidget(new QLabel(QStringLiteral("Наименование"), &window));
    }
    window.resize(kWidth, kHeight);
    window.show();
    return application.exec();
}
