// Impala statements over SQLite: the tokenizer, the translation of queries
// (backtick names, database qualifiers, Impala string literals, CAST types),
// and the forms SQLite lacks: USE, DESCRIBE [FORMATTED], CREATE TABLE with
// Impala types and storage clauses, DROP TABLE ... PURGE, ALTER TABLE ...
// RENAME TO, INSERT with PARTITION clauses and LOAD DATA INPATH. Anything else is refused by name.
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "driver.h"
#include "scanner.h"

namespace impala {
namespace {

// Tells only that a token has the form of a name. A reserved word passes here too; Parser::name()
// refuses it, and checkQueryWords covers the names inside queries.
bool isName(const Token& t) { return t.type == Token::Word || t.type == Token::Quoted; }

// SQLite reads a doubled quote inside a quoted identifier as one quote character, so a"b comes out
// as "a""b". Quoting also lets a name that is an SQLite keyword stand in the generated SQL.
std::string quoteName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}
// The token text is already decoded, and SQLite literals know no backslash escapes, so the single
// quote is the one character that needs doubling: it's becomes 'it''s'.
std::string quoteText(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Impala refuses table, database and column names outside [A-Za-z0-9_] or
// longer than 128 characters; that also keeps every database file name
// inside the data folder.
std::string checkedName(const std::string& name, const char* what) {
  // The set holds lower case letters only, because Parser::name() has already lowered the name. An
  // empty name and one of 129 characters are refused; 128 characters still pass.
  if (name.empty() || name.size() > 128 || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
    analysisError(std::string("Invalid ") + what + " name: " + name);
  return name;
}

// A cursor over the token list for statements written by hand-made grammar. is() and peek() look
// without moving, accept() moves past a matching token, and expect(), name(), word() and text()
// throw a syntax error at the current token when it does not fit. The cursor moves forward only,
// so alternatives must be told apart by looking ahead.
struct Parser {
  std::string sql;
  std::vector<Token> t;
  size_t at = 0;
  bool end() const { return at >= t.size(); }
  const Token* peek(size_t ahead = 0) const { return at + ahead < t.size() ? &t[at + ahead] : nullptr; }
  // Only the token is lowered, so the word passed in must be lower case already. Quoted tokens do
  // not match, which keeps a column written as a backticked comment or select from being taken for
  // the keyword.
  bool is(const char* word, size_t ahead = 0) const {
    const Token* k = peek(ahead);
    return k && (k->type == Token::Word || k->type == Token::Punct) && lower(k->text) == word;
  }
  bool accept(const char* word) { if (!is(word)) return false; ++at; return true; }
  [[noreturn]] void syntax() const {
    std::string near = end() ? "end of statement" : "'" + t[at].text + "'";
    fail("HY000", "ParseException: Syntax error near " + near);
  }
  void expect(const char* word) { if (!accept(word)) syntax(); }
  // A name: quoted, or a word that is not reserved.
  std::string name() {
    // A quoted name skips the reserved word test, since the backticks are what permit such a name.
    // Both kinds come back in lower case, which lets the rest of the code compare names with plain
    // ==.
    if (end() || !isName(t[at])) syntax();
    if (t[at].type == Token::Word && isReserved(t[at].text)) reservedWordError(sql, t[at]);
    return lower(t[at++].text);
  }
  // A keyword of the statement's own grammar, such as a file format.
  std::string word() {
    if (end() || t[at].type != Token::Word) syntax();
    return lower(t[at++].text);
  }
  // Tokens [from, to) of a query, for the reserved words it uses as names.
  void checkQuery(size_t from, size_t to) const { checkQueryWords(sql, t, from, to); }
  // The value keeps its case, unlike name() and word(): paths, comments and delimiters depend on
  // it.
  std::string text() {
    if (end() || t[at].type != Token::String) syntax();
    return t[at++].text;
  }
  void finish() const { if (!end()) syntax(); }
  // [db.]name
  std::pair<std::string, std::string> tableName(const Conn& conn) {
    // An unqualified name takes the database that is current while the statement is planned. With
    // sales current, orders gives {sales, orders}, and a plan that is executed after a later USE
    // still means sales.orders.
    std::string first = name();
    if (!accept(".")) return {conn.current, checkedName(first, "table/view")};
    return {checkedName(first, "database"), checkedName(name(), "table/view")};
  }
};

std::string fullName(const std::string& schema, const std::string& table) { return schema + "." + table; }

// The SQLite text of a token range: names quoted, database qualifiers mapped
// onto attached files, Impala types in CAST mapped onto their storage.
std::string translate(Conn& conn, const std::vector<Token>& t, size_t from, size_t to) {
  std::string out;
  // For each open CAST, the parenthesis depth of its argument, so that an AS at that very depth is
  // known to introduce a type. In cast((select a as b from t) as int) the cast is recorded at
  // depth 1; the inner AS stands at depth 2 and stays an alias, the outer one stands at depth 1.
  std::vector<int> castDepths;
  int depth = 0;
  for (size_t i = from; i < to; ++i) {
    const Token& k = t[i];
    if (!out.empty()) out += ' ';
    // A qualifier is a name, a dot and another name. Whether the first name is a database or a
    // table alias is decided next by schemaExists(), so in sales.orders.id the database is
    // replaced while orders, when no database has that name, is copied as an ordinary name.
    bool qualifier = isName(k) && i + 2 < to && t[i + 1].type == Token::Punct && t[i + 1].text == "." && isName(t[i + 2]);
    if (qualifier && conn.schemaExists(lower(k.text))) {
      // alias() can attach the database file as a side effect, so the file is available by the
      // time the translated text is prepared. Just the qualifier is consumed here; the dot and the
      // table name go through the loop as usual.
      out += conn.alias(lower(k.text));
      continue;
    }
    if (k.type == Token::Word && lower(k.text) == "cast" && i + 1 < to && t[i + 1].text == "(") {
      castDepths.push_back(depth + 1);
    } else if (k.type == Token::Punct && k.text == "(") {
      ++depth;
    } else if (k.type == Token::Punct && k.text == ")") {
      if (!castDepths.empty() && castDepths.back() == depth) castDepths.pop_back();
      --depth;
    } else if (k.type == Token::Word && lower(k.text) == "as" && !castDepths.empty() && castDepths.back() == depth &&
               i + 1 < to) {
      // j ends up one past the type. For AS decimal(10,2) the type text is gathered from its
      // separate tokens as "decimal(10,2)", and setting i to j - 1 leaves it on the type's closing
      // parenthesis. That pair is thus skipped whole and does not disturb depth, which the CAST's
      // own closing parenthesis still has to match.
      size_t j = i + 2;
      std::string typeText = t[i + 1].text;
      if (j < to && t[j].text == "(") {
        while (j < to && t[j].text != ")") typeText += t[j++].text;
        typeText += ")";
        ++j;
      }
      std::optional<ImpalaType> type = parseTypeText(typeText);
      if (!type) fail("HY000", "ParseException: unknown type in CAST: " + typeText);
      out += std::string("AS ") + type->affinity();
      i = j - 1;
      continue;
    }
    // Impala's operators where SQLite reads the same sign otherwise: "/" always
    // divides as DOUBLE, DIV is integer division, || and && are OR and AND.
    if (k.type == Token::Punct && (k.text == "/" || k.text == "||" || k.text == "&&")) {
      // Multiplication and division have the same precedence and group from the left, so the
      // factor turns the left operand into a real before the division: 7 / 2 becomes 7 * 1.0 / 2,
      // which is 3.5. SQLite would give 3 for the plain integers, and its || would join text.
      out += k.text == "/" ? "* 1.0 /" : k.text == "||" ? "OR" : "AND";
      continue;
    }
    if (k.type == Token::Word && lower(k.text) == "div") {
      // This slash is written out directly and so escapes the rewriting above. Between two
      // integers SQLite truncates: 7 DIV 2 becomes 7 / 2, which is 3.
      out += "/";
      continue;
    }
    switch (k.type) {
      case Token::Word:  // SQLite would read a name that starts with digits as a number
        out += isdigit(static_cast<unsigned char>(k.text[0])) ? quoteName(lower(k.text)) : k.text;
        break;
      case Token::Quoted: out += quoteName(k.text); break;
      case Token::String: out += quoteText(k.text); break;
      default: out += k.text;
    }
  }
  return out;
}

// Owns one prepared statement and finalizes it on destruction. The statement belongs to the handle
// it was prepared on and must be gone before that handle is closed, which is why the plans and
// cursors have ways to release theirs. Copying is disabled because two owners would finalize
// twice.
struct SqliteStmt {
  sqlite3_stmt* s = nullptr;
  SqliteStmt(Conn& conn, const std::string& sql) {
    if (sqlite3_prepare_v2(conn.db, sql.c_str(), int(sql.size()), &s, nullptr) != SQLITE_OK) {
      // The message is copied before anything else touches the handle, since SQLite may overwrite
      // its buffer on the next call. The statement is finalized by hand because a constructor that
      // throws does not run its own destructor.
      std::string msg = sqlite3_errmsg(conn.db);
      sqlite3_finalize(s);
      s = nullptr;
      // SQLite's words for the failures Impala reports in its own.
      auto after = [&](const char* prefix) { return msg.rfind(prefix, 0) == 0 ? msg.substr(strlen(prefix)) : ""; };
      std::string table = after("no such table: ");
      if (!table.empty()) {
        // SQLite calls the current database main, a name the application has not used. Cutting
        // four characters keeps the dot: with sales current, main.orders becomes sales.orders in
        // the message.
        if (table.rfind("main.", 0) == 0) table = conn.current + table.substr(4);
        analysisError("Could not resolve table reference: '" + table + "'");
      }
      std::string column = after("no such column: ");
      if (!column.empty()) analysisError("Could not resolve column/field reference: '" + column + "'");
      std::string function = after("no such function: ");
      if (!function.empty()) analysisError(conn.current + "." + lower(function) + "() unknown");
      if (msg.find("syntax error") != std::string::npos) fail("HY000", "ParseException: Syntax error: " + msg);
      analysisError(msg);
    }
  }
  ~SqliteStmt() { sqlite3_finalize(s); }
  SqliteStmt(const SqliteStmt&) = delete;
  SqliteStmt& operator=(const SqliteStmt&) = delete;
  // Parameter numbers start at 1. SQLITE_TRANSIENT makes SQLite copy text and bytes at once, so
  // the value may be a temporary that dies right after the call, as the results of storeAs() and
  // paramAt() do.
  void bind(int k, const Value& v) {
    switch (v.kind) {
      case Kind::Null: sqlite3_bind_null(s, k); break;
      case Kind::Int: sqlite3_bind_int64(s, k, v.i); break;
      case Kind::Real: sqlite3_bind_double(s, k, v.d); break;
      case Kind::Text: sqlite3_bind_text(s, k, v.s.data(), int(v.s.size()), SQLITE_TRANSIENT); break;
      case Kind::Blob: sqlite3_bind_blob(s, k, v.s.data(), int(v.s.size()), SQLITE_TRANSIENT); break;
    }
  }
  // Column k into v, keeping the room its text already has.
  void columnInto(int k, Value& v) const {
    // Works like column(), but assigns into the existing string instead of building a new one, so
    // a fetch loop that passes the same row again and again needs no new allocation for values
    // that fit.
    switch (sqlite3_column_type(s, k)) {
      case SQLITE_INTEGER: v.kind = Kind::Int, v.i = sqlite3_column_int64(s, k); break;
      case SQLITE_FLOAT: v.kind = Kind::Real, v.d = sqlite3_column_double(s, k); break;
      case SQLITE_TEXT:
        v.kind = Kind::Text;
        v.s.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, k)), size_t(sqlite3_column_bytes(s, k)));
        break;
      case SQLITE_BLOB: {
        v.kind = Kind::Blob;
        // SQLite returns a null pointer for a blob of length zero. Taking "" instead gives
        // assign() a valid pointer together with the length 0.
        const char* p = static_cast<const char*>(sqlite3_column_blob(s, k));
        v.s.assign(p ? p : "", size_t(sqlite3_column_bytes(s, k)));
        break;
      }
      default: v.kind = Kind::Null;
    }
  }
  Value column(int k) const {
    switch (sqlite3_column_type(s, k)) {
      case SQLITE_INTEGER: return Value::ofInt(sqlite3_column_int64(s, k));
      case SQLITE_FLOAT: return Value::ofReal(sqlite3_column_double(s, k));
      case SQLITE_TEXT: return Value::ofText(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, k)), size_t(sqlite3_column_bytes(s, k))));
      case SQLITE_BLOB: {
        Value v;
        v.kind = Kind::Blob;
        const char* p = static_cast<const char*>(sqlite3_column_blob(s, k));
        v.s.assign(p ? p : "", size_t(sqlite3_column_bytes(s, k)));
        return v;
      }
      default: return Value{};
    }
  }
  // Returns true on a row and false at the end; every other outcome is thrown. An interrupt gets
  // its own SQLSTATE so that a cancelled call can be told from a failed one.
  bool step(Conn& conn) {
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    if (rc == SQLITE_INTERRUPT) fail("HY008", "Operation canceled");
    if (conn.storeError) {
      // The value converter refused a value; its own words are the failure.
      DriverError e = std::move(*conn.storeError);
      // The stored error is cleared before the throw. Otherwise the next failure on this
      // connection, whatever its cause, would be reported in the words of this one.
      conn.storeError.reset();
      throw e;
    }
    fail("HY000", std::string("Query failed: ") + sqlite3_errmsg(conn.db));
  }
};

