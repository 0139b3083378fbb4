// "Найти…" (Ctrl+F): the goods whose name holds the text typed, listed in the table's ordering
// as the text changes, with how many more match; Enter makes the chosen one current, keeping a
// range it lies in and dropping one it does not; Esc closes the window.
#include "finddialog.h"
#include "ui_unit1.h"
#include "unit1.h"

#include <shownwindow.h>
#include <testsupport.h>

#include <controls/dbedit.h>
#include <dataset/regionalsettings.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

#include <memory>
#include <tuple>

class FindDialogTest : public QObject {
    Q_OBJECT

private:
    Ui::TForm1& ui() { return *m_form->form(); }
    dataset::Table& table() { return m_form->Table1; }
    FindDialog* dialog() { return m_form->findChild<FindDialog*>(); }
    QStringList listed()
    {
        QStringList items;
        for (int row = 0; row < dialog()->matches()->count(); ++row) {
            items << dialog()->matches()->item(row)->text();
        }
        return items;
    }
    // As typed: the list follows each change of the text.
    void type(const QString& text) { dialog()->text()->setText(text); }
    QString current() { return table().field(0)->displayText() + ":" + table().field(1)->displayText(); }

    // "Болт 1" to "Болт <count>", stored at once.
    void addBolts(int count)
    {
        int given = 0;
        m_fixture->openStored()->insertAll(
            [&given, count](std::vector<engine::Value>& values) {
                values = {std::int64_t{0}, std::string("Болт ") + std::to_string(++given), 1.0, 1.0};
                return given <= count;
            },
            engine::Numbering::Assign);
    }

private slots:
    void init()
    {
        std::tie(m_fixture, m_form) = testsupport::showWindow({{"Гайки М8", 1, 5},
                                                               {"Болты М8", 2, 3},
                                                               {"Шайбы м8", 3, 1},
                                                               {"Гвозди", 4, 2},
                                                               {"Болты М10", 5, 4},
                                                               {"Ёршики", 6, 9}});
        QCOMPARE(ui().N13->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
        ui().N13->trigger();
        QVERIFY(dialog() != nullptr && dialog()->isVisible());
    }

    void cleanup()
    {
        m_form.reset();
        m_fixture.reset();
    }

    // The list follows the ordering: article order at start, names after a sort by name.
    void listsMatchesAsTypedInTheCurrentOrdering()
    {
        type(QStringLiteral("м"));
        QCOMPARE(listed(), QStringList({QStringLiteral("Гайки М8  (1)"), QStringLiteral("Болты М8  (2)"),
                                        QStringLiteral("Шайбы м8  (3)"), QStringLiteral("Болты М10  (5)")}));
        QTest::keyClick(dialog()->text(), Qt::Key_8);
        QCOMPARE(listed().size(), 3);
        ui().N2->trigger();
        type(QStringLiteral("М8"));
        QCOMPARE(listed(), QStringList({QStringLiteral("Болты М8  (2)"), QStringLiteral("Гайки М8  (1)"),
                                        QStringLiteral("Шайбы м8  (3)")}));
        type(QStringLiteral("ерш"));
        QCOMPARE(listed(), QStringList{QStringLiteral("Ёршики  (6)")});
        type(QStringLiteral("zz"));
        QCOMPARE(listed(), QStringList());
    }

    void enterMakesTheChosenProductCurrent()
    {
        type(QStringLiteral("м8"));
        QTest::keyClick(dialog()->text(), Qt::Key_Down);
        QTest::keyClick(dialog()->text(), Qt::Key_Return);
        QCOMPARE(current(), QStringLiteral("2:Болты М8"));
        QCOMPARE(table().indexFieldNames(), QStringLiteral("Number"));
        QVERIFY(dialog()->isVisible());
        QTest::keyClick(dialog()->text(), Qt::Key_Escape);
        QVERIFY(!dialog()->isVisible());
    }

    // A range by names from "Б" to "Г": a product within keeps it, one outside drops it.
    void aRangeStaysOnlyWhenTheProductLiesWithin()
    {
        ui().Edit3->setText(QStringLiteral("Б"));
        ui().Edit4->setText(QStringLiteral("Гв"));
        ui().RadioButton1->setChecked(true);
        ui().Button3->click();
        QVERIFY(table().hasRange());
        type(QStringLiteral("м8"));
        dialog()->matches()->setCurrentRow(0);  // Болты М8, within
        dialog()->choose();
        QCOMPARE(current(), QStringLiteral("2:Болты М8"));
        QVERIFY(table().hasRange());
        QCOMPARE(dialog()->status()->text(), QString());
        dialog()->matches()->setCurrentRow(2);  // Шайбы м8, beyond the range
        dialog()->choose();
        QCOMPARE(current(), QStringLiteral("3:Шайбы м8"));
        QVERIFY(!table().hasRange());
        QCOMPARE(table().indexFieldNames(), QStringLiteral("Name"));
        QCOMPARE(dialog()->status()->text(), QStringLiteral("Товар вне диапазона: показаны все товары"));
    }

    // The pending-edit rule: the edit is saved before the current record moves.
    void aPendingEditIsSavedFirst()
    {
        table().edit();
        table().field(2)->setValue(77.0);
        type(QStringLiteral("шай"));
        dialog()->choose();
        QCOMPARE(current(), QStringLiteral("3:Шайбы м8"));
        QVERIFY(m_fixture->storedGoods(testsupport::GoodsFixture::Detail::WithQuantity).front() == "1:Гайки М8:77");
    }

    void theRestIsCountedUpToTenThousand()
    {
        addBolts(1334);
        type(QStringLiteral("бол"));
        QCOMPARE(listed().size(), FindDialog::kShown);
        QCOMPARE(dialog()->status()->text(), QStringLiteral("и ещё 1\u00A0236"));
        addBolts(9000);
        type(QStringLiteral("болт"));
        QCOMPARE(dialog()->status()->text(), QStringLiteral("более 10\u00A0000"));
    }

private:
    std::unique_ptr<testsupport::GoodsFixture> m_fixture;
    std::unique_ptr<TForm1> m_form;
};

QTEST_MAIN(FindDialogTest)
#include "finddialog_test.moc"
