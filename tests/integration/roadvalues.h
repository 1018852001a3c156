// What the road tests share: a raw ODBC connection beside the engine, a value
// as both sides hand it over, and the rows of a query read raw and through
// the engine's Reader, so the two can be compared bit for bit.
#pragma once
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "host/runtime/tablehost.h"
#include "transfer/datetime.h"
#include "unit/connect/library.h"

namespace roadvalues {

using tablehost::Kind;

inline uint64_t bitsOf(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// One raw ODBC connection, for data set up and read beside the engine.
class Raw {
 public:
  explicit Raw(const std::string& connection) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    ok_ = SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)connection.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                         SQL_DRIVER_NOPROMPT));
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
  }
  ~Raw() {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  bool ok() const { return ok_; }
  bool run(const std::string& sql) {
    const bool done = SQL_SUCCEEDED(SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS));
    SQLFreeStmt(stmt_, SQL_CLOSE);
    return done;
  }
  SQLHSTMT statement() const { return stmt_; }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  bool ok_ = false;
};

// A value as both sides hand it over: a double's bits (numbers and the host
// value of a timestamp), or a text; NULL as such.
struct Value {
  bool null = false;
  uint64_t bits = 0;
  std::string text;
  bool operator==(const Value&) const = default;
  friend std::ostream& operator<<(std::ostream& o, const Value& v) {
    if (v.null) return o << "NULL";
    if (!v.text.empty()) return o << '"' << v.text << '"';
    double d;
    std::memcpy(&d, &v.bits, sizeof d);
    return o << d << " (0x" << std::hex << v.bits << std::dec << ")";
  }
};
using Rows = std::vector<std::vector<Value>>;

inline Value number(double v) { return Value{false, bitsOf(v), {}}; }
inline Value text(std::string t) { return t.empty() ? Value{true, 0, {}} : Value{false, 0, std::move(t)}; }
inline const Value kNull{true, 0, {}};

// The host value a raw timestamp stands for, by the engine's own converter.
inline Value hostTimestamp(const SQL_TIMESTAMP_STRUCT& t) {
  const OdbcTimestamp ts{t.year, t.month, t.day, t.hour, t.minute, t.second, t.fraction};
  double v = 0;
  EXPECT_EQ(tsstructtoval(&ts, &v, kKindDateTime), 0);
  return number(v);
}

// Timestamps with the fractions people write, and what the server must keep
// of each: exactly those digits, not the noise of the host's double.
struct Stamp {
  const char* text;
  const char* kept;   // as a raw read gives it, with nine digits
};
inline const std::vector<Stamp> kStamps = {
    {"2021-03-04 05:06:07.1", "2021-03-04 05:06:07.100000000"},
    {"2021-03-04 05:06:07.123", "2021-03-04 05:06:07.123000000"},
    {"2021-03-04 05:06:07.123456", "2021-03-04 05:06:07.123456000"},
    {"2021-03-04 05:06:07.999", "2021-03-04 05:06:07.999000000"},
    {"2021-03-04 05:06:07", "2021-03-04 05:06:07.000000000"},
};

inline std::vector<std::string> keptStamps() {
  std::vector<std::string> kept;
  for (const Stamp& stamp : kStamps) kept.emplace_back(stamp.kept);
  return kept;
}

// Creates `table` (n, at) through the engine's Writer and writes the stamps
// from their texts, n counting from 0.
inline void writeStamps(ConnectionContext& lib, const std::string& table, const std::string& options) {
  std::vector<tablehost::NewColumn> columns(2);
  std::string why;
  ASSERT_TRUE(tablehost::parseColumn("n:num", &columns[0], &why)) << why;
  ASSERT_TRUE(tablehost::parseColumn("at:datetime", &columns[1], &why)) << why;
  tablehost::Writer w(lib);
  ASSERT_EQ(w.create(table, columns, options), 0) << w.failure(0).text();
  for (size_t i = 0; i < kStamps.size(); ++i) {
    w.setNumber(0, static_cast<double>(i));
    ASSERT_TRUE(w.setValue(1, kStamps[i].text));
    ASSERT_EQ(w.insert(), 0) << w.failure(0).text();
  }
  const StatusCode rc = w.finish();
  ASSERT_EQ(rc, 0) << w.failure(rc).text();
}