// Key-value lists (row format, table properties) kept as one text: each
// part with its length in front, so no delimiter character is off limits.
using Pairs = std::vector<std::pair<std::string, std::string>>;
// The pair field.delim and a comma becomes "11:field.delim1:,". Lengths count bytes, and an empty
// list gives an empty text, which describe() takes to mean that no row format was given.
std::string encodePairs(const Pairs& pairs) {
  std::string out;
  for (const auto& [k, v] : pairs) out += std::to_string(k.size()) + ":" + k + std::to_string(v.size()) + ":" + v;
  return out;
}
// Reads back what encodePairs() wrote: the digits up to the colon give the length, and that many
// bytes follow untouched, even when they contain colons or digits. Each call of part() moves the
// position on, so name and value have to be read in this order. A rest without a colon moves the
// position to the end and so stops the loop.
Pairs decodePairs(const std::string& text) {
  Pairs out;
  size_t at = 0;
  auto part = [&]() -> std::string {
    size_t colon = text.find(':', at);
    if (colon == std::string::npos) return at = text.size(), std::string();
    size_t n = std::stoul(text.substr(at, colon - at));
    std::string v = text.substr(colon + 1, n);
    at = colon + 1 + n;
    return v;
  };
  while (at < text.size()) {
    std::string k = part();
    out.push_back({k, part()});
  }
  return out;
}

// ---- Describe --------------------------------------------------------------

std::string pad(const std::string& s) { return s.size() >= 20 ? s : s + std::string(20 - s.size(), ' '); }

ResultSet threeColumns(const char* a, const char* b, const char* c) {
  ResultSet rs;
  for (const char* name : {a, b, c}) rs.columns.push_back({name, ImpalaType{"string"}, SQL_NULLABLE});
  return rs;
}
// An absent argument becomes NULL and an empty string stays an empty text. The formatted describe
// relies on the difference, since its separator rows have "" in the first column and NULL in the
// others.
void addRow(ResultSet& rs, std::optional<std::string> a, std::optional<std::string> b, std::optional<std::string> c) {
  std::vector<Value> row;
  for (auto* v : {&a, &b, &c}) row.push_back(*v ? Value::ofText(**v) : Value{});
  rs.rows.push_back(std::move(row));
}

TableInfo existingTable(Conn& conn, const std::string& schema, const std::string& table) {
  std::optional<TableInfo> info = conn.table(schema, table);
  if (!info) analysisError("Table does not exist: " + fullName(schema, table));
  return *info;
}

// Used for the formatted layout, where a column without a comment shows NULL. The plain DESCRIBE
// passes the empty comment through as "".
std::optional<std::string> comment(const TableColumn& c) {
  return c.comment.empty() ? std::nullopt : std::optional<std::string>(c.comment);
}

// The plain form lists partition keys along with the other columns, at the end, because
// Conn::table() returns them in that order. The formatted form goes through the columns twice so
// that the keys get a section of their own, and that section appears only if there are any.
ResultSet describe(Conn& conn, const std::string& schema, const std::string& table, bool formatted) {
  TableInfo info = existingTable(conn, schema, table);
  if (!formatted) {
    ResultSet rs = threeColumns("name", "type", "comment");
    for (const TableColumn& c : info.columns) addRow(rs, c.name, c.type.text(), c.comment);
    return rs;
  }
  // The layout Impala gives: padded names, "" rows between sections, NULLs in
  // the columns a row leaves empty.
  ResultSet rs = threeColumns("name", "type", "comment");
  auto heading = [&] { addRow(rs, pad("# col_name"), pad("data_type"), pad("comment")); addRow(rs, "", std::nullopt, std::nullopt); };
  heading();
  bool partitioned = false;
  for (const TableColumn& c : info.columns) {
    if (c.partition) { partitioned = true; continue; }
    addRow(rs, pad(c.name), pad(c.type.text()), comment(c));
  }
  if (partitioned) {
    addRow(rs, "", std::nullopt, std::nullopt);
    addRow(rs, "# Partition Information", std::nullopt, std::nullopt);
    heading();
    for (const TableColumn& c : info.columns)
      if (c.partition) addRow(rs, pad(c.name), pad(c.type.text()), comment(c));
  }
  addRow(rs, "", std::nullopt, std::nullopt);
  addRow(rs, "# Detailed Table Information", std::nullopt, std::nullopt);
  addRow(rs, pad("Database:"), info.schema, std::nullopt);
  addRow(rs, pad("Owner:"), "impala", std::nullopt);
  addRow(rs, pad("LastAccessTime:"), "UNKNOWN", std::nullopt);
  addRow(rs, pad("Protect Mode:"), "None", std::nullopt);
  addRow(rs, pad("Retention:"), "0", std::nullopt);
  addRow(rs, pad("Location:"), info.location, std::nullopt);
  addRow(rs, pad("Table Type:"), info.kind == "VIEW" ? "VIRTUAL_VIEW" : "MANAGED_TABLE", std::nullopt);
  addRow(rs, pad("Table Parameters:"), std::nullopt, std::nullopt);
  // Property rows leave the first column empty and put the key in the second and the value in the
  // third, unlike the rows around them, which carry the label first. The storage parameters
  // further down follow the same pattern.
  for (const auto& [key, value] : decodePairs(info.properties)) addRow(rs, "", pad(key), value);
  addRow(rs, "", std::nullopt, std::nullopt);
  addRow(rs, "# Storage Information", std::nullopt, std::nullopt);
  bool parquet = info.storedAs == "parquet";
  addRow(rs, pad("SerDe Library:"), parquet ? "parquet.hive.serde.ParquetHiveSerDe" : "org.apache.hadoop.hive.serde2.lazy.LazySimpleSerDe", std::nullopt);
  addRow(rs, pad("InputFormat:"), parquet ? "parquet.hive.DeprecatedParquetInputFormat" : "org.apache.hadoop.mapred.TextInputFormat", std::nullopt);
  addRow(rs, pad("OutputFormat:"), parquet ? "parquet.hive.DeprecatedParquetOutputFormat" : "org.apache.hadoop.hive.ql.io.HiveIgnoreKeyTextOutputFormat", std::nullopt);
  addRow(rs, pad("Compressed:"), "No", std::nullopt);
  addRow(rs, pad("Num Buckets:"), "0", std::nullopt);
  addRow(rs, pad("Bucket Columns:"), "[]", std::nullopt);
  addRow(rs, pad("Sort Columns:"), "[]", std::nullopt);
  if (!info.rowFormat.empty()) {
    addRow(rs, pad("Storage Desc Params:"), std::nullopt, std::nullopt);
    for (const auto& [key, value] : decodePairs(info.rowFormat)) addRow(rs, "", pad(key), value);
  }
  return rs;
}

// ---- CREATE / DROP / ALTER -------------------------------------------------

ImpalaType columnType(Parser& p) {
  if (p.end()) p.syntax();
  // The token is taken whatever its type, because parseTypeText() decides in the end. The
  // arguments are joined without spaces, so decimal ( 10 , 2 ) reaches it as decimal(10,2), the
  // same shape translate() builds for a CAST.
  std::string text = p.t[p.at].text;
  if (p.is("array") || p.is("map") || p.is("struct")) fail("HYC00", "complex types are not supported by the Impala stand-in");
  ++p.at;
  if (p.accept("(")) {
    text += "(";
    while (!p.end() && !p.is(")")) text += p.t[p.at++].text;
    p.expect(")");
    text += ")";
  }
  std::optional<ImpalaType> type = parseTypeText(text);
  if (!type) fail("HY000", "ParseException: Syntax error: unknown or malformed type '" + text + "'");
  return *type;
}

// A column as CREATE TABLE gives it, with the options only Kudu tables take
// (nullability, keys, defaults, encodings) as the server prints them back.
struct ColumnDefinition {
  TableColumn column;
  std::string kuduOptions;
};

// partitionBase is 0 for ordinary columns and 1 for the PARTITIONED BY list. A column's partition
// value is therefore 0 when it is no key, and otherwise its place among the keys, counted from 1.
// The rest of the code tests that value for zero to tell the two apart.
std::vector<ColumnDefinition> columnList(Parser& p, int32_t partitionBase) {
  std::vector<ColumnDefinition> out;
  p.expect("(");
  do {
    ColumnDefinition d;
    TableColumn& c = d.column;
    c.name = p.name();
    c.type = columnType(p);
    // The options may come in any order, and the loop ends at the first token that starts none of
    // them, normally the comma or the closing parenthesis. Kudu options are collected as text
    // instead of being refused here, so that parseCreateTable() can name the table's file format,
    // which is read later.
    while (true) {
      if (p.accept("comment")) {
        c.comment = p.text();
      } else if (p.accept("not")) {
        p.expect("null");
        d.kuduOptions += " NOT NULL";
      } else if (p.accept("null")) {
        d.kuduOptions += " NULL";
      } else if (p.accept("primary")) {
        p.expect("key");
        d.kuduOptions += " PRIMARY KEY";
      } else if (p.is("default") || p.is("encoding") || p.is("compression") || p.is("block_size")) {
        // The option's value is a single token, copied as it stands: default 5 is collected as "
        // DEFAULT 5".
        std::string option = p.t[p.at++].text;
        for (char& ch : option) ch = char(toupper(static_cast<unsigned char>(ch)));
        if (p.end()) p.syntax();
        d.kuduOptions += " " + option + " " + p.t[p.at++].text;
      } else {
        break;
      }
    }
    // The size is taken before the column is added, so with base 1 the first key gets 1 and the
    // second gets 2.
    if (partitionBase) c.partition = partitionBase + int32_t(out.size());
    out.push_back(d);
  } while (p.accept(","));
  p.expect(")");
  return out;
}

// The file format's name as the server's analysis errors give it.
std::string formatName(const std::string& storedAs) {
  static const std::map<std::string, std::string> names = {{"textfile", "TEXT"}, {"parquet", "PARQUET"},
                                                           {"parquetfile", "PARQUET"}, {"sequencefile", "SEQUENCE_FILE"},
                                                           {"rcfile", "RC_FILE"}, {"avro", "AVRO"}};
  auto it = names.find(storedAs);
  return it == names.end() ? storedAs : it->second;
}

