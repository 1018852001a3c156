// Catalog result sets: tables, columns, statistics and type information built
// from the databases' metadata, in the column layouts ODBC 3 prescribes.
// Impala has no keys, procedures or privileges, so those answers are empty.
#include <algorithm>
#include <sstream>

#include "driver.h"

namespace impala {

// ODBC search patterns: % any run, _ any one character, \ escapes; names
// compare without regard to case, as Impala's do.
bool likePattern(const std::string& pattern, const std::string& text) {
  std::string p = lower(pattern), t = lower(text);
  // i walks the pattern and j the text; the result is whether the rest of one fits the rest of the
  // other. The pattern must cover the whole name, so "ab" does not match "abc".
  std::function<bool(size_t, size_t)> match = [&](size_t i, size_t j) -> bool {
    if (i == p.size()) return j == t.size();
    // The percent sign either ends here or takes one more character and stays. For a%c against
    // abbc it takes both b's before the c fits.
    if (p[i] == '%') return match(i + 1, j) || (j < t.size() && match(i, j + 1));
    // Tested before the general case so that an escaped wildcard is compared as itself: my\_t
    // matches my_t but not myxt. A backslash at the very end has nothing to escape and is compared
    // literally below.
    if (p[i] == '\\' && i + 1 < p.size()) return j < t.size() && t[j] == p[i + 1] && match(i + 2, j + 1);
    return j < t.size() && (p[i] == '_' || p[i] == t[j]) && match(i + 1, j + 1);
  };
  return match(0, 0);
}

// Column names with a type mark: "#s" SMALLINT, "#i" INT, else STRING.
ResultSet emptyCatalog(std::initializer_list<const char*> names) {
  ResultSet rs;
  for (std::string n : names) {
    ImpalaType type{"string"};
    // DATA_TYPE#s becomes the column DATA_TYPE of type smallint. The type is chosen before the
    // name is shortened, because shortening removes the mark.
    if (n.size() > 2 && n[n.size() - 2] == '#') {
      type = ImpalaType{n.back() == 's' ? "smallint" : "int"};
      n.resize(n.size() - 2);
    }
    rs.columns.push_back({n, type, SQL_NULLABLE});
  }
  return rs;
}

static Value text(const std::string& s) { return Value::ofText(s); }
static Value number(int64_t n) { return Value::ofInt(n); }

static std::vector<std::string> schemasLike(Conn& conn, const std::optional<std::string>& pattern) {
  std::vector<std::string> out;
  // A missing pattern lets all schemas through, whereas an empty one fits only an empty name.
  for (const std::string& s : conn.schemas())
    if (!pattern || likePattern(*pattern, s)) out.push_back(s);
  return out;
}

ResultSet catalogTables(Conn& conn, const std::optional<std::string>& schema, const std::optional<std::string>& table,
                        const std::optional<std::string>& types) {
  ResultSet rs = emptyCatalog({"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE", "REMARKS"});
  // The enumerations of schemas and of table types that ODBC defines.
  if (schema && *schema == SQL_ALL_SCHEMAS && table && table->empty()) {
    // Only the schema column is filled; the other four stay null. This needs a table argument that
    // is present and empty, otherwise the percent sign is an ordinary pattern.
    for (const std::string& s : conn.schemas()) rs.rows.push_back({Value{}, text(s), Value{}, Value{}, Value{}});
    return rs;
  }
  if (types && *types == SQL_ALL_TABLE_TYPES && (!schema || schema->empty()) && (!table || table->empty())) {
    // The list of types is fixed and does not depend on what the databases hold.
    for (const char* t : {"TABLE", "VIEW"}) rs.rows.push_back({Value{}, Value{}, Value{}, text(t), Value{}});
    return rs;
  }
  // Left empty, this means no filter on the type.
  std::vector<std::string> wanted;
  if (types && !types->empty() && *types != "%") {
    std::stringstream list(*types);
    for (std::string item; std::getline(list, item, ',');) {
      // Applications may quote the types or not, so 'TABLE', 'view' and TABLE,VIEW both end as
      // TABLE and VIEW, the form compared with the table's kind.
      item.erase(std::remove_if(item.begin(), item.end(), [](char c) { return c == '\'' || c == ' '; }), item.end());
      for (char& c : item) c = char(toupper(static_cast<unsigned char>(c)));
      wanted.push_back(item);
    }
  }
  for (const std::string& s : schemasLike(conn, schema))
    for (const std::string& t : conn.tables(s)) {
      // The name is tested before the metadata is asked for, so tables that do not match cost no
      // lookup.
      if (table && !likePattern(*table, t)) continue;
      std::optional<TableInfo> info = conn.table(s, t);
      // A listed table for which no metadata comes back is left out instead of failing the whole
      // call.
      if (!info) continue;
      if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), info->kind) == wanted.end()) continue;
      rs.rows.push_back({Value{}, text(s), text(t), text(info->kind), text(info->comment)});
    }
  return rs;
}

