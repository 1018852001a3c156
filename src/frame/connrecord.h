// The engine's record of one connection, hung on the ConnectionContext by
// ipconnect and freed by ipdisconnect. Every Part that reaches the server goes
// through the handles, versions and flags kept here. The counted texts
// are listed in kConnTextOffsets so that freeconnstrings can walk them.
#pragma once
#include "frame/hostrecords.h"

using CliHandle = void*;

constexpr int32_t kConnTextCount = 19;     // counted texts that freeconnstrings returns
constexpr int32_t kConnLabelCount = 5;     // label texts of the engine information
constexpr int32_t kConnHostAreaSize = 344;  // opaque to the engine; the host fills it
constexpr int32_t kIdentifierQuoteSize = 5;

struct ConnectionRecord {
  CountedText user;                        // 0: USER's DBMS text
  CountedText password;                    // 24: PWD's DBMS text; never traced
  CountedText dsn;                         // 48: DATASRC's DBMS text
  CountedText schema;                      // 72: SCHEMA's DBMS text
  CountedText connString;                  // 96: the string handed to the driver
  CountedText server;                      // 120: SERVER's DBMS text
  CountedText port;                        // 144: PORT's DBMS text
  CountedText sqlFunctions;                // 168: SQL_FUNCTIONS' DBMS text
  CliHandle connection;                    // 192
  CliHandle secondConnection;              // 200: the same as connection without a second one
  CliHandle immStmt;                       // 208: `imm_hstmt`, on the second connection
  CliHandle mainStmt;                      // 216: on the first connection; immStmt without a second one
  double driverVersion;                    // 224: -1.0 when unknown
  double serverVersion;                    // 232: -1.0 when unknown
  CountedText serverVersionText;           // 240: a single blank when unknown
  CountedText driverName;                  // 264
  CountedText driverVersionText;           // 288
  CountedText labels[kConnLabelCount];     // 312: written by the engine information
  char identifierQuote[kIdentifierQuoteSize];  // 432: NUL-terminated
  uint8_t reserved437[3];                  // 437
  uint32_t prepareState;                   // 440: bit 0 prepared, bit 1 prepare again at next open
  uint8_t hostArea[kConnHostAreaSize];     // 444: handed to coreConnHook
  uint8_t reserved788[4];                  // 788
  char* nameWork;                          // 792: transcoding buffer of result column names
  int32_t nameWorkSize;                    // 800
  int32_t dbMaxBytes;                      // 804: bytes per character on the server side
  int32_t clientMaxBytes;                  // 808: 0 = the engine's bytes per character
  int32_t vendor;                          // 812: driver vendor code the string was built for
  void* bulkLoadOptions;                   // 816: the bulk-load hostbag
  uint8_t varcharCapable;                  // 824: server major version 2 or later
  uint8_t purgeCapable;                    // 825: server version 2.3 or later
  char searchEscape;                       // 826: the driver's search-pattern escape, 0 = none
  uint8_t searchEscapeKnown;               // 827: the driver was asked
  uint8_t dummyConnect;                    // 828: DUMMY_CONNECT=YES: no driver connection, no statements
  uint8_t reserved829[3];                  // 829
  // Copies that only tell libraries apart (ipconnmatch): a library never
  // rides on another library's login, principal or options.
  CountedText conopts;                     // 832: CONOPTS' DBMS text
  CountedText impalaPrincipal;             // 856: IMPALA_PRINCIPAL's DBMS text
  CountedText hdfsPrincipal;               // 880: HDFS_PRINCIPAL's DBMS text
};
constexpr uint32_t kPrepared = 0x1;
constexpr uint32_t kPrepareAgain = 0x2;

static_assert(sizeof(ConnectionRecord) == 904);
static_assert(offsetof(ConnectionRecord, searchEscape) == 826);
static_assert(offsetof(ConnectionRecord, searchEscapeKnown) == 827);
static_assert(offsetof(ConnectionRecord, password) == 24);
static_assert(offsetof(ConnectionRecord, dsn) == 48);
static_assert(offsetof(ConnectionRecord, schema) == 72);
static_assert(offsetof(ConnectionRecord, connString) == 96);
static_assert(offsetof(ConnectionRecord, server) == 120);
static_assert(offsetof(ConnectionRecord, port) == 144);
static_assert(offsetof(ConnectionRecord, sqlFunctions) == 168);
static_assert(offsetof(ConnectionRecord, connection) == 192);
static_assert(offsetof(ConnectionRecord, secondConnection) == 200);
static_assert(offsetof(ConnectionRecord, immStmt) == 208);
static_assert(offsetof(ConnectionRecord, mainStmt) == 216);
static_assert(offsetof(ConnectionRecord, driverVersion) == 224);
static_assert(offsetof(ConnectionRecord, serverVersion) == 232);
static_assert(offsetof(ConnectionRecord, serverVersionText) == 240);
static_assert(offsetof(ConnectionRecord, driverName) == 264);
static_assert(offsetof(ConnectionRecord, driverVersionText) == 288);
static_assert(offsetof(ConnectionRecord, labels) == 312);
static_assert(offsetof(ConnectionRecord, identifierQuote) == 432);
static_assert(offsetof(ConnectionRecord, prepareState) == 440);
static_assert(offsetof(ConnectionRecord, hostArea) == 444);
static_assert(offsetof(ConnectionRecord, nameWork) == 792);
static_assert(offsetof(ConnectionRecord, nameWorkSize) == 800);
static_assert(offsetof(ConnectionRecord, dbMaxBytes) == 804);
static_assert(offsetof(ConnectionRecord, clientMaxBytes) == 808);
static_assert(offsetof(ConnectionRecord, vendor) == 812);
static_assert(offsetof(ConnectionRecord, bulkLoadOptions) == 816);
static_assert(offsetof(ConnectionRecord, conopts) == 832);
static_assert(offsetof(ConnectionRecord, impalaPrincipal) == 856);
static_assert(offsetof(ConnectionRecord, hdfsPrincipal) == 880);
static_assert(offsetof(ConnectionRecord, varcharCapable) == 824);
static_assert(offsetof(ConnectionRecord, purgeCapable) == 825);
static_assert(offsetof(ConnectionRecord, dummyConnect) == 828);
// The texts that freeconnstrings walks: the eight option copies, the three
// version texts, the five labels and the three matching copies.
constexpr int32_t kConnTextOffsets[kConnTextCount] = {0,   24,  48,  72,  96,  120, 144, 168, 240, 264,
                                                      288, 312, 336, 360, 384, 408, 832, 856, 880};
