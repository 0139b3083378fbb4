// The find, sort and range commands of the main window, driven on the real Form1.
#include <testsupport.h>

#include <dataset/errors.h>
#include <dataset/regionalsettings.h>
#include <ui/unit1.h>

#include "ui_unit1.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Closes the next modal dialog and keeps its caption and text.
struct DialogAnswer {
    QString caption;
    QString text;
    bool hasIcon = true;
};

std::shared_ptr<DialogAnswer> answerNextDialog()
{
    auto answer = std::make_shared<DialogAnswer>();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [answer, poll] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            QTimer::singleShot(10, *poll);
            return;
        }
        answer->caption = box->windowTitle();
        answer->text = box->text();
        answer->hasIcon = box->icon() != QMessageBox::NoIcon;
        box->accept();
    };
    QTimer::singleShot(0, *poll);
    return answer;
}

}  // namespace

class Form1Test : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testsupport::GoodsFixture> m_fixture;
    std::unique_ptr<TForm1> m_form;

    Ui::TForm1& ui() { return *m_form->form(); }
    dataset::Table& table() { return m_form->Table1; }
    QString current() { return table().field(0)->displayText() + QLatin1Char(':') + table().field(1)->displayText(); }

private slots:
    void init()
    {
        dataset::RegionalSettings russian;
        russian.decimalSeparator = QLatin1Char(',');
        russian.thousandSeparator = QStringLiteral(" ");
        russian.currencySymbol = QStringLiteral("₽");
        russian.currencyFormat = 3;
        russian.negCurrencyFormat = 8;
        dataset::RegionalSettings::setSystem(russian);
        QCoreApplication::setApplicationName(QStringLiteral("sklad"));

        m_fixture = std::make_unique<testsupport::GoodsFixture>();
        m_fixture->createTable({
            {"Гвозди", 10, 95},       // 1
            {"Шурупы", 5, 180.5},     // 2
            {"Болты", 3, 15},         // 3
            {"гайки", 7, 12},         // 4
            {"Цемент", 100, 20},      // 5
            {"Ёрш", 1, 450},          // 6
            {"Краска", 2, 10},        // 7
        });
        m_form = std::make_unique<TForm1>();
    }

    void cleanup()
    {
        m_form.reset();
        m_fixture.reset();
    }

    void opensOnTheFirstArticleWithNothingChecked()
    {
        QCOMPARE(current(), QStringLiteral("1:Гвозди"));
        QCOMPARE(table().indexFieldNames(), QStringLiteral("Number"));
        QVERIFY(!ui().N2->isChecked());
        QVERIFY(!ui().N3->isChecked());
        QVERIFY(ui().RadioButton2->isChecked());
    }

    void closingTheWindowLosesAPendingEdit()
    {
        m_form->show();
        table().edit();
        table().field(1)->setText(QStringLiteral("Изменено"));
        QVERIFY(m_form->close());
        m_form.reset();
        QCOMPARE(m_fixture->storedGoods().front(), std::string("1:Гвозди"));
    }

    void findByArticle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact") << "3" << "3:Болты";
        QTest::newRow("between lands on the next") << "0" << "1:Гвозди";
        QTest::newRow("beyond the last") << "12" << "7:Краска";
        QTest::newRow("hexadecimal") << "$5" << "5:Цемент";
        QTest::newRow("empty is a blank key") << "" << "1:Гвозди";
    }

    void findByArticle()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        table().last();
        ui().Edit1->setText(text);
        m_form->Button1Click();
        QCOMPARE(current(), expected);
    }

    void findByArticleRejectsWhatIsNotAWholeNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("trailing space") << "3 ";
        QTest::newRow("letters") << "3a";
        QTest::newRow("beyond 32 bits") << "2147483648";
    }

    void findByArticleRejectsWhatIsNotAWholeNumber()
    {
        QFETCH(QString, text);
        table().next();
        ui().Edit1->setText(text);
        QVERIFY_THROWS_EXCEPTION(dataset::ConvertError, m_form->Button1Click());
        try {
            m_form->Button1Click();
        } catch (const dataset::ConvertError& error) {
            QCOMPARE(dataset::messageOf(error),
                     QStringLiteral("'%1' is not a valid integer value for field 'Number'").arg(text));
        }
        QCOMPARE(current(), QStringLiteral("2:Шурупы"));
    }

    void findByNameIgnoresLetterCase()
    {
        ui().Edit2->setText(QStringLiteral("ГАЙ"));
        m_form->Button2Click();
        QCOMPARE(current(), QStringLiteral("4:гайки"));
        QCOMPARE(table().indexFieldNames(), QStringLiteral("Name"));
        QVERIFY(!ui().N2->isChecked());
    }

    void sortCommandsMoveTheCheckMarksAndKeepTheCurrentRecord()
    {
        table().moveBy(4);
        m_form->N3Click();
        QCOMPARE(current(), QStringLiteral("5:Цемент"));
        QVERIFY(!ui().N2->isChecked());
        QVERIFY(ui().N3->isChecked());
        table().first();
        QCOMPARE(current(), QStringLiteral("7:Краска"));
        m_form->N3Click();
        QCOMPARE(current(), QStringLiteral("7:Краска"));
        QVERIFY(ui().N3->isChecked());
        m_form->N2Click();
        QVERIFY(ui().N2->isChecked());
        QVERIFY(!ui().N3->isChecked());
    }

    void rangeByPricesIncludesBothBounds()
    {
        ui().Edit3->setText(QStringLiteral("10"));
        ui().Edit4->setText(QStringLiteral("20"));
        m_form->Button3Click();
        QStringList shown;
        for (table().first(); ; table().next()) {
            shown << current();
            if (table().isLast()) {
                break;
            }
        }
        QCOMPARE(shown, (QStringList{"7:Краска", "4:гайки", "3:Болты", "5:Цемент"}));
        m_form->Button4Click();
        QVERIFY(!table().hasRange());
        QCOMPARE(current(), QStringLiteral("5:Цемент"));
    }

    void rangeByPricesAsksToFillTheFields_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::newRow("empty start") << "" << "20";
        QTest::newRow("empty end") << "10" << "";
        QTest::newRow("point as decimal mark") << "10.5" << "20";
        QTest::newRow("too large") << "1000000000000000" << "20";
        QTest::newRow("letters") << "ten" << "20";
    }

    void rangeByPricesAsksToFillTheFields()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        ui().Edit3->setText(start);
        ui().Edit4->setText(end);
        const auto answer = answerNextDialog();
        m_form->Button3Click();
        QCOMPARE(answer->text, QStringLiteral("Заполните поля!"));
        QCOMPARE(answer->caption, QStringLiteral("sklad"));
        QVERIFY(!answer->hasIcon);
        QCOMPARE(table().indexFieldNames(), QStringLiteral("Cena"));
        QVERIFY(!table().hasRange());
    }

    void rangeByNamesThenFindsWithinIt()
    {
        ui().RadioButton1->setChecked(true);
        ui().Edit3->setText(QStringLiteral("б"));
        ui().Edit4->setText(QStringLiteral("Гвозди"));
        m_form->Button3Click();
        QCOMPARE(current(), QStringLiteral("3:Болты"));
        ui().Edit2->setText(QStringLiteral("я"));
        m_form->Button2Click();
        QVERIFY(table().hasRange());
        QCOMPARE(current(), QStringLiteral("1:Гвозди"));
        m_form->N2Click();
        QVERIFY(table().hasRange());
        ui().Edit1->setText(QStringLiteral("6"));
        m_form->Button1Click();
        QVERIFY(!table().hasRange());
        QCOMPARE(current(), QStringLiteral("6:Ёрш"));
    }

    void sameRangeTwiceMovesNothing()
    {
        ui().Edit3->setText(QStringLiteral("10"));
        ui().Edit4->setText(QStringLiteral("100"));
        m_form->Button3Click();
        table().next();
        const QString before = current();
        m_form->Button3Click();
        QCOMPARE(current(), before);
    }

    void commandsDiscardAnUntouchedNewRecord_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected");
        QTest::newRow("find by article") << "Button1" << "4:гайки";
        QTest::newRow("find by name") << "Button2" << "2:Шурупы";
        QTest::newRow("show range") << "Button3" << "7:Краска";
        QTest::newRow("whole table") << "Button4" << "3:Болты";
        QTest::newRow("sort by name") << "N2" << "3:Болты";
        QTest::newRow("sort by price") << "N3" << "3:Болты";
    }

    void commandsDiscardAnUntouchedNewRecord()
    {
        QFETCH(QString, command);
        QFETCH(QString, expected);
        ui().Edit1->setText(QStringLiteral("4"));
        ui().Edit2->setText(QStringLiteral("Ш"));
        ui().Edit3->setText(QStringLiteral("10"));
        ui().Edit4->setText(QStringLiteral("20"));
        table().moveBy(2);
        table().insert();
        QVERIFY(QMetaObject::invokeMethod(m_form.get(), (command + QStringLiteral("Click")).toLatin1().constData()));
        QCOMPARE(table().state(), dataset::State::Browse);
        QCOMPARE(current(), expected);
        QCOMPARE(m_fixture->storedGoods().size(), std::size_t{7});
    }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
