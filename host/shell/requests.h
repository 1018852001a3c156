// Requests of zavhost that live in their own files. Each answers true when
// the request succeeded; main.cpp's request table names them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/shell/session.h"

namespace tablehost {
class Statement;
struct Failure;
}

namespace zavhost {
bool odbcinfo(Session& s, const Args& args);
// The library's engine information and connection description (info.cpp).
bool info(Session& s, const Args& args);

// The connection dialog (dialog.cpp): `dialog` queues the reply to the next
// one from a script; without one the terminal answers when standard input is one.
void installDialog();
bool dialog(Session& s, const Args& args);
// 2-byte text as UTF-8, and a connection text with its PWD value masked.
std::string utf8(const char16_t* text, int32_t length);
std::string maskPassword(std::string text);
// The values of the PWD= and PASSWORD= attributes of a connection text, as
// the driver reads them (braces off, "}}" as one '}').
std::vector<std::string> passwordsIn(std::string_view text);

// Tables through the host's table layer. Reads print CSV (tableread.cpp):
// read LIBREF TABLE [DSOPTIONS], query LIBREF SQL, tables LIBREF, catalog
// LIBREF IMPALA::..., lookup LIBREF TABLE COLUMN=VALUE..., and describe
// LIBREF SQL prints the result's columns; writes from CSV files (tablewrite.cpp): create LIBREF
// TABLE FILE [DSOPTIONS], append LIBREF TABLE FILE [DSOPTIONS] (with
// BULKLOAD=YES they show the bulk loader's data file); changes
// (tablechange.cpp): rename LIBREF OLD NEW, drop LIBREF TABLE, exists LIBREF
// TABLE, exec LIBREF SQL.
bool readTable(Session& s, const Args& args);
bool queryTable(Session& s, const Args& args);
bool listTables(Session& s, const Args& args);
bool catalogQuery(Session& s, const Args& args);
bool lookupRows(Session& s, const Args& args);
bool describeQuery(Session& s, const Args& args);
bool createTable(Session& s, const Args& args);
bool appendTable(Session& s, const Args& args);
bool renameTable(Session& s, const Args& args);
bool dropTable(Session& s, const Args& args);
bool tableExists(Session& s, const Args& args);
bool execSql(Session& s, const Args& args);
// The message, driver text and SQLSTATE a statement's failure (or warning) left.
void showFailure(const tablehost::Failure& f);
void showStatementFailure(const tablehost::Statement& st, StatusCode rc);
}  // namespace zavhost
