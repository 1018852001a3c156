// The engine's two option tables: the 37 libname and 18 data set options,
// with names, kinds, value classes, allowed keywords and help message ids.
// The support module parses the user's text against the rows these builders
// lay into the OptionSet's pool.
#include <cstring>

#include "options/options.h"
#include "options/optionrows.h"
#include "options/optionstatus.h"

namespace {

// Holds the static description of each engine option and turns it into the live tables the option
// routines work on. iplbotab and ipdsotab hand their array to buildTable, which takes one block
// from the set's pool, links it into the set and fills one entry per row, in the same order.
// Position is the key: other code picks rows by index, such as libopt::kSchema and dsopt::kSchema,
// so moving a row changes which option that code reads. The two accessors give out the static rows
// themselves and need neither set nor pool.
constexpr const char* kCursorKeywords[] = {"FORWARD_ONLY", "STATIC"};
constexpr const char* kVendorKeywords[] = {"CLOUDERA", "DATADIRECT", "PROGRESS", "MAPR"};
constexpr std::span<const char* const> kNone{};

// Message sets for the help texts; buildTable passes one of them to optionHelpId with the row's
// first message number. A row with 0 in this place gets no help ids.
constexpr uint16_t kHost = 578;
constexpr uint16_t kEngine = 1027;

// Each macro expands to two initializers, the name list and its count: N2("USER", "UID") becomes
// {"USER", "UID"}, 2. The count drives the copy loop in buildTable, so an option with four names
// needs a macro of its own.
#define N1(a) {a}, 1
#define N2(a, b) {a, b}, 2
#define N3(a, b, c) {a, b, c}, 3
#define N5(a, b, c, d, e) {a, b, c, d, e}, 5
#define N6(a, b, c, d, e, f) {a, b, c, d, e, f}, 6

// The row without names holds index 16. Taking it out would move DBSERVER_MAX_BYTES from 17 to 16
// and shift each row after it.
constexpr OptionRowSpec kLibnameRows[] = {
    {N2("USER", "UID"), 0x20001, 3, kNone, kHost, 1159, true},
    {N5("PWD", "PASSWORD", "PW", "PASS", "USING"), 0x20021, 3, kNone, kHost, 1099, true},
    {N3("DATASRC", "DS", "DSN"), 0x20001, 3, kNone, kHost, 1060, false},
    {N3("READBUFF", "ROWSET_SIZE", "ROWSET"), 0x20001, 4, kNone, kHost, 1126, false},
    {N2("SCHEMA", "OWNER"), 0x20001, 2, kNone, kHost, 1129, false},
    {N2("STRINGDATES", "STRDATES"), 0x20001, -1, kNone, kHost, 1138, false},
    {N2("DATABASE", "DB"), 0x20001, 3, kNone, kHost, 1057, false},
    {N2("CONOPTS", "CONNECT_OPTIONS"), 0x20001, 3, kNone, kEngine, 207, false},
    {N2("QUERY_TIMEOUT", "TIMEOUT"), 0x20001, -2, kNone, kHost, 1114, false},
    {N1("TRACE"), 0x20001, -1, kNone, kHost, 1141, false},
    {N1("TRACEFILE"), 0x20001, 3, kNone, kHost, 1144, false},
    {N1("UPDATE_MULT_ROWS"), 0x1, -1, kNone, kHost, 1150, false},
    {N1("DELETE_MULT_ROWS"), 0x1, -1, kNone, kHost, 1075, false},
    {N1("QUOTE_CHAR"), 0x1, 2, kNone, kHost, 1117, false},
    {N2("CURSOR_TYPE", "CURSOR"), 0x40, 2, kCursorKeywords, kHost, 1054, false},
    {N1("LOGIN_TIMEOUT"), 0x20001, -2, kNone, kHost, 1093, false},
    {{}, 0, 0x1, 2, kNone, 0, 0, false},
    {N2("DBSERVER_MAX_BYTES", "DB_MAX_BYTES"), 0x20001, -2, kNone, kHost, 1072, false},
    {N2("DBCLIENT_MAX_BYTES", "CLIENT_MAX_BYTES"), 0x20001, -2, kNone, kHost, 1063, false},
    {N2("IGNORE_READ_ONLY_COLUMNS", "IGNORE_READONLY"), 0x1, -1, kNone, kHost, 1081, false},
    {N1("INSERTBUFF"), 0x1, -2, kNone, kHost, 1087, false},
    {N1("DUMMY_CONNECT"), 0x40001, -1, kNone, 0, 0, false},
    {N1("SQL_FUNCTIONS"), 0x1, 2, kNone, kHost, 1135, false},
    {N3("SERVER", "HOST", "HOSTNAME"), 0x20001, 3, kNone, kHost, 1132, false},
    {N3("PORT", "SERVICE", "SERVICE_NAME"), 0x20001, 2, kNone, kHost, 1102, false},
    {N2("USE_DATADIRECT", "USE_PROGRESS"), 0x20001, -1, kNone, kEngine, 219, false},
    {N3("BL_PORT", "BLPORT", "BULKLOAD_PORT"), 0x41, -2, kNone, kHost, 1039, false},
    {N1("BULKLOAD"), 0x1, -1, kNone, kHost, 1042, false},
    {N2("HDFS_PRINCIPAL", "HDFS_KERBEROS_PRINCIPAL"), 0x20001, 3, kNone, kEngine, 222, false},
    {N3("BL_HOST", "BLHOST", "BULKLOAD_HOST"), 0x1, 2, kNone, kHost, 1036, false},
    {N2("IMPALA_PRINCIPAL", "IMPALA_KERBEROS_PRINCIPAL"), 0x20001, 3, kNone, kEngine, 225, false},
    {N6("CONFIG", "CFG", "HD_CONFIG", "CONFIGDIR", "CFGDIR", "HD_CONFIGDIR"), 0x20001, 2, kNone, kEngine, 228,
     false},
    {N1("ENVVAR"), 0x40001, 2, kNone, 0, 0, false},
    {N1("PICKLIST"), 0x40001, 2, kNone, 0, 0, false},
    {N1("DRIVER_VENDOR"), 0x20040, 2, kVendorKeywords, kEngine, 231, false},
    {N1("HDFS_TEMPDIR"), 0x20001, 3, kNone, kEngine, 234, false},
    {N1("SCRATCH_DB"), 0x20001, 3, kNone, kEngine, 237, false},
};
// Catches a row added or lost, but not two rows swapped; the order has to be kept by hand.
static_assert(std::size(kLibnameRows) == libopt::kRowCount);

// An option in both tables may differ in position, names, kind and value class. SCHEMA is row 4
// with the second name OWNER above, but row 0 with a single name here, so an index of one table
// must not be used on the other.
constexpr OptionRowSpec kDataSetRows[] = {
    {N1("SCHEMA"), 0x8001, 2, kNone, kHost, 1129, false},
    {N2("DBCOLS", "DBCOLUMNS"), 0x1, 2, kNone, kHost, 1066, false},
    {N1("QUERY_TIMEOUT"), 0x1, -2, kNone, kHost, 1114, false},
    {N3("READBUFF", "ROWSET_SIZE", "ROWSET"), 0x8001, 4, kNone, kHost, 1126, false},
    {N1("INSERTBUFF"), 0x1, -2, kNone, kHost, 1087, false},
    {N2("CURSOR_TYPE", "CURSOR"), 0x40, 2, kCursorKeywords, kHost, 1054, false},
    {N3("PARTITIONED_BY", "PARTITION_BY", "PARTITION"), 0x2, 2, kNone, kEngine, 240, false},
    {N1("DBZAVTYPE"), 0x6, 2, kNone, kHost, 1069, false},
    {N3("BL_PORT", "BLPORT", "BULKLOAD_PORT"), 0x1, -2, kNone, kHost, 1039, false},
    {N1("BULKLOAD"), 0x8001, -1, kNone, kHost, 1042, false},
    {N1("BL_DATAFILE"), 0x1, 2, kNone, kHost, 1006, false},
    {N1("BL_DELETE_DATAFILE"), 0x8001, -1, kNone, kHost, 1012, false},
    {N2("HDFS_PRINCIPAL", "HDFS_KERBEROS_PRINCIPAL"), 0x1, 2, kNone, kEngine, 222, false},
    {N3("BL_HOST", "BLHOST", "BULKLOAD_HOST"), 0x1, 2, kNone, kHost, 1036, false},
    {N6("CONFIG", "CFG", "HD_CONFIG", "CONFIGDIR", "CFGDIR", "HD_CONFIGDIR"), 0x1, 2, kNone, kEngine, 228, false},
    {N1("ENVVAR"), 0x40001, 2, kNone, 0, 0, false},
    {N1("PICKLIST"), 0x40001, 2, kNone, 0, 0, false},
    {N1("SCRATCH_DB"), 0x1, 3, kNone, kEngine, 237, false},
};
static_assert(std::size(kDataSetRows) == dsopt::kRowCount);

#undef N1
#undef N2
#undef N3
#undef N5
#undef N6

// Lays the rows into one block of the OptionSet's pool. Each row starts
// zeroed (the data set builder's byte 56 among them) before its entries.
StatusCode buildTable(OptionSet* set, std::span<const OptionRowSpec> rows) {
  if (!set || !set->pool) return engineblockaccess();
  auto count = static_cast<int32_t>(rows.size());
  auto* table = static_cast<OptionEntry*>(set->pool->mpAlloc(set->pool, count * int64_t{sizeof(OptionEntry)}, 0x2000));
  if (!table) return kStatusNoMemory;
  set->table = table;
  set->rowCount = count;
  for (int32_t i = 0; i < count; ++i) {
    const OptionRowSpec& spec = rows[i];
    OptionEntry& row = table[i];
    std::memset(&row, 0, sizeof row);
    row.nameCount = spec.nameCount ? spec.nameCount : 1;
    for (int n = 0; n < spec.nameCount; ++n) row.names[n] = spec.names[n];
    row.kind = spec.kind;
    row.valueClass = spec.valueClass;
    row.keywordCount = static_cast<uint16_t>(spec.keywords.size());
    for (size_t k = 0; k < spec.keywords.size(); ++k) row.keywords[k] = spec.keywords[k];
    if (spec.credential) row.marks |= kOptCredential;
    if (spec.helpSet) {
      row.helpCategory = optionHelpId(spec.helpSet, spec.helpFirst);
      row.helpShort = optionHelpId(spec.helpSet, spec.helpFirst + 1u);
      row.helpLong = optionHelpId(spec.helpSet, spec.helpFirst + 2u);
    }
  }
  return 0;
}

}  // namespace

std::span<const OptionRowSpec> libnameOptionRows() { return kLibnameRows; }
std::span<const OptionRowSpec> dataSetOptionRows() { return kDataSetRows; }

// Each call lays a new block and replaces the table pointer in the set, so entries filled in
// before are no longer reached through it.
StatusCode iplbotab(OptionSet* set) { return buildTable(set, kLibnameRows); }
StatusCode ipdsotab(OptionSet* set) { return buildTable(set, kDataSetRows); }