// Reads ('key'='value', ...) with at least one pair. Repeated keys are kept, in the order written,
// because the list is a sequence of pairs and not a map.
std::string propertyList(Parser& p) {
  Pairs out;
  p.expect("(");
  do {
    std::string key = p.text();
    p.expect("=");
    out.push_back({key, p.text()});
  } while (p.accept(","));
  p.expect(")");
  return encodePairs(out);
}

struct CreateRequest {
  TableInfo info;
  bool ifNotExists = false;
};

// The optional clauses are accepted in one fixed order: PARTITIONED BY, COMMENT, ROW FORMAT,
// STORED AS, LOCATION, TBLPROPERTIES. One that comes out of order is left unread and makes
// finish() report a syntax error at it. Nothing is created here; the request is carried out by
// createTable() when the statement is executed.
CreateRequest parseCreateTable(Conn& conn, Parser& p) {
  CreateRequest req;
  req.ifNotExists = p.accept("if");
  if (req.ifNotExists) { p.expect("not"); p.expect("exists"); }
  auto [schema, table] = p.tableName(conn);
  if (p.is("as") || p.is("like")) fail("HYC00", "CREATE TABLE ... " + lower(p.t[p.at].text) + " is not supported by the Impala stand-in");
  TableInfo& info = req.info;
  info = TableInfo{schema, table, "TABLE"};
  std::vector<ColumnDefinition> definitions = columnList(p, 0);
  if (p.accept("partitioned")) {
    p.expect("by");
    std::vector<ColumnDefinition> keys = columnList(p, 1);
    // Keys go behind the ordinary columns, so the SQLite table also has them last. Conn::table()
    // returns columns in that same order.
    definitions.insert(definitions.end(), keys.begin(), keys.end());
  }
  if (p.accept("comment")) info.comment = p.text();
  if (p.accept("row")) {
    p.expect("format");
    p.expect("delimited");
    Pairs format;
    if (p.accept("fields")) {
      p.expect("terminated"); p.expect("by");
      format.push_back({"field.delim", p.text()});
      if (p.accept("escaped")) { p.expect("by"); format.push_back({"escape.delim", p.text()}); }
    }
    if (p.accept("lines")) { p.expect("terminated"); p.expect("by"); format.push_back({"line.delim", p.text()}); }
    info.rowFormat = encodePairs(format);
  }
  info.storedAs = "textfile";
  if (p.accept("stored")) {
    p.expect("as");
    info.storedAs = p.word();
    static const std::set<std::string> formats = {"textfile", "parquet", "parquetfile", "sequencefile", "rcfile", "avro"};
    if (!formats.count(info.storedAs)) fail("HYC00", "STORED AS " + info.storedAs + " is not supported by the Impala stand-in");
  }
  if (p.accept("location")) info.location = p.text();
  if (p.accept("tblproperties")) info.properties = propertyList(p);
  p.finish();
  // The checks come after finish(), so a malformed statement is reported as a syntax error before
  // any complaint about its columns. Keys and ordinary columns share one set: a key that repeats a
  // column of the table is refused as a duplicate.
  std::set<std::string> seen;
  for (const ColumnDefinition& d : definitions) {
    const TableColumn& c = d.column;
    checkedName(c.name, "column/field");
    std::string type = c.type.text();
    for (char& ch : type) ch = char(toupper(static_cast<unsigned char>(ch)));
    // Only Kudu tables take column options, and the stand-in keeps none.
    if (!d.kuduOptions.empty())
      analysisError("Unsupported column options for file format '" + formatName(info.storedAs) + "': '" + c.name + " " +
                    type + d.kuduOptions + "'");
    if (!seen.insert(c.name).second) analysisError("Duplicate column name: " + c.name);
    info.columns.push_back(c);
  }
  return req;
}

std::string defaultLocation(const Conn& conn, const std::string& schema, const std::string& table) {
  std::string path = "hdfs://" + conn.host + ":8020/user/hive/warehouse/";
  return path + (schema == "default" ? "" : schema + ".db/") + table;
}

// Looks in SQLite's own catalogue, so tables and views share one set of names, as the checks
// before CREATE and RENAME need.
bool objectExists(Conn& conn, const std::string& schema, const std::string& name) {
  SqliteStmt q(conn, "SELECT 1 FROM " + conn.alias(schema) + ".sqlite_master WHERE name = ?");
  q.bind(1, Value::ofText(name));
  return q.step(conn);
}

// Binds the values to the markers in order, starting at 1, and steps to the end so that the
// statement takes full effect. Rows it might return are dropped.
void run(Conn& conn, const std::string& sql, std::initializer_list<Value> values = {}) {
  SqliteStmt q(conn, sql);
  int k = 1;
  for (const Value& v : values) q.bind(k++, v);
  while (q.step(conn)) {
  }
}

// Changes of the SQLite schema and of the metadata go together or not at all.
template <typename F>
void atomically(Conn& conn, F&& body) {
  // A savepoint works both on its own, where releasing it commits, and inside a transaction that
  // is already open. ROLLBACK TO undoes the changes but leaves the savepoint on the stack, so the
  // failing path has to release it as well before the exception goes on.
  conn.exec("SAVEPOINT impala_ddl");
  try {
    body();
  } catch (...) {
    conn.exec("ROLLBACK TO impala_ddl");
    conn.exec("RELEASE impala_ddl");
    throw;
  }
  conn.exec("RELEASE impala_ddl");
}

void createTable(Conn& conn, const CreateRequest& req) {
  const TableInfo& info = req.info;
  // Existence is tested when the statement is executed, not when it is planned, because other
  // statements may run between the two.
  if (objectExists(conn, info.schema, info.name)) {
    if (req.ifNotExists) return;
    analysisError("Table already exists: " + fullName(info.schema, info.name));
  }
  // The alias is resolved before the savepoint opens: it may attach the file and switch it to WAL,
  // and SQLite does not change the journal mode inside a transaction.
  std::string a = conn.alias(info.schema);
  std::string sql = "CREATE TABLE " + a + "." + quoteName(info.name) + " (";
  for (size_t k = 0; k < info.columns.size(); ++k)
    sql += (k ? ", " : "") + quoteName(info.columns[k].name) + " " + info.columns[k].type.affinity();
  sql += ")";
  atomically(conn, [&] {
    conn.exec(sql);
    // The values have no column list and therefore follow the column order of kMetadata exactly. A
    // column added there has to be added here and in the insert below as well.
    run(conn, "INSERT INTO " + a + ".__impala_tables VALUES (?, 'TABLE', ?, ?, ?, ?, ?)",
        {Value::ofText(info.name), Value::ofText(info.location.empty() ? defaultLocation(conn, info.schema, info.name) : info.location),
         Value::ofText(info.rowFormat), Value::ofText(info.storedAs), Value::ofText(info.properties), Value::ofText(info.comment)});
    int32_t pos = 0;
    for (const TableColumn& c : info.columns)
      run(conn, "INSERT INTO " + a + ".__impala_columns VALUES (?, ?, ?, ?, ?, ?)",
          {Value::ofText(info.name), Value::ofInt(pos++), Value::ofText(c.name), Value::ofText(c.type.text()),
           Value::ofInt(c.partition), Value::ofText(c.comment)});
  });
}


// ---- HDFS files: LOAD DATA INPATH -----------------------------------------
// HDFS is a local folder named by HDFS_STANDIN_DIR (the HDFS module writes
// there too): hdfs://host:port/a/b and /a/b are the file <folder>/a/b. A
// table's files live under the folder of its location; LOAD DATA moves the
// files it loads there, as Impala does, and DROP TABLE of a managed table
// removes that folder.

std::string hdfsRoot() {
  // An empty result means that no folder stands for HDFS: LOAD DATA is then refused, and dropping
  // a table leaves the file system alone.
  const char* root = std::getenv("HDFS_STANDIN_DIR");
  return root != nullptr ? root : "";
}

// The path part of an HDFS address, or "" when it is not one.
std::string hdfsPath(const std::string& address) {
  std::string path = address;
  for (const char* scheme : {"hdfs://", "maprfs://"})
    if (path.rfind(scheme, 0) == 0) {
      size_t slash = path.find('/', strlen(scheme));
      path = slash == std::string::npos ? "/" : path.substr(slash);
    }
  // A relative path or one with a .. segment gives "", which callers treat as no HDFS path. The
  // test is on whole segments: /a/../b and /a/.. are refused, while /a..b passes.
  if (path.empty() || path[0] != '/' || path.find("/../") != std::string::npos ||
      (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0))
    return "";
  return path;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void makeDirectories(const std::string& dir) {
  // Creates each parent in turn: for /r/a/b first /r, then /r/a, then the whole path. The search
  // starts at 1 to skip the leading slash. Results are not looked at, because mkdir fails on a
  // folder that exists already; a folder that could not be made shows up when a file is moved into
  // it.
  for (size_t at = 1; (at = dir.find('/', at)) != std::string::npos; ++at) mkdir(dir.substr(0, at).c_str(), 0777);
  mkdir(dir.c_str(), 0777);
}

// Visible data files of a folder: names starting with '.' or '_' are not data.
std::vector<std::string> dataFiles(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.empty() || n[0] == '.' || n[0] == '_' || isDirectory(dir + "/" + n)) continue;
      out.push_back(n);
    }
    closedir(d);
  }
  // readdir gives no particular order, so the names are sorted to make the order in which files
  // are loaded repeatable. A folder that cannot be opened gives an empty list.
  std::sort(out.begin(), out.end());
  return out;
}

// One field as the file holds it (escapes included) and as it reads.
struct TextField {
  std::string raw, text;
};

// Impala's delimited text: fields end at the field delimiter, rows at the
// line delimiter, and with LF as that delimiter also at CR and at CR LF as
// one; behind the escape character any byte is data, delimiters included; a
// field that is exactly \N is NULL.
// The file is read a buffer at a time and each row handed to `row` as it
// ends (the fields and their count), so a file of any size takes the memory
// of one row.
template <typename F>
bool readDelimited(const std::string& path, char field, char line, std::optional<char> escape, F&& row) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  // The vector only grows and its strings are reused from row to row, so after a shorter row the
  // later entries still hold old text. That is why the row's field count is handed over
  // separately: after a row a,b,c, the row d arrives with a count of 1 while entries 1 and 2 still
  // read b and c.
  std::vector<TextField> fields(1);
  size_t count = 0;   // fields of the row before the current one
  // These flags live outside the read loop because a buffer may end right behind an escape
  // character or a CR, and the next buffer has to continue from there. pending records that bytes
  // have arrived since the last delimiter.
  bool pending = false, escaped = false, afterCr = false;
  auto endField = [&] {
    // Growing the vector can move its elements, so a reference to the current field is not valid
    // after this call. The loop below moves on to the next byte right away and fetches the
    // reference afresh.
    if (++count == fields.size()) fields.emplace_back();
    fields[count].raw.clear();
    fields[count].text.clear();
  };
  auto endRow = [&] {
    row(fields, count + 1);
    count = 0;
    fields[0].raw.clear();
    fields[0].text.clear();
  };
  // The bytes that end or escape something; runs of others are copied whole.
  bool special[256] = {};
  for (char c : {field, line}) special[static_cast<unsigned char>(c)] = true;
  if (line == '\n') special[static_cast<unsigned char>('\r')] = true;
  if (escape) special[static_cast<unsigned char>(*escape)] = true;
  char buffer[65536];
  // The row callback runs SQL and may throw. The file is closed on that path too before the
  // exception goes on.
  try {
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
      for (size_t i = 0; i < n; ++i) {
        const char c = buffer[i];
        TextField& current = fields[count];
        // Fast path for runs of plain data. It is closed while a CR or an escape character is
        // still waiting for its next byte, because that one byte needs separate treatment.
        if (!afterCr && !escaped && !special[static_cast<unsigned char>(c)]) {
          size_t end = i + 1;
          while (end < n && !special[static_cast<unsigned char>(buffer[end])]) ++end;
          current.raw.append(buffer + i, end - i);
          current.text.append(buffer + i, end - i);
          pending = true;
          // The loop's own increment then lands on end, the first byte not yet copied.
          i = end - 1;
          continue;
        }
        if (afterCr) {
          afterCr = false;
          if (c == '\n') continue;   // CR LF ends one row
        }
        // The escaped byte is taken before any delimiter test, and the escape character itself
        // went into raw alone. With a backslash as escape and a comma as delimiter, a\,b is one
        // field whose raw form is a\,b and whose text is a,b.
        if (escaped) {
          current.raw += c;
          current.text += c;
          escaped = false;
          continue;
        }
        if (escape && c == *escape) {
          current.raw += c;
          escaped = pending = true;
          continue;
        }
        const bool lineEnd = c == line || (line == '\n' && c == '\r');
        if (c == field || lineEnd) {
          pending = false;
          if (lineEnd) {
            endRow();
            afterCr = c == '\r';
          } else {
            endField();
          }
          continue;
        }
        current.raw += c;
        current.text += c;
        pending = true;
      }
    }
  } catch (...) {
    std::fclose(f);
    throw;
  }
  std::fclose(f);
  // An escape character that ends the file escapes nothing: it is data.
  if (escaped) fields[count].text += *escape;
  // A last row without a line delimiter still counts. After "a," at the end of the file count is
  // 1, giving two fields, the second one empty; after "a" and a line end both conditions are
  // false, so no extra empty row appears.
  if (pending || count > 0) endRow();
  return true;
}

