#include <application.h>
#include <errorreport.h>
#include <throwsite.h>

#include <dataset/errors.h>
#include <engine/engineerror.h>
#include <engine/session.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <dlfcn.h>

namespace {

// Two places that raise the same error.
[[noreturn]] __attribute__((noinline)) void raiseHere()
{
    throw engine::EngineError(engine::kTableNotFound, "Table does not exist");
}

// Kept out of line so that the throw lies in this function's own code. It carries the same code
// and text as its twin, so the address alone tells them apart.
[[noreturn]] __attribute__((noinline)) void raiseThere()
{
    throw engine::EngineError(engine::kTableNotFound, "Table does not exist");
}

// Where `raise` threw, as the start-up failure box shows it.
quintptr siteOf(void (*raise)())
{
    try {
        raise();
    } catch (const std::exception& error) {
        return throwSiteOf(error);
    }
    // Reached when `raise` returns normally. Zero is also what an error never thrown yields, so
    // the address test first checks that its sites are not zero.
    return 0;
}

void raiseAndRethrow()
{
    try {
        raiseThere();
    } catch (...) {
        throw;
    }
}

// A clean-up on the error's way that throws and catches errors of its own, as many as a long
// retry loop would, then lets the error go on.
void raiseCleanUpAndRethrow()
{
    try {
        raiseThere();
    } catch (...) {
        for (int attempt = 0; attempt < 200; ++attempt) {
            try {
                raiseHere();
            } catch (const engine::EngineError&) {
                // the clean-up's own error, dealt with
            }
        }
        throw;
    }
}

// What the error box showed for `error`, answered at once; `shown` false when no box came.
struct Shown {
    bool shown = false;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
};

Shown reportOf(const std::exception& error)
{
    // QApplication keeps references to argc and argv, so they must live as long as it does. Being
    // static, one application serves all calls, as Qt allows one at a time.
    static int argc = 1;
    static char name[] = "errorreport_test";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    Shown seen;
    QTimer poll;
    // The timer fires inside the box's own event loop, while `showErrorReport` is still waiting,
    // so the box can be read and accepted without a user.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = {true, box->text(), box->textFormat()};
            box->accept();
        }
    });
    poll.start(10);
    showErrorReport(error);
    return seen;
}

}  // namespace

TEST(ErrorReport, TextTypedByTheClerkIsShownAsTyped)
{
    const dataset::ConvertError error(QStringLiteral("'<h1>12</h1>' is not a valid integer value for field 'Number'"));
    const Shown shown = reportOf(error);
    EXPECT_TRUE(shown.shown);
    EXPECT_EQ(shown.format, Qt::PlainText);
    EXPECT_EQ(shown.text.toStdString(), "'<h1>12</h1>' is not a valid integer value for field 'Number'");
}

TEST(ErrorReport, ASilentAbortShowsNothing)
{
    EXPECT_FALSE(reportOf(engine::SilentAbort()).shown);
}

TEST(ErrorReport, FullStopFollowsTheLastCharacter)
{
    // The texts that get no stop end in `!`, `'`, `)`, `,`, `-` or `.`, whose codes go up to that
    // of the full stop, 0x2E. Those that get one end in higher codes, such as `4` (0x34) and `?`
    // (0x3F). An empty text stays empty.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Field 'Name' must have a value", "Field 'Name' must have a value."},
        {"Engine error $2104", "Engine error $2104."},
        {"Delete record?", "Delete record?."},
        {"Stop!", "Stop!"},
        {"(see above)", "(see above)"},
        {"quoted '", "quoted '"},
        {"a,", "a,"},
        {"a-", "a-"},
        {"Done.", "Done."},
        {"Нет товара", "Нет товара."},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(withFullStop(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown)) << c.message;
    }
}

TEST(ErrorReport, TitleIsTheProgramNameCutAtItsFirstDot)
{
    EXPECT_EQ(Application::titleFor(QStringLiteral("/usr/local/bin/sklad")), QStringLiteral("sklad"));
    // Everything after the first dot goes, `.OLD` as well as `.BIN`, and the capitals become
    // `Sklad`.
    EXPECT_EQ(Application::titleFor(QStringLiteral("/opt/SKLAD.BIN.OLD")), QStringLiteral("Sklad"));
    EXPECT_EQ(Application::titleFor(QStringLiteral("Project1.exe")), QStringLiteral("Project1"));
}