// Only the type word is used, so lengths and scales do not show up in TYPE_NAME. The cast keeps
// toupper within the range it is defined for.
static std::string upperWord(const ImpalaType& type) {
  std::string w = type.word;
  for (char& c : w) c = char(toupper(static_cast<unsigned char>(c)));
  return w;
}

ResultSet catalogColumns(Conn& conn, const std::optional<std::string>& schema, const std::optional<std::string>& table,
                         const std::optional<std::string>& column) {
  // The values pushed for each column below must follow this order, as they are matched to the
  // names by position.
  ResultSet rs = emptyCatalog({"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE#s", "TYPE_NAME",
                               "COLUMN_SIZE#i", "BUFFER_LENGTH#i", "DECIMAL_DIGITS#s", "NUM_PREC_RADIX#s", "NULLABLE#s",
                               "REMARKS", "COLUMN_DEF", "SQL_DATA_TYPE#s", "SQL_DATETIME_SUB#s", "CHAR_OCTET_LENGTH#i",
                               "ORDINAL_POSITION#i", "IS_NULLABLE"});
  for (const std::string& s : schemasLike(conn, schema))
    for (const std::string& t : conn.tables(s)) {
      if (table && !likePattern(*table, t)) continue;
      std::optional<TableInfo> info = conn.table(s, t);
      if (!info) continue;
      int64_t position = 0;
      for (const TableColumn& c : info->columns) {
        // Counted before the name filter, so ORDINAL_POSITION is the place in the table: a pattern
        // that fits only the third column still reports 3.
        ++position;
        if (column && !likePattern(*column, c.name)) continue;
        const ImpalaType& ty = c.type;
        SQLSMALLINT sqlType = ty.sqlType();
        // ODBC 3 describes dates and timestamps twice: DATA_TYPE has the concise code, while
        // SQL_DATA_TYPE has SQL_DATETIME with the kind in SQL_DATETIME_SUB. For other types the
        // two codes are equal and the subcode is null.
        bool datetime = sqlType == SQL_TYPE_TIMESTAMP || sqlType == SQL_TYPE_DATE;
        bool numeric = ty.isInteger() || ty.isFloating() || ty.word == "decimal";
        bool character = sqlType == SQL_VARCHAR || sqlType == SQL_CHAR;
        // Fields that do not apply are null, not zero. Floating types have no DECIMAL_DIGITS and a
        // radix of 2, integers and decimals a radix of 10, and only character types report
        // CHAR_OCTET_LENGTH.
        rs.rows.push_back({Value{}, text(s), text(t), text(c.name), number(sqlType), text(upperWord(ty)),
                           number(int64_t(ty.columnSize())), number(ty.octetLength()),
                           numeric && !ty.isFloating() ? number(ty.digits()) : datetime ? number(ty.digits()) : Value{},
                           numeric ? number(ty.isFloating() ? 2 : 10) : Value{}, number(SQL_NULLABLE), text(c.comment),
                           Value{}, number(datetime ? SQL_DATETIME : sqlType),
                           datetime ? number(sqlType == SQL_TYPE_DATE ? SQL_CODE_DATE : SQL_CODE_TIMESTAMP) : Value{},
                           character ? number(ty.octetLength()) : Value{}, number(position), text("YES")});
      }
    }
  return rs;
}

// One table-statistics row with the exact row count; Impala has no indexes.
ResultSet catalogStatistics(Conn& conn, const std::optional<std::string>& schema, const std::string& table) {
  ResultSet rs = emptyCatalog({"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "NON_UNIQUE#s", "INDEX_QUALIFIER", "INDEX_NAME",
                               "TYPE#s", "ORDINAL_POSITION#s", "COLUMN_NAME", "ASC_OR_DESC", "CARDINALITY#i", "PAGES#i",
                               "FILTER_CONDITION"});
  // The name marks know only SMALLINT and INT, so CARDINALITY, at index 10, is widened here to
  // hold a large row count. The index must move if columns are inserted before it.
  rs.columns[10].type = ImpalaType{"bigint"};
  // Schema and table are names here, not patterns, so a percent sign has no special meaning. A
  // missing or empty schema means the current one.
  std::string s = schema && !schema->empty() ? lower(*schema) : conn.current;
  std::string t = lower(table);
  std::optional<TableInfo> info = conn.table(s, t);
  // A view or an unknown table gives an empty result set, not an error.
  if (!info || info->kind != "TABLE") return rs;
  Stmt count;
  count.conn = &conn;
  // The count is exact because the query really runs, so the call takes as long as counting the
  // table does.
  count.plan = Plan{Plan::Form::Query, "SELECT COUNT(*) FROM " + conn.alias(s) + ".\"" + t + "\""};
  ResultSet n = runQuery(count, false);
  // The count value is passed on as the query returned it. Index columns stay null, as the row
  // describes the table itself.
  rs.rows.push_back({Value{}, text(s), text(t), Value{}, Value{}, Value{}, number(SQL_TABLE_STAT), Value{}, Value{},
                     Value{}, n.rows.at(0).at(0), Value{}, Value{}});
  return rs;
}

