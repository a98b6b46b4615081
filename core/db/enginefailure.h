#pragma once
// The code a failure of the database engine is known by.

struct sqlite3;

// The result code of a failure of the engine on `db` (SqlError's code()): a
// file the engine could not make or grow because the disk is full (ENOSPC,
// EDQUOT: the engine says "I/O error" or "unable to open" for its log and
// shared-memory files) is SQLITE_FULL, whatever file it was; any other
// failure keeps `rc`.
int EngineFailureCode(sqlite3 *db, int rc);
