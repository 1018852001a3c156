// The Impala stand-in's SQL scanner: tokens as Impala's lexer cuts them, and
// the reserved words that may never stand unquoted where a name goes.
#pragma once
#include <string>
#include <vector>

namespace impala {

struct Token {
  enum Type { Word, Quoted, String, Number, Param, Punct } type;
  std::string text;  // Quoted: the name as written between the backticks; String: the decoded value
  size_t offset = 0;  // where the token starts in the statement
};

std::vector<Token> tokenize(const std::string& sql);

bool isReserved(const std::string& word);
// The server's parse error for an unquoted reserved word where a name goes.
[[noreturn]] void reservedWordError(const std::string& sql, const Token& word);
// Refuses a reserved word in tokens [from, to) of a query wherever it stands
// for a name: outside the query grammar's own words, next to a '.', after
// FROM, JOIN or an alias's AS, or alone as a select item.
void checkQueryWords(const std::string& sql, const std::vector<Token>& t, size_t from, size_t to);

}  // namespace impala
