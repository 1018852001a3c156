// Driver choice and connection strings: one table over the vendor paths, the
// environment, the options and the Part-independent safety rules (braced
// values, a string that never outgrows its buffer).
#include <map>
#include <optional>

#include "frame/statuscodes.h"
#include "unit/connect/library.h"

namespace {
using conntest::text;

// setEnv relies on this order, which is that of the fields of Env.
constexpr const char* kEnvNames[] = {"ZAV_IMPALA_USE_DATADIRECT", "ZAV_IMPALA_DRIVER_VENDOR",
                                     "ZAV_IMPALA_DRIVER_VERSION"};
// The empty initializers let a table row name just the leading values: {"yes"} sets the first, and
// {std::nullopt, "mapr"} skips to the vendor.
struct Env {
  std::optional<std::string> useDataDirect{}, vendor{}, version{};
};

class ConnString : public conntest::Engine {
 protected:
  // Hands over all three variables, also those without a value, so that a case does not run with
  // what an earlier one set.
  void setEnv(const Env& env) {
    standin::setEnv(kEnvNames[0], env.useDataDirect);
    standin::setEnv(kEnvNames[1], env.vendor);
    standin::setEnv(kEnvNames[2], env.version);
  }
  // Builds the string of a library and frees the record's copies again.
  StatusCode build(conntest::Library& lib, int32_t vendor, std::string& out) {
    ConnectionRecord record{};
    StatusCode rc = buildconnstring(&record, lib.lib(), vendor, ecb->pool);
    // The text is copied out before the record's strings are freed, because freeing resets
    // connString. After a refused build it is empty.
    out = text(record.connString);
    freeconnstrings(ecb->pool, &record);
    return rc;
  }
};

// The prefixes of vendors 1, 2 and 3, in this order. HOST and PORT are not part of them and are
// added by each case.
const std::string kCloudera = "DRIVER=Cloudera ODBC Driver for Impala;";
const std::string kDataDirect = "DRIVER=DataDirect 7.1 Impala Wire Protocol;UseCurrentSchema=1;";
const std::string kMapR = "DRIVER=MapR Impala ODBC Driver;";

// The vendor is checked in each case, the expected string just when rc is 0. Refused cases
// therefore leave it empty.
struct Case {
  const char* name;
  Env env;
  std::string options;
  int32_t vendor;
  std::string expected;
  StatusCode rc = 0;
};

// Longer than the driver version may be: 40 characters go in and the string shows the first 30.
// Behind "MAPR" it makes a vendor that is still recognised by its beginning.
const std::string kLong(40, 'V');

// The DRIVER_VENDOR option comes first, then the vendor variable, then the DataDirect variable.
// USE_DATADIRECT=NO does not override a YES in the environment. Values of one character count as
// not given, so vendor "M" leaves the choice to the next rule and version "8" falls back to 7.1,
// as does a version holding a ';'. A principal is split at its last '/' and its last '@': a/b/c@R
// gives service a/b, host c and realm R. A slash at the very start does not split.
const Case kCases[] = {
    // the Part's own examples
    {"ServerWithSchema", {}, "SERVER=h SCHEMA=s", 1, kCloudera + "HOST=h;PORT=21050;DATABASE=s;"},
    {"DsnDataDirect", {"yes"}, "DATASRC=d SCHEMA=s", 2, "DSN=d;UseCurrentSchema=1;DATABASE=s;"},
    // environment: short, one-character, over-long values and precedence
    {"UseDataDirectY", {"Y"}, "SERVER=h", 1, kCloudera + "HOST=h;PORT=21050;"},
    {"UseDataDirectNo", {"NO"}, "SERVER=h", 1, kCloudera + "HOST=h;PORT=21050;"},
    {"UseDataDirectYesPrefix", {"yes please"}, "SERVER=h", 2, kDataDirect + "HOST=h;PORT=21050;"},
    {"VendorBeatsUseDataDirect", {"YES", "mapr"}, "SERVER=h", 3, kMapR + "HOST=h;PORT=21050;"},
    {"VendorCloudera", {"YES", "cloudera"}, "SERVER=h", 1, kCloudera + "HOST=h;PORT=21050;"},
    {"VendorUnknown", {std::nullopt, "somebody"}, "SERVER=h", 1, kCloudera + "HOST=h;PORT=21050;"},
    {"VendorPrefix", {std::nullopt, "PROGRESS9"}, "SERVER=h", 2, kDataDirect + "HOST=h;PORT=21050;"},
    {"VendorOneChar", {"YES", "M"}, "SERVER=h", 2, kDataDirect + "HOST=h;PORT=21050;"},
    {"VendorOverLong", {std::nullopt, "MAPR" + kLong}, "SERVER=h", 3, kMapR + "HOST=h;PORT=21050;"},
    {"DriverVersion", {"YES", std::nullopt, "8.0"}, "SERVER=h", 2,
     "DRIVER=DataDirect 8.0 Impala Wire Protocol;UseCurrentSchema=1;HOST=h;PORT=21050;"},
    {"DriverVersionOneChar", {"YES", std::nullopt, "8"}, "SERVER=h", 2, kDataDirect + "HOST=h;PORT=21050;"},
    {"DriverVersionOverLong", {"YES", std::nullopt, kLong}, "SERVER=h", 2,
     "DRIVER=DataDirect " + std::string(30, 'V') + " Impala Wire Protocol;UseCurrentSchema=1;HOST=h;PORT=21050;"},
    {"DriverVersionCannotAddAttributes", {"YES", std::nullopt, "8;X=1"}, "SERVER=h", 2,
     kDataDirect + "HOST=h;PORT=21050;"},
    // options over the environment
    {"OptionVendorProgress", {std::nullopt, "mapr"}, "SERVER=h DRIVER_VENDOR=progress", 2,
     kDataDirect + "HOST=h;PORT=21050;"},
    {"OptionVendorMapR", {"YES"}, "SERVER=h DRIVER_VENDOR=MAPR", 3, kMapR + "HOST=h;PORT=21050;"},
    {"OptionUseDataDirectYes", {}, "SERVER=h USE_DATADIRECT=YES", 2, kDataDirect + "HOST=h;PORT=21050;"},
    {"OptionUseDataDirectNoKeepsEnv", {"YES"}, "SERVER=h USE_DATADIRECT=NO", 2, kDataDirect + "HOST=h;PORT=21050;"},
    // DSN against SERVER, PORT
    {"DsnAndServer", {}, "DATASRC=d SERVER=h", 1, "", IMP_DSN_WITH_SERVER},
    {"DsnIgnoresPort", {}, "DATASRC=d PORT=7", 1, "DSN=d;"},
    {"PortAlone", {}, "PORT=7", 1, "PORT=7;"},
    {"NoOptionsGiven", {}, "", 1, ""},
    {"DsnWithDatabase", {}, "DATASRC=d DATABASE=a", 1, "DSN=d;DATABASE=a;"},
    {"DatabaseAndSchema", {}, "SERVER=h DATABASE=a SCHEMA=b", 1, kCloudera + "HOST=h;PORT=21050;DATABASE=b;"},
    // credentials and Kerberos
    {"UserAndPassword", {}, "SERVER=h USER=u PWD=p", 1, kCloudera + "HOST=h;PORT=21050;UID=u;PWD=p;"},
    {"UserWithPrincipal", {}, "SERVER=h USER=u IMPALA_PRINCIPAL=impala/h@R", 1, "", IMP_PRINCIPAL_WITH_USER},
    {"PasswordWithHdfsPrincipal", {}, "SERVER=h PWD=p HDFS_PRINCIPAL=hdfs/h@R", 1, "", IMP_PRINCIPAL_WITH_USER},
    {"Kerberos", {}, "SERVER=h IMPALA_PRINCIPAL=impala/h@R", 1,
     kCloudera + "HOST=h;PORT=21050;AuthMech=1;KrbServiceName=impala;KrbFQDN=h;KrbRealm=R;"},
    {"KerberosMapR", {std::nullopt, "MAPR"}, "SERVER=h IMPALA_PRINCIPAL=impala/h@R", 3,
     kMapR + "HOST=h;PORT=21050;AuthMech=1;KrbServiceName=impala;KrbFQDN=h;KrbRealm=R;"},
    {"KerberosTwoSlashes", {}, "IMPALA_PRINCIPAL=a/b/c@R", 1, "AuthMech=1;KrbServiceName=a/b;KrbFQDN=c;KrbRealm=R;"},
    {"KerberosNoHost", {}, "IMPALA_PRINCIPAL=impala@R", 1, "AuthMech=1;KrbServiceName=impala;KrbRealm=R;"},
    {"KerberosTwoAts", {}, "IMPALA_PRINCIPAL=a@b@c", 1, "AuthMech=1;KrbServiceName=a@b;KrbRealm=c;"},
    {"KerberosServiceOnly", {}, "IMPALA_PRINCIPAL=impala", 1, "AuthMech=1;KrbServiceName=impala;"},
    {"KerberosLeadingSlash", {}, "IMPALA_PRINCIPAL=/h@R", 1, "AuthMech=1;KrbServiceName=/h;KrbRealm=R;"},
    {"KerberosAtBeforeSlash", {}, "IMPALA_PRINCIPAL=a@b/c", 1, "AuthMech=1;KrbServiceName=a@b;KrbFQDN=;KrbRealm=b/c;"},
    {"KerberosDataDirect", {"YES"}, "SERVER=h IMPALA_PRINCIPAL=impala/h@R", 2, kDataDirect + "HOST=h;PORT=21050;"},
    // the user's options go last, verbatim
    {"Conopts", {}, "SERVER=h CONOPTS='a=1;b=2'", 1, kCloudera + "HOST=h;PORT=21050;a=1;b=2;"},
    // values that would split into further attributes are braced
    {"PasswordBraced", {}, "SERVER=h USER=u PWD='p;w}d'", 1, kCloudera + "HOST=h;PORT=21050;UID=u;PWD={p;w}}d};"},
    {"SchemaBraced", {}, "DATASRC=d SCHEMA='x;UID=evil'", 1, "DSN=d;DATABASE={x;UID=evil};"},
};

class ConnStringCases : public ConnString, public ::testing::WithParamInterface<Case> {};

TEST_P(ConnStringCases, VendorAndString) {
  const Case& c = GetParam();
  setEnv(c.env);
  auto& lib = library(c.options);
  // The vendor found here goes on into the build, as the prefix and the Kerberos attributes depend
  // on it: DataDirect gets none of the latter.
  const int32_t vendor = getdrivervendor(lib.lib());
  EXPECT_EQ(vendor, c.vendor);
  std::string out;
  EXPECT_EQ(build(lib, vendor, out), c.rc);
  if (c.rc == 0) {
    EXPECT_EQ(out, c.expected);
  }
}
INSTANTIATE_TEST_SUITE_P(Table, ConnStringCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnString, DatabaseMovesIntoSchemaOnceAndForAll) {
  setEnv({});
  auto& lib = library("SERVER=h DATABASE=a");
  std::string first, second;
  const size_t before = standin::calls().size();
  ASSERT_EQ(build(lib, 1, first), 0);
  // The first build has changed the library's option table, so the second one finds a schema and
  // no database, and must still give the same string.
  ASSERT_EQ(build(lib, 1, second), 0);  // a retry neither moves again nor warns
  EXPECT_EQ(first, kCloudera + "HOST=h;PORT=21050;DATABASE=a;");
  EXPECT_EQ(second, first);
  EXPECT_EQ(hostCalls(before, "svcPutMsg"), std::vector<std::string>{});
  EXPECT_EQ(lib.lib()->table[libopt::kSchema].present, 1);
  EXPECT_EQ(lib.lib()->table[libopt::kDatabase].present, 0);
  // The value moves along with the present flag. Whoever reads the options after a build has to
  // look for the database under kSchema.
  EXPECT_EQ(text(lib.lib()->table[libopt::kSchema].value->slot[0]), "a");
}

TEST_F(ConnString, DatabaseBesideSchemaWarnsAndKeepsBoth) {
  setEnv({});
  auto& lib = library("SERVER=h DATABASE=a SCHEMA=b");
  std::string out;
  const size_t before = standin::calls().size();
  ASSERT_EQ(build(lib, 1, out), 0);
  // When both are given the schema wins in the string, as the DatabaseAndSchema case shows.
  // Nothing is moved then: the user gets one warning and DATABASE stays present.
  EXPECT_EQ(hostCalls(before, "svcPutMsg"), std::vector<std::string>{"svcPutMsg 1027:14"});
  EXPECT_EQ(lib.lib()->table[libopt::kDatabase].present, 1);
}

TEST_F(ConnString, CopiesAreTheDbmsTextsAndDsnLeavesPortEmpty) {
  setEnv({});
  auto& lib = library("DATASRC=d USER=u PWD=p SCHEMA=s SQL_FUNCTIONS=ALL CONOPTS='x=1'");
  ConnectionRecord record{};
  ASSERT_EQ(buildconnstring(&record, lib.lib(), 1, ecb->pool), 0);
  EXPECT_EQ(text(record.user), "u");
  EXPECT_EQ(text(record.password), "p");
  EXPECT_EQ(text(record.dsn), "d");
  EXPECT_EQ(text(record.schema), "s");
  EXPECT_EQ(text(record.sqlFunctions), "ALL");
  EXPECT_EQ(text(record.conopts), "x=1");
  // With a DSN the server and port are null pointers, not empty texts, and the default port is not
  // filled in.
  EXPECT_EQ(record.port.text, nullptr);
  EXPECT_EQ(record.server.text, nullptr);
  // The record's string has room for its text and the NUL and no more, so nothing can be appended
  // to it in place.
  EXPECT_EQ(record.connString.capacity, record.connString.length + 1);
  EXPECT_EQ(record.connString.text[record.connString.length], '\0');
  freeconnstrings(ecb->pool, &record);
  // Freeing also resets the pointers and capacities, which keeps a record that is still in use
  // from pointing into returned blocks.
  EXPECT_EQ(record.user.text, nullptr);
  EXPECT_EQ(record.connString.capacity, 0);
}

TEST_F(ConnString, LongValuesNeverPassTheBufferNorReachTheDriverCut) {
  setEnv({});
  // A string the buffer cannot hold whole is refused, never handed on cut.
  auto& lib = library("SERVER=" + std::string(700, 'h') + " CONOPTS='" + std::string(700, 'c') + "' USER=u");
  std::string out;
  EXPECT_EQ(build(lib, 1, out), IMP_BAD_FUNCTION_REQUEST);
  EXPECT_EQ(out, "");
  // With 39 characters of prefix, 5 for "HOST=", 12 for the port with its separators and the final
  // ";", this comes to 957 characters and fits.
  auto& fits = library("SERVER=" + std::string(700, 'h') + " CONOPTS='" + std::string(200, 'c') + "'");
  ASSERT_EQ(build(fits, 1, out), 0);
  EXPECT_EQ(out, kCloudera + "HOST=" + std::string(700, 'h') + ";PORT=21050;" + std::string(200, 'c') + ";");
  // "DSN=d;", the options and ";": 1023 characters fill the buffer with its
  // NUL and are taken whole; one more would be cut.
  auto& whole = library("DATASRC=d CONOPTS='" + std::string(1016, 'c') + "'");
  ASSERT_EQ(build(whole, 1, out), 0);
  EXPECT_EQ(out, "DSN=d;" + std::string(1016, 'c') + ";");
  auto& over = library("DATASRC=d CONOPTS='" + std::string(1017, 'c') + "'");
  EXPECT_EQ(build(over, 1, out), IMP_BAD_FUNCTION_REQUEST);
}

TEST_F(ConnString, PrefixWithoutServerHasAnEmptyHost) {
  setEnv({});
  auto& lib = library("DATASRC=d");
  char out[128];
  // The result is the length written without the NUL: the 39 characters of the driver part and 6
  // for "HOST=;". The data source name plays no part in it.
  EXPECT_EQ(printdriverprefix(lib.lib(), 1, out, sizeof out), int32_t(kCloudera.size() + 6));
  EXPECT_EQ(std::string(out), kCloudera + "HOST=;");
  // A vendor number with no driver of its own writes no prefix and returns 0.
  EXPECT_EQ(printdriverprefix(lib.lib(), 4, out, sizeof out), 0);
  // A small room is filled and ended, never passed.
  std::memset(out, '#', sizeof out);
  // Of a room of 10, nine characters are text and the tenth is the NUL. The result is what was
  // written, not the length the whole prefix would have had, so it does not reveal a cut.
  EXPECT_EQ(printdriverprefix(lib.lib(), 3, out, 10), 9);
  EXPECT_EQ(std::string(out), "DRIVER=Ma");
  EXPECT_EQ(out[10], '#');
}

TEST_F(ConnString, EnvironmentIsReadThroughTheHost) {
  setEnv({"YES"});
  const size_t before = standin::calls().size();
  // Without a library there are no options to consult and the environment decides alone.
  EXPECT_EQ(getdrivervendor(nullptr), 2);
  // Both variables are read, although the first already says YES, because a vendor would override
  // it. The driver version is not asked for at this stage.
  EXPECT_EQ(hostCalls(before, "coreGetEnv"),
            (std::vector<std::string>{"coreGetEnv ZAV_IMPALA_USE_DATADIRECT", "coreGetEnv ZAV_IMPALA_DRIVER_VENDOR"}));
  // Without a session record the host's upper-case table folds the value.
  standin::setSession(false, 1, false);
  // Lower case is what makes this a test of the folding, as "YES" would match without it.
  setEnv({"yes"});
  EXPECT_EQ(getdrivervendor(nullptr), 2);
  // Puts the session record back, so that the teardown finds the host as the fixture set it up.
  standin::setSession(true, 1, false);
}

}  // namespace
