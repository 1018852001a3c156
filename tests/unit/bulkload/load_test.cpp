// A bulk load from the first row to close through the `script` backend: the
// exact statements in order, the data file, and each failure with its status,
// message, what is left in HDFS and on the server, and every handle freed.
#include "host/runtime/dates.h"
#include "unit/bulkload/fixture.h"

namespace {
using bulktest::BulkLoad;
using bulktest::Cell;
using bulktest::Column;

// The name is bl_, the table, then date, time and microseconds of the fixture's clock: its
// fraction of .25 gives 250000. The expected texts below hold only while SetUp sets that clock.
const std::string kTemp = "bl_t_20260213_000000_250000";
const std::string kPath = "/tmp/" + kTemp + ".dat";
// The backslashes are escaped twice, once for C++ and once for the quoted script text. The
// statement itself reads '\001', '\\' and '\012', the last two octal codes being the field end and
// the newline that the data file uses.
const std::string kRowFormat =
    " ROW FORMAT DELIMITED FIELDS TERMINATED BY '\\\\001' ESCAPED BY '\\\\\\\\' LINES TERMINATED BY '\\\\012' "
    "STORED AS TEXTFILE TBLPROPERTIES (\\\"transactional\\\"=\\\"false\\\") ";
// In the record image these lie at offsets 0, 8 and 24, because the 10 bytes of c are rounded up
// to 16. The last 1 of d is the date category, which makes the number a day count.
const std::vector<Column> kColumns = {{"i", 4}, {"c", 12, 10}, {"d", 91, 8, 1, 1}};
const std::string kCreate = "cliExecDirect stmt=#3 text=\"CREATE TABLE " + kTemp +
                            " (i integer,c VARCHAR(10),d DATE)" + kRowFormat + "\" -> 0\n";
const std::string kLoad =
    "cliExecDirect stmt=#3 text=\"LOAD DATA INPATH '" + kPath + "' INTO TABLE " + kTemp + "\" -> 0\n";
// Both column lists are spelled out, so the load does not depend on the column order of the target
// table.
const std::string kInsert = "cliExecDirect stmt=#3 text=\"INSERT INTO t (i,c,d) SELECT i,c,d FROM " + kTemp + "\" -> 0\n";
const std::string kDrop = "cliExecDirect stmt=#3 text=\"DROP TABLE " + kTemp + " PURGE \" -> 0\n";

// The final five characters, "-> 0" and the line end, are cut by count, so the line passed in must
// end in exactly that answer.
std::string failing(const std::string& line, const std::string& answer) {
  return line.substr(0, line.size() - 5) + " -> " + answer + "\n";
}

class Load : public BulkLoad {
 protected:
  // The first call also does the work of impalaInit: it creates the table and opens the data file.
  // Tests that call row() therefore need kCreate in their script.
  StatusCode row(const std::vector<Cell>& cells) {
    const std::string image = record(cells);
    return impalaWriteRow(&ctx, image.data());
  }
  std::string dataFileAt(const std::string& path) const { return bulktest::readFile(hdfs + path); }
  // To be called after impalaTerm, which frees the state. Anything read through state() has to be
  // checked before that.
  void done(conntest::Library& lib) {
    EXPECT_EQ(file.bulkState, nullptr);
    EXPECT_EQ(file.flags & FR_BULKFILE, 0u);
    EXPECT_EQ(standin::liveFileObjects(), std::vector<std::string>{});
    disconnect(lib);
  }
  const double date = double(standin::daysFromCivil(2024, 3, 7));
};

TEST_F(Load, StatementsInOrderAndTheDataFile) {
  standin::setSecret("s3cret");
  standin::setEngineTrace(true);
  auto& lib = connect("SERVER=h USER=u PWD=s3cret", kCreate + kLoad + kInsert + kDrop);
  open(lib, "", kColumns);
  ASSERT_EQ(row({5.0, std::string("a\\b"), date}), 0);
  ASSERT_EQ(row({std::monostate{}, std::string("it's"), std::monostate{}}), 0);
  // The LOAD DATA text already exists once rows are written; closing the load just runs it.
  EXPECT_EQ(state()->tempName, kTemp);
  EXPECT_EQ(bulkText(), "LOAD DATA INPATH '" + kPath + "' INTO TABLE " + kTemp);
  EXPECT_EQ(impalaTerm(&ctx), 0);
  // Each field, the last included, ends in \x01, a backslash in the data is doubled, and a missing
  // value becomes \N. The literals are split after \x01 because a following hex digit would be
  // read as part of the escape. The scripted LOAD DATA moves nothing, so the file can still be
  // read here.
  EXPECT_EQ(dataFileAt(kPath), "5\x01" "a\\\\b\x01" "2024-03-07\x01\n\\N\x01it's\x01\\N\x01\n");
  EXPECT_EQ(standin::hostbagLines(), (std::vector<std::string>{"user='u'", "pass='s3cret'"}));
  // The directory is checked through a fileref of its own, released before the data file gets one.
  EXPECT_EQ(hostCalls(0, "svcFileref"),
            (std::vector<std::string>{"svcFilerefAssign zavxbamv /tmp", "svcFilerefExists zavxbamv /tmp",
                                      "svcFilerefDeassign zavxbamv /tmp", "svcFilerefAssign zavxbamv " + kPath}));
  // Two rows were written, yet the file is opened once.
  EXPECT_EQ(hostCalls(0, "svcFileOpen"), std::vector<std::string>{"svcFileOpen zavxbamv " + kPath + " 10"});
  done(lib);
}

TEST_F(Load, PartitionsScratchDatabaseAndCast) {
  auto& lib = connect("SERVER=h USER=u SCRATCH_DB=tmpdb",
                      "cliExecDirect stmt=#3 text=\"CREATE TABLE tmpdb." + kTemp +
                          " (a float,b VARCHAR(4),n decimal(10),x string,p integer)" + kRowFormat + "\" -> 0\n");
  // x has the DBMS type override 1 and becomes string instead of VARCHAR(6). p is the partition
  // column: an ordinary column of the temporary table, but named in PARTITION and placed last in
  // the SELECT, where dynamic partition values belong.
  open(lib, "", {{"a", 7}, {"b", 12, 4}, {"n", 3, 10}, {"x", 12, 6, 1, 0, 0, 1}, {"p", 4, 8, 1, 0, 0, 0, 0, 1}});
  // Set after open(), which resets the descriptions. A user type on x is what makes the SELECT
  // wrap it in a CAST.
  descriptions[3].userType = CountedText{6, 0, const_cast<char*>("BIGINT"), nullptr};
  ASSERT_EQ(impalaInit(&ctx), 0);
  EXPECT_EQ(sqlText(), "INSERT INTO t (a,b,n,x) PARTITION (p) SELECT a,b,n,CAST(x AS BIGINT),p FROM tmpdb." + kTemp);
  EXPECT_EQ(bulkText(), "LOAD DATA INPATH '" + kPath + "' INTO TABLE tmpdb." + kTemp);
  // Nothing written: close runs no statement, and the table stays.
  EXPECT_EQ(impalaTerm(&ctx), 0);
  done(lib);
}

TEST_F(Load, PathsFromOptionsAreLiterals) {
  auto& lib = connect("SERVER=h USER=u HDFS_TEMPDIR=\"/data/o'k\\/\"",
                      kCreate + "cliExecDirect stmt=#3 text=\"LOAD DATA INPATH '/data/o\\\\'k\\\\\\\\/" + kTemp +
                          ".dat' INTO TABLE " + kTemp + "\" -> 0\n" + kInsert + kDrop);
  std::filesystem::create_directories(hdfs + "/data/o'k\\");
  open(lib, "", kColumns);
  ASSERT_EQ(row({1.0, std::string("x"), date}), 0);
  EXPECT_EQ(std::string(state()->dataPath), "/data/o'k\\/" + kTemp + ".dat");
  EXPECT_EQ(impalaTerm(&ctx), 0);
  done(lib);
}

// The data file lies in HDFS_TEMPDIR with exactly one "/" before its name.
struct TempDir {
  const char* name;
  const char* option;
  const char* folder;   // of the data file, as the path spells it
};
class TempDirPath : public Load, public ::testing::WithParamInterface<TempDir> {};

TEST_P(TempDirPath, OneSlashBeforeTheName) {
  const TempDir& t = GetParam();
  // The folder must exist before impalaInit, which refuses a missing one.
  std::filesystem::create_directories(hdfs + t.option);
  auto& lib = connect(std::string("SERVER=h USER=u HDFS_TEMPDIR=") + t.option, kCreate);
  open(lib, "", kColumns);
  ASSERT_EQ(impalaInit(&ctx), 0);
  EXPECT_EQ(std::string(state()->dataPath), t.folder + kTemp + ".dat");
  // The check for existence uses the option as written; the slashes are adjusted just for the data
  // file's path.
  EXPECT_EQ(hostCalls(0, "svcFilerefExists"), std::vector<std::string>{std::string("svcFilerefExists zavxbamv ") + t.option});
  EXPECT_EQ(impalaTerm(&ctx), 0);
  done(lib);
}
// A missing slash is added and surplus ones are removed, so /data/tmp and /data/tmp// both give
// /data/tmp/. The root stays a single slash.
INSTANTIATE_TEST_SUITE_P(Folders, TempDirPath,
                         ::testing::Values(TempDir{"Root", "/", "/"}, TempDir{"Trailing", "/data/tmp/", "/data/tmp/"},
                                           TempDir{"Plain", "/data/tmp", "/data/tmp/"},
                                           TempDir{"Doubled", "/data/tmp//", "/data/tmp/"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Load, DataFileOptionIsTheWholePath) {
  auto& lib = connect("SERVER=h USER=u",
                      kCreate + "cliExecDirect stmt=#3 text=\"LOAD DATA INPATH '/x/y.txt' INTO TABLE " + kTemp +
                          "\" -> 0\n" + kInsert + kDrop);
  open(lib, "BL_DATAFILE=/x/y.txt", kColumns);
  ASSERT_EQ(row({1.0, std::string("x"), date}), 0);
  EXPECT_EQ(impalaTerm(&ctx), 0);
  EXPECT_EQ(dataFileAt("/x/y.txt"), "1\x01x\x01" "2024-03-07\x01\n");
  // The default directory is still checked, although the data file does not go there. The
  // temporary table keeps its generated name too.
  EXPECT_EQ(hostCalls(0, "svcFilerefExists"), std::vector<std::string>{"svcFilerefExists zavxbamv /tmp"});
  done(lib);
}

// ---- failures ----------------------------------------------------------------

TEST_F(Load, LoadFailureDeletesTheDataFileAndKeepsTheTable) {
  // The script holds no DROP: after a failed LOAD DATA the temporary table stays on the server,
  // while the data file is deleted.
  auto& lib = connect("SERVER=h USER=u", kCreate + failing(kLoad, "-1 state=42000 native=7 message=\"no such path\""));
  open(lib, "", kColumns);
  ASSERT_EQ(row({1.0, std::string("x"), date}), 0);
  EXPECT_EQ(impalaTerm(&ctx), IMP_BULKLOAD_TERMINATE);
  // The driver's own text reaches the user as the message's argument.
  EXPECT_EQ(standin::lastMsgArgs().at(0).text(), "no such path");
  EXPECT_EQ(ctx.diag.kind, 5);
  EXPECT_EQ(std::string(ctx.diag.sqlState), "42000");
  EXPECT_EQ(hdfsFiles(), std::vector<std::string>{});
  done(lib);
}

TEST_F(Load, LoadFailureKeepsTheFileWhenAsked) {
  auto& lib = connect("SERVER=h USER=u", kCreate + failing(kLoad, "-1 state=42000 message=\"no\""));
  // The option is accepted in lower case here and in upper case in the next test.
  open(lib, "BL_DELETE_DATAFILE=no", kColumns);
  ASSERT_EQ(row({1.0, std::string("x"), date}), 0);
  EXPECT_EQ(impalaTerm(&ctx), IMP_BULKLOAD_TERMINATE);
  EXPECT_EQ(hdfsFiles(), std::vector<std::string>{kPath});
  done(lib);
}

TEST_F(Load, KeptDataFileMeansNoDrop) {
  // No DROP is scripted even though each statement succeeds. LOAD DATA moves the file into the
  // table's own directory, so dropping the table with PURGE would delete the data that was to be
  // kept.
  auto& lib = connect("SERVER=h USER=u", kCreate + kLoad + kInsert);
  open(lib, "BL_DELETE_DATAFILE=NO", kColumns);
  ASSERT_EQ(row({1.0, std::string("x"), date}), 0);
  EXPECT_EQ(impalaTerm(&ctx), 0);
  done(lib);
}

TEST_F(Load, InsertSelectFailureStillDrops) {
  // The DROP after the failed INSERT succeeds, but it must not hide that failure: the status and
  // the message are still those of the INSERT.
  auto& lib = connect("SERVER=h USER=u", kCreate + kLoad + failing(kInsert, "-1 state=HY000 message=\"cast\"") + kDrop);
  open(lib, "", kColumns);
  ASSERT_EQ(row({1.0, std::string("x"), date}), 0);
  EXPECT_EQ(impalaTerm(&ctx), IMP_BULKLOAD_TERMINATE);
  EXPECT_EQ(standin::lastMsgArgs().at(0).text(), "cast");
  done(lib);
}

TEST_F(Load, EarlierInsertFailureLoadsNothingAndSaysSo) {
  auto& lib = connect("SERVER=h USER=u", kCreate);
  open(lib, "", kColumns);
  ASSERT_EQ(row({1.0, std::string("x"), date}), 0);
  // Set between the last row and the close, as for a row that failed. The script ends with the
  // CREATE, so closing may run no statement; loading an incomplete file would pass for a full
  // load.
  ctx.requestFlags |= kInsertFailed;
  EXPECT_EQ(impalaTerm(&ctx), IMP_BULKLOAD_TERMINATE);
  EXPECT_EQ(standin::lastMsgArgs().at(0).text(),
            "not every row was written; the temporary table " + kTemp + " and the data file " + kPath + " are kept");
  EXPECT_EQ(hdfsFiles(), std::vector<std::string>{kPath});
  done(lib);
}

TEST_F(Load, ErrorLimitOrNoRowsLoadNothing) {
  auto& lib = connect("SERVER=h USER=u", kCreate);
  open(lib, "", kColumns);
  ASSERT_EQ(row({1.0, std::string("x"), date}), 0);
  OptionValue limit{};
  limit.slot[0].length = 1;
  dsGeneric[12].value = &limit;
  // With the error limit reached, here 1 row against a limit of 1, the same failure mark gives 0
  // at close instead of the error of the previous test. Nothing is loaded in either case.
  ctx.requestFlags |= kHostErrorLimit | kInsertFailed;
  ctx.rowsInError = 1;
  EXPECT_EQ(impalaTerm(&ctx), 0);
  done(lib);
}

TEST_F(Load, MissingDirectoryDropsTheTable) {
  // The directory is checked after the CREATE, so refusing it has to drop the table again. That
  // happens within the first row's call, and the later close finds no open load and returns 0.
  auto& lib = connect("SERVER=h USER=u HDFS_TEMPDIR=/nodir", kCreate + kDrop);
  open(lib, "", kColumns);
  EXPECT_EQ(row({1.0, std::string("x"), date}), IMP_CLI_EXECUTE);
  EXPECT_EQ(standin::lastMsgArgs().at(0).text(), "bulk load directory '/nodir' does not exist");
  EXPECT_EQ(file.flags & FR_BULKFILE, 0u);
  EXPECT_EQ(hdfsFiles(), std::vector<std::string>{});
  EXPECT_EQ(impalaTerm(&ctx), 0);
  disconnect(lib);
}

TEST_F(Load, CreateFailureIsTheDriversResult) {
  auto& lib = connect("SERVER=h USER=u", failing(kCreate, "-1 state=42S01 native=12 message=\"exists\""));
  open(lib, "", kColumns);
  // The driver's return code is passed on unchanged, not turned into one of the engine's own
  // codes.
  EXPECT_EQ(row({1.0, std::string("x"), date}), -1);
  EXPECT_EQ(ctx.diag.nativeError, 12);
  EXPECT_EQ(std::string(ctx.diag.sqlState), "42S01");
  // The container is built after the CREATE. The order matters, because the probe for the
  // configuration document describes the temporary table.
  EXPECT_EQ(standin::hostbagLines(), std::vector<std::string>{});
  disconnect(lib);
}

TEST_F(Load, UnhandledTypeOrUnsafeNameMakesNothing) {
  // The empty body means that all three refusals come before any statement is run.
  auto& lib = connect("SERVER=h USER=u", "");
  open(lib, "", {{"r", -2}});
  EXPECT_EQ(impalaInit(&ctx), -1);
  EXPECT_EQ(std::string(message, size_t(ctx.diag.messageLength)), "a bulk load cannot carry column r of SQL type -2");
  // open() makes a new pool and overwrites the pointer, so the old pool must be destroyed first.
  // TearDown destroys the last one.
  svcPoolDestroy(pool);
  // The table name becomes part of the data file's name, where slashes would lead to another
  // folder.
  open(lib, "", kColumns, "a/../b");
  EXPECT_EQ(impalaInit(&ctx), IMP_CLI_EXECUTE);
  EXPECT_EQ(standin::lastMsgArgs().at(0).text(), "table name 'a/../b' cannot name a bulk load file");
  svcPoolDestroy(pool);
  open(lib, "", {{"i", 4}, {"c\\", 12, 10}});
  EXPECT_EQ(impalaInit(&ctx), IMP_BAD_FUNCTION_REQUEST) << "a column the temporary table cannot name";
  EXPECT_EQ(hdfsFiles(), std::vector<std::string>{});
  disconnect(lib);
}

TEST_F(Load, OpenFailureDropsTheTable) {
  standin::failCall("svcFileOpen zavxbamv " + kPath + " 10", standin::kFailed);
  // The DROP belongs to the failed open, not to the close, which has nothing left to do.
  auto& lib = connect("SERVER=h USER=u", kCreate + kDrop);
  open(lib, "", kColumns);
  EXPECT_EQ(row({1.0, std::string("x"), date}), standin::kFailed);
  // The state itself is still there until impalaTerm; just its file handle is null.
  EXPECT_EQ(state()->dataFile, nullptr);
  EXPECT_EQ(impalaTerm(&ctx), 0);
  disconnect(lib);
}

// The second load of a connection uses the hostbag the first one made.
TEST_F(Load, SecondLoadKeepsTheHostbag) {
  const std::string second = "bl_t_20260213_000001_000000";
  auto& lib = connect("SERVER=h USER=u", kCreate + kLoad + kInsert + kDrop +
                                             "cliExecDirect stmt=#3 text~=\"CREATE TABLE " + second + " \" -> 0\n" +
                                             "cliExecDirect stmt=#3 text~=\"LOAD DATA\" -> 0\n"
                                             "cliExecDirect stmt=#3 text~=\"INSERT INTO t\" -> 0\n"
                                             "cliExecDirect stmt=#3 text=\"DROP TABLE " + second + " PURGE \" -> 0\n");
  open(lib, "", kColumns);
  ASSERT_EQ(row({1.0, std::string("x"), date}), 0);
  EXPECT_EQ(impalaTerm(&ctx), 0);
  void* hostbag = lib.record()->bulkLoadOptions;
  // The container outlives the statement's pool: it belongs to the connection's record, and the
  // pointer must be the same after the second load.
  svcPoolDestroy(pool);
  // Moves the clock by 0.75 seconds, which gives the second table and file names of their own.
  standin::setClock(2086560001.0);
  open(lib, "", kColumns);
  ASSERT_EQ(row({2.0, std::string("y"), date}), 0);
  EXPECT_EQ(impalaTerm(&ctx), 0);
  EXPECT_EQ(lib.record()->bulkLoadOptions, hostbag);
  // One line means that the user was not added again by the second load.
  EXPECT_EQ(standin::hostbagLines().size(), 1u);
  EXPECT_EQ(dataFileAt("/tmp/" + second + ".dat"), "2\x01y\x01" "2024-03-07\x01\n");
  done(lib);
}

TEST_F(Load, LongTableNameIsCutAt78) {
  const std::string table(70, 'n');
  // The CREATE fails on purpose: the name is complete by then and the state is still there to be
  // read, so no further statements need a script.
  auto& lib = connect("SERVER=h USER=u", "cliExecDirect stmt=#3 text~=\"CREATE TABLE bl_nnn\" -> -1 state=HY000\n");
  open(lib, "", kColumns, table.c_str());
  EXPECT_EQ(impalaInit(&ctx), -1);
  // The full name would have 3 + 70 + 23 = 96 characters. Cutting at 78 leaves the table name
  // whole and ends the result in "_2026", so most of the time stamp is lost.
  EXPECT_EQ(std::string(state()->tempName), ("bl_" + table + "_20260213_000000_250000").substr(0, 78));
  disconnect(lib);
}

TEST_F(Load, OpenMarkWithoutStateIsMessage152) {
  auto& lib = connect("SERVER=h USER=u", "");
  open(lib, "", kColumns);
  // The mark says that a data file is open while bulkState is null. The close must report this
  // without touching the missing state, and clear the mark.
  file.flags |= FR_BULKFILE;
  EXPECT_EQ(impalaTerm(&ctx), IMP_BULKLOAD_TERMINATE);
  EXPECT_EQ(standin::lastMsgArgs().at(0).text(), "the data file of the load is not open");
  EXPECT_EQ(file.flags & FR_BULKFILE, 0u);
  disconnect(lib);
}

}  // namespace