// Lists the types whose ODBC code is wanted, or all of them for SQL_ALL_TYPES. Types that share a
// code each get a row, and a code that none of them has gives an empty set.
ResultSet catalogTypes(SQLSMALLINT wanted) {
  ResultSet rs = emptyCatalog({"TYPE_NAME", "DATA_TYPE#s", "COLUMN_SIZE#i", "LITERAL_PREFIX", "LITERAL_SUFFIX",
                               "CREATE_PARAMS", "NULLABLE#s", "CASE_SENSITIVE#s", "SEARCHABLE#s", "UNSIGNED_ATTRIBUTE#s",
                               "FIXED_PREC_SCALE#s", "AUTO_UNIQUE_VALUE#s", "LOCAL_TYPE_NAME", "MINIMUM_SCALE#s",
                               "MAXIMUM_SCALE#s", "SQL_DATA_TYPE#s", "SQL_DATETIME_SUB#s", "NUM_PREC_RADIX#i",
                               "INTERVAL_PRECISION#s"});
  // text is parsed as a type, so sizes come from the same code as for real columns. params names
  // what the user has to supply in a declaration and becomes null when empty.
  struct Row { const char* text; const char* params; };
  const Row rows[] = {{"tinyint", ""}, {"smallint", ""}, {"int", ""}, {"bigint", ""}, {"float", ""},
                      {"double", ""}, {"decimal(38,38)", "precision,scale"}, {"string", ""},
                      {"varchar(65535)", "max length"}, {"char(255)", "length"}, {"boolean", ""},
                      {"timestamp", ""}, {"date", ""}, {"binary", ""}};
  std::vector<std::vector<Value>> out;
  for (const Row& r : rows) {
    // The result is used unchecked, so an entry added to the table must be one that parseTypeText
    // accepts.
    ImpalaType ty = *parseTypeText(r.text);
    SQLSMALLINT sqlType = ty.sqlType();
    if (wanted != SQL_ALL_TYPES && wanted != sqlType) continue;
    bool character = sqlType == SQL_VARCHAR || sqlType == SQL_CHAR;
    bool datetime = sqlType == SQL_TYPE_TIMESTAMP || sqlType == SQL_TYPE_DATE;
    bool numeric = ty.isInteger() || ty.isFloating() || ty.word == "decimal";
    std::string name = upperWord(ty);
    // Literal quotes are given for character and date types only. The sign and auto-increment
    // fields are 0 for numeric types and null for the rest. The largest scale is 38 for decimal,
    // the type's own digits for dates and timestamps, and 0 otherwise.
    out.push_back({text(name), number(sqlType), number(int64_t(ty.columnSize())),
                   character || datetime ? text("'") : Value{}, character || datetime ? text("'") : Value{},
                   *r.params ? text(r.params) : Value{}, number(SQL_NULLABLE), number(character ? 1 : 0),
                   number(SQL_SEARCHABLE), numeric ? number(0) : Value{}, number(0), numeric ? number(0) : Value{},
                   text(name), number(0), number(ty.word == "decimal" ? 38 : datetime ? ty.digits() : 0),
                   number(datetime ? SQL_DATETIME : sqlType),
                   datetime ? number(sqlType == SQL_TYPE_DATE ? SQL_CODE_DATE : SQL_CODE_TIMESTAMP) : Value{},
                   numeric ? number(ty.isFloating() ? 2 : 10) : Value{}, Value{}});
  }
  // ODBC wants the rows ordered by DATA_TYPE, which is at index 1. The sort is stable, so types
  // with equal codes keep the order of the table above.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a[1].i < b[1].i; });
  rs.rows = std::move(out);
  return rs;
}

}  // namespace impala
