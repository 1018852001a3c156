// The SQL scanner, cut as Impala's lexer cuts statements: inside backticks and
// inside '...' and "..." a backslash takes the next character with it, so a
// name ending in a backslash runs on past its closing backtick; a doubled
// quote is no escape. Reserved words are refused where a name goes, as the
// server's grammar does.
#include "scanner.h"

#include <cctype>
#include <map>
#include <set>

#include "driver.h"

namespace impala {
namespace {

const std::set<std::string> kReserved = {
    "add", "aggregate", "all", "alter", "analytic", "and", "anti", "api_version", "as", "asc", "avro", "between",
    "bigint", "binary", "boolean", "by", "cached", "cascade", "case", "cast", "change", "char", "class", "close_fn",
    "column", "columns", "comment", "compute", "create", "cross", "current", "data", "database", "databases", "date",
    "datetime", "decimal", "delimited", "desc", "describe", "distinct", "div", "double", "drop", "else", "end",
    "escaped", "exists", "explain", "external", "false", "fields", "fileformat", "finalize_fn", "first", "float",
    "following", "for", "format", "formatted", "from", "full", "function", "functions", "grant", "group", "having",
    "if", "in", "incremental", "init_fn", "inner", "inpath", "insert", "int", "integer", "intermediate", "interval",
    "into", "invalidate", "is", "join", "last", "left", "like", "limit", "lines", "load", "location", "merge_fn",
    "metadata", "not", "null", "nulls", "offset", "on", "or", "order", "outer", "overwrite", "parquet",
    "parquetfile", "partition", "partitioned", "partitions", "preceding", "prepare_fn", "produced", "purge", "range",
    "rcfile", "real", "refresh", "regexp", "rename", "replace", "restrict", "returns", "revoke", "right", "rlike",
    "role", "roles", "row", "rows", "schema", "schemas", "select", "semi", "sequencefile", "serdeproperties",
    "serialize_fn", "set", "show", "smallint", "stats", "stored", "straight_join", "string", "symbol", "table",
    "tables", "tblproperties", "terminated", "textfile", "then", "timestamp", "tinyint", "to", "true", "truncate",
    "unbounded", "uncached", "union", "update_fn", "use", "using", "values", "varchar", "view", "when", "where",
    "with"};

// Reserved words a query's own grammar uses.
const std::set<std::string> kQueryWords = {
    "select", "from", "where", "group", "by", "having", "order", "asc", "desc", "nulls", "first", "last", "limit",
    "offset", "union", "all", "distinct", "as", "and", "or", "not", "null", "true", "false", "is", "in", "like",
    "rlike", "regexp", "between", "case", "when", "then", "else", "end", "cast", "exists", "join", "inner", "outer",
    "left", "right", "full", "cross", "semi", "anti", "on", "using", "with", "values", "straight_join", "div",
    "interval", "partition", "rows", "range", "unbounded", "preceding", "following", "current", "row"};
// Built-in functions whose names are reserved words, called as name(...).
const std::set<std::string> kKeywordFunctions = {"if", "left", "right", "replace", "truncate"};
// Type words, taken after AS inside CAST.
const std::set<std::string> kTypeWords = {"bigint", "binary", "boolean", "char", "date", "datetime", "decimal",
                                          "double", "float", "int", "integer", "real", "smallint", "string",
                                          "timestamp", "tinyint", "varchar"};
// Words that are values in themselves, so they may stand alone as a select item.
const std::set<std::string> kValueWords = {"null", "true", "false"};

bool isWord(const Token& t, const char* word) {
  return (t.type == Token::Word || t.type == Token::Punct) && lower(t.text) == word;
}

// A name may start with digits: a run of letters, digits and underscores
// from a digit is a name unless it reads as a number (digits, or digits with
// an exponent).
bool startsName(const std::string& sql, size_t at) {
  size_t end = at;
  while (end < sql.size() && (isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_')) ++end;
  size_t k = at;
  while (k < end && isdigit(static_cast<unsigned char>(sql[k]))) ++k;
  if (k == end) return false;
  if (sql[k] == 'e' || sql[k] == 'E') {
    size_t d = k + 1;
    if (d == end && d < sql.size() && (sql[d] == '+' || sql[d] == '-')) return false;
    while (d < end && isdigit(static_cast<unsigned char>(sql[d]))) ++d;
    if (d == end && d > k + 1) return false;
  }
  return true;
}

}  // namespace

bool isReserved(const std::string& word) { return kReserved.count(lower(word)) != 0; }

void reservedWordError(const std::string& sql, const Token& word) {
  size_t lineStart = sql.rfind('\n', word.offset == 0 ? 0 : word.offset - 1);
  lineStart = lineStart == std::string::npos || lineStart >= word.offset ? 0 : lineStart + 1;
  size_t lineEnd = sql.find('\n', word.offset);
  size_t line = 1;
  for (size_t k = 0; k < lineStart; ++k) line += sql[k] == '\n';
  std::string upper = word.text;
  for (char& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
  fail("HY000", "ParseException: Syntax error in line " + std::to_string(line) + ":\n" +
                    sql.substr(lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart) +
                    "\n" + std::string(word.offset - lineStart, ' ') + "^\nEncountered: " + upper +
                    "\nExpected: IDENTIFIER\n\nCAUSED BY: Exception: Syntax error");
}

// Impala string literals take backslash escapes, octal ones among them ('\001').
std::vector<Token> tokenize(const std::string& sql) {
  std::vector<Token> out;
  size_t i = 0, n = sql.size();
  while (i < n) {
    char c = sql[i];
    if (isspace(static_cast<unsigned char>(c))) { ++i; continue; }
    if (c == '-' && i + 1 < n && sql[i + 1] == '-') { while (i < n && sql[i] != '\n') ++i; continue; }
    if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      if (end == std::string::npos) fail("HY000", "ParseException: unterminated comment");
      i = end + 2;
      continue;
    }
    const size_t start = i;
    if (isalpha(static_cast<unsigned char>(c)) || c == '_' || startsName(sql, i)) {
      while (i < n && (isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_')) ++i;
      out.push_back({Token::Word, sql.substr(start, i - start), start});
    } else if (isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < n && isdigit(static_cast<unsigned char>(sql[i + 1])))) {
      while (i < n && (isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '.' ||
                       ((sql[i] == '+' || sql[i] == '-') && (sql[i - 1] == 'e' || sql[i - 1] == 'E'))))
        ++i;
      out.push_back({Token::Number, sql.substr(start, i - start), start});
    } else if (c == '`') {
      // A backtick, then runs of "backslash and any character" or of any
      // character but backslash and backtick, then a backtick. The name keeps
      // its backslashes; blanks around it go, and an empty one is no name.
      ++i;
      while (i < n && sql[i] != '`') i += sql[i] == '\\' ? 2 : 1;
      if (i >= n) fail("HY000", "ParseException: Syntax error: unmatched quoted identifier " + sql.substr(start));
      std::string name = sql.substr(start + 1, i - start - 1);
      ++i;
      size_t first = name.find_first_not_of(" \t\r\n\f"), last = name.find_last_not_of(" \t\r\n\f");
      if (first == std::string::npos) fail("HY000", "ParseException: Syntax error: empty quoted identifier");
      out.push_back({Token::Quoted, name.substr(first, last - first + 1), start});
    } else if (c == '\'' || c == '"') {
      std::string value;
      ++i;
      while (true) {
        if (i >= n) fail("HY000", "ParseException: unterminated string literal");
        char d = sql[i++];
        if (d == c) break;
        if (d != '\\' || i >= n) { value += d; continue; }
        char e = sql[i++];
        if (e >= '0' && e <= '7' && i + 1 < n && sql[i] >= '0' && sql[i] <= '7' && sql[i + 1] >= '0' && sql[i + 1] <= '7') {
          value += char((e - '0') * 64 + (sql[i] - '0') * 8 + (sql[i + 1] - '0'));
          i += 2;
        } else if (e == '%' || e == '_') {
          // Kept escaped, so LIKE still reads them as the characters themselves.
          value += '\\';
          value += e;
        } else {
          static const std::map<char, char> escapes = {{'n', '\n'}, {'t', '\t'}, {'r', '\r'}, {'b', '\b'}, {'0', '\0'}, {'Z', '\032'}};
          auto it = escapes.find(e);
          value += it == escapes.end() ? e : it->second;
        }
      }
      // Impala has backslash escapes only: 'it''s' would be two literals side by side.
      if (!out.empty() && out.back().type == Token::String) fail("HY000", "ParseException: Syntax error: two string literals side by side");
      out.push_back({Token::String, value, start});
    } else if (c == '?') {
      out.push_back({Token::Param, "?", start});
      ++i;
    } else {
      static const char* pairs[] = {"<=", ">=", "<>", "!=", "||", "&&", "=="};
      std::string op(1, c);
      for (const char* p : pairs)
        if (sql.compare(i, 2, p) == 0) op = p;
      out.push_back({Token::Punct, op, start});
      i += op.size();
    }
  }
  while (!out.empty() && out.back().type == Token::Punct && out.back().text == ";") out.pop_back();
  return out;
}

void checkQueryWords(const std::string& sql, const std::vector<Token>& t, size_t from, size_t to) {
  std::vector<int> castDepths;
  int depth = 0;
  for (size_t i = from; i < to; ++i) {
    const Token& k = t[i];
    if (k.type == Token::Punct && k.text == "(") ++depth;
    if (k.type == Token::Punct && k.text == ")") {
      if (!castDepths.empty() && castDepths.back() == depth) castDepths.pop_back();
      --depth;
    }
    if (k.type != Token::Word || !isReserved(k.text)) continue;
    const std::string word = lower(k.text);
    const Token* before = i > from ? &t[i - 1] : nullptr;
    const Token* after = i + 1 < to ? &t[i + 1] : nullptr;
    bool call = after && after->type == Token::Punct && after->text == "(";
    if (word == "cast" && call) castDepths.push_back(depth + 1);
    bool inCast = !castDepths.empty() && castDepths.back() == depth;
    if (before && isWord(*before, "as") && inCast && kTypeWords.count(word)) continue;
    if (call && kKeywordFunctions.count(word)) continue;
    bool named = !kQueryWords.count(word);
    named = named || (before && before->type == Token::Punct && before->text == ".");
    named = named || (after && after->type == Token::Punct && after->text == ".");
    named = named || (before && (isWord(*before, "from") || isWord(*before, "join") || (isWord(*before, "as") && !inCast)));
    // Alone between the separators of a select list: a column, not a keyword.
    bool opens = before && (isWord(*before, "select") || isWord(*before, ",") || isWord(*before, "("));
    bool closes = !after || isWord(*after, ",") || isWord(*after, "from") || isWord(*after, ")");
    named = named || (opens && closes && !kValueWords.count(word));
    if (named) reservedWordError(sql, k);
  }
}

}  // namespace impala
