// TLS to a server with sslmode=verify-full: a private certificate authority on loopback. The
// engine opens a table only on the server whose certificate that authority signed for the name
// it dials; a certificate for another name, or one of another authority, is refused before any
// login is sent.
#include "ownserver.h"
#include "testsupport.h"

#include <engine/engineerror.h>
#include <engine/pg/pgconnection.h>
#include <engine/pg/pgdriver.h>
#include <engine/session.h>
#include <engine/sql/sqltext.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// A certificate authority of the test's own, and a server certificate it signed for localhost.
class Authority {
public:
    Authority()
    {
        std::ofstream(path("names.ext")) << "subjectAltName=DNS:localhost\n";
        m_made = openssl("req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=ca -keyout ca.key -out ca.crt")
                 && openssl("req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=other -keyout other.key -out "
                            "other.crt")
                 && openssl("req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout server.key -out server.csr")
                 && openssl("x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2"
                            " -extfile names.ext -out server.crt");
        handToServer();
    }
    bool isMade() const { return m_made; }
    std::string path(const std::string& file) const { return m_dir.path().toStdString() + "/" + file; }

private:
    bool openssl(const std::string& arguments) const
    {
        const std::string command = "cd '" + m_dir.path().toStdString() + "' && openssl " + arguments + " 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }
    // The server reads its key only when the key is its own and no one else's: where the tests
    // run as root, the server runs as postgres.
    void handToServer() const
    {
        const passwd* server = ::getuid() == 0 ? ::getpwnam("postgres") : nullptr;
        for (const char* file : {"", "server.key", "server.crt"}) {
            if (server != nullptr && ::chown(path(file).c_str(), server->pw_uid, server->pw_gid) != 0) {
                ADD_FAILURE() << "cannot hand " << file << " to the server";
            }
        }
    }

    QTemporaryDir m_dir;
    bool m_made = false;
};

// The server's address dialled by `host`, checked against `authority`'s certificate.
engine::Location verified(const engine::Location& plain, const std::string& host, const std::string& authority)
{
    const std::size_t start = plain.address.find('@') + 1;
    const std::size_t end = plain.address.find(':', start);
    std::string address = plain.address;
    address.replace(start, end - start, host);
    return {plain.driver, address + "?sslmode=verify-full&sslrootcert=" + authority};
}

TEST(Tls, verifyFullReachesOnlyTheServerItsAuthoritySignedFor)
{
    Authority authority;
    ASSERT_TRUE(authority.isMade()) << "openssl could not make the certificates";
    testsupport::OwnServer server;
    ASSERT_TRUE(server.isUp());
    {
        engine::PgConnection admin(server.location().address, {});
        admin.runScript("ALTER SYSTEM SET ssl_cert_file = " + engine::sqlLiteral(authority.path("server.crt")));
        admin.runScript("ALTER SYSTEM SET ssl_key_file = " + engine::sqlLiteral(authority.path("server.key")));
        admin.runScript("ALTER SYSTEM SET ssl = on");
    }
    ASSERT_TRUE(server.stop() && server.restart());
    testsupport::createGoodsTable(server.location(), {{"Гвозди", 1, 2}});

    const engine::Location good = verified(server.location(), "localhost", authority.path("ca.crt"));
    const auto table = testsupport::testSession().open(good, stock::kTableName);
    EXPECT_EQ(testsupport::allRows(*table).size(), 1u);
    engine::PgConnection session(good.address, {});
    EXPECT_EQ(engine::asInteger(
                  session.run("SELECT ssl::int::int8 FROM pg_stat_ssl WHERE pid = pg_backend_pid()", {}, {}).scalar()),
              1);

    for (const engine::Location& bad : {verified(server.location(), "127.0.0.1", authority.path("ca.crt")),
                                        verified(server.location(), "localhost", authority.path("other.crt"))}) {
        SCOPED_TRACE(bad.address);
        EXPECT_THROW(testsupport::testSession().open(bad, stock::kTableName), engine::EngineError);
    }
}

}  // namespace