TEST(ErrorReport, StartupFailureNamesClassModuleAddressAndMessage)
{
    // The detail line follows the message, and the full stop goes after the last of them. The
    // folder is dropped from the module's name, and 0x1a2b is padded to eight hex digits.
    const engine::EngineError error(engine::kTableLocked, "Table is locked", {"Table: Sklad.DB"});
    EXPECT_EQ(startupFailureText(error, QStringLiteral("/usr/bin/sklad"), 0x1a2b),
              QStringLiteral("Exception EngineError in module sklad at 00001A2B.\n"
                             "Table is locked\nTable: Sklad.DB."));
    EXPECT_EQ(startupFailureText(engine::EngineInitError(0x1f), QStringLiteral("sklad"), 0),
              QStringLiteral("Exception EngineInitError in module sklad at 00000000.\n"
                             "An error occurred while attempting to initialize the database engine (error $001F)."));
    const engine::EngineError ending(engine::kTableDamaged, "Ends here.");
    EXPECT_TRUE(startupFailureText(ending, QStringLiteral("sklad"), 0).endsWith(QStringLiteral("Ends here.")));
}

// Where the goods were not found, a line says how to name their folder.
TEST(ErrorReport, StartupFailureWithoutTheGoodsSaysWhatToRun)
{
    const QString hint = QStringLiteral("\nName the goods' folder: sklad-admin alias DBDEMOS DIR");
    const struct {
        int code;
        bool hinted;
    } cases[] = {
        // clang-format off
        {engine::kAliasNotFound, true},
        {engine::kInvalidAlias, true},
        {engine::kDirectoryNotFound, true},
        {engine::kTableNotFound, true},
        {engine::kNotATable, false},
        {engine::kTableDamaged, false},
        {engine::kAccessDenied, false},
        {engine::kTableLocked, false},
        // clang-format on
    };
    for (const auto& c : cases) {
        const engine::EngineError error(c.code, "Something", {"Alias: DBDEMOS"});
        EXPECT_EQ(startupFailureText(error, QStringLiteral("sklad"), 0),
                  QStringLiteral("Exception EngineError in module sklad at 00000000.\nSomething\nAlias: DBDEMOS.")
                      + (c.hinted ? hint : QString()))
            << std::hex << c.code;
    }
}

TEST(ErrorReport, TheAddressIsWhereTheErrorWasRaised)
{
    const quintptr here = siteOf(raiseHere);
    const quintptr there = siteOf(raiseThere);
    EXPECT_NE(here, 0u);
    EXPECT_NE(there, 0u);
    EXPECT_NE(here, there);
    EXPECT_EQ(siteOf(raiseHere), here);
    EXPECT_EQ(siteOf(raiseAndRethrow), there);
    EXPECT_EQ(siteOf(raiseCleanUpAndRethrow), there);
    // Relative to where the program was loaded: within the raising function, which begins at
    // its offset from the load address.
    Dl_info program{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&raiseHere), &program), 0);
    const quintptr start = reinterpret_cast<quintptr>(&raiseHere) - reinterpret_cast<quintptr>(program.dli_fbase);
    EXPECT_GT(here, start);
    EXPECT_LT(here, start + 4096);
    const engine::EngineError neverThrown(engine::kTableNotFound, "Table does not exist");
    EXPECT_EQ(throwSiteOf(neverThrown), 0u);
}

// The two commonest start-up failures: the alias names an empty folder or one that is missing.
// The table files' driver tidies up on the way and catches an error of its own meanwhile.
TEST(ErrorReport, TheAddressOfAFailedOpenIsWhereItsErrorWasRaised)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const std::string folders[] = {empty.path().toStdString(), empty.path().toStdString() + "/missing"};
    for (const std::string& folder : folders) {
        quintptr site = 0;
        try {
            engine::Session& session = engine::standardSession();
            session.open(session.locationOf(folder), stock::kTableName);
            ADD_FAILURE() << folder << " opened";
        } catch (const std::exception& error) {
            site = throwSiteOf(error);
        }
        EXPECT_NE(site, 0u) << folder;
    }
}