// A text field as a column of the type stores it; what does not read as the
// type is NULL, as Impala reads it.
Value fieldValue(const TextField& f, const ImpalaType& type) {
  // The test is on the raw form, because with a backslash as escape the text of \N would be just
  // N. Data that means those two characters literally is written \\N; its raw form differs, so it
  // stays text.
  if (f.raw == "\\N") return Value{};
  const std::string& w = type.word;
  if (w == "string" || w == "varchar" || w == "char") return storeAs(Value::ofText(f.text), type);
  // Text columns were handled above and keep an empty field as an empty string. For all other
  // types an empty field has no value to read and becomes NULL.
  if (f.text.empty()) return Value{};
  if (w == "boolean") {
    std::string t = lower(f.text);
    return t == "true" ? Value::ofInt(1) : t == "false" ? Value::ofInt(0) : Value{};
  }
  try {
    if (type.isInteger()) {
      int64_t n = 0;
      auto [end, ec] = std::from_chars(f.text.data(), f.text.data() + f.text.size(), n);
      // The whole field has to be a number that fits 64 bits. from_chars accepts neither leading
      // blanks nor a plus sign, so "12x", " 12", "+5" and anything beyond the range become NULL. A
      // number too large for the column's own type is left to storeAs().
      if (ec != std::errc() || end != f.text.data() + f.text.size()) return Value{};
      return storeAs(Value::ofInt(n), type);
    }
    if (type.isFloating()) {
      char* end = nullptr;
      double d = std::strtod(f.text.c_str(), &end);
      if (end != f.text.c_str() + f.text.size()) return Value{};
      return storeAs(Value::ofReal(d), type);
    }
    return storeAs(Value::ofText(f.text), type);
  } catch (const DriverError&) {
    return Value{};
  }
}

// Works in three stages: all checks on the address, the table and its format; then the rows of all
// source files in one savepoint; then the move of the files into the table's folder. A failure in
// the first two stages leaves both the table and the files as they were.
void loadData(Conn& conn, const std::string& address, bool overwrite, const std::string& schema, const std::string& table) {
  const std::string root = hdfsRoot();
  if (root.empty()) fail("HY000", "LOAD DATA needs HDFS: HDFS_STANDIN_DIR names no folder");
  TableInfo info = existingTable(conn, schema, table);
  if (info.kind == "VIEW") analysisError("LOAD DATA only supported for HDFS tables: " + fullName(schema, table));
  const std::string path = hdfsPath(address);
  struct stat st;
  if (path.empty() || stat((root + path).c_str(), &st) != 0)
    analysisError("INPATH location '" + address + "' does not exist.");
  const std::string tablePath = hdfsPath(info.location);
  if (tablePath.empty()) fail("HY000", "the location of " + fullName(schema, table) + " is not in HDFS");
  const std::string tableDir = root + tablePath;

  // A folder stands for its visible data files in name order, without descending into subfolders.
  // An address that names a single file is taken as it is, whatever its name starts with.
  std::vector<std::string> sources;
  if (S_ISDIR(st.st_mode)) {
    for (const std::string& n : dataFiles(root + path)) sources.push_back(root + path + "/" + n);
    if (sources.empty()) analysisError("INPATH location '" + address + "' contains no visible files.");
  } else {
    sources.push_back(root + path);
  }
  if (info.storedAs != "textfile") fail("HYC00", "LOAD DATA into " + info.storedAs + " tables is not supported by the Impala stand-in");
  for (const TableColumn& c : info.columns)
    if (c.partition) fail("HYC00", "LOAD DATA into partitioned tables is not supported by the Impala stand-in");

  // These defaults hold for a table without ROW FORMAT. A clause replaces one of them with the
  // first character of its value, and an empty value leaves the default in place.
  char fieldDelim = '\x01', lineDelim = '\n';
  std::optional<char> escape;
  for (const auto& [key, value] : decodePairs(info.rowFormat)) {
    if (value.empty()) continue;
    if (key == "field.delim") fieldDelim = value[0];
    if (key == "line.delim") lineDelim = value[0];
    if (key == "escape.delim") escape = value[0];
  }
  std::string a = conn.alias(schema);
  std::string insert = "INSERT INTO " + a + "." + quoteName(table) + " VALUES (";
  for (size_t k = 0; k < info.columns.size(); ++k) insert += k ? ", ?" : "?";
  insert += ")";
  atomically(conn, [&] {
    if (overwrite) run(conn, "DELETE FROM " + a + "." + quoteName(table));
    // One prepared statement serves the rows of all files. It has to be reset before the next row
    // is bound, because SQLite refuses to bind while a statement is still in the middle of a run.
    SqliteStmt q(conn, insert);
    for (const std::string& source : sources)
      readDelimited(source, fieldDelim, lineDelim, escape, [&](const std::vector<TextField>& row, size_t fields) {
        sqlite3_reset(q.s);
        // The table's column count decides: with three columns, the row 1,2 is stored as 1, 2,
        // NULL, and the row 1,2,3,4 loses its fourth field. Each marker is bound on every row, so
        // nothing remains from the row before.
        for (size_t k = 0; k < info.columns.size(); ++k)
          q.bind(int(k + 1), k < fields ? fieldValue(row[k], info.columns[k].type) : Value{});
        q.step(conn);
      });
  });
  // Files are touched only after the savepoint has been released. If a row cannot be stored, the
  // exception passes this point by and the source files stay where they are.
  makeDirectories(tableDir);
  if (overwrite)
    for (const std::string& n : dataFiles(tableDir)) unlink((tableDir + "/" + n).c_str());
  for (const std::string& source : sources) {
    std::string name = source.substr(source.rfind('/') + 1), target = tableDir + "/" + name;
    // A file already in the folder is not replaced: a second a.csv arrives as a.csv_copy_1 and a
    // third as a.csv_copy_2.
    for (int copy = 1; stat(target.c_str(), &st) == 0; ++copy) target = tableDir + "/" + name + "_copy_" + std::to_string(copy);
    if (rename(source.c_str(), target.c_str()) != 0) fail("HY000", "cannot move " + source + " into " + tableDir);
  }
}

// A managed table's files go with it.
void removeTableFiles(const Conn& conn, const TableInfo& info) {
  const std::string root = hdfsRoot();
  // A table whose LOCATION differs from the default path keeps its files, since that folder was
  // named by the user and may hold other data.
  if (root.empty() || info.location != defaultLocation(conn, info.schema, info.name)) return;
  const std::string dir = root + hdfsPath(info.location);
  for (const std::string& n : dataFiles(dir)) unlink((dir + "/" + n).c_str());
  // rmdir succeeds only on an empty folder, so hidden files or subfolders, which dataFiles() does
  // not list, keep the folder in place.
  rmdir(dir.c_str());
}

// ifExists forgives a missing object, but not one of the wrong kind: DROP VIEW on a table and DROP
// TABLE on a view fail either way. The files go last, after the savepoint, so a drop that fails in
// SQLite loses no data file. For a view the two metadata deletions match no rows.
void dropObject(Conn& conn, const std::string& schema, const std::string& name, bool view, bool ifExists) {
  std::optional<TableInfo> info = conn.table(schema, name);
  if (!info) {
    if (ifExists) return;
    analysisError(std::string(view ? "View" : "Table") + " does not exist: " + fullName(schema, name));
  }
  if ((info->kind == "VIEW") != view)
    analysisError(std::string(view ? "DROP VIEW not allowed on a table: " : "DROP TABLE not allowed on a view: ") + fullName(schema, name));
  std::string a = conn.alias(schema);
  atomically(conn, [&] {
    conn.exec(std::string(view ? "DROP VIEW " : "DROP TABLE ") + a + "." + quoteName(name));
    run(conn, "DELETE FROM " + a + ".__impala_tables WHERE name = ?", {Value::ofText(name)});
    run(conn, "DELETE FROM " + a + ".__impala_columns WHERE tbl = ?", {Value::ofText(name)});
  });
  if (!view) removeTableFiles(conn, *info);
}

void renameTable(Conn& conn, const std::pair<std::string, std::string>& from, const std::pair<std::string, std::string>& to) {
  TableInfo info = existingTable(conn, from.first, from.second);
  if (info.kind == "VIEW") fail("HYC00", "renaming a view is not supported by the Impala stand-in");
  if (to.first != from.first) fail("HYC00", "moving a table to another database is not supported by the Impala stand-in");
  if (objectExists(conn, to.first, to.second)) analysisError("Table already exists: " + fullName(to.first, to.second));
  std::string a = conn.alias(from.first);
  atomically(conn, [&] {
    // SQLite takes a bare name after RENAME TO, so the database qualifier stands only in front of
    // the old name.
    conn.exec("ALTER TABLE " + a + "." + quoteName(from.second) + " RENAME TO " + quoteName(to.second));
    // A location that follows the default pattern is rewritten for the new name, which keeps the
    // comparison in removeTableFiles() true later. One given by a LOCATION clause is kept as it
    // was.
    std::string location = info.location == defaultLocation(conn, from.first, from.second) ? defaultLocation(conn, to.first, to.second) : info.location;
    run(conn, "UPDATE " + a + ".__impala_tables SET name = ?, location = ? WHERE name = ?",
        {Value::ofText(to.second), Value::ofText(location), Value::ofText(from.second)});
    run(conn, "UPDATE " + a + ".__impala_columns SET tbl = ? WHERE tbl = ?", {Value::ofText(to.second), Value::ofText(from.second)});
  });
}

// ---- INSERT ----------------------------------------------------------------

