// The connections of closed opens, kept for the next open of the same file.
#ifndef TVGUIDE_DATABASE_IDLE_CONNECTIONS_H_
#define TVGUIDE_DATABASE_IDLE_CONNECTIONS_H_

#include <string>
#include <string_view>

#include "tvguide/database/guide_database_internal.h"

namespace tvguide::internal {

// Gives connection a kept connection to the file at path, with its prepared statements; false
// when there is none or the file is no longer the one it was opened on (deleted, replaced).
bool TakeIdleConnection(const std::string& path, Connection& connection);

// After the open's transaction: the connection is kept for the next open or closed.
void EndConnection(Connection& connection);

// Statements whose effect outlives the open on its connection (settings, attached files,
// temporary tables): such a connection is closed rather than kept for the next open.
bool ChangesTheConnection(std::string_view sql);

}  // namespace tvguide::internal

#endif  // TVGUIDE_DATABASE_IDLE_CONNECTIONS_H_
