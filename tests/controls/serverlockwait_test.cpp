// A save on the server that waits for a row another session has locked: the window is kept
// painted under a wait cursor, the clerk is asked after a while whether to wait on, Retry saves
// once the lock goes, and Cancel stops the waiting statement at once (the server's cancel
// request), the edit kept. On the test server.
#include "goodsform.h"

#include <controls/lockwaitdialog.h>
#include <engine/engineerror.h>
#include <engine/pg/pgconnection.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

constexpr std::chrono::milliseconds kPatience{300};

// What `action` failed with; empty when it did not.
QString failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Another session holding the lock of product 1 in a transaction left open.
class RowLock {
public:
    explicit RowLock(const engine::Location& location) : m_session(location.address, {})
    {
        m_session.runScript("BEGIN; SELECT 1 FROM \"Sklad.DB\" WHERE \"Number\" = 1 FOR UPDATE");
    }
    void release() { m_session.runScript("COMMIT"); }

private:
    engine::PgConnection m_session;
};

}  // namespace

class ServerLockWaitTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_fixture = std::make_unique<testsupport::GoodsFixture>();
        m_fixture->createTable({{"Гвозди", 2.5, 10}, {"Болты", 4, 3}});
        m_goods = std::make_unique<testsupport::GoodsTable>(3);
        m_goods->table().open();
        m_waiter = std::make_unique<controls::LockWaitDialog>(kPatience);
        engine::setLockWaiter(m_waiter.get());
    }
    void cleanup()
    {
        engine::setLockWaiter(nullptr);
        m_goods.reset();
        m_fixture.reset();
    }

    void retrySavesOnceTheLockGoes()
    {
        RowLock lock(m_fixture->location());
        editKol(77.0);
        SeenDialog question;
        answerNextMessageBox(QMessageBox::Retry, &question);
        bool waitCursorShown = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            waitCursorShown = waitCursorShown
                              || (QApplication::overrideCursor() != nullptr
                                  && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
            if (question.shown) {
                lock.release();
                watch.stop();
            }
        });
        watch.start(10);
        QCOMPARE(failureOf([&] { m_goods->table().post(); }), QString());
        QCOMPARE(question.text, QStringLiteral("Record is locked by another program"));
        QVERIFY(waitCursorShown);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(m_goods->table().state(), dataset::State::Browse);
        QCOMPARE(m_goods->fields().kol->value().toDouble(), 77.0);
    }

    void cancelStopsTheWaitingStatementAtOnce()
    {
        RowLock lock(m_fixture->location());
        editKol(77.0);
        SeenDialog question;
        answerNextMessageBox(QMessageBox::Cancel, &question);
        // The clerk chose to stop: a silent abort, which the error report shows nothing for.
        QCOMPARE(failureOf([&] { m_goods->table().post(); }), QString::fromUtf8(engine::SilentAbort().what()));
        QVERIFY(question.shown);
        const qint64 afterAnswer = question.sinceAnswered.elapsed();
        QVERIFY2(afterAnswer < 1000, qPrintable(QString::number(afterAnswer)));
        QCOMPARE(m_goods->table().state(), dataset::State::Edit);
        QCOMPARE(m_goods->fields().kol->value().toDouble(), 77.0);

        lock.release();
        QCOMPARE(failureOf([&] { m_goods->table().post(); }), QString());
        QCOMPARE(
            QString::fromStdString(m_fixture->storedGoods(testsupport::GoodsFixture::Detail::WithQuantity).front()),
            QStringLiteral("1:Гвозди:77"));
    }

private:
    void editKol(double kol)
    {
        m_goods->table().edit();
        m_goods->fields().kol->setValue(kol);
    }

    std::unique_ptr<testsupport::GoodsFixture> m_fixture;
    std::unique_ptr<testsupport::GoodsTable> m_goods;
    std::unique_ptr<controls::LockWaitDialog> m_waiter;
};

QTEST_MAIN(ServerLockWaitTest)
#include "serverlockwait_test.moc"