// Splits "(a, b), (c, d)" into tuples of element token ranges.
using Range = std::pair<size_t, size_t>;
// The ranges are half open positions in the token list. In (1, concat('a', 'b')) the comma inside
// concat stands at depth 1 and does not split, so the tuple has two elements, 1 and the whole
// call.
std::vector<std::vector<Range>> valueTuples(Parser& p) {
  std::vector<std::vector<Range>> tuples;
  do {
    p.expect("(");
    std::vector<Range> tuple;
    size_t start = p.at;
    int depth = 0;
    while (true) {
      if (p.end()) p.syntax();
      const Token& k = p.t[p.at];
      if (k.type == Token::Punct && k.text == "(") ++depth;
      if (k.type == Token::Punct && (k.text == "," || k.text == ")") && depth == 0) {
        // An element without tokens, as in () or (1,), is a syntax error.
        if (start == p.at) p.syntax();
        tuple.push_back({start, p.at});
        ++p.at;
        if (k.text == ")") break;
        start = p.at;
        continue;
      }
      // Reached only inside a nested parenthesis, because a closing one at depth 0 has already
      // ended the tuple above. The depth therefore does not fall below zero.
      if (k.type == Token::Punct && k.text == ")") --depth;
      ++p.at;
    }
    tuples.push_back(tuple);
  } while (p.accept(","));
  p.finish();
  return tuples;
}

int32_t markers(const std::vector<Token>& t, size_t from, size_t to) {
  int32_t n = 0;
  for (size_t k = from; k < to; ++k) n += t[k].type == Token::Param;
  return n;
}

// Planning settles which columns are written and in what order, turns each VALUES tuple or the
// query into a source, and prepares the SQL so that mistakes surface before execution. What the
// plan needs later is copied into its closures; the pointers to columns refer to the local table
// description and must not outlive this function.
Plan planInsert(Conn& conn, Parser& p) {
  if (p.accept("overwrite")) fail("HYC00", "INSERT OVERWRITE is not supported by the Impala stand-in");
  p.expect("into");
  p.accept("table");
  auto [schema, table] = p.tableName(conn);
  TableInfo info = existingTable(conn, schema, table);
  if (info.kind == "VIEW") analysisError("Impala does not support inserting into views: " + fullName(schema, table));
  auto find = [&](const std::string& name) -> const TableColumn& {
    for (const TableColumn& c : info.columns)
      if (c.name == name) return c;
    analysisError("Unknown column '" + name + "' in column permutation");
  };
  std::vector<const TableColumn*> targets;
  std::set<std::string> named;
  auto name = [&](const TableColumn& c) {
    if (!named.insert(c.name).second) analysisError("Duplicate column '" + c.name + "' in column permutation");
    targets.push_back(&c);
  };
  bool listed = false;
  // An opening parenthesis here may start a column list or a parenthesized query. The word after
  // it decides: in INSERT INTO t (SELECT ...) the parenthesis is left for the source.
  if (p.is("(") && !p.is("select", 1) && !p.is("with", 1)) {
    listed = true;
    p.expect("(");
    do name(find(p.name())); while (p.accept(","));
    p.expect(")");
  } else {
    for (const TableColumn& c : info.columns)
      if (!c.partition) name(c);
  }
  // Static keys get their constant, dynamic ones come last from the source.
  std::vector<std::pair<const TableColumn*, Range>> statics;
  bool clause = p.accept("partition");
  if (clause) {
    p.expect("(");
    // With PARTITION (year = 2020, month), year is static: it keeps the token range of its
    // constant and takes no column from the source. month is dynamic and joins the targets last,
    // so the source has to give it after the ordinary columns. Both kinds enter the set of names,
    // which catches a key given twice.
    do {
      const TableColumn& key = find(p.name());
      if (!key.partition) analysisError("Column '" + key.name + "' is not a partition column");
      if (p.accept("=")) {
        size_t from = p.at;
        while (!p.end() && !p.is(",") && !p.is(")")) ++p.at;
        if (from == p.at) p.syntax();
        p.checkQuery(from, p.at);
        if (!named.insert(key.name).second) analysisError("Duplicate column '" + key.name + "' in partition clause");
        statics.push_back({&key, {from, p.at}});
      } else {
        name(key);
      }
    } while (p.accept(","));
    p.expect(")");
  } else if (!listed) {
    for (const TableColumn& c : info.columns)
      if (c.partition) name(c);
  }
  std::string missing;
  // A key that is neither listed, static nor dynamic would have no value. Ordinary columns left
  // out of a column list are not checked, and SQLite stores NULL for them.
  for (const TableColumn& c : info.columns)
    if (c.partition && !named.count(c.name)) missing += (missing.empty() ? "" : ", ") + c.name;
  if (!missing.empty()) analysisError("Not enough partition columns mentioned in query. Missing columns are: " + missing);

  Plan plan;
  plan.form = Plan::Form::Insert;
  plan.params = markers(p.t, p.at, p.t.size());
  std::string a = conn.alias(schema);
  std::vector<ImpalaType> types;
  std::string into = "INSERT INTO " + a + "." + quoteName(table) + " (", marks;
  // The types stand in the order of the INSERT's columns: first the targets, then the static keys.
  // Execution depends on it, taking types[k] for source column k and types[width + k] for static
  // key k.
  for (const TableColumn* c : targets) { into += quoteName(c->name) + ", "; marks += "?, "; types.push_back(c->type); }
  std::string staticSelect = "SELECT ";
  for (auto& [key, range] : statics) {
    into += quoteName(key->name) + ", ";
    marks += "?, ";
    types.push_back(key->type);
    staticSelect += translate(conn, p.t, range.first, range.second) + ", ";
  }
  into.resize(into.size() - 2);
  marks.resize(marks.size() - 2);
  into += ") VALUES (" + marks + ")";
  // Cuts the last comma and blank. Without static keys this leaves a useless piece of the word
  // SELECT, which is why every use of the text is guarded by hasStatics.
  staticSelect.resize(staticSelect.size() - 2);
  std::string targetName = fullName(schema, table);
  // Only columns the source must supply count here. A static key is not among them, so a source
  // that also returns a value for it has one column too many.
  size_t width = targets.size();
  auto countCheck = [targetName, width](size_t got) {
    if (got != width)
      analysisError("Target table '" + targetName + "' has " + (got < width ? "more" : "fewer") + " columns (" +
                    std::to_string(width) + ") than the SELECT / VALUES clause returns (" + std::to_string(got) + ")");
  };
  // Each source: the SELECT giving its rows, its first marker, and whether it
  // is one tuple of bare markers (read straight from the parameters).
  struct Source { std::string select; int32_t firstParam, params; bool bare; };
  std::vector<Source> sources;
  if (p.accept("values")) {
    // Counts the markers of the tuples before the current one, since the statement numbers its
    // parameters straight through while each tuple's SELECT starts again at 1.
    int32_t param = 0;
    for (const std::vector<Range>& tuple : valueTuples(p)) {
      countCheck(tuple.size());
      Source s{"SELECT ", param, 0, true};
      for (size_t k = 0; k < tuple.size(); ++k) {
        auto [from, to] = tuple[k];
        p.checkQuery(from, to);
        bool bare = to == from + 1 && p.t[from].type == Token::Param;
        s.bare = s.bare && bare;
        // A marker standing alone takes the type of its column; one inside an expression has no
        // known type and keeps an empty entry. For VALUES (?, ? + 1, ?) the entries 0 and 2 get
        // the types of the first and third column, and entry 1 stays empty.
        if (bare) plan.paramTypes.resize(size_t(param + s.params + 1)), plan.paramTypes[size_t(param + s.params)] = targets[k]->type;
        s.params += markers(p.t, from, to);
        s.select += (k ? ", " : "") + translate(conn, p.t, from, to);
      }
      param += s.params;
      // Prepared and thrown away at once: this makes an unknown column or function in the tuple
      // fail during planning, with the error translated from the tuple's own SQL.
      SqliteStmt check(conn, s.select);
      sources.push_back(s);
    }
  } else if (p.is("select") || p.is("with") || p.is("(")) {
    p.checkQuery(p.at, p.t.size());
    Source s{translate(conn, p.t, p.at, p.t.size()), 0, plan.params, false};
    SqliteStmt check(conn, s.select);
    // The width of a query is asked of SQLite, because a star in the select list is expanded only
    // when the statement is prepared.
    countCheck(size_t(sqlite3_column_count(check.s)));
    sources.push_back(s);
  } else {
    p.syntax();
  }
  plan.paramTypes.resize(size_t(plan.params));
  bool hasStatics = !statics.empty();
  // A source that is not one tuple of bare markers is copied by SQLite itself,
  // each value through the converter a bare value goes through: the rows
  // stream, and a table copied into itself does not see the rows the copy adds.
  std::string columnsOut;
  // Builds __impala_store(__c0, 'int') and so on, one call for each target column. The type
  // travels as text, which the SQL function parses again on SQLite's side.
  for (size_t k = 0; k < width; ++k)
    columnsOut += (k ? ", " : "") + std::string("__impala_store(__c") + std::to_string(k) + ", " + quoteText(types[k].text()) + ")";
  std::string staticNames;
  for (size_t k = 0; k < statics.size(); ++k) {
    staticNames += (k ? ", " : "") + std::string("__k") + std::to_string(k);
    columnsOut += ", __impala_store(__k" + std::to_string(k) + ", " + quoteText(types[width + k].text()) + ")";
  }
  std::vector<std::string> copies;
  for (const Source& src : sources) {
    if (src.bare) {
      // The empty text keeps copies and sources in step: the index of a source is also the index
      // of its prepared copy.
      copies.emplace_back();
      continue;
    }
    std::string names;
    for (size_t k = 0; k < width; ++k) names += (k ? ", " : "") + std::string("__c") + std::to_string(k);
    // The source's columns are renamed by position to __c0, __c1 and so on, so it does not matter
    // what the query calls them or whether two have the same name.
    std::string copy = "WITH __impala_source(" + names + ") AS (SELECT * FROM (" + src.select + "))";
    if (hasStatics) copy += ", __impala_static(" + staticNames + ") AS (" + staticSelect + ")";
    // The text of the INSERT is reused up to the parenthesis that closes its column list; + 1
    // keeps that parenthesis. For one int column the result is WITH __impala_source(__c0) AS (...)
    // INSERT INTO main."t" ("a") SELECT __impala_store(__c0, 'int') FROM __impala_source.
    copy += " " + into.substr(0, into.find(") VALUES (") + 1) + " SELECT " + columnsOut + " FROM __impala_source";
    // The static part is a single row, so joining it without a condition adds the constants to
    // every source row and leaves the number of rows as it is.
    if (hasStatics) copy += ", __impala_static";
    copies.push_back(copy);
  }
  // Prepared once for the plan; again only after the connection's SQLite
  // handle changed (USE), which releases them first.
  struct Prepared {
    sqlite3* db = nullptr;
    std::unique_ptr<SqliteStmt> target, fixed;
    std::vector<std::unique_ptr<SqliteStmt>> copies;
    void clear() {
      target.reset();
      fixed.reset();
      copies.clear();
      db = nullptr;
    }
  };
  auto prepared = std::make_shared<Prepared>();
  // Returns the statements for the connection's present handle and prepares them again if the
  // handle is another one. db is set last: when a preparation throws, it is still null and the
  // next call starts over. The state is shared with plan.release, which empties it before a handle
  // is closed.
  auto ready = [into, copies, staticSelect, hasStatics, prepared](Conn& conn) -> Prepared& {
    Prepared& p = *prepared;
    if (p.db == conn.db) return p;
    p.clear();
    p.target = std::make_unique<SqliteStmt>(conn, into);
    if (hasStatics) p.fixed = std::make_unique<SqliteStmt>(conn, staticSelect);
    for (const std::string& copy : copies)
      p.copies.push_back(copy.empty() ? nullptr : std::make_unique<SqliteStmt>(conn, copy));
    p.db = conn.db;
    return p;
  };
  ready(conn);
  plan.release = [prepared] { prepared->clear(); };
  // Runs for one row of the parameter arrays and returns the number of rows inserted. A tuple of
  // bare markers is bound directly to the target INSERT; the other sources run their copy
  // statement once, however many rows that yields.
  plan.insert = [types, sources, hasStatics, ready](Stmt& stmt, size_t row) -> SQLLEN {
    Conn& conn = *stmt.conn;
    Prepared& p = ready(conn);
    std::vector<Value> fixed;
    if (hasStatics) {
      sqlite3_reset(p.fixed->s);
      p.fixed->step(conn);
      for (int k = 0; k < sqlite3_column_count(p.fixed->s); ++k) fixed.push_back(p.fixed->column(k));
    }
    SQLLEN count = 0;
    auto body = [&] {
      for (size_t i = 0; i < sources.size(); ++i) {
        const Source& s = sources[i];
        if (s.bare) {
          SqliteStmt& target = *p.target;
          sqlite3_reset(target.s);
          sqlite3_clear_bindings(target.s);
          int32_t k = 0;
          for (; k < s.params; ++k)
            target.bind(k + 1, storeAs(paramAt(stmt, size_t(s.firstParam + k), row), types[size_t(k)]));
          // k goes on from the last parameter. A bare tuple has exactly one marker for each
          // target, so the static keys land on the markers and the types right behind the targets.
          for (const Value& v : fixed) target.bind(k + 1, storeAs(v, types[size_t(k)])), ++k;
          target.step(conn);
          ++count;
          continue;
        }
        SqliteStmt& copy = *p.copies[i];
        sqlite3_reset(copy.s);
        sqlite3_clear_bindings(copy.s);
        // For VALUES (?, ?), (upper(?), ?) the second tuple starts at parameter index 2, so marker
        // 1 of its copy statement is bound to the statement's third parameter. The conversion to
        // the column's type is left to __impala_store.
        for (int32_t k = 0; k < s.params; ++k) copy.bind(k + 1, paramAt(stmt, size_t(s.firstParam + k), row));
        copy.step(conn);
        count += sqlite3_changes(conn.db);
      }
    };
    // One statement is atomic by itself; several for one parameter set go
    // together or not at all.
    if (sources.size() == 1)
      body();
    else
      atomically(conn, body);
    return count;
  };
  return plan;
}

