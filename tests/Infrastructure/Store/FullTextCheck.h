#pragma once

// The check of the message search index that the tests share.

#include "Infrastructure/Store/Sqlite.h"

namespace Velmora::Infrastructure::StoreTesting {

// Compares the external-content index message_fts with its content (the rows it is
// built from) and raises when a term is missing or stale. SQLite's "integrity-check"
// does this comparison only with rank 1; without it SQLite 3.40 checks the index's own
// structure and passes an index that no longer matches its content.
inline void CheckMessageSearchIndex(TSqliteConnection& AConnection)
{
    AConnection.Execute("INSERT INTO message_fts(message_fts, rank) VALUES('integrity-check', 1)");
}

}
