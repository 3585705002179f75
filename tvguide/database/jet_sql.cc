#include "tvguide/database/jet_sql.h"

#include <vector>

#include "common/ascii_text.h"

namespace tvguide {
namespace {

struct Token {
  size_t begin = 0;
  size_t end = 0;
  bool word = false;  // a bare word or a quoted name
};

bool IsWordByte(unsigned char c) {
  return c == '_' || c == '$' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z') || c >= 0x80;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Splits sql into words, quoted names, string literals and single punctuation characters.
// Comments are not expected in the plug-in's statements and count as punctuation.
std::vector<Token> Tokenize(std::string_view sql) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    Token token;
    token.begin = i;
    if (IsWordByte(static_cast<unsigned char>(c))) {
      while (i < sql.size() && IsWordByte(static_cast<unsigned char>(sql[i]))) ++i;
      token.word = true;
    } else if (c == '"' || c == '`' || c == '[' || c == '\'') {
      const char close = c == '[' ? ']' : c;
      ++i;
      while (i < sql.size()) {
        if (sql[i] == close) {
          // A doubled quote stays inside the name or literal; brackets do not double.
          if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      token.word = c != '\'';
    } else {
      ++i;
    }
    token.end = i;
    tokens.push_back(token);
  }
  return tokens;
}

class Tokens {
 public:
  explicit Tokens(std::string_view sql) : sql_(sql), tokens_(Tokenize(sql)) {}

  size_t size() const { return tokens_.size(); }
  std::string_view Text(size_t i) const {
    if (i >= tokens_.size()) return {};
    return sql_.substr(tokens_[i].begin, tokens_[i].end - tokens_[i].begin);
  }
  bool Is(size_t i, std::string_view keyword) const {
    return i < tokens_.size() && common::EqualsIgnoringAsciiCase(Text(i), keyword);
  }
  bool IsName(size_t i) const { return i < tokens_.size() && tokens_[i].word; }
  size_t Begin(size_t i) const { return i < tokens_.size() ? tokens_[i].begin : sql_.size(); }
  size_t End(size_t i) const { return i < tokens_.size() ? tokens_[i].end : sql_.size(); }

 private:
  std::string_view sql_;
  std::vector<Token> tokens_;
};

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The text after a statement's last word without blanks and the closing semicolons.
std::string_view WithoutTerminator(std::string_view text) {
  text = TrimBlanks(text);
  while (!text.empty() && text.back() == ';') text = TrimBlanks(text.substr(0, text.size() - 1));
  return text;
}

}  // namespace

std::string QuoteIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string UnquoteIdentifier(std::string_view name) {
  if (name.size() >= 2) {
    const char open = name.front();
    const char close = open == '[' ? ']' : open;
    if ((open == '"' || open == '`' || open == '[') && name.back() == close) {
      std::string bare;
      const std::string_view inner = name.substr(1, name.size() - 2);
      for (size_t i = 0; i < inner.size(); ++i) {
        bare += inner[i];
        if (close != ']' && inner[i] == close && i + 1 < inner.size() && inner[i + 1] == close) {
          ++i;
        }
      }
      return bare;
    }
  }
  return std::string(name);
}

JetStatement TranslateJetSql(std::string_view sql) {
  JetStatement statement;
  const Tokens tokens(sql);
  if (tokens.Is(0, "DELETE") && tokens.Text(1) == "*" && tokens.Is(2, "FROM")) {
    statement.sql = "DELETE ";
    statement.sql += sql.substr(tokens.Begin(2));
    return statement;
  }
  if (tokens.Is(0, "SELECT") && tokens.Text(1) == "*" && tokens.Is(2, "INTO") && tokens.IsName(3) &&
      tokens.Is(4, "FROM") && tokens.IsName(5)) {
    statement.kind = JetStatement::Kind::kSelectInto;
    statement.target = UnquoteIdentifier(tokens.Text(3));
    statement.source = UnquoteIdentifier(tokens.Text(5));
    statement.rest = std::string(WithoutTerminator(sql.substr(tokens.End(5))));
    return statement;
  }
  statement.sql = std::string(sql);
  return statement;
}

std::optional<std::string> RenameCreateTable(std::string_view create_sql,
                                             std::string_view new_name) {
  const Tokens tokens(create_sql);
  if (!tokens.Is(0, "CREATE") || !tokens.Is(1, "TABLE")) return std::nullopt;
  size_t name = 2;
  if (tokens.Is(2, "IF") && tokens.Is(3, "NOT") && tokens.Is(4, "EXISTS")) name = 5;
  if (!tokens.IsName(name)) return std::nullopt;
  if (tokens.Text(name + 1) == ".") name += 2;  // schema-qualified
  if (!tokens.IsName(name) || name + 1 >= tokens.size()) return std::nullopt;
  std::string renamed = "CREATE TABLE ";
  renamed += QuoteIdentifier(new_name);
  renamed += ' ';
  renamed += create_sql.substr(tokens.Begin(name + 1));
  return renamed;
}

std::optional<std::string> RenameCreateIndex(std::string_view create_sql,
                                             std::string_view new_index,
                                             std::string_view new_table) {
  const Tokens tokens(create_sql);
  size_t next = 1;
  if (!tokens.Is(0, "CREATE")) return std::nullopt;
  const bool unique = tokens.Is(next, "UNIQUE");
  if (unique) ++next;
  if (!tokens.Is(next, "INDEX")) return std::nullopt;
  ++next;
  if (tokens.Is(next, "IF") && tokens.Is(next + 1, "NOT") && tokens.Is(next + 2, "EXISTS")) {
    next += 3;
  }
  if (!tokens.IsName(next)) return std::nullopt;
  if (tokens.Text(next + 1) == ".") next += 2;
  if (!tokens.IsName(next) || !tokens.Is(next + 1, "ON") || !tokens.IsName(next + 2)) {
    return std::nullopt;
  }
  std::string renamed = unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
  renamed += QuoteIdentifier(new_index);
  renamed += " ON ";
  renamed += QuoteIdentifier(new_table);
  renamed += ' ';
  renamed += create_sql.substr(tokens.Begin(next + 3));
  return renamed;
}

std::optional<SingleTableQuery> AsSingleTableQuery(std::string_view select_sql) {
  const Tokens tokens(select_sql);
  if (!tokens.Is(0, "SELECT") || tokens.Is(1, "DISTINCT") || tokens.Is(1, "ALL")) {
    return std::nullopt;
  }
  size_t from = 1;
  for (; from < tokens.size() && !tokens.Is(from, "FROM"); ++from) {
    // Aggregates and expressions make rows that belong to no stored record.
    if (tokens.Text(from) == "(") return std::nullopt;
  }
  if (from == 1 || !tokens.IsName(from + 1)) return std::nullopt;
  const size_t after = from + 2;
  if (tokens.Text(after) == ".") return std::nullopt;  // another schema's table
  if (after < tokens.size() && tokens.Text(after) != ";" && !tokens.Is(after, "WHERE") &&
      !tokens.Is(after, "ORDER") && !tokens.Is(after, "LIMIT")) {
    return std::nullopt;
  }
  int depth = 0;
  for (size_t i = after; i < tokens.size(); ++i) {
    const std::string_view text = tokens.Text(i);
    if (text == "(") ++depth;
    if (text == ")") --depth;
    if (depth == 0 && (tokens.Is(i, "GROUP") || tokens.Is(i, "UNION") || tokens.Is(i, "JOIN") ||
                       tokens.Is(i, "INTERSECT") || tokens.Is(i, "EXCEPT"))) {
      return std::nullopt;
    }
  }
  SingleTableQuery query;
  query.table = UnquoteIdentifier(tokens.Text(from + 1));
  query.sql_with_rowid = std::string(select_sql.substr(0, tokens.End(0)));
  query.sql_with_rowid += " _rowid_,";
  query.sql_with_rowid += select_sql.substr(tokens.End(0));
  return query;
}

}  // namespace tvguide
