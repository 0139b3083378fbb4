// The find, sort and range commands of the main window, driven on the real Form1.
#include <goodsform.h>
#include <testsupport.h>

#include <controls/dbnavigator.h>
#include <controls/lockwaitdialog.h>
#include <dataset/errors.h>
#include <dataset/regionalsettings.h>
#include <engine/engineerror.h>
#include <ui/unit1.h>

#include "ui_unit1.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// A lock waiter that looks at the program while a storage call waits for a lock, then has the
// other program let the lock go.
class LookWhileWaiting : public engine::LockWaiter {
public:
    // The waiter takes over the connection: keepWaiting() closes it, so a test that hands one in
    // must not close it again.
    LookWhileWaiting(sqlite3* holder, std::function<void()> look) : m_holder(holder), m_look(std::move(look)) {}

    bool keepWaiting(std::chrono::milliseconds, engine::LockHeld) override
    {
        // The look comes before the close because the lock must still be held while the test
        // inspects the program. Closing the connection rolls back its open transaction, which
        // frees the lock, and the true returned asks the engine to go on waiting for it.
        waited = true;
        m_look();
        sqlite3_close(m_holder);
        return true;
    }
    void waitEnded() override {}

    // Tests check this flag to prove that a wait took place; without it a storage call that never
    // met the lock would leave the look unrun.
    bool waited = false;

private:
    sqlite3* m_holder;
    std::function<void()> m_look;
};

// Each private slot is a test, and a slot whose name ends in _data supplies the rows for the test
// of the same name. Qt Test runs init() and cleanup() around every test and every row, so each
// starts with a new table and window and may change both freely.
class Form1Test : public QObject {
    Q_OBJECT

private:
    // A connection of another program that has begun a write and holds the table's write lock.
    sqlite3* holdWriteLock()
    {
        // The caller owns the connection and lets the lock go by a COMMIT or by closing it. BEGIN
        // IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first
        // write, so the lock is held by the time this returns.
        sqlite3* other = nullptr;
        sqlite3_open(m_fixture->tablePath().c_str(), &other);
        sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        return other;
    }

    // Saves a price of 77 while another program holds the table's write lock, letting it go
    // once the window has handled kTicksLocked timer events during the wait (a frozen window never
    // would, and its save would fail when the wait runs out); `duringWait` runs on each. Returns
    // what the save failed with (nothing) and how many timer events the window handled.
    static constexpr int kTicksLocked = 20;
    // An empty error means that the save went through.
    struct LockedSave {
        QString error;
        int ticks;
    };
    // The click on the post button does not return until the save ends, so the ticker's events can
    // only be handled from inside the wait. The tick that reaches kTicksLocked commits the other
    // transaction, and that lets the click finish.
    LockedSave saveWhileLocked(const std::function<void(int tick)>& duringWait)
    {
        // The lock is held for 20 ticks of 10 ms, about 200 ms, so ten seconds leaves ample room
        // on a slow machine.
        controls::LockWaitDialog waiter(std::chrono::seconds(10));
        engine::setLockWaiter(&waiter);
        m_form->show();
        sqlite3* other = holdWriteLock();
        table().edit();
        table().field(3)->setValue(77.0);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] {
            duringWait(++ticks);
            // Equality makes the commit happen once. More ticks may arrive before the save gets
            // the lock, which is why callers check for at least kTicksLocked ticks and not for
            // exactly that many.
            if (ticks == kTicksLocked) {
                sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
            }
        });
        ticker.start(10);
        const QString error = errorOf([&] { ui().DBNavigator1->button(controls::DBNavigator::nbPost)->click(); });
        ticker.stop();
        // The waiter is a local object, so the engine must drop its pointer before this function
        // returns.
        engine::setLockWaiter(nullptr);
        sqlite3_close(other);
        return {error, ticks};
    }

    std::unique_ptr<testsupport::GoodsFixture> m_fixture;
    std::unique_ptr<TForm1> m_form;

    Ui::TForm1& ui() { return *m_form->form(); }
    dataset::Table& table() { return m_form->Table1; }
    // The article number and the name, as in "1:Гвозди", the same form in which the fixture's
    // storedGoods() gives a record, so window and storage can be compared with like texts.
    QString current() { return table().field(0)->displayText() + QLatin1Char(':') + table().field(1)->displayText(); }

