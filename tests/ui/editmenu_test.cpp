// The "Правка" menu: undo of the window's own last save (also Ctrl+Z while no edit box has the
// focus), the current record's history that follows the record while it is open, both greyed
// while they cannot act; receipts, issues and a delivery from a file, each undone as one.
#include "editcommands.h"
#include "goodsform.h"
#include "historydialog.h"
#include "movementdialog.h"
#include "ui_unit1.h"
#include "unit1.h"

#include <failingtable.h>
#include <recordsaves.h>
#include <shownwindow.h>
#include <testsupport.h>

#include <controls/celleditor.h>
#include <controls/dbgrid.h>
#include <dataset/regionalsettings.h>
#include <engine/session.h>

#include <QAction>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <memory>
#include <tuple>

namespace {

// A table that cannot be written (a file the user may only read) and, when asked, has no journal
// (a file of an earlier layout).
class ReadOnlyTable : public testsupport::FailingTable {
public:
    // Takes over the wrapped table and passes it to the base class.
    ReadOnlyTable(std::unique_ptr<engine::StoredTable> table, bool journal)
        : FailingTable(std::move(table)),
          m_journal(journal)
    {}
    bool isReadOnly() const override { return true; }
    // The flag can hide the wrapped table's journal but cannot make one up: with true, the wrapped
    // table's own answer counts.
    bool hasJournal() const override { return m_journal && FailingTable::hasJournal(); }

private:
    bool m_journal;
};

// Runs `answer` on the next modal widget of type T once it shows (the command that opens it waits
// in it meanwhile), unless `owner` goes first.
template <class T>
void whenShown(std::function<void(T&)> answer, QObject* owner = nullptr)
{
    auto* poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        auto* shown = qobject_cast<T*>(QApplication::activeModalWidget());
        if (shown == nullptr) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        answer(*shown);
    });
    poll->start(10);
}

// Books a receipt or an issue through its dialog as a clerk types it; `asked` gets the question
// an issue beyond the stock asks, answered with the button `answer` (none asked: left as it is).
void book(QAction& command, const QString& amount, const QString& comment, QString* asked = nullptr,
          const QString& answer = {})
{
    whenShown<MovementDialog>([=](MovementDialog& dialog) {
        typeText(amount, dialog.amountBox());
        typeText(comment, dialog.commentBox());
        if (asked != nullptr) {
            whenShown<QMessageBox>(
                [=](QMessageBox& box) {
                    *asked = box.text();
                    for (QAbstractButton* button : box.buttons()) {
                        if (button->text() == answer) {
                            button->click();
                        }
                    }
                },
                &dialog);
        }
        QTest::keyClick(dialog.amountBox(), Qt::Key_Return);
    });
    command.trigger();
}

// Types `path` into the file dialog "Приход из файла…" opens, as a clerk does, and takes it;
// returns what the error box said.
QString receiveFile(QAction& command, const QString& path)
{
    whenShown<QFileDialog>([=](QFileDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        static_cast<QDialog&>(dialog).accept();
    });
    return errorOf([&] { command.trigger(); });
}

const char* const kDeliveryHeader = "Артикул;Наименование;Количество, кг;Цена, руб\n";

}  // namespace

// Lets QVariant carry the function through the test data. It has to stand at global scope and
// before the addColumn and QFETCH that use the type.
Q_DECLARE_METATYPE(std::function<void(dataset::Table&)>)

class EditMenuTest : public QObject {
    Q_OBJECT

private:
    Ui::TForm1& ui() { return *m_form->form(); }
    dataset::Table& table() { return m_form->Table1; }
    std::string stored() { return testsupport::storedWithQuantities(*m_fixture); }
    // The grid's rows as "name quantity", as the clerk reads them.
    QStringList gridShown()
    {
        QStringList rows;
        for (int row = 0; row < ui().DBGrid1->rowCount(); ++row) {
            rows << ui().DBGrid1->cellText(row, 1) + QLatin1Char(' ') + ui().DBGrid1->cellText(row, 2);
        }
        return rows;
    }
    QString deliveryFile(const char* rows)
    {
        const QString path = m_files.filePath(QStringLiteral("поставка.csv"));
        std::ofstream(path.toStdString(), std::ios::trunc) << kDeliveryHeader << rows;
        return path;
    }
    // Another clerk's receipt of one kilogram of product `number`.
    void receivedElsewhere(std::int64_t number)
    {
        const auto other = m_fixture->openStored();
        other->move({engine::kJournalReceipt, 2, {{number, 1.0, "другой"}}, engine::newMovementToken()});
    }
    // The history dialog's "field: before → after" of each line shown.
    QStringList historyShown()
    {
        auto* dialog = m_form->findChild<HistoryDialog*>();
        QStringList lines;
        for (int row = 0; dialog != nullptr && row < dialog->lines()->rowCount(); ++row) {
            lines << dialog->lines()->item(row, 3)->text() + QStringLiteral(": ")
                         + dialog->lines()->item(row, 4)->text() + QStringLiteral(" → ")
                         + dialog->lines()->item(row, 5)->text();
        }
        return lines;
    }

private slots:
    void init() { std::tie(m_fixture, m_form) = testsupport::showWindow(testsupport::fourGoods()); }