// ---- Queries ---------------------------------------------------------------

ColumnMeta resultColumn(Conn& conn, sqlite3_stmt* s, int k, std::map<std::string, std::optional<TableInfo>>& tables,
                        bool haveRow) {
  ColumnMeta meta;
  meta.name = lower(sqlite3_column_name(s, k));
  const char* db = sqlite3_column_database_name(s, k);
  const char* table = sqlite3_column_table_name(s, k);
  const char* origin = sqlite3_column_origin_name(s, k);
  if (db && table && origin) {
    // SQLite reports the current database as main, so it is put back to the name the application
    // knows. Attached databases carry their own names already.
    std::string schema = std::string(db) == "main" ? conn.current : db;
    std::string key = schema + "." + table;
    // The lookup is kept for the whole result, so a table that supplies fifty columns is read from
    // the metadata once. An unsuccessful lookup is kept as well.
    if (!tables.count(key)) tables[key] = conn.table(schema, table);
    if (const std::optional<TableInfo>& info = tables[key])
      for (const TableColumn& c : info->columns)
        if (c.name == lower(origin)) {
          meta.type = c.type;
          meta.nullable = SQL_NULLABLE;
          meta.schema = schema;
          meta.table = table;
          meta.baseColumn = c.name;
          return meta;
        }
  }
  // An expression: its type is what SQLite made of the first row, or, with no
  // row seen, what the usual aggregates give.
  if (!haveRow) {
    // SQLite names an unaliased column after its expression, so count(*) can be recognized by its
    // name even without a row. Everything else is called a string here.
    meta.type = ImpalaType{meta.name.rfind("count(", 0) == 0 ? "bigint" : "string"};
    return meta;
  }
  // Takes the type of the value in the row the statement stands on, so the caller must not have
  // stepped past it. A NULL in that row gives string.
  switch (sqlite3_column_type(s, k)) {
    case SQLITE_INTEGER: meta.type = ImpalaType{"bigint"}; break;
    case SQLITE_FLOAT: meta.type = ImpalaType{"double"}; break;
    case SQLITE_BLOB: meta.type = ImpalaType{"binary"}; break;
    default: meta.type = ImpalaType{"string"};
  }
  return meta;
}

}  // namespace

// Keeps one prepared statement of a query plan while nobody is using it. q is empty during a run
// or while a cursor is open, and db tells which handle the statement belongs to.
struct QueryCache {
  sqlite3* db = nullptr;
  std::unique_ptr<SqliteStmt> q;
};

namespace {
// The plan's statement when it was prepared on this handle, else a new one:
// a query is prepared once for its SQLPrepare, however often it runs.
std::unique_ptr<SqliteStmt> takeQuery(Stmt& stmt) {
  const std::shared_ptr<QueryCache>& cache = stmt.plan->query;
  // The statement is moved out of the cache. A second user of the same plan finds it empty and
  // prepares a statement of its own, so two runs do not step the same one.
  if (cache && cache->q && cache->db == stmt.conn->db) return std::move(cache->q);
  return std::make_unique<SqliteStmt>(*stmt.conn, stmt.plan->sqlite);
}
void keepQuery(const std::shared_ptr<QueryCache>& cache, sqlite3* db, std::unique_ptr<SqliteStmt> q) {
  if (!cache || !q) return;
  // The reset ends the read that an unfinished statement would otherwise hold open, and clearing
  // the bindings lets go of the parameter values. Without a cache the statement is finalized on
  // return.
  sqlite3_reset(q->s);
  sqlite3_clear_bindings(q->s);
  cache->db = db;
  cache->q = std::move(q);
}
}  // namespace

// Used to describe a query before it runs and to read a whole result into memory. With
// describeOnly the parameters stay unbound, which SQLite reads as NULL, and just the columns are
// filled in.
ResultSet runQuery(Stmt& stmt, bool describeOnly) {
  Conn& conn = *stmt.conn;
  ResultSet rs;
  std::unique_ptr<SqliteStmt> kept = takeQuery(stmt);
  SqliteStmt& q = *kept;
  struct GiveBack {
    Stmt& stmt;
    std::unique_ptr<SqliteStmt>& kept;
    // The destructor gives the statement back on every way out, including an exception from
    // binding or stepping. kept is declared earlier and so is still alive when this runs.
    ~GiveBack() { keepQuery(stmt.plan->query, stmt.conn->db, std::move(kept)); }
  } giveBack{stmt, kept};
  if (!describeOnly)
    for (int32_t k = 0; k < stmt.plan->params; ++k) q.bind(k + 1, paramAt(stmt, size_t(k), 0));
  int n = sqlite3_column_count(q.s);
  // A describe looks at the first row only when an expression's type must be
  // seen, and gives up on it after a bounded amount of work (an aggregate over
  // a large join would otherwise run whole at prepare).
  bool expressions = false;
  for (int k = 0; k < n; ++k) expressions = expressions || !sqlite3_column_origin_name(q.s, k);
  bool any = false;
  if (!describeOnly) {
    any = q.step(conn);
  } else if (expressions) {
    int budget = 200;
    // SQLite calls the handler about every 1000 virtual machine instructions. The counter starts
    // at 200 and the handler stops the statement when it falls below zero, on call 201, which is
    // after roughly 200,000 instructions.
    sqlite3_progress_handler(conn.db, 1000, [](void* left) { return --*static_cast<int*>(left) < 0 ? 1 : 0; }, &budget);
    // Steps directly instead of through q.step(), which would throw. When the work is cut short or
    // fails, a describe simply has no row, and resultColumn() falls back on the column's name.
    any = sqlite3_step(q.s) == SQLITE_ROW;
    // The handler points to a local counter, so it has to be removed before this block ends.
    sqlite3_progress_handler(conn.db, 0, nullptr, nullptr);
  }
  std::map<std::string, std::optional<TableInfo>> tables;
  for (int k = 0; k < n; ++k) rs.columns.push_back(resultColumn(conn, q.s, k, tables, any));
  if (describeOnly) return rs;
  while (any) {
    std::vector<Value> row;
    for (int k = 0; k < n; ++k) row.push_back(q.column(k));
    rs.rows.push_back(std::move(row));
    any = q.step(conn);
  }
  return rs;
}

struct QueryCursor {
  std::unique_ptr<SqliteStmt> statement;
  SqliteStmt& q;
  // Weak, because the plan may be replaced while the cursor is open. Its cache is then gone,
  // lock() gives null, and keepQuery() finalizes the statement instead of storing it.
  std::weak_ptr<QueryCache> home;   // where the statement goes back when the cursor ends
  sqlite3* db;
  bool positioned = false;   // q stands on a row not yet handed out
  bool done = false;
  QueryCursor(std::unique_ptr<SqliteStmt> s, const std::shared_ptr<QueryCache>& cache, sqlite3* handle)
      : statement(std::move(s)), q(*statement), home(cache), db(handle) {}
};
void CursorDeleter::operator()(QueryCursor* c) const {
  keepQuery(c->home.lock(), c->db, std::move(c->statement));
  delete c;
}

Cursor openQuery(Stmt& stmt, std::vector<ColumnMeta>& columns) {
  Conn& conn = *stmt.conn;
  // The cursor takes over the statement before parameters are bound and the first step is made.
  Cursor c(new QueryCursor(takeQuery(stmt), stmt.plan->query, conn.db));
  for (int32_t k = 0; k < stmt.plan->params; ++k) c->q.bind(k + 1, paramAt(stmt, size_t(k), 0));
  // The first row now: an expression's type is what SQLite makes of it.
  c->positioned = c->q.step(conn);
  // Remembers an empty result at once, so that cursorNext() does not step the finished statement
  // again.
  c->done = !c->positioned;
  std::map<std::string, std::optional<TableInfo>> tables;
  columns.clear();
  for (int k = 0; k < sqlite3_column_count(c->q.s); ++k)
    columns.push_back(resultColumn(conn, c->q.s, k, tables, c->positioned));
  return c;
}

namespace {
bool cursorNext(QueryCursor& c, Conn& conn, std::vector<Value>& row) {
  // Stepping a statement that has reached its end makes SQLite run it again from the start, so the
  // end is remembered and not asked for twice.
  if (c.done) return false;
  // The row openQuery() stepped to for the column types has not been delivered yet. It is handed
  // out first without a step; after that each call steps once.
  if (!c.positioned && !c.q.step(conn)) {
    c.done = true;
    return false;
  }
  c.positioned = false;
  const int n = sqlite3_column_count(c.q.s);
  row.resize(size_t(n));
  for (int k = 0; k < n; ++k) c.q.columnInto(k, row[size_t(k)]);
  return true;
}
}  // namespace

// Rows come from the open cursor if there is one, otherwise from the rows held in memory. A
// failure put aside by drainCursor() is thrown after the last stored row, so the application sees
// the rows and the error in the order a live cursor would have shown them.
bool nextRow(Stmt& stmt, std::vector<Value>& row) {
  if (stmt.cursor) {
    if (cursorNext(*stmt.cursor, *stmt.conn, row)) return true;
    stmt.cursor.reset();   // done: its SQLite statement goes now
    return false;
  }
  if (stmt.taken < stmt.result.rows.size()) {
    row = std::move(stmt.result.rows[stmt.taken++]);
    return true;
  }
  if (stmt.failure) {
    DriverError e = std::move(*stmt.failure);
    stmt.failure.reset();
    throw e;
  }
  return false;
}

// Turns an open cursor into rows in memory, so that its SQLite statement can be let go while the
// application still fetches. Rows already taken are removed first and taken starts again at 0,
// because nextRow() counts from the start of the list.
void drainCursor(Stmt& stmt) {
  if (!stmt.cursor) return;
  stmt.result.rows.erase(stmt.result.rows.begin(), stmt.result.rows.begin() + std::ptrdiff_t(stmt.taken));
  stmt.taken = 0;
  try {
    std::vector<Value> row;
    while (cursorNext(*stmt.cursor, *stmt.conn, row)) stmt.result.rows.push_back(row);
  } catch (const DriverError& e) {
    stmt.failure = e;   // the fetch that reaches it reports it
  }
  stmt.cursor.reset();
}

