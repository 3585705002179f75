#include "tvguide/database/idle_connections.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "common/ascii_text.h"
#include "platform/process_table.h"

namespace tvguide::internal {

using common::EqualsIgnoringAsciiCase;

namespace {

// Connections of closed opens, kept for the next open of the same file: a new connection reads
// and parses the file's whole schema before its first query, which costs more than the meters'
// queries themselves. An idle connection holds no lock and no transaction; each open still is
// one transaction of its own, and SQLite checks at its start whether the file changed since.
class IdleConnections {
 public:
  ~IdleConnections() { Forget(); }

  // A kept connection to the file at path, with its prepared statements; false when there is
  // none or the file is no longer the one it was opened on (deleted, replaced).
  bool Take(const std::string& path, Connection& connection) {
    std::lock_guard lock(mutex_);
    if (owner_ != platform::CurrentProcessId()) {
      LeaveToParent();
      owner_ = platform::CurrentProcessId();
    }
    for (auto it = idle_.begin(); it != idle_.end();) {
      if (it->path != path) {
        ++it;
        continue;
      }
      int moved = 1;
      const bool same_file =
          sqlite3_file_control(it->db.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
          moved == 0;
      if (same_file) {
        connection.path = std::move(it->path);
        connection.db = std::move(it->db);
        connection.statements = std::move(it->statements);
        connection.serial = it->serial;
        connection.checked_version = it->checked_version;
        connection.writes = it->writes;
        idle_.erase(it);
        return true;
      }
      it = idle_.erase(it);
    }
    return false;
  }

  // Keeps the connection of a finished open, unless statements other than its cached ones are
  // still prepared on it (a recordset that outlives its open).
  void Give(std::string path, Connection& connection) {
#ifdef _WIN32
    // A kept connection holds the file open, and on Windows an open file can be neither
    // replaced nor deleted: the user's or the grabber's new guide file would be refused.
    static_cast<void>(path);
    static_cast<void>(connection);
    return;
#endif
    sqlite3* db = connection.db.get();
    if (db == nullptr || !connection.reusable || !sqlite3_get_autocommit(db)) return;
    // A file that opened read-only may be writable by the next open.
    if (sqlite3_db_readonly(db, "main") != 0) return;
    size_t prepared = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
      ++prepared;
    }
    if (prepared != connection.statements.size()) return;
    std::lock_guard lock(mutex_);
    if (owner_ != platform::CurrentProcessId()) return;
    idle_.push_back(Idle{std::move(path), std::move(connection.db),
                         std::move(connection.statements), connection.serial,
                         connection.checked_version, connection.writes});
    if (idle_.size() > kKept) idle_.erase(idle_.begin());
  }

 private:
  // Enough for the nested opens of a meter's lookup.
  static constexpr size_t kKept = 4;
  struct Idle {
    std::string path;
    SqlitePtr db;
    StatementCache statements;
    uint64_t serial;
    int64_t checked_version;
    uint64_t writes;
  };
  void Forget() {
    std::lock_guard lock(mutex_);
    if (owner_ != platform::CurrentProcessId()) LeaveToParent();
    idle_.clear();
  }
  // A forked child neither uses nor closes the connections it inherited: they are its parent's.
  void LeaveToParent() {
    for (Idle& idle : idle_) {
      for (KeptStatement& kept : idle.statements) static_cast<void>(kept.statement.release());
      static_cast<void>(idle.db.release());
    }
    idle_.clear();
  }

  std::mutex mutex_;
  int64_t owner_ = platform::CurrentProcessId();
  std::vector<Idle> idle_;
};

IdleConnections& Idle() {
  static IdleConnections idle;
  return idle;
}

}  // namespace

bool TakeIdleConnection(const std::string& path, Connection& connection) {
  return Idle().Take(path, connection);
}

void EndConnection(Connection& connection) {
  Idle().Give(std::move(connection.path), connection);
  connection.statements.clear();
  connection.db.reset();
}

bool ChangesTheConnection(std::string_view sql) {
  auto letter = [&](size_t at) {
    const char c = sql[at];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  std::string_view words[2];
  size_t pos = 0;
  for (std::string_view& word : words) {
    while (pos < sql.size() && !letter(pos)) ++pos;
    const size_t begin = pos;
    while (pos < sql.size() && letter(pos)) ++pos;
    word = sql.substr(begin, pos - begin);
  }
  return EqualsIgnoringAsciiCase(words[0], "PRAGMA") ||
         EqualsIgnoringAsciiCase(words[0], "ATTACH") ||
         EqualsIgnoringAsciiCase(words[0], "DETACH") ||
         (EqualsIgnoringAsciiCase(words[0], "CREATE") &&
          (EqualsIgnoringAsciiCase(words[1], "TEMP") ||
           EqualsIgnoringAsciiCase(words[1], "TEMPORARY")));
}

}  // namespace tvguide::internal