    void cleanup()
    {
        // The window goes before the fixture whose table it has open.
        m_form.reset();
        m_fixture.reset();
    }

    void undoTakesBackAnEditAnInsertAndADelete_data()
    {
        QTest::addColumn<std::function<void(dataset::Table&)>>("save");
        // The explicit std::function is needed because a bare lambda has a type of its own, which
        // would not match the column's.
        QTest::newRow("edit") << std::function<void(dataset::Table&)>([](dataset::Table& t) {
            t.edit();
            t.field(2)->setValue(9.0);
            t.post();
        });
        QTest::newRow("insert") << std::function<void(dataset::Table&)>([](dataset::Table& t) {
            t.insert();
            t.field(1)->setValue(QStringLiteral("Скобы"));
            t.field(2)->setValue(1.0);
            t.field(3)->setValue(2.0);
            t.post();
        });
        // Needs no post, unlike the edit and the insert above.
        QTest::newRow("delete") << std::function<void(dataset::Table&)>([](dataset::Table& t) { t.deleteRecord(); });
    }

    void undoTakesBackAnEditAnInsertAndADelete()
    {
        QFETCH(std::function<void(dataset::Table&)>, save);
        // Taken before the save, so that the undo is judged by the whole stored content and not by
        // one field.
        const std::string before = stored();
        QVERIFY(!ui().N6->isEnabled());
        save(table());
        QVERIFY(ui().N6->isEnabled());
        QCOMPARE(errorOf([&] { ui().N6->trigger(); }), QString());
        QCOMPARE(stored(), before);
        // One undo uses up the window's last save, so the command is greyed again.
        QVERIFY(!ui().N6->isEnabled());
    }