void settleOthers(Conn& conn, const Stmt* except) {
  for (Stmt* other : conn.statements)
    if (other != except && other->cursor) drainCursor(*other);
}

// Open cursors are read to their end first, while their statements still work. Draining puts such
// a statement back into its plan's cache, and the release that follows finalizes it there, so the
// two steps cannot change places.
void releaseStatements(Conn& conn) {
  for (Stmt* stmt : conn.statements) {
    drainCursor(*stmt);
    if (stmt->plan && stmt->plan->release) stmt->plan->release();
  }
}

Stmt::~Stmt() {
  cursor.reset();
  // conn is null when the connection was destroyed first; its destructor clears the pointer so
  // that this one does not reach into a dead object.
  if (conn != nullptr) conn->statements.erase(this);
}

// Drops the result and all positions in it, but leaves plan and params alone, so the statement can
// be executed again without a new prepare.
void Stmt::close() {
  hasResult = false;
  result.rows.clear();
  cursor.reset();
  failure.reset();
  taken = rowsetRows = 0;
  next = current = 0;
  getDataColumn = 0;
}

// k counts from 0 and ODBC numbers parameters from 1. row selects the element when arrays are
// bound. Nothing is cached: the application's buffers and its bind offset are read at each call,
// so they may change between executions.
Value paramAt(Stmt& stmt, size_t k, size_t row) {
  auto it = stmt.params.find(SQLUSMALLINT(k + 1));
  if (it == stmt.params.end()) fail("07002", "parameter " + std::to_string(k + 1) + " is not bound");
  const Binding& b = it->second;
  SQLULEN bindType = stmt.attr(SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN);
  auto* offsetPtr = reinterpret_cast<SQLULEN*>(stmt.attr(SQL_ATTR_PARAM_BIND_OFFSET_PTR, 0));
  size_t offset = offsetPtr ? *offsetPtr : 0;
  char* data = static_cast<char*>(b.data);
  char* ind = reinterpret_cast<char*>(b.indicator);
  if (bindType == SQL_PARAM_BIND_BY_COLUMN) {
    size_t width = cTypeSize(b.cType);
    // Types without a fixed size take the length of the application's buffer as the distance
    // between elements. A length that is not positive gives 1, which makes no difference for row
    // 0.
    if (!width) width = b.bufferLength > 0 ? size_t(b.bufferLength) : 1;
    // With binding by column each array has its own stride: for a 4 byte integer, row 2 lies 8
    // bytes on, while its indicator lies 2 * sizeof(SQLLEN) on. With binding by row both move by
    // the size of the structure. A null pointer is left null instead of being shifted.
    if (data) data += offset + row * width;
    if (ind) ind += offset + row * sizeof(SQLLEN);
  } else {
    if (data) data += offset + row * bindType;
    if (ind) ind += offset + row * bindType;
  }
  const std::optional<ImpalaType>& target = k < stmt.plan->paramTypes.size() ? stmt.plan->paramTypes[k] : std::nullopt;
  return paramToValue(b, data, reinterpret_cast<SQLLEN*>(ind), target);
}

// Parses the statement and picks a plan by its first word. Syntax, reserved words and the names of
// databases are settled here, while the changes made by USE, DDL and LOAD DATA sit in closures
// that run at execution. The closures capture copies, because the parser and its tokens are gone
// by then.
Plan planStatement(Conn& conn, const std::string& text) {
  Parser p{text, tokenize(text)};
  if (p.end()) fail("HY000", "ParseException: empty statement");
  Plan plan;
  plan.params = markers(p.t, 0, p.t.size());
  std::string verb = lower(p.t[0].text);
  auto rows = [&](std::function<ResultSet(Conn&)> f) {
    plan.form = Plan::Form::Rows;
    plan.rows = std::move(f);
    return plan;
  };
  auto action = [&](std::function<void(Conn&)> f) {
    plan.form = Plan::Form::Execute;
    plan.action = std::move(f);
    return plan;
  };
  if (verb == "with" && p.is("recursive", 1)) fail("HY000", "ParseException: Syntax error near 'recursive'");
  // The type is tested as well, so a statement that begins with a backticked select is not taken
  // for a query.
  if (p.t[0].type == Token::Word && (verb == "select" || verb == "with" || verb == "values")) {
    plan.form = Plan::Form::Query;
    p.checkQuery(0, p.t.size());
    plan.sqlite = translate(conn, p.t, 0, p.t.size());
    // Prepared here, once: the describe and every execution use it.
    auto cache = std::make_shared<QueryCache>();
    // Preparing now reports unknown tables, columns and functions at planning time, and leaves a
    // statement ready for the first describe or run.
    cache->q = std::make_unique<SqliteStmt>(conn, plan.sqlite);
    cache->db = conn.db;
    plan.query = cache;
    plan.release = [cache] {
      cache->q.reset();
      cache->db = nullptr;
    };
    return plan;
  }
  ++p.at;
  if (verb == "use") {
    std::string schema = checkedName(p.name(), "database");
    p.finish();
    return action([schema](Conn& c) { c.use(schema); });
  }
  if (verb == "describe") {
    bool formatted = p.accept("formatted") || p.accept("extended");
    auto name = p.tableName(conn);
    p.finish();
    return rows([name, formatted](Conn& c) { return describe(c, name.first, name.second, formatted); });
  }
  if (verb == "show") {
    if (p.accept("databases") || p.accept("schemas")) {
      p.finish();
      return rows([](Conn& c) {
        ResultSet rs;
        rs.columns = {{"name", ImpalaType{"string"}, SQL_NULLABLE}, {"comment", ImpalaType{"string"}, SQL_NULLABLE}};
        for (const std::string& s : c.schemas()) rs.rows.push_back({Value::ofText(s), Value::ofText("")});
        return rs;
      });
    }
    p.expect("tables");
    std::string schema = p.accept("in") ? checkedName(p.name(), "database") : conn.current;
    p.accept("like");
    std::string pattern = p.end() ? "*" : p.text();
    p.finish();
    return rows([schema, pattern](Conn& c) {
      ResultSet rs;
      rs.columns = {{"name", ImpalaType{"string"}, SQL_NULLABLE}};
      std::string like;
      // Impala's star becomes the percent sign; cust* turns into cust%. Without a pattern the
      // default star becomes a lone percent sign.
      for (char ch : pattern) like += ch == '*' ? '%' : ch;
      for (const std::string& t : c.tables(schema))
        if (likePattern(like, t)) rs.rows.push_back({Value::ofText(t)});
      return rs;
    });
  }
  if (verb == "create") {
    bool external = p.accept("external");
    if (p.accept("table")) {
      CreateRequest req = parseCreateTable(conn, p);
      if (external && req.info.location.empty()) analysisError("EXTERNAL tables need a LOCATION in the Impala stand-in");
      return action([req](Conn& c) { createTable(c, req); });
    }
    if (!external && (p.accept("database") || p.accept("schema"))) {
      bool ifNotExists = p.accept("if");
      if (ifNotExists) { p.expect("not"); p.expect("exists"); }
      std::string schema = checkedName(p.name(), "database");
      // The comment has to be a string, but its text is not stored.
      if (p.accept("comment")) p.text();
      p.finish();
      return action([schema, ifNotExists](Conn& c) {
        if (c.schemaExists(schema)) {
          if (ifNotExists) return;
          analysisError("Database already exists: " + schema);
        }
        sqlite3* db = nullptr;
        int rc = sqlite3_open(c.fileOf(schema).c_str(), &db);
        // A failed sqlite3_open usually still returns a handle that has to be closed, so this
        // comes before the result is examined.
        sqlite3_close(db);
        if (rc != SQLITE_OK) fail("HY000", "cannot create the file of database " + schema);
        // Called for its effect: attaching the new file also creates the metadata tables in it.
        // alias() insists on an existing file, which is why the open above comes first.
        c.alias(schema);
      });
    }
    if (!external && p.accept("view")) {
      bool ifNotExists = p.accept("if");
      if (ifNotExists) { p.expect("not"); p.expect("exists"); }
      auto [schema, view] = p.tableName(conn);
      p.expect("as");
      if (schema != conn.current) fail("HYC00", "views outside the current database are not supported by the Impala stand-in");
      p.checkQuery(p.at, p.t.size());
      // A view's body resolves in its own file, so its qualifiers go.
      std::vector<Token> body;
      for (size_t k = p.at; k < p.t.size(); ++k) {
        bool qualifier = isName(p.t[k]) && k + 2 < p.t.size() && p.t[k + 1].text == "." && conn.schemaExists(lower(p.t[k].text));
        if (qualifier && lower(p.t[k].text) != schema) fail("HYC00", "views over other databases are not supported by the Impala stand-in");
        // Skips the qualifier here and the dot through the loop's increment, so with sales
        // current, sales . orders is stored as orders.
        if (qualifier) { ++k; continue; }
        body.push_back(p.t[k]);
      }
      std::string sql = "CREATE VIEW " + std::string(ifNotExists ? "IF NOT EXISTS " : "") + quoteName(view) + " AS " +
                        translate(conn, body, 0, body.size());
      return action([sql, schema = schema, view = view, ifNotExists](Conn& c) {
        // Views and tables share one catalogue, so a table of that name also counts as existing.
        // With IF NOT EXISTS the decision is left to SQLite's own clause in the text.
        if (objectExists(c, schema, view) && !ifNotExists) analysisError("Table already exists: " + fullName(schema, view));
        c.exec(sql);
      });
    }
  }
  if (verb == "drop") {
    if (p.accept("database") || p.accept("schema")) {
      bool ifExists = p.accept("if");
      if (ifExists) p.expect("exists");
      std::string schema = checkedName(p.name(), "database");
      bool cascade = p.accept("cascade");
      if (!cascade) p.accept("restrict");
      p.finish();
      return action([schema, ifExists, cascade](Conn& c) {
        if (!c.schemaExists(schema)) {
          if (ifExists) return;
          analysisError("Database does not exist: " + schema);
        }
        // The default database and the one in use are refused before anything is detached or
        // deleted. The current one is the open main file of this very connection.
        if (schema == "default" || schema == c.current) analysisError("Cannot drop the current or default database: " + schema);
        if (!cascade && !c.tables(schema).empty()) analysisError("Cannot drop non-empty database: " + schema);
        c.exec("DETACH " + quoteName(schema));
        unlink(c.fileOf(schema).c_str());
      });
    }
    bool view = p.accept("view");
    if (!view) p.expect("table");
    bool ifExists = p.accept("if");
    if (ifExists) p.expect("exists");
    auto name = p.tableName(conn);
    if (!view) p.accept("purge");
    p.finish();
    return action([name, view, ifExists](Conn& c) { dropObject(c, name.first, name.second, view, ifExists); });
  }
  if (verb == "alter" && p.accept("table")) {
    auto from = p.tableName(conn);
    if (p.accept("rename")) {
      p.expect("to");
      auto to = p.tableName(conn);
      p.finish();
      return action([from, to](Conn& c) { renameTable(c, from, to); });
    }
    fail("HYC00", "this form of ALTER TABLE is not supported by the Impala stand-in");
  }
  if (verb == "insert") return planInsert(conn, p);
  if (verb == "load") {
    p.expect("data");
    p.expect("inpath");
    std::string path = p.text();
    bool overwrite = p.accept("overwrite");
    p.expect("into");
    p.expect("table");
    auto name = p.tableName(conn);
    if (p.is("partition")) fail("HYC00", "LOAD DATA ... PARTITION is not supported by the Impala stand-in");
    p.finish();
    return action([path, overwrite, name](Conn& c) { loadData(c, path, overwrite, name.first, name.second); });
  }
  if (verb == "update" || verb == "delete" || verb == "upsert") {
    if (verb == "delete") p.accept("from");
    auto name = p.tableName(conn);
    // The name is parsed first, so a malformed statement still gets its syntax error. Otherwise
    // these verbs are refused whether the table exists or not.
    analysisError("Impala does not support modifying a non-Kudu table: " + fullName(name.first, name.second));
  }
  if ((verb == "invalidate" && p.accept("metadata")) || verb == "refresh") {
    // Metadata is never stale here: the statement has nothing to do.
    return action([](Conn&) {});
  }
  // Names at most the first two words, enough to tell which statement was meant without repeating
  // all of it.
  std::string words = p.t[0].text;
  if (p.t.size() > 1 && p.t[1].type == Token::Word) words += " " + p.t[1].text;
  fail("HYC00", "Statement not supported by the Impala stand-in: " + words);
}

