// "Пересчёт…": the count window lists the goods of the grid's ordering and range, the clerk's
// quantity is stored on Enter and the list moves down, a count is resumed with what was typed,
// a scanner's file fills it in, an apply refused for a product changed since is settled by
// re-counting or keeping it, and the main window's undo takes the whole count back.
#include "countchoice.h"
#include "countconflictdialog.h"
#include "countwindow.h"
#include "ui_unit1.h"
#include "unit1.h"

#include <goodsform.h>
#include <shownwindow.h>
#include <testsupport.h>

#include <dataset/regionalsettings.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fstream>
#include <functional>
#include <memory>
#include <tuple>

class CountWindowTest : public QObject {
    Q_OBJECT

private:
    Ui::TForm1& ui() { return *m_form->form(); }
    dataset::Table& table() { return m_form->Table1; }
    CountWindow* window() { return m_form->findChild<CountWindow*>(); }

    // Runs `answer` on the modal dialog of type D that `action` opens.
    template <class D>
    static void answering(const std::function<void(D&)>& answer, const std::function<void()>& action)
    {
        bool answered = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<D*>(widget); dialog != nullptr && dialog->isVisible()) {
                    answer(*dialog);
                    answered = true;
                }
            }
        });
        action();
        QVERIFY2(answered, "no dialog opened");
    }

    // "Пересчёт…" where no count is open: a new one. Whether its window shows.
    bool startCount()
    {
        ui().Count1->trigger();
        return window() != nullptr && window()->isVisible();
    }

    // The list's rows: article, name, on record, counted, difference.
    QStringList listed()
    {
        QStringList rows;
        QTableWidget* list = window()->list();
        for (int row = 0; row < list->rowCount(); ++row) {
            QStringList cells;
            for (int column : {0, 1, 2, 4, 5}) {
                cells << list->item(row, column)->text();
            }
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    QString currentArticle() { return window()->table().field(0)->displayText(); }

    void typeCounted(const QString& text)
    {
        window()->countedBox()->setText(text);
        QTest::keyClick(window()->countedBox(), Qt::Key_Return);
    }

    QString gridKol(int article)
    {
        table().goToRecord(article);
        return table().field(2)->displayText();
    }

private slots:
    void init()
    {
        std::tie(m_fixture, m_form) =
            testsupport::showWindow({{"Гвозди", 10, 95}, {"Шурупы", 5, 180}, {"Болты", 2.5, 40}, {"Ёрш", 1, 30}});
    }

    void cleanup()
    {
        m_form.reset();
        m_fixture.reset();
    }

    void enterStoresTheQuantityAndMovesDown()
    {
        QVERIFY(startCount());
        QCOMPARE(currentArticle(), QStringLiteral("1"));
        typeCounted(QStringLiteral("9,5"));
        QCOMPARE(currentArticle(), QStringLiteral("2"));
        QCOMPARE(window()->countedBox()->text(), QString());
        typeCounted(QStringLiteral("5"));
        QTest::keyClick(window()->countedBox(), Qt::Key_Up);
        QTest::keyClick(window()->countedBox(), Qt::Key_Up);
        QCOMPARE(window()->countedBox()->text(), QStringLiteral("9,5"));
        QCOMPARE(listed().mid(0, 2),
                 QStringList({QStringLiteral("1|Гвозди|10|9,5|-0,5"), QStringLiteral("2|Шурупы|5|5|0")}));
        QCOMPARE(window()->status()->text(), QStringLiteral("Посчитано 2 из 4"));
        QCOMPARE(errorOf([&] { typeCounted(QStringLiteral("x")); }),
                 QStringLiteral("'x' is not a valid floating point value for field 'Kol'"));
        QCOMPARE(currentArticle(), QStringLiteral("1"));
        QTest::keyClick(window()->countedBox(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(currentArticle(), QStringLiteral("4"));
        QTest::keyClick(window()->countedBox(), Qt::Key_Escape);
        QVERIFY(!window()->isVisible());
    }

    // The list holds the grid's products in the grid's order and range.
    void theListFollowsTheGridsOrderingAndRange_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("range");
        QTest::addColumn<QStringList>("articles");
        QTest::newRow("articles") << QStringLiteral("Number") << QStringList() << QStringList{"1", "2", "3", "4"};
        QTest::newRow("names") << QStringLiteral("Name") << QStringList() << QStringList{"3", "1", "4", "2"};
        QTest::newRow("names from Б to Г") << QStringLiteral("Name") << QStringList{"Б", "Г"} << QStringList{"3"};
        QTest::newRow("prices from 35 to 100")
            << QStringLiteral("Cena") << QStringList{"35", "100"} << QStringList{"3", "1"};
    }
    void theListFollowsTheGridsOrderingAndRange()
    {
        QFETCH(QString, order);
        QFETCH(QStringList, range);
        QFETCH(QStringList, articles);
        table().setIndexFieldNames(order);
        if (!range.isEmpty()) {
            table().setRange({range[0]}, {range[1]});
        }
        QVERIFY(startCount());
        QStringList listedArticles;
        for (const QString& row : listed()) {
            listedArticles << row.section(QLatin1Char('|'), 0, 0);
        }
        QCOMPARE(listedArticles, articles);
    }

    // A count outlives the window and the program: resumed, it shows what was typed.
    void aResumedCountShowsWhatWasTyped()
    {
        QVERIFY(startCount());
        typeCounted(QStringLiteral("7"));
        const QString title = window()->windowTitle();
        m_form = std::make_unique<TForm1>();
        m_form->show();
        answering<CountChoice>(
            [&](CountChoice& choice) {
                QCOMPARE(choice.counts()->rowCount(), 1);
                QCOMPARE(choice.counts()->item(0, 0)->text(), title);
                QCOMPARE(choice.counts()->item(0, 3)->text(), QStringLiteral("1"));
                choice.counts()->setCurrentCell(0, 0);
                QTest::keyClick(choice.counts(), Qt::Key_Return);
            },
            [&] { ui().Count1->trigger(); });
        QVERIFY(window() != nullptr);
        QCOMPARE(window()->windowTitle(), title);
        QCOMPARE(listed().value(0), QStringLiteral("1|Гвозди|10|7|-3"));
    }

    // A scanner's file: each article's rows add up into its counted quantity.
    void aScannersFileFillsTheCountIn()
    {
        QVERIFY(startCount());
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("scanner.csv"));
        std::ofstream(path.toStdString()) << "Артикул;Количество, кг\n2;1,5\n3;2\n2;2\n";
        window()->loadFile(path);
        QCOMPARE(listed().mid(1, 2),
                 QStringList({QStringLiteral("2|Шурупы|5|3,5|-1,5"), QStringLiteral("3|Болты|2,5|2|-0,5")}));
        std::ofstream(path.toStdString()) << "Артикул;Количество, кг\n4;1\n9;2\n";
        QCOMPARE(errorOf([&] { window()->loadFile(path); }),
                 QStringLiteral("line 3, column Number: no product has the article 9"));
        QCOMPARE(listed().value(3), QStringLiteral("4|Ёрш|1||"));
    }

    // Applied, the grid shows the counted quantities; undone from the main window, all are back.
    void anAppliedCountIsUndoneAsOne()
    {
        QVERIFY(startCount());
        typeCounted(QStringLiteral("9,5"));
        typeCounted(QStringLiteral("6"));
        QVERIFY(window()->apply());
        QVERIFY(!window()->isVisible());
        QCOMPARE(gridKol(1), QStringLiteral("9,5"));
        QCOMPARE(gridKol(2), QStringLiteral("6"));
        ui().N6->trigger();
        QCOMPARE(gridKol(1), QStringLiteral("10"));
        QCOMPARE(gridKol(2), QStringLiteral("5"));
        QCOMPARE(m_fixture->storedGoods(testsupport::GoodsFixture::Detail::WithQuantity),
                 (std::vector<std::string>{"1:Гвозди:10", "2:Шурупы:5", "3:Болты:2.5", "4:Ёрш:1"}));
    }

    // A product changed after it was counted refuses the apply, naming it; the clerk keeps the
    // count against it and applies, or re-counts it, the list going to it.
    void aChangedProductIsKeptOrCountedAgain_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("keep") << true;
        QTest::newRow("re-count") << false;
    }
    void aChangedProductIsKeptOrCountedAgain()
    {
        QFETCH(bool, keep);
        QVERIFY(startCount());
        typeCounted(QStringLiteral("9"));
        typeCounted(QStringLiteral("4"));
        table().goToRecord(2);
        table().moveQuantity(table().field(2), 1, QStringLiteral("приход"));
        QString shown;
        const QString error = errorOf([&] {
            answering<CountConflictDialog>(
                [&](CountConflictDialog& dialog) {
                    shown = dialog.products()->item(0)->text();
                    keep ? dialog.keepChosen() : dialog.recountChosen();
                },
                [&] { QCOMPARE(window()->apply(), keep); });
        });
        QCOMPARE(error.section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Cannot apply the count: 1 product changed since counted: 2 Шурупы. Count them "
                                "again or keep the counted quantities"));
        QCOMPARE(shown, QStringLiteral("2  Шурупы"));
        if (keep) {
            QCOMPARE(gridKol(1), QStringLiteral("9"));
            QCOMPARE(gridKol(2), QStringLiteral("4"));
        } else {
            QCOMPARE(currentArticle(), QStringLiteral("2"));
            QCOMPARE(gridKol(1), QStringLiteral("10"));
            QCOMPARE(gridKol(2), QStringLiteral("6"));
        }
    }

private:
    std::unique_ptr<testsupport::GoodsFixture> m_fixture;
    std::unique_ptr<TForm1> m_form;
};

QTEST_MAIN(CountWindowTest)
#include "countwindow_test.moc"
