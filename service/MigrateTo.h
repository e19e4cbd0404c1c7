#pragma once
// Moving a deployment from its SQLite file to PostgreSQL.
#include <string>
#include <utility>
#include <vector>

namespace service {

// Copies the SQLite file FROM (migrated to the current schema version first) into the PostgreSQL
// database URL (its tables made at the same version when it has none), in one transaction, and checks
// that every table holds as many rows there as in the file before committing. A database whose tables
// hold any row is refused, and so is a file with a table this build does not know. Returns the rows
// copied per table; throws std::runtime_error saying what was wrong, and then nothing was copied.
std::vector<std::pair<std::string, long long>> migrateToPostgres(const std::string& from,
                                                                 const std::string& url);

}  // namespace service