bool Conn::schemaExists(const std::string& schema) const {
  if (schema == current) return true;
  // The characters are checked before a file name is built, so a name with a slash or a dot is
  // simply not a database and does not reach the file system.
  if (schema.empty() || schema.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) return false;
  struct stat st;
  return stat(fileOf(schema).c_str(), &st) == 0;
}

// ---- Databases as files ----------------------------------------------------

static const char* kMetadata =
    "CREATE TABLE IF NOT EXISTS %s.__impala_tables(name TEXT PRIMARY KEY, kind TEXT, location TEXT, rowformat TEXT,"
    " storedas TEXT, properties TEXT, comment TEXT);"
    "CREATE TABLE IF NOT EXISTS %s.__impala_columns(tbl TEXT, pos INTEGER, name TEXT, type TEXT, part INTEGER, comment TEXT);";

static void ensureMetadata(Conn& conn, const std::string& alias) {
  std::string sql = kMetadata;
  // Each round replaces the first %s that is left. The loop ends because an alias, either main or
  // a quoted database name, contains no %s itself.
  for (size_t at; (at = sql.find("%s")) != std::string::npos;) sql.replace(at, 2, alias);
  conn.exec(sql);
}

// __impala_store(value, type text): the value as a column of the type keeps
// it, for the rows SQLite copies itself. What the converter refuses is kept
// on the connection, so the failure reaches the application in its words.
static void storeFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Conn* conn = static_cast<Conn*>(sqlite3_user_data(ctx));
  // The type argument is a literal in the generated SQL, so its parsed form can be kept between
  // rows as auxiliary data of argument 1, and the text is parsed for the first row instead of for
  // each.
  auto* type = static_cast<ImpalaType*>(sqlite3_get_auxdata(ctx, 1));
  std::optional<ImpalaType> parsed;
  if (type == nullptr) {
    parsed = parseTypeText(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])));
    if (!parsed) {
      sqlite3_result_error(ctx, "unknown column type", -1);
      return;
    }
    sqlite3_set_auxdata(ctx, 1, new ImpalaType(*parsed), [](void* p) { delete static_cast<ImpalaType*>(p); });
    // SQLite owns the copy after the call above and may discard it at once. It is therefore
    // fetched again instead of being used through the pointer passed in, and the local value
    // serves when nothing comes back.
    type = static_cast<ImpalaType*>(sqlite3_get_auxdata(ctx, 1));
    if (type == nullptr) type = &*parsed;
  }
  Value v;
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER: v = Value::ofInt(sqlite3_value_int64(argv[0])); break;
    case SQLITE_FLOAT: v = Value::ofReal(sqlite3_value_double(argv[0])); break;
    case SQLITE_TEXT:
      v = Value::ofText(std::string(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                    size_t(sqlite3_value_bytes(argv[0]))));
      break;
    case SQLITE_BLOB: {
      v.kind = Kind::Blob;
      const char* b = static_cast<const char*>(sqlite3_value_blob(argv[0]));
      v.s.assign(b ? b : "", size_t(sqlite3_value_bytes(argv[0])));
      break;
    }
    default: break;
  }
  // A C++ exception must not travel through SQLite's C code. The error is left on the connection
  // and SQLite is told of a failure; SqliteStmt::step() then throws the stored one.
  try {
    const Value out = storeAs(std::move(v), *type);
    switch (out.kind) {
      case Kind::Null: sqlite3_result_null(ctx); break;
      case Kind::Int: sqlite3_result_int64(ctx, out.i); break;
      case Kind::Real: sqlite3_result_double(ctx, out.d); break;
      case Kind::Text: sqlite3_result_text(ctx, out.s.data(), int(out.s.size()), SQLITE_TRANSIENT); break;
      case Kind::Blob: sqlite3_result_blob(ctx, out.s.data(), int(out.s.size()), SQLITE_TRANSIENT); break;
    }
  } catch (const DriverError& e) {
    conn->storeError = e;
    sqlite3_result_error(ctx, e.message.c_str(), int(e.message.size()));
  }
}

Conn::~Conn() {
  for (Stmt* stmt : statements) {
    // Resetting the cursor puts its statement back into the plan's cache, and the release after it
    // finalizes the cached one. In the other order a statement would remain and sqlite3_close()
    // would refuse to close the handle.
    stmt->cursor.reset();
    if (stmt->plan && stmt->plan->release) stmt->plan->release();
    stmt->conn = nullptr;
  }
  sqlite3_close(db);
}

void Conn::exec(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    // The message is copied before it is freed, because fail() throws and nothing after it would
    // run.
    std::string msg = err ? err : "unknown failure";
    sqlite3_free(err);
    fail("HY000", "Query failed: " + msg);
  }
}

std::vector<std::string> Conn::schemas() const {
  std::vector<std::string> out;
  std::string cmd = dir;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      // The length test excludes a file named just .db, and schemaExists() leaves out files whose
      // name could not be that of a database.
      if (n.size() > 3 && n.compare(n.size() - 3, 3, ".db") == 0 && schemaExists(n.substr(0, n.size() - 3)))
        out.push_back(n.substr(0, n.size() - 3));
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Gives the name by which SQLite reaches a database on this handle, attaching its file on first
// use. The result is ready to be put into SQL: main or an already quoted name. Attachments belong
// to one handle, so after a USE they are made again as needed.
std::string Conn::alias(const std::string& schema) {
  if (schema == current) return "main";
  if (!schemaExists(schema)) analysisError("Database does not exist: " + schema);
  std::string quoted = quoteName(schema);
  bool attached = false;
  {
    // The block ends this query before ATTACH runs, so the lookup does not stay open as a running
    // statement on the handle.
    SqliteStmt q(*this, "SELECT 1 FROM pragma_database_list WHERE name = ?");
    q.bind(1, Value::ofText(schema));
    attached = q.step(*this);
  }
  if (!attached) {
    SqliteStmt q(*this, "ATTACH ? AS " + quoted);
    q.bind(1, Value::ofText(fileOf(schema)));
    q.step(*this);
    exec("PRAGMA " + quoted + ".journal_mode = WAL");
    exec("PRAGMA " + quoted + ".synchronous = OFF");
    ensureMetadata(*this, quoted);
  }
  return quoted;
}

void Conn::use(const std::string& schema) {
  if (!schemaExists(schema)) analysisError("Database does not exist: " + schema);
  // The new file is opened beside the old one, and the members change only once that has worked. A
  // failed open leaves the connection on its previous database.
  sqlite3* next = nullptr;
  // The driver manager serializes the calls on a connection, and
  // sqlite3_interrupt (SQLCancel) needs no mutex: none is taken per column.
  if (sqlite3_open_v2(fileOf(schema).c_str(), &next, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    sqlite3_close(next);
    fail("08001", "cannot open the file of database " + schema);
  }
  // Statements prepared on the old handle go first: a prepared insert
  // prepares again on the new one, an open cursor keeps its rows.
  releaseStatements(*this);
  sqlite3_close(db);
  db = next;
  current = schema;
  sqlite3_busy_timeout(db, 5000);
  // Results stream while they are fetched, so a reader holds its snapshot
  // for as long as its cursor is open: in WAL mode it does not hold off the
  // writers of other connections meanwhile, nor they it. A test double: what
  // it keeps need not outlive a crash, so SQLite does not wait for the disk
  // at every commit.
  exec("PRAGMA journal_mode = WAL");
  exec("PRAGMA synchronous = OFF");
  // Functions are registered per handle, so this is repeated at each USE, before any insert is
  // prepared again on the new one. The connection itself is passed along, as the place where
  // storeFunction() leaves its error.
  sqlite3_create_function_v2(db, "__impala_store", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, this, &storeFunction, nullptr,
                             nullptr, nullptr);
  ensureMetadata(*this, "main");
}

std::vector<std::string> Conn::tables(const std::string& schema) {
  std::vector<std::string> out;
  // Leaves out the metadata tables and SQLite's own ones. A user table whose name starts with one
  // of these prefixes would not be listed either.
  SqliteStmt q(*this, "SELECT name FROM " + alias(schema) +
                          ".sqlite_master WHERE type IN ('table', 'view') AND substr(name, 1, 8) <> '__impala'"
                          " AND name NOT LIKE 'sqlite%' ORDER BY name");
  while (q.step(*this)) out.push_back(q.column(0).s);
  return out;
}

// Tables are described from the metadata, which keeps Impala's types where SQLite knows mere
// affinities. CREATE VIEW writes no metadata, so an empty kind leads on to the catalogue, and a
// name found in neither place gives nullopt.
std::optional<TableInfo> Conn::table(const std::string& schema, const std::string& name) {
  if (!schemaExists(schema)) return std::nullopt;
  std::string a = alias(schema);
  TableInfo info{schema, name};
  {
    SqliteStmt q(*this, "SELECT kind, location, rowformat, storedas, properties, comment FROM " + a + ".__impala_tables WHERE name = ?");
    q.bind(1, Value::ofText(name));
    if (q.step(*this)) {
      info.kind = q.column(0).s;
      info.location = q.column(1).s;
      info.rowFormat = q.column(2).s;
      info.storedAs = q.column(3).s;
      info.properties = q.column(4).s;
      info.comment = q.column(5).s;
    }
  }
  if (!info.kind.empty()) {
    // Ordinary columns have part 0 and come first, sorted by position; keys follow in key order.
    // Columns a and b with keys year (1) and month (2) come back as a, b, year, month.
    SqliteStmt q(*this, "SELECT name, type, part, comment FROM " + a + ".__impala_columns WHERE tbl = ? ORDER BY part <> 0, part, pos");
    q.bind(1, Value::ofText(name));
    while (q.step(*this)) {
      std::optional<ImpalaType> type = parseTypeText(q.column(1).s);
      info.columns.push_back({q.column(0).s, type ? *type : ImpalaType{"string"}, int32_t(q.column(2).i), q.column(3).s});
    }
    return info;
  }
  // A view: its columns are those of its query.
  SqliteStmt q(*this, "SELECT 1 FROM " + a + ".sqlite_master WHERE type = 'view' AND name = ?");
  q.bind(1, Value::ofText(name));
  if (!q.step(*this)) return std::nullopt;
  info.kind = "VIEW";
  info.location = "";
  // A temporary statement that describes the view by describing a select over it. A view column
  // that passes a table column through gets that column's declared type from resultColumn(); a
  // computed one gets its type from the first row, within the describe's work limit. The plan has
  // no cache, so its prepared statement is finalized when runQuery() returns.
  Stmt probe;
  probe.conn = this;
  probe.plan = Plan{Plan::Form::Query, "SELECT * FROM " + a + "." + quoteName(name)};
  for (const ColumnMeta& c : runQuery(probe, true).columns) info.columns.push_back({c.name, c.type, 0, ""});
  return info;
}

}  // namespace impala