private slots:
    void init()
    {
        // Fixed settings keep the tests independent of the machine's own. The decimal comma
        // matters to the range tests, where "10.5" must be refused as a price.
        dataset::RegionalSettings russian;
        russian.decimalSeparator = QLatin1Char(',');
        russian.thousandSeparator = QStringLiteral(" ");
        russian.currencySymbol = QStringLiteral("₽");
        russian.currencyFormat = 3;
        russian.negCurrencyFormat = 8;
        dataset::RegionalSettings::setSystem(russian);
        // The message boxes are expected to carry this name as their title.
        QCoreApplication::setApplicationName(QStringLiteral("sklad"));

        m_fixture = std::make_unique<testsupport::GoodsFixture>();
        // Articles are numbered from 1 in this order. By price the records run 7, 4, 3, 5, 1, 2,
        // 6, and by name without regard to case 3, 4, 1, 6, 7, 5, 2. Many expected values below
        // rest on these orders, so a changed or added row must be followed through them.
        m_fixture->createTable({
            {"Гвозди", 10, 95},    // 1
            {"Шурупы", 5, 180.5},  // 2
            {"Болты", 3, 15},      // 3
            {"гайки", 7, 12},      // 4
            {"Цемент", 100, 20},   // 5
            {"Ёрш", 1, 450},       // 6
            {"Краска", 2, 10},     // 7
        });
        m_form = std::make_unique<TForm1>();
    }

    void cleanup()
    {
        // The window goes first, since its table works on the file that the fixture provides.
        m_form.reset();
        m_fixture.reset();
    }

    void opensOnTheFirstArticleWithNothingChecked()
    {
        QCOMPARE(current(), QStringLiteral("1:Гвозди"));
        // The window starts in article order, which neither sort command stands for, so both are
        // unchecked. RadioButton2 is the choice of a range by prices.
        QCOMPARE(table().indexFieldNames(), QStringLiteral("Number"));
        QVERIFY(!ui().N2->isChecked());
        QVERIFY(!ui().N3->isChecked());
        QVERIFY(ui().RadioButton2->isChecked());
        QVERIFY(!m_form->windowIcon().isNull());
        QVERIFY(m_form->windowIcon().availableSizes().contains(QSize(64, 64)));
    }

    // The rows pair a kind of work with the way of closing and the clerk's answer. An edit or a
    // new record that was only started counts as nothing to save, so no question is expected;
    // "none" fills the answer column there and is not used.
    void closingAsksWhatToDoWithUnsavedWork_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<bool>("byExitCommand");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("stored");
        const auto none = QMessageBox::NoButton;
        QTest::newRow("nothing changed") << "none" << false << none << false << true << "1:Гвозди";
        QTest::newRow("edit started, nothing typed") << "edit" << false << none << false << true << "1:Гвозди";
        QTest::newRow("untouched new record") << "insert" << true << none << false << true << "1:Гвозди";
        QTest::newRow("changed field, yes saves")
            << "field" << false << QMessageBox::Yes << true << true << "1:Изменено";
        QTest::newRow("changed field, no drops") << "field" << false << QMessageBox::No << true << true << "1:Гвозди";
        QTest::newRow("changed field, cancel stays")
            << "field" << false << QMessageBox::Cancel << true << false << "1:Гвозди";
        QTest::newRow("text typed in a box, yes saves")
            << "typed" << false << QMessageBox::Yes << true << true << "1:Вбито";
        QTest::newRow("Выход asks too") << "field" << true << QMessageBox::Yes << true << true << "1:Изменено";
    }

    void closingAsksWhatToDoWithUnsavedWork()
    {
        QFETCH(QString, work);
        QFETCH(bool, byExitCommand);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        QFETCH(QString, stored);
        m_form->show();
        // "field" goes through edit() first and then changes the value. "typed" leaves edit() out
        // on purpose: typing in the box has to start the edit by itself, and the closing has to
        // take in text that is still in the box.
        if (work == QLatin1String("edit") || work == QLatin1String("field")) {
            table().edit();
        }
        if (work == QLatin1String("insert")) {
            table().insert();
        }
        if (work == QLatin1String("field")) {
            table().field(1)->setText(QStringLiteral("Изменено"));
        }
        if (work == QLatin1String("typed")) {
            ui().DBEdit1->selectAll();
            typeText(QStringLiteral("Вбито"), ui().DBEdit1);
        }
        SeenDialog dialog;
        // The answer is arranged before the closing because the message box holds up the call that
        // opens it. In the rows without a question the dialog record keeps its defaults, which the
        // comparisons below expect.
        if (asked) {
            answerNextMessageBox(answer, &dialog);
        }
        if (byExitCommand) {
            ui().N4->trigger();
        } else {
            m_form->close();
        }
        QCOMPARE(dialog.shown, asked);
        QCOMPARE(dialog.title, asked ? QStringLiteral("sklad") : QString());
        // The program's own question, in the clerk's language throughout.
        QCOMPARE(dialog.buttons, (asked ? QStringList{"Да", "Нет", "Отмена"} : QStringList{}));
        QCOMPARE(m_form->isVisible(), !closed);
        // The first record is read from storage, since the window could show a change that was
        // never saved.
        QCOMPARE(QString::fromStdString(m_fixture->storedGoods().front()), stored);
    }

    void aSaveThatFailsOnClosingKeepsTheWindowAndTheEdit()
    {
        m_form->show();
        table().insert();
        // Only the quantity is filled in. The name stays empty, so the save that the answer "Yes"
        // asks for has to fail.
        table().field(2)->setText(QStringLiteral("5"));
        SeenDialog question;
        answerNextMessageBox(QMessageBox::Yes, &question);
        // Starting from true makes the later check mean something: it passes only if close()
        // itself returned false. An error thrown out through close() would skip the assignment and
        // leave true here.
        bool closed = true;
        QCOMPARE(errorOf([&] { closed = m_form->close(); }), QStringLiteral("Field 'Name' must have a value"));
        QVERIFY(!closed);
        QVERIFY(m_form->isVisible());
        QCOMPARE(table().state(), dataset::State::Insert);
        QCOMPARE(table().field(2)->value().toDouble(), 5.0);
    }

    void aSaveOverAnotherWindowsChangeIsRefusedWithTheTypedPriceKept()
    {
        // The second window works on the same table and saves 111 over the first article's price
        // of 95, before the clerk types 222 for the same record in the first window.
        TForm1 other;
        other.Table1.edit();
        other.Table1.field(3)->setValue(111.0);
        other.Table1.post();

        m_form->show();
        ui().DBEdit3->setFocus();
        ui().DBEdit3->selectAll();
        typeText(QStringLiteral("222"), ui().DBEdit3);
        const QString error = errorOf([&] { ui().DBNavigator1->button(controls::DBNavigator::nbPost)->click(); });
        QVERIFY2(error.startsWith(QStringLiteral("Record was changed by another program since it was shown.")),
                 qPrintable(error));
        // A refused save leaves the record in edit with 222 in both the field and the box, so the
        // clerk loses no typing.
        QCOMPARE(table().state(), dataset::State::Edit);
        QCOMPARE(table().field(3)->value().toDouble(), 222.0);
        QCOMPARE(ui().DBEdit3->text(), table().field(3)->displayTextOf(222.0));

        ui().DBNavigator1->click(controls::DBNavigator::nbCancel);
        // Cancelling brings the price the other window saved, 111, and not the 95 that stood there
        // at first.
        QCOMPARE(table().field(3)->value().toDouble(), 111.0);
    }

    // Another program holds the table's write lock while the clerk saves: the save waits with
    // the window's events going on under a wait cursor, and goes through once the lock is let go.
    void aSaveWaitsForAnotherProgramsLockWithoutFreezingTheWindow()
    {
        bool waitCursorShown = false;
        const LockedSave save = saveWhileLocked([&](int) {
            // Once seen, the wait cursor stays noted, because it need not be there on every tick.
            waitCursorShown = waitCursorShown
                              || (QApplication::overrideCursor() != nullptr
                                  && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
        });
        QCOMPARE(save.error, QString());
        QVERIFY2(save.ticks >= kTicksLocked, qPrintable(QString::number(save.ticks)));
        QVERIFY(waitCursorShown);
        // The override cursor has to be taken off again, or the hourglass would stay over the
        // whole program after the save.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(table().state(), dataset::State::Browse);
        QCOMPARE(table().field(3)->value().toDouble(), 77.0);
    }

    // The clerk closes the window while a save waits: nothing runs in the middle of the save,
    // and the window closes once the save is over.
    void aCloseDuringALockWaitIsKeptUntilTheSaveIsOver()
    {
        bool openDuringTheWait = true;
        const LockedSave save = saveWhileLocked([&](int tick) {
            // Closing on tick 5 of 20 leaves some fifteen ticks under the lock in which a window
            // that closed too early would be noticed.
            if (tick == 5) {
                m_form->close();
            }
            openDuringTheWait = openDuringTheWait && m_form->isVisible();
        });
        QCOMPARE(save.error, QString());
        QVERIFY(openDuringTheWait);
        QCOMPARE(table().state(), dataset::State::Browse);
        // The kept close may be carried out by a later event, so the check lets the event loop run
        // until the window is gone.
        QTRY_VERIFY(!m_form->isVisible());
        QCOMPARE(table().field(3)->value().toDouble(), 77.0);
    }

    void aLongLockWaitAsksAndCancelKeepsTheEdit()
    {
        // The short limit brings the question up quickly. Nothing releases the lock meanwhile, so
        // the wait can end only through the clerk's answer.
        controls::LockWaitDialog waiter(std::chrono::milliseconds(200));
        engine::setLockWaiter(&waiter);
        m_form->show();
        sqlite3* other = holdWriteLock();
        table().edit();
        table().field(3)->setValue(77.0);
        SeenDialog question;
        answerNextMessageBox(QMessageBox::Cancel, &question);
        // The clerk chose to stop: a silent abort, which the error report shows nothing for.
        QCOMPARE(errorOf([&] { ui().DBNavigator1->button(controls::DBNavigator::nbPost)->click(); }),
                 QString::fromUtf8(engine::SilentAbort().what()));
        QCOMPARE(question.text, QStringLiteral("Table is locked by another program"));
        QCOMPARE(table().state(), dataset::State::Edit);
        QCOMPARE(table().field(3)->value().toDouble(), 77.0);

        // With the lock gone, the same button saves the edit that the cancelled attempt left in
        // place; the 77 is not entered a second time.
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(errorOf([&] { ui().DBNavigator1->button(controls::DBNavigator::nbPost)->click(); }), QString());
        engine::setLockWaiter(nullptr);
        QCOMPARE(table().state(), dataset::State::Browse);
        QCOMPARE(QString::fromStdString(m_fixture->storedGoods().front()), QStringLiteral("1:Гвозди"));
        QCOMPARE(table().field(3)->value().toDouble(), 77.0);
    }

    // The table is held by another program as the window opens it, so that the open waits: the
    // hourglass shows meanwhile and is gone once the window stands, and when the open fails.
    void theHourglassShowsWhileTheTableOpens()
    {
        // The window from init() has to go first: it has the table open, and this test is about a
        // window that meets the lock while opening.
        m_form.reset();
        sqlite3* other = nullptr;
        sqlite3_open(m_fixture->tablePath().c_str(), &other);
        // A write lock alone may still let readers in, as it does with a write-ahead log; the
        // exclusive locking mode keeps them out as well. In that mode SQLite holds the lock even
        // after the transaction ends, so the waiter frees it by closing the connection.
        sqlite3_exec(other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        // The arrow stays if no override cursor is set during the wait, and the comparison with
        // the wait cursor then fails.
        Qt::CursorShape shape = Qt::ArrowCursor;
        LookWhileWaiting waiter(other, [&] {
            shape = QApplication::overrideCursor() != nullptr ? QApplication::overrideCursor()->shape() : shape;
        });
        engine::setLockWaiter(&waiter);
        m_form = std::make_unique<TForm1>();
        engine::setLockWaiter(nullptr);
        QVERIFY(waiter.waited);
        QCOMPARE(shape, Qt::WaitCursor);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(current(), QStringLiteral("1:Гвозди"));

        m_form.reset();
        // Without its file the table cannot be opened and the constructor throws. The cursor must
        // be restored on that path too, where no finished window exists to do it.
        QFile::remove(QString::fromStdString(m_fixture->tablePath()));
        QVERIFY_THROWS_EXCEPTION(engine::EngineError, TForm1());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // A screen reader that asks where the grid stands while a save waits for another program's
    // lock gets no answer that would read the table in the middle of the save.
    void nothingIsCountedForAScreenReaderWhileASaveWaits()
    {
        m_form->show();
        sqlite3* other = holdWriteLock();
        // The place starts out filled, so it can be empty afterwards only if windowPlace() was
        // called during the wait and gave nothing.
        std::optional<dataset::Table::WindowPlace> place = dataset::Table::WindowPlace{};
        LookWhileWaiting waiter(other, [&] { place = table().windowPlace(100); });
        engine::setLockWaiter(&waiter);
        table().edit();
        table().field(3)->setValue(77.0);
        table().post();
        engine::setLockWaiter(nullptr);
        QVERIFY(waiter.waited);
        QVERIFY(!place.has_value());
        // Once the save is over the same call answers again, counting all seven records.
        QCOMPARE(table().windowPlace(100)->count, 7);
    }

    void tabEntersTheRadioGroupOnItsSelectedItem_data()
    {
        QTest::addColumn<bool>("byNames");
        QTest::newRow("по ценам, as the window opens") << false;
        QTest::newRow("по наименованиям, chosen by a click") << true;
    }

    void tabEntersTheRadioGroupOnItsSelectedItem()
    {
        QFETCH(bool, byNames);
        m_form->show();
        // Keyboard focus is given only in an active window, so the Tab keys below would go astray
        // without this wait.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        if (byNames) {
            QTest::mouseClick(ui().RadioButton1, Qt::LeftButton);
        }
        QRadioButton* selected = byNames ? ui().RadioButton1 : ui().RadioButton2;
        QVERIFY(selected->isChecked());
        ui().Button4->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), selected);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), ui().Button4);
    }

    void anotherWindowsSaveShowsWithoutAClick()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        // The second window is never shown; it moves to the second record and saves there. The
        // first window must pick the price up unprompted, in row 1 and column 3 counted from zero,
        // while its own current record stays put.
        TForm1 other;
        other.Table1.next();
        other.Table1.edit();
        other.Table1.field(3)->setValue(333.0);
        other.Table1.post();
        const QString expected = table().field(3)->displayTextOf(333.0);
        QTRY_COMPARE(ui().DBGrid1->cellText(1, 3), expected);
        QCOMPARE(current(), QStringLiteral("1:Гвозди"));
        QCOMPARE(table().activeRow(), 0);
    }

    // A number that is not there leads to the next higher one, so "0" finds 1, and one past the
    // end leads to the last, so "12" finds 7. A dollar sign marks hexadecimal, and an empty box is
    // a key that sorts before every number.
    void findByArticle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact") << "3"
                               << "3:Болты";
        QTest::newRow("between lands on the next") << "0"
                                                   << "1:Гвозди";
        QTest::newRow("beyond the last") << "12"
                                         << "7:Краска";
        QTest::newRow("hexadecimal") << "$5"
                                     << "5:Цемент";
        QTest::newRow("empty is a blank key") << ""
                                              << "1:Гвозди";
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

    // The text is taken as it stands, without trimming. 2147483648 is one more than the largest
    // signed 32-bit number.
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
        // Standing on the second record shows that a refused search moves nothing; on the first, a
        // jump to the start would go unnoticed.
        table().next();
        ui().Edit1->setText(text);
        QCOMPARE(errorOf([&] { m_form->Button1Click(); }),
                 QStringLiteral("'%1' is not a valid integer value for field 'Number'").arg(text));
        QCOMPARE(current(), QStringLiteral("2:Шурупы"));
    }

    void findByNameIgnoresLetterCase()
    {
        // The capitals are the beginning of "гайки". The search changes the order to names but
        // leaves the sort command unchecked, as the check marks follow the sort commands alone.
        ui().Edit2->setText(QStringLiteral("ГАЙ"));
        m_form->Button2Click();
        QCOMPARE(current(), QStringLiteral("4:гайки"));
        QCOMPARE(table().indexFieldNames(), QStringLiteral("Name"));
        QVERIFY(!ui().N2->isChecked());
    }

    void sortCommandsMoveTheCheckMarksAndKeepTheCurrentRecord()
    {
        // Four steps from the first record lead to article 5. Sorting by price keeps it current
        // although its place changes, and first() then proves the new order by reaching the
        // cheapest article, 7 at 10.
        table().moveBy(4);
        m_form->N3Click();
        QCOMPARE(current(), QStringLiteral("5:Цемент"));
        QVERIFY(!ui().N2->isChecked());
        QVERIFY(ui().N3->isChecked());
        table().first();
        QCOMPARE(current(), QStringLiteral("7:Краска"));
        // Choosing the order already in force must neither clear its check mark nor move the
        // current record.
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
        // The last record is added before the loop ends, and next() is not called beyond it. The
        // prices met are 10, 12, 15 and 20, so both bounds belong to the range.
        for (table().first();; table().next()) {
            shown << current();
            if (table().isLast()) {
                break;
            }
        }
        QCOMPARE(shown, (QStringList{"7:Краска", "4:гайки", "3:Болты", "5:Цемент"}));
        m_form->Button4Click();
        QVERIFY(!table().hasRange());
        // The loop ended on article 5, and dropping the range keeps it current.
        QCOMPARE(current(), QStringLiteral("5:Цемент"));
    }

    // The first two rows leave a bound empty; the others give one that is not accepted as a price.
    // A point is refused because the settings from init() use a comma.
    void rangeByPricesAsksToFillTheFields_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::newRow("empty start") << ""
                                     << "20";
        QTest::newRow("empty end") << "10"
                                   << "";
        QTest::newRow("point as decimal mark") << "10.5"
                                               << "20";
        QTest::newRow("too large") << "1000000000000000"
                                   << "20";
        QTest::newRow("letters") << "ten"
                                 << "20";
    }

    void rangeByPricesAsksToFillTheFields()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        ui().Edit3->setText(start);
        ui().Edit4->setText(end);
        SeenDialog answer;
        answerNextMessageBox(QMessageBox::Ok, &answer);
        m_form->Button3Click();
        QCOMPARE(answer.text, QStringLiteral("Заполните поля!"));
        QCOMPARE(answer.title, QStringLiteral("sklad"));
        QCOMPARE(answer.icon, QMessageBox::NoIcon);
        // The order has already changed from the article number to the price when the bounds are
        // refused, but no range is set.
        QCOMPARE(table().indexFieldNames(), QStringLiteral("Cena"));
        QVERIFY(!table().hasRange());
    }

    void rangeByNamesThenFindsWithinIt()
    {
        ui().RadioButton1->setChecked(true);
        // Letter case is ignored in the bounds as well, so "б" to "Гвозди" takes in articles 3, 4
        // and 1.
        ui().Edit3->setText(QStringLiteral("б"));
        ui().Edit4->setText(QStringLiteral("Гвозди"));
        m_form->Button3Click();
        QCOMPARE(current(), QStringLiteral("3:Болты"));
        // No name in the range reaches "я", so the search stops at the last one inside it, not at
        // the last of the table.
        ui().Edit2->setText(QStringLiteral("я"));
        m_form->Button2Click();
        QVERIFY(table().hasRange());
        QCOMPARE(current(), QStringLiteral("1:Гвозди"));
        // Sorting by name keeps the range because it already runs by name. A search by article
        // needs another order, which drops the range, and so article 6 from outside it can be
        // found.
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
        // The range starts on article 7 and this step leads to 4. Asking for the same range again
        // must not jump back to its start.
        table().next();
        const QString before = current();
        m_form->Button3Click();
        QCOMPARE(current(), before);
    }

    // The new record is begun while article 3 is current. The commands that look for something
    // land on their own find, and the range starts at its cheapest article; the other three go
    // back to article 3.
    void commandsDiscardAnUntouchedNewRecord_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected");
        QTest::newRow("find by article") << "Button1"
                                         << "4:гайки";
        QTest::newRow("find by name") << "Button2"
                                      << "2:Шурупы";
        QTest::newRow("show range") << "Button3"
                                    << "7:Краска";
        QTest::newRow("whole table") << "Button4"
                                     << "3:Болты";
        QTest::newRow("sort by name") << "N2"
                                      << "3:Болты";
        QTest::newRow("sort by price") << "N3"
                                       << "3:Болты";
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
        // The handler is called by its name, "Button1" becoming "Button1Click", so the handlers
        // must stay known to Qt's meta-object system under these names; otherwise the call returns
        // false and the check fails.
        QVERIFY(QMetaObject::invokeMethod(m_form.get(), (command + QStringLiteral("Click")).toLatin1().constData()));
        QCOMPARE(table().state(), dataset::State::Browse);
        QCOMPARE(current(), expected);
        // Still seven records: the untouched one was dropped and not stored blank.
        QCOMPARE(m_fixture->storedGoods().size(), std::size_t{7});
    }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