// The timestamps of a query's one column, read raw as ODBC structures.
inline std::vector<std::string> rawStamps(Raw& raw, const std::string& sql) {
  std::vector<std::string> out;
  SQLHSTMT s = raw.statement();
  EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(s, (SQLCHAR*)sql.c_str(), SQL_NTS))) << sql;
  while (SQL_SUCCEEDED(SQLFetch(s))) {
    SQL_TIMESTAMP_STRUCT t{};
    SQLLEN ind = 0;
    SQLGetData(s, 1, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &ind);
    char text[64] = "NULL";
    if (ind != SQL_NULL_DATA)
      std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%09u", t.year, t.month, t.day, t.hour, t.minute,
                    t.second, static_cast<unsigned>(t.fraction));
    out.emplace_back(text);
  }
  SQLFreeStmt(s, SQL_CLOSE);
  return out;
}

// Every row of a query read raw with the C type each kind of column asks for.
inline Rows rawRows(Raw& raw, const std::string& sql, const std::vector<Kind>& kinds) {
  Rows out;
  SQLHSTMT s = raw.statement();
  EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(s, (SQLCHAR*)sql.c_str(), SQL_NTS))) << sql;
  while (SQL_SUCCEEDED(SQLFetch(s))) {
    std::vector<Value> row;
    for (SQLUSMALLINT c = 1; c <= kinds.size(); ++c) {
      SQLLEN ind = 0;
      if (kinds[c - 1] == Kind::Number) {
        double d = 0;
        SQLGetData(s, c, SQL_C_DOUBLE, &d, sizeof d, &ind);
        row.push_back(ind == SQL_NULL_DATA ? kNull : number(d));
      } else if (kinds[c - 1] == Kind::Character) {
        std::vector<char> buf(70000);
        SQLGetData(s, c, SQL_C_CHAR, buf.data(), static_cast<SQLLEN>(buf.size()), &ind);
        row.push_back(ind == SQL_NULL_DATA ? kNull : text(std::string(buf.data(), static_cast<size_t>(ind))));
      } else {
        SQL_TIMESTAMP_STRUCT t{};
        SQLGetData(s, c, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &ind);
        row.push_back(ind == SQL_NULL_DATA ? kNull : hostTimestamp(t));
      }
    }
    out.push_back(std::move(row));
  }
  SQLFreeStmt(s, SQL_CLOSE);
  return out;
}

// Every row the engine reads, as the host gets them.
inline Rows engineRows(tablehost::Reader& r, StatusCode* rc) {
  Rows out;
  *rc = tablehost::readAll(r, [&](const tablehost::Reader& reader) {
    std::vector<Value> row;
    for (size_t i = 0; i < reader.columns().size(); ++i) {
      const tablehost::Cell c = reader.cell(i);
      EXPECT_FALSE(c.cut) << reader.columns()[i].name;
      if (reader.columns()[i].kind == Kind::Character)
        row.push_back(text(std::string(c.text)));
      else
        row.push_back(c.null ? kNull : number(c.number));
    }
    out.push_back(std::move(row));
  });
  return out;
}

// A library of a test connected through the `odbc` backend, with room for
// every generic libname row the host's table layer reads, and its disconnect.
struct Connected {
  OptionEntry generic[40]{};
  conntest::Library* library = nullptr;

  ConnectionContext& connect(conntest::Library& lib) {
    lib.options.genericTable = generic;
    EXPECT_EQ(ipconnect(&lib.context), 0)
        << std::string(lib.message, static_cast<size_t>(std::max(lib.context.diag.messageLength, 0)));
    library = &lib;
    return lib.context;
  }
  void disconnect(EngineControlBlock* ecb) {
    if (library == nullptr || library->record() == nullptr) return;
    ecb->openConnections = 1;
    EXPECT_EQ(ipdisconnect(&library->context), 0);
  }
};

}  // namespace roadvalues
