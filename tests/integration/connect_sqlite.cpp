// A real connect and disconnect through unixODBC against the SQLite ODBC
// driver: by data source name, and by the driver name the engine asks for
// (registered here for the SQLite driver).
#include <fstream>

#include "unit/connect/library.h"

namespace {

// Connects and disconnects through the engine's ipconnect and ipdisconnect with a real driver
// underneath. The suite shares one ODBC set-up holding a data source and a driver entry, both for
// SQLite. The two successful routes differ only in their options and go through roundTrip, which
// checks the connection record while connected and its removal afterwards; the failing route
// checks that neither record nor environment is left.
class SqliteConnect : public conntest::Engine {
 protected:
  const char* backend() const override { return "odbc"; }
  static void SetUpTestSuite() {
    odbc = new fixtures::OdbcEnv(/*withImpala=*/false);
    database = odbc->addSqliteDsn("lite");
    // Appended, so the entries already in the file stay. The temporary stream closes at the end of
    // this statement, which puts the entry on disk before any test connects.
    std::ofstream(odbc->dir() + "/odbcinst.ini", std::ios::app)
        << "[Cloudera ODBC Driver for Impala]\nDriver=" << fixtures::kSqliteDriver << "\n\n";
  }
  static void TearDownTestSuite() {
    delete odbc;
    odbc = nullptr;
  }
  // Connects, checks what the driver told, and disconnects again.
  void roundTrip(conntest::Library& lib) {
    ASSERT_EQ(ipconnect(&lib.context), 0) << std::string(lib.message, lib.context.diag.messageLength > 0
                                                                         ? lib.context.diag.messageLength
                                                                         : 0);
    // Refers into the live record, which is gone after ipdisconnect, so r must not be used beyond
    // that call.
    const ConnectionRecord& r = *lib.record();
    EXPECT_NE(r.connection, nullptr);
    EXPECT_NE(r.immStmt, nullptr);
    EXPECT_GT(r.serverVersion, 3.0) << conntest::text(r.serverVersionText);
    EXPECT_EQ(r.varcharCapable, 1);
    EXPECT_NE(conntest::text(r.driverName), " ");
    EXPECT_NE(conntest::text(r.driverVersionText), " ");
    EXPECT_NE(block()->odbcEnvironment, nullptr);
    // Counts this connection as the one open, so that its disconnect is the last and the shared
    // environment goes with it.
    ecb->openConnections = 1;
    EXPECT_EQ(ipdisconnect(&lib.context), 0);
    EXPECT_EQ(block()->odbcEnvironment, nullptr);
    EXPECT_EQ(lib.record(), nullptr);
  }
  static fixtures::OdbcEnv* odbc;
  static std::string database;
};
fixtures::OdbcEnv* SqliteConnect::odbc = nullptr;
std::string SqliteConnect::database;

TEST_F(SqliteConnect, ByDataSourceName) {
  auto& lib = library("DATASRC=lite");
  roundTrip(lib);
}

TEST_F(SqliteConnect, ByTheVendorDriverName) {
  // The driver name alone names no database file, so the path is passed on as a connection option;
  // by data source name, the DSN supplies it.
  auto& lib = library("SERVER=localhost CONOPTS='Database=" + database + "'");
  roundTrip(lib);
}

TEST_F(SqliteConnect, UnknownDataSourceFailsWithTheDriverManagersText) {
  auto& lib = library("DATASRC=nosuch");
  EXPECT_EQ(ipconnect(&lib.context), static_cast<StatusCode>(0x80201803));
  ASSERT_EQ(standin::lastMsgArgs().size(), 1u);
  EXPECT_NE(standin::lastMsgArgs()[0].text().find("Data source name not found"), std::string::npos)
      << standin::lastMsgArgs()[0].text();
  // The failed connect has cleaned up after itself, so no ipdisconnect follows.
  EXPECT_EQ(lib.record(), nullptr);
  EXPECT_EQ(block()->odbcEnvironment, nullptr);
}

}  // namespace