    // Ctrl+Z in the grid undoes the last save; in an edit box it stays the box's own undo.
    void ctrlZUndoesWhereNoEditBoxHasTheFocus()
    {
        const std::string before = stored();
        table().edit();
        table().field(2)->setValue(42.0);
        table().post();
        // Keyboard focus needs an active window, so the test waits for it before setting any.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        ui().DBGrid1->setFocus();
        QTest::keyClick(ui().DBGrid1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(stored(), before);
        // The open dataset must show the old quantity too, not just the stored table.
        QCOMPARE(table().field(2)->value().toDouble(), 2.5);

        // The same save again, so that there is something the menu's undo could take back while
        // the edit box has the focus.
        table().edit();
        table().field(2)->setValue(42.0);
        table().post();
        const std::string saved = stored();
        QLineEdit* quantity = ui().DBEdit2;
        const QString shown = quantity->text();
        quantity->setFocus();
        quantity->selectAll();
        // The typed 7 replaces the selected text and is not posted.
        QTest::keyClicks(quantity, QStringLiteral("7"));
        QCOMPARE(quantity->text(), QStringLiteral("7"));
        QTest::keyClick(quantity, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(quantity->text(), shown);
        // Had the key reached the menu command, the stored 42 would have gone back to 2.5.
        QCOMPARE(stored(), saved);
    }

    // Ctrl+Z is the box's own in every edit box, the read-only total and the grid's cell editor
    // among them: the window's last save stays.
    void ctrlZInAnEditBoxLeavesTheLastSave_data()
    {
        QTest::addColumn<QString>("box");
        for (const char* box : {"DBEdit1", "DBEdit2", "DBEdit3", "DBEdit4", "Edit1", "cell editor"}) {
            QTest::newRow(box) << QString::fromLatin1(box);
        }
    }

    void ctrlZInAnEditBoxLeavesTheLastSave()
    {
        QFETCH(QString, box);
        table().edit();
        table().field(2)->setValue(42.0);
        table().post();
        const std::string saved = stored();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QWidget* focused = m_form->findChild<QWidget*>(box);
        if (box == QStringLiteral("cell editor")) {
            ui().DBGrid1->setFocus();
            QTest::keyClick(ui().DBGrid1, Qt::Key_Tab);  // to the name: the article is not typed into
            QTest::keyClick(ui().DBGrid1, Qt::Key_F2);
            focused = ui().DBGrid1->editor();
        }
        focused->setFocus();
        QVERIFY(focused->hasFocus());
        QTest::keyClick(focused, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(stored(), saved);
        QVERIFY(ui().N6->isEnabled());
    }

    // Article 3's price saved as 333, then 444 typed into the price box and not posted: the undo
    // drops the typed text, as Cancel would, and takes back the 333.
    void undoInTheMiddleOfAnEditDropsTheEdit()
    {
        table().findNearest({3});
        table().edit();
        table().field(3)->setValue(333.0);
        table().post();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        ui().DBEdit3->setFocus();
        ui().DBEdit3->selectAll();
        QTest::keyClicks(ui().DBEdit3, QStringLiteral("444"));
        QCOMPARE(errorOf([&] { ui().N6->trigger(); }), QString());
        QCOMPARE(table().state(), dataset::State::Browse);
        QCOMPARE(table().field(3)->value().toDouble(), 7.5);
        QCOMPARE(ui().DBEdit3->text(), table().field(3)->editText());
        ui().N7->trigger();
        QCOMPARE(historyShown(), (QStringList{QStringLiteral("Цена, руб: 333,00 ₽ → 7,50 ₽"),
                                              QStringLiteral("Цена, руб: 7,50 ₽ → 333,00 ₽")}));
    }

    void historyFollowsTheCurrentRecord()
    {
        table().edit();
        table().field(2)->setValue(9.0);
        table().post();
        ui().N7->trigger();
        QCOMPARE(historyShown(), QStringList{QStringLiteral("Количество, кг: 2,5 → 9")});
        table().next();
        // The second record has not been edited yet. That the list is empty for this reason, and
        // not because the dialog closed, shows below, where lines appear without N7 being
        // triggered again.
        QCOMPARE(historyShown(), QStringList());
        table().edit();
        table().field(3)->setValue(5.5);
        table().post();
        // The post alone must refresh the open dialog, as the record does not change here.
        QCOMPARE(historyShown(), QStringList{QStringLiteral("Цена, руб: 3,00 ₽ → 5,50 ₽")});
        table().prior();
        QCOMPARE(historyShown(), QStringList{QStringLiteral("Количество, кг: 2,5 → 9")});
    }

    // An undo is a save of its own, told as the undo it is.
    void historyTellsAnUndoAsOne()
    {
        table().edit();
        table().field(2)->setValue(9.0);
        table().post();
        ui().N6->trigger();
        ui().N7->trigger();
        auto* lines = m_form->findChild<HistoryDialog*>()->lines();
        QStringList kinds;
        for (int row = 0; row < lines->rowCount(); ++row) {
            kinds << lines->item(row, 2)->text();
        }
        QCOMPARE(kinds, (QStringList{"изменение отменено", "изменена"}));
        QCOMPARE(historyShown(), (QStringList{"Количество, кг: 9 → 2,5", "Количество, кг: 2,5 → 9"}));
    }

    // Undo needs a table that can be written, and a save of the window's own; the history a table
    // with a journal and a stored record.
    void commandsAreGreyedWhileTheyCannotAct_data()
    {
        QTest::addColumn<bool>("journal");
        QTest::newRow("read-only, with a journal") << true;
        QTest::newRow("read-only, of a layout without a journal") << false;
    }

    void commandsAreGreyedWhileTheyCannotAct()
    {
        QFETCH(bool, journal);
        dataset::Table readOnly{QStringLiteral("Table1")};
        stock::defineGoodsTable(readOnly);
        readOnly.setOpener(
            [journal](const std::string& alias, const std::string& tableName, const engine::OpenCheck& check) {
                return std::make_unique<ReadOnlyTable>(testsupport::testSession().openTable(alias, tableName, check),
                                                       journal);
            });
        dataset::DataSource source(&readOnly);
        QAction undo;
        QAction history;
        QAction receipt;
        const EditCommands commands(source, &undo, &history, {&receipt});
        QVERIFY(!undo.isEnabled());
        QVERIFY(!history.isEnabled());
        QVERIFY(!receipt.isEnabled());
        readOnly.open();
        QVERIFY(!undo.isEnabled());
        QCOMPARE(history.isEnabled(), journal);
        QVERIFY(!receipt.isEnabled());
    }

    void historyIsGreyedForANewRecord()
    {
        QVERIFY(ui().N7->isEnabled() && ui().N11->isEnabled() && ui().N12->isEnabled());
        table().insert();
        QVERIFY(!ui().N7->isEnabled() && !ui().N11->isEnabled() && !ui().N12->isEnabled());
        table().cancel();
        QVERIFY(ui().N7->isEnabled() && ui().N11->isEnabled() && ui().N12->isEnabled());
    }

    // A receipt typed with the regional decimal comma, after a price typed and not yet saved:
    // the price is saved first, the quantity shown at once, the history tells the receipt with
    // its document, and undo takes it back.
    void aReceiptIsBookedShownJournalledAndUndone()
    {
        const std::string before = stored();
        table().edit();
        table().field(3)->setValue(11.0);
        book(*ui().N11, QStringLiteral("2,25"), QStringLiteral("накладная 15"));
        QCOMPARE(table().state(), dataset::State::Browse);
        QCOMPARE(ui().DBEdit2->text(), QStringLiteral("4,75"));
        QCOMPARE(stored(), std::string("1:Гвозди:4.75") + before.substr(before.find(' ')));
        ui().N7->trigger();
        QCOMPARE(historyShown(),
                 (QStringList{QStringLiteral("Документ:  → накладная 15"), QStringLiteral("Количество, кг: 2,5 → 4,75"),
                              QStringLiteral("Цена, руб: 10,00 ₽ → 11,00 ₽")}));
        auto* dialog = m_form->findChild<HistoryDialog*>();
        QCOMPARE(dialog->lines()->item(0, 2)->text(), QStringLiteral("приход 2,25 кг"));
        ui().N6->trigger();
        QCOMPARE(ui().DBEdit2->text(), QStringLiteral("2,5"));
        QCOMPARE(dialog->lines()->item(1, 2)->text(), QStringLiteral("приход отменён"));
        ui().N6->trigger();
        QCOMPARE(stored(), before);
    }

    // A stock count applied is shown at once and in the history by its kind, and undo takes it
    // back.
    void anAppliedCountIsShownInTheHistoryAndUndone()
    {
        const std::int64_t count = table().startCount(QStringLiteral("Пересчёт")).id;
        table().countCurrent(count, 7.0);
        table().applyCount(count, table().field(2), table().field(1));
        QCOMPARE(ui().DBEdit2->text(), QStringLiteral("7"));
        ui().N7->trigger();
        QCOMPARE(historyShown(), QStringList{QStringLiteral("Количество, кг: 2,5 → 7")});
        auto* dialog = m_form->findChild<HistoryDialog*>();
        QCOMPARE(dialog->lines()->item(0, 2)->text(), QStringLiteral("пересчёт"));
        ui().N6->trigger();
        QCOMPARE(ui().DBEdit2->text(), QStringLiteral("2,5"));
        QCOMPARE(dialog->lines()->item(0, 2)->text(), QStringLiteral("пересчёт отменён"));
        QCOMPARE(dialog->lines()->item(1, 2)->text(), QStringLiteral("пересчёт"));
    }

    // An issue of more than the stock asks first: "Нет" writes nothing, "Да" books it.
    void anIssueBeyondTheStockAsksFirst()
    {
        const std::string before = stored();
        QString asked;
        book(*ui().N12, QStringLiteral("3"), {}, &asked, QStringLiteral("Нет"));
        QCOMPARE(asked, QStringLiteral("На складе только 2,5 кг. Списать всё равно?"));
        QCOMPARE(stored(), before);
        asked.clear();
        book(*ui().N12, QStringLiteral("2"), {}, &asked, QStringLiteral("Да"));
        QCOMPARE(asked, QString());
        book(*ui().N12, QStringLiteral("1"), {}, &asked, QStringLiteral("Да"));
        QCOMPARE(asked, QStringLiteral("На складе только 0,5 кг. Списать всё равно?"));
        QCOMPARE(ui().DBEdit2->text(), QStringLiteral("-0,5"));
    }

    // A delivery after a price typed and not yet saved: the price is saved first; the grid shows
    // the new quantities and the new product at once; the history tells each product's receipt
    // with the file's name; one undo takes back the whole delivery, the new product too.
    void aDeliveryFromAFileIsBookedShownAndUndoneAsOne()
    {
        const std::string before = stored();
        const QStringList shownBefore = gridShown();
        table().edit();
        table().field(3)->setValue(11.0);
        QCOMPARE(receiveFile(*ui().N14, deliveryFile("1;;2,5;\n;Болты;1;\n;Скобы;3;12,5\n")), QString());
        QCOMPARE(table().state(), dataset::State::Browse);
        QCOMPARE(ui().DBEdit2->text(), QStringLiteral("5"));
        QCOMPARE(stored(), "1:Гвозди:5 2:Болты:5 3:Винты:1 4:Гайки:10 new:Скобы:3 ");
        QCOMPARE(gridShown(),
                 (QStringList{QStringLiteral("Гвозди 5"), QStringLiteral("Болты 5"), QStringLiteral("Винты 1"),
                              QStringLiteral("Гайки 10"), QStringLiteral("Скобы 3")}));
        ui().N7->trigger();
        QCOMPARE(historyShown().mid(0, 3),
                 (QStringList{QStringLiteral("Документ:  → поставка.csv"), QStringLiteral("Количество, кг: 2,5 → 5"),
                              QStringLiteral("Цена, руб: 10,00 ₽ → 11,00 ₽")}));
        ui().N6->trigger();
        QCOMPARE(stored(), before);
        QCOMPARE(gridShown(), shownBefore);
        auto* dialog = m_form->findChild<HistoryDialog*>();
        QCOMPARE(dialog->lines()->item(1, 2)->text(), QStringLiteral("приход отменён"));
        QCOMPARE(ui().DBEdit3->text(), QStringLiteral("11,00 ₽"));
    }

    // A file with a bad row books nothing and names the row; no save of the window's to undo.
    void aBadDeliveryFileBooksNothingAndNamesTheLine()
    {
        const std::string before = stored();
        const QString path = deliveryFile("1;;2,5;\n;Скрепки;1;\n");
        QCOMPARE(receiveFile(*ui().N14, path),
                 path
                     + QStringLiteral(": line 3, column Name: no product is named 'Скрепки', and the row has no "
                                      "price to make it a new one"));
        QCOMPARE(stored(), before);
        QVERIFY(!table().canUndo());
    }

    // Another clerk's receipt since does not stop the undo of a delivery, which takes back exactly
    // its own amounts; a product the delivery added is removed only as the delivery left it, else
    // nothing is undone.
    void aDeliveryUndoneAfterAnotherClerksReceipt_data()
    {
        QTest::addColumn<int>("received");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("after");
        QTest::newRow("of a product it topped up")
            << 1 << QString() << QStringLiteral("1:Гвозди:3.5 2:Болты:4 3:Винты:1 4:Гайки:10 ");
        QTest::newRow("of the product it added")
            << 5
            << QStringLiteral("Table1: Cannot undo the last change: the record was changed by another program since")
            << QStringLiteral("1:Гвозди:5 2:Болты:4 3:Винты:1 4:Гайки:10 new:Скобы:4 ");
    }

    void aDeliveryUndoneAfterAnotherClerksReceipt()
    {
        QFETCH(int, received);
        QFETCH(QString, refused);
        QFETCH(QString, after);
        QCOMPARE(receiveFile(*ui().N14, deliveryFile("1;;2,5;\n;Скобы;3;12,5\n")), QString());
        receivedElsewhere(received);
        QCOMPARE(errorOf([&] { ui().N6->trigger(); }), refused);
        QCOMPARE(QString::fromStdString(stored()), after);
    }

private:
    std::unique_ptr<testsupport::GoodsFixture> m_fixture;
    std::unique_ptr<TForm1> m_form;
    QTemporaryDir m_files;
};

QTEST_MAIN(EditMenuTest)
#include "editmenu_test.moc"
