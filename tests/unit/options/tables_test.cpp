// The two option tables as built into an OptionSet, held against the rows the
// host and the other routines rely on.
#include <string>
#include <vector>

#include "options/options.h"
#include "options/optionstatus.h"
#include "unit/options/fakehost.h"

namespace {

// Pins the content of both option tables, row by row, as iplbotab and ipdsotab build them. The
// expected rows are written flat, with names and keywords joined by commas, and expectTable joins
// the built entries the same way before comparing. It also derives the three help ids from a set
// and a first message number, and checks that a new table holds no values. Credential marks and
// allocation failures are tested separately.
struct ExpectedRow {
  const char* names;  // comma-separated, keyword first
  uint32_t kind;
  int32_t valueClass;
  const char* keywords;
  uint32_t helpSet;
  uint32_t helpFirst;
};

// Position is part of the contract: callers index rows by number, as the description tests do with
// 1 for PWD and 34 for DRIVER_VENDOR. A row inserted in the middle shifts all those after it.
const ExpectedRow kLibname[] = {
    {"USER,UID", 0x20001, 3, "", 578, 1159},
    {"PWD,PASSWORD,PW,PASS,USING", 0x20021, 3, "", 578, 1099},
    {"DATASRC,DS,DSN", 0x20001, 3, "", 578, 1060},
    {"READBUFF,ROWSET_SIZE,ROWSET", 0x20001, 4, "", 578, 1126},
    {"SCHEMA,OWNER", 0x20001, 2, "", 578, 1129},
    {"STRINGDATES,STRDATES", 0x20001, -1, "", 578, 1138},
    {"DATABASE,DB", 0x20001, 3, "", 578, 1057},
    {"CONOPTS,CONNECT_OPTIONS", 0x20001, 3, "", 1027, 207},
    {"QUERY_TIMEOUT,TIMEOUT", 0x20001, -2, "", 578, 1114},
    {"TRACE", 0x20001, -1, "", 578, 1141},
    {"TRACEFILE", 0x20001, 3, "", 578, 1144},
    {"UPDATE_MULT_ROWS", 0x1, -1, "", 578, 1150},
    {"DELETE_MULT_ROWS", 0x1, -1, "", 578, 1075},
    {"QUOTE_CHAR", 0x1, 2, "", 578, 1117},
    {"CURSOR_TYPE,CURSOR", 0x40, 2, "FORWARD_ONLY,STATIC", 578, 1054},
    {"LOGIN_TIMEOUT", 0x20001, -2, "", 578, 1093},
    {"", 0x1, 2, "", 0, 0},
    {"DBSERVER_MAX_BYTES,DB_MAX_BYTES", 0x20001, -2, "", 578, 1072},
    {"DBCLIENT_MAX_BYTES,CLIENT_MAX_BYTES", 0x20001, -2, "", 578, 1063},
    {"IGNORE_READ_ONLY_COLUMNS,IGNORE_READONLY", 0x1, -1, "", 578, 1081},
    {"INSERTBUFF", 0x1, -2, "", 578, 1087},
    {"DUMMY_CONNECT", 0x40001, -1, "", 0, 0},
    {"SQL_FUNCTIONS", 0x1, 2, "", 578, 1135},
    {"SERVER,HOST,HOSTNAME", 0x20001, 3, "", 578, 1132},
    {"PORT,SERVICE,SERVICE_NAME", 0x20001, 2, "", 578, 1102},
    {"USE_DATADIRECT,USE_PROGRESS", 0x20001, -1, "", 1027, 219},
    {"BL_PORT,BLPORT,BULKLOAD_PORT", 0x41, -2, "", 578, 1039},
    {"BULKLOAD", 0x1, -1, "", 578, 1042},
    {"HDFS_PRINCIPAL,HDFS_KERBEROS_PRINCIPAL", 0x20001, 3, "", 1027, 222},
    {"BL_HOST,BLHOST,BULKLOAD_HOST", 0x1, 2, "", 578, 1036},
    {"IMPALA_PRINCIPAL,IMPALA_KERBEROS_PRINCIPAL", 0x20001, 3, "", 1027, 225},
    {"CONFIG,CFG,HD_CONFIG,CONFIGDIR,CFGDIR,HD_CONFIGDIR", 0x20001, 2, "", 1027, 228},
    {"ENVVAR", 0x40001, 2, "", 0, 0},
    {"PICKLIST", 0x40001, 2, "", 0, 0},
    {"DRIVER_VENDOR", 0x20040, 2, "CLOUDERA,DATADIRECT,PROGRESS,MAPR", 1027, 231},
    {"HDFS_TEMPDIR", 0x20001, 3, "", 1027, 234},
    {"SCRATCH_DB", 0x20001, 3, "", 1027, 237},
};

// The same keyword can differ between levels: SCHEMA is row 0 here but row 4 above, and
// HDFS_PRINCIPAL has value class 2 here but 3 above.
const ExpectedRow kDataSet[] = {
    {"SCHEMA", 0x8001, 2, "", 578, 1129},
    {"DBCOLS,DBCOLUMNS", 0x1, 2, "", 578, 1066},
    {"QUERY_TIMEOUT", 0x1, -2, "", 578, 1114},
    {"READBUFF,ROWSET_SIZE,ROWSET", 0x8001, 4, "", 578, 1126},
    {"INSERTBUFF", 0x1, -2, "", 578, 1087},
    {"CURSOR_TYPE,CURSOR", 0x40, 2, "FORWARD_ONLY,STATIC", 578, 1054},
    {"PARTITIONED_BY,PARTITION_BY,PARTITION", 0x2, 2, "", 1027, 240},
    {"DBZAVTYPE", 0x6, 2, "", 578, 1069},
    {"BL_PORT,BLPORT,BULKLOAD_PORT", 0x1, -2, "", 578, 1039},
    {"BULKLOAD", 0x8001, -1, "", 578, 1042},
    {"BL_DATAFILE", 0x1, 2, "", 578, 1006},
    {"BL_DELETE_DATAFILE", 0x8001, -1, "", 578, 1012},
    {"HDFS_PRINCIPAL,HDFS_KERBEROS_PRINCIPAL", 0x1, 2, "", 1027, 222},
    {"BL_HOST,BLHOST,BULKLOAD_HOST", 0x1, 2, "", 578, 1036},
    {"CONFIG,CFG,HD_CONFIG,CONFIGDIR,CFGDIR,HD_CONFIGDIR", 0x1, 2, "", 1027, 228},
    {"ENVVAR", 0x40001, 2, "", 0, 0},
    {"PICKLIST", 0x40001, 2, "", 0, 0},
    {"SCRATCH_DB", 0x1, 3, "", 1027, 237},
};

// A null item is joined as empty text, so null and empty look alike in the result; a count of 0
// gives an empty string.
std::string joined(const char* const* items, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::string(items[i] ? items[i] : "");
  return s;
}

// Returns void because the ASSERT macros leave the function with a plain return. The row count is
// checked before the loop, so a table of another size is not read past its end.
void expectTable(const OptionSet& set, const ExpectedRow* rows, int count) {
  ASSERT_NE(set.table, nullptr);
  ASSERT_EQ(set.rowCount, count);
  for (int r = 0; r < count; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    const OptionEntry& e = set.table[r];
    const ExpectedRow& x = rows[r];
    // Empty expected names stand for the unnamed row 16, which still counts one name whose pointer
    // is null. Code that walks the names has to allow for that; joined alone could not tell it
    // from an empty name.
    if (*x.names) {
      EXPECT_EQ(joined(e.names, e.nameCount), x.names);
    } else {
      EXPECT_EQ(e.nameCount, 1);
      EXPECT_EQ(e.names[0], nullptr);
    }
    EXPECT_EQ(e.kind, x.kind);
    EXPECT_EQ(e.valueClass, x.valueClass);
    EXPECT_EQ(joined(e.keywords, e.keywordCount), x.keywords);
    // The message number fills the low 11 bits, so it must stay below 2048. For USER, 578 << 11 is
    // 0x121000, and 1159 (0x487) makes 0x121487.
    uint32_t base = x.helpSet ? (x.helpSet << 11 | x.helpFirst) : 0;
    EXPECT_EQ(e.helpCategory, base);
    // Short and long help follow the first id by 1 and 2, but a row without help has 0 in all
    // three places, not 0, 1 and 2.
    EXPECT_EQ(e.helpShort, base ? base + 1 : 0);
    EXPECT_EQ(e.helpLong, base ? base + 2 : 0);
    // Building a table sets no values: rows start absent and without a value record, and defaults
    // are added later by iplbdflt and ipdsdflt.
    EXPECT_EQ(e.present, 0);
    EXPECT_EQ(e.value, nullptr);
    EXPECT_EQ(e.cleared56, 0);
  }
}

TEST(OptionTables, LibnameRowsAndCredentialMarks) {
  fakehost::Host host;
  fakehost::Level lib;
  ASSERT_EQ(iplbotab(&lib.set), 0);
  expectTable(lib.set, kLibname, 37);
  // Only USER and PWD are marked. Aliases such as UID or USING share the row of their keyword, so
  // they carry the mark as well.
  for (int r = 0; r < 37; ++r)
    EXPECT_EQ(lib.set.table[r].marks, r <= 1 ? kOptCredential : 0u) << "row " << r;
  // Help ids in the host's form: 0x1214NN for 578/1159, 0x2018CF for 1027/207.
  EXPECT_EQ(lib.set.table[0].helpCategory, 0x121487u);
  EXPECT_EQ(lib.set.table[7].helpCategory, 0x2018CFu);
}

TEST(OptionTables, DataSetRowsCarryNoCredentials) {
  fakehost::Host host;
  fakehost::Level ds;
  // Starting without a table means that a non-null one afterwards came from ipdsotab.
  ds.set.table = nullptr;
  ASSERT_EQ(ipdsotab(&ds.set), 0);
  expectTable(ds.set, kDataSet, 18);
  // This level has no USER or PWD row, so no row may carry a mark.
  for (int r = 0; r < 18; ++r) EXPECT_EQ(ds.set.table[r].marks, 0u) << "row " << r;
}

TEST(OptionTables, BuildFailures) {
  fakehost::Host host;
  // Both builders have the same signature, so a single loop can call them through one function
  // pointer type.
  for (auto build : {iplbotab, ipdsotab}) {
    fakehost::Level level;
    // The first allocation is the table itself, so the set must be left with a null table and a
    // row count of 0, which keeps later loops over its rows from running.
    level.pool.failAt = 1;
    EXPECT_EQ(build(&level.set), kStatusNoMemory);
    EXPECT_EQ(level.set.table, nullptr);
    EXPECT_EQ(level.set.rowCount, 0);
    // Only a non-zero status is required for a null set; the exact code is left open here.
    EXPECT_NE(build(nullptr), 0);
  }
}

}  // namespace
