// What a screen reader finds in the window: a name on every edit box, button and menu item, and
// the grid as a table of the records on screen with the current record's cell selected.
#include <testsupport.h>

#include <controls/dbgrid.h>
#include <controls/dbnavigator.h>
#include <dataset/regionalsettings.h>
#include <ui/unit1.h>

#include "ui_unit1.h"

#include <QAccessible>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

#include <memory>

class AccessibilityTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testsupport::GoodsFixture> m_fixture;
    std::unique_ptr<TForm1> m_form;

    Ui::TForm1& ui() { return *m_form->form(); }

    static QString nameOf(QObject* object)
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
        return accessible != nullptr ? accessible->text(QAccessible::Name) : QStringLiteral("(none)");
    }

private slots:
    void init()
    {
        dataset::RegionalSettings::setSystem(dataset::RegionalSettings{});
        m_fixture = std::make_unique<testsupport::GoodsFixture>();
        m_fixture->createTable({{"Гвозди", 10, 95}, {"Шурупы", 5, 180.5}, {"Болты", 3, 15}});
        m_form = std::make_unique<TForm1>();
        m_form->show();
    }

    void cleanup()
    {
        m_form.reset();
        m_fixture.reset();
    }

    void everyControlHasAName()
    {
        const std::vector<std::pair<QObject*, QString>> named = {
            {ui().DBEdit1, QStringLiteral("Наименование")},
            {ui().DBEdit2, QStringLiteral("Количество, кг")},
            {ui().DBEdit3, QStringLiteral("Цена, руб")},
            {ui().DBEdit4, QStringLiteral("Итого, руб")},
            {ui().Edit1, QStringLiteral("Найти по артикулу")},
            {ui().Edit2, QStringLiteral("Найти по наименованию")},
            {ui().Edit3, QStringLiteral("Начальное значение -->")},
            {ui().Edit4, QStringLiteral("Конечное значение -->")},
            {ui().Button1, QStringLiteral("Найти по артикулу -->")},
            {ui().Button3, QStringLiteral("Показать")},
            {ui().RadioButton1, QStringLiteral("по наименованиям")},
            {ui().DBGrid1, QStringLiteral("Товары")},
            {ui().DBNavigator1->button(controls::DBNavigator::nbFirst), QStringLiteral("First record")},
            {ui().DBNavigator1->button(controls::DBNavigator::nbRefresh), QStringLiteral("Refresh data")},
        };
        for (const auto& [control, name] : named) {
            QCOMPARE(nameOf(control), name);
        }
        for (QAction* item : {ui().N2, ui().N3, ui().N4}) {
            QVERIFY2(!item->text().remove(QLatin1Char('&')).isEmpty(), qPrintable(item->objectName()));
        }
    }

    void theGridIsATableOfTheRecordsOnScreen()
    {
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(ui().DBGrid1);
        QVERIFY(grid != nullptr);
        QCOMPARE(grid->role(), QAccessible::Table);
        QAccessibleTableInterface* table = grid->tableInterface();
        QVERIFY(table != nullptr);
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->columnCount(), 5);
        QStringList titles;
        for (int column = 0; column < table->columnCount(); ++column) {
            titles << table->columnDescription(column);
        }
        QCOMPARE(titles, (QStringList{"Артикул", "Наименование", "Количество, кг", "Цена, руб", "Итого, руб"}));
        QStringList secondRow;
        for (int column = 0; column < table->columnCount(); ++column) {
            QAccessibleInterface* cell = table->cellAt(1, column);
            QCOMPARE(cell->role(), QAccessible::Cell);
            QCOMPARE(cell->tableCellInterface()->rowIndex(), 1);
            secondRow << cell->text(QAccessible::Name);
        }
        QCOMPARE(secondRow, (QStringList{"2", "Шурупы", "5", "$180.50", "$902.50"}));
        QCOMPARE(grid->childCount(), 15);
        QCOMPARE(grid->indexOfChild(table->cellAt(2, 1)), 11);
    }

    void theCurrentRecordsCellIsSelected()
    {
        QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(ui().DBGrid1)->tableInterface();
        QCOMPARE(table->selectedCellCount(), 1);
        QCOMPARE(table->selectedCells().front(), table->cellAt(0, 0));
        QVERIFY(table->cellAt(0, 0)->state().selected);
        m_form->Table1.next();
        QCOMPARE(table->selectedRows(), QList<int>{1});
        QCOMPARE(table->selectedCells().front()->text(QAccessible::Name), QStringLiteral("2"));
        QVERIFY(!table->cellAt(0, 0)->state().selected);
    }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
