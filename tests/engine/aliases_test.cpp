// The alias file: what an alias is stored as reads back the same, and what could not is refused.
// The addresses are read as the session's drivers read them.
#include "testsupport.h"

#include <engine/addresspassword.h>
#include <engine/aliases.h>
#include <engine/engineerror.h>
#include <engine/pg/pgaddress.h>
#include <engine/pg/pgdriver.h>
#include <engine/session.h>
#include <engine/sqlite/sqlitedriver.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <iterator>
#include <map>
#include <tuple>

namespace {

using engine::AliasRegistry;
using engine::Location;
using engine::PgDriver;
using engine::SqliteDriver;

// Parsing the address can itself refuse it with an EngineError, before any registry sees it, as
// the password test below relies on.
Location locationOf(const std::string& text)
{
    return testsupport::testSession().locationOf(text);
}

TEST(Aliases, whatIsDefinedReadsBackTheSame)
{
    QTemporaryDir directory;
    // No aliases.ini exists in the new folder yet, so the first define has to work from a missing
    // file.
    AliasRegistry registry(directory.filePath(QStringLiteral("aliases.ini")).toStdString());
    const std::vector<std::pair<std::string, std::string>> accepted = {
        {"DBDEMOS", "/home/clerk/sklad"},
        {"Склад", "/srv/склад данные/2026"},
        {"x", "//server/share/sklad"},
        {"with space inside", "/a b/c;d#e=f"},
        {"MEM", "memory:demo"},
        {"SHOP", "postgresql://db.shop.local:5432/stock?sslmode=require"},
        {"SHOP2", "postgres://clerk@db/stock"},
    };
    // All the aliases go into one file, so each definition is also made on top of those before it.
    for (const auto& [name, location] : accepted) {
        SCOPED_TRACE(name);
        registry.define(name, locationOf(location));
        EXPECT_EQ(registry.addressOf(name), location);
    }
    // addressOf gives back only text. Parsing that text again has to find the same driver, or a
    // server alias would be opened as a folder.
    EXPECT_EQ(locationOf(registry.addressOf("SHOP")).driver, PgDriver::kName);
    EXPECT_EQ(registry.addressOf("dbdemos"), "/home/clerk/sklad") << "names ignore letter case";
}

TEST(Aliases, whatWouldNotReadBackTheSameIsRefused)
{
    QTemporaryDir directory;
    AliasRegistry registry(directory.filePath(QStringLiteral("aliases.ini")).toStdString());
    // Each row would come back altered from a file of name=location lines. "A=B" would split at
    // its first equals sign into A and "B=/tmp", a name starting with a bracket, semicolon or hash
    // would read as a section or a comment, outer blanks are trimmed on reading, and a line break
    // would start a section of its own.
    const std::vector<std::pair<std::string, std::string>> refused = {
        // clang-format off
        {"", "/tmp"},
        {"  ", "/tmp"},
        {" DBDEMOS", "/tmp"},
        {"DBDEMOS ", "/tmp"},
        {"A=B", "/tmp"},
        {"[Aliases]", "/tmp"},
        {";comment", "/tmp"},
        {"#comment", "/tmp"},
        {"DBDEMOS", ""},
        {"DBDEMOS", " /tmp"},
        {"DBDEMOS", "/tmp/ "},
        {"DBDEMOS", "/tmp\n[Other]"},
        {"DB\tDEMOS", "/tmp"},
        // clang-format on
    };
    for (const auto& [name, location] : refused) {
        SCOPED_TRACE("'" + name + "' -> '" + location + "'");
        try {
            // Reading the address and defining the alias share one try, so either may refuse,
            // provided the code and the opening words are the same.
            registry.define(name, locationOf(location));
            ADD_FAILURE() << "accepted";
        } catch (const engine::EngineError& error) {
            EXPECT_EQ(error.code(), engine::kInvalidAlias);
            // rfind with position 0 can match only at the start, so this tests for a prefix; what
            // follows the prefix is free to vary.
            EXPECT_EQ(std::string(error.what()).rfind("Invalid alias definition: ", 0), 0u) << error.what();
        }
    }
    EXPECT_TRUE(registry.aliases().empty()) << "nothing was written";
}

// A server address is told from a folder in either of libpq's forms, its scheme in any letter
// case; libpq itself reads only a lower-case scheme.
TEST(Aliases, serverAddressesAreToldFromFoldersInEitherForm)
{
    // Only the scheme is lowered, and "Postgres" stays the shorter "postgres". The keyword form is
    // kept to the letter, leading blank included. A text starting with a slash is a folder even
    // with a scheme or an equals sign inside, and "склад=1" shows that an equals sign alone does
    // not make a server address.
    const std::vector<std::tuple<std::string, const char*, std::string>> cases = {
        {"POSTGRESQL://clerk@db/stock", PgDriver::kName, "postgresql://clerk@db/stock"},
        {"Postgres://db/stock", PgDriver::kName, "postgres://db/stock"},
        {"host=db dbname=stock", PgDriver::kName, "host=db dbname=stock"},
        {" dbname = stock", PgDriver::kName, " dbname = stock"},
        {"/srv/postgresql://x", SqliteDriver::kName, "/srv/postgresql://x"},
        {"/data/a=b", SqliteDriver::kName, "/data/a=b"},
        {"склад=1", SqliteDriver::kName, "склад=1"},
    };
    for (const auto& [text, driver, address] : cases) {
        SCOPED_TRACE(text);
        const Location location = locationOf(text);
        EXPECT_EQ(location.driver, driver);
        EXPECT_EQ(location.address, address);
    }
}

// A password in the alias file could be read by anyone who can read the file; the refusal shows
// the address with the password hidden, in whatever form the address holds it.
TEST(Aliases, serverAddressWithAPasswordIsRefusedAndShownWithoutIt)
{
    // The mask is four stars whatever the password's length, and the rest of the text keeps its
    // spelling. %77 is an encoded "w", so "pass%77ord" is the password key too. In the keyword
    // form a quoted or backslashed blank belongs to the value, so hiding must not stop at it and
    // leave "cret" showing. A quote never closed runs to the end and is shown closed, a stray word
    // does not end the search, and a repeated key is hidden each time.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"postgresql://clerk:s3cret@db/stock", "postgresql://clerk:****@db/stock"},
        {"Postgres://clerk:s3cret@db/stock", "Postgres://clerk:****@db/stock"},
        {"postgres://clerk:s3cret@db:5432/stock?sslmode=require",
         "postgres://clerk:****@db:5432/stock?sslmode=require"},
        {"postgresql://db/stock?password=s3cret", "postgresql://db/stock?password=****"},
        {"postgresql://db/stock?sslmode=disable&PASSWORD=s3cret&user=u",
         "postgresql://db/stock?sslmode=disable&PASSWORD=****&user=u"},
        {"postgresql://db/stock?pass%77ord=s3cret", "postgresql://db/stock?pass%77ord=****"},
        {"postgresql://db/stock?sslpassword=s3cret", "postgresql://db/stock?sslpassword=****"},
        {"host=db password=s3cret dbname=stock", "host=db password=**** dbname=stock"},
        {"host=db dbname=d PASSWORD=s3cret", "host=db dbname=d PASSWORD=****"},
        {"host=db Password = s3cret", "host=db Password = ****"},
        {"host=db password='s3 cr\\'et' dbname=stock", "host=db password='****' dbname=stock"},
        {"host=db password=s3\\ cret", "host=db password=****"},
        {"host=db password='s3cret", "host=db password='****'"},
        {"host=db junk password=s3cret", "host=db junk password=****"},
        {"password=s3cret password=s3cret", "password=**** password=****"},
    };
    for (const auto& [address, shown] : refused) {
        SCOPED_TRACE(address);
        EXPECT_TRUE(engine::holdsPassword(address));
        EXPECT_EQ(engine::withoutPassword(address), shown);
        try {
            locationOf(address);
            ADD_FAILURE() << "accepted";
        } catch (const engine::EngineError& error) {
            EXPECT_EQ(error.code(), engine::kInvalidAlias);
            // The masked text goes through serverAddress as well, and its result is dereferenced,
            // so a row added here must still read as a server address once masked.
            EXPECT_EQ(std::string(error.what()),
                      std::string(engine::kPasswordInAddressText) + "\nServer: " + *engine::serverAddress(shown));
        }
    }
    // An empty password is no password, whether written "clerk:@", left blank or quoted. A
    // passfile only names a file, and in "db/a:b@c" the colon comes after the slash, so it belongs
    // to the database name and not to a user.
    for (const std::string address :
         {"postgresql://clerk@db/stock", "postgresql://clerk:@db/stock", "postgresql://db/stock?passfile=/p",
          "postgresql://db/a:b@c", "host=db passfile=/p dbname=stock", "host=db password= ", "password=''",
          "/home/clerk/sklad"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(engine::holdsPassword(address));
        EXPECT_EQ(engine::withoutPassword(address), address);
    }
}

TEST(Aliases, rewritingKeepsEveryOtherLineAndTheLastDefinitionCounts)
{
    QTemporaryDir directory;
    const std::string path = directory.filePath(QStringLiteral("aliases.ini")).toStdString();
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the registry reads it.
    std::ofstream(path) << "; Sklad's aliases\n[Other]\nkey=value\n\n[Aliases]\n# the shop\nDBDEMOS=/old\n"
                           "dbdemos = /older \nSHOP=/shop\n\n[Later]\nx=1\n";
    AliasRegistry registry(path);
    // Both spellings are one alias: the later line wins over "/old", and the blanks around its
    // name and value are dropped.
    EXPECT_EQ(registry.addressOf("DBDEMOS"), "/older");
    EXPECT_EQ(registry.aliases().size(), 2u);

    registry.define("DBDEMOS", locationOf("/new"));
    std::ifstream file(path);
    const std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Both old lines are gone and the new one stands after SHOP, ahead of the blank line that
    // closes the section. Added at the end of the file instead, it would fall under [Later].
    EXPECT_EQ(contents, "; Sklad's aliases\n[Other]\nkey=value\n\n[Aliases]\n# the shop\nSHOP=/shop\n"
                        "DBDEMOS=/new\n\n[Later]\nx=1\n");
}

// The user's file over the system-wide ones, the first of those over the next; a system-wide
// location may name the user's data directory.
TEST(Aliases, systemWideAliasesLieBeneathTheUsersOwn)
{
    QTemporaryDir directory;
    const auto file = [&](const char* name, const std::string& contents) {
        const std::string path = directory.filePath(QString::fromLatin1(name)).toStdString();
        std::ofstream(path) << contents;
        return path;
    };
    const std::string user = file("user.ini", "[Aliases]\nSHOP=/user/shop\n");
    const std::string first = file("first.ini", "[Aliases]\ndbdemos=$XDG_DATA_HOME/sklad\nshop=/first/shop\n");
    const std::string second =
        file("second.ini", "[Aliases]\nDBDEMOS=/second/sklad\nOTHER=$XDG_DATA_HOMEx\nLAST=/second/last\n");
    // The environment belongs to the whole process, so the old value is kept for the last line.
    // EXPECT checks do not leave the test, so a failed one still gets there.
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/home/clerk/data");
    AliasRegistry registry(user, {first, second});
    // Names keep the spelling of the file that wins: "dbdemos" from the first file hides DBDEMOS
    // of the second, and the user's SHOP hides "shop". In "$XDG_DATA_HOMEx" the name runs on, so
    // it is another variable's and stays as written.
    const std::map<std::string, std::string> expected = {
        {"dbdemos", "/home/clerk/data/sklad"},
        {"SHOP", "/user/shop"},
        {"OTHER", "$XDG_DATA_HOMEx"},
        {"LAST", "/second/last"},
    };
    EXPECT_EQ(registry.aliases(), expected);
    EXPECT_EQ(registry.definingFile("DBDEMOS"), first);
    EXPECT_EQ(registry.definingFile("shop"), user);
    // An unknown name yields an empty path rather than an exception.
    EXPECT_EQ(registry.definingFile("NONE"), "");

    registry.define("DBDEMOS", locationOf("/mine"));
    EXPECT_EQ(registry.addressOf("DBDEMOS"), "/mine");
    EXPECT_EQ(registry.definingFile("DBDEMOS"), user);
    // Read alone, the user's file holds SHOP and the new DBDEMOS. Had the merged view been written
    // back, OTHER and LAST would make it four.
    EXPECT_EQ(AliasRegistry(user).aliases().size(), 2u) << "only the user's file was written";
    qputenv("XDG_DATA_HOME", previous);
}

}  // namespace
