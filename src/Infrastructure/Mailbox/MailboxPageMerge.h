#pragma once

// The order in which the multi-account message list merges the pages of several
// mailbox stores. It reproduces the ORDER BY of the store's page query exactly, so that
// the first N rows of every store hold every row that can fall into the first N rows
// of the merged list:
//
//   field       key                                                collation
//   sender      TRIM(from_name) when not blank, else from_address   NOCASE
//   recipient   to_addresses                                        NOCASE
//   subject     subject                                             NOCASE
//   received    received_utc, else sent_utc, else created_utc       BINARY
//   size        the summary size (MAX(1024, 2 * body lengths))      integer
//   category    the summary category text                           NOCASE
//   type, attachments, priority   the stored integer
//   account     account_id                                          NOCASE
//   then the message id under NOCASE; descending reverses everything, NULLs included.
//
// Text keys are the stored forms (placeholders for characters above U+007F), which a
// record no longer carries after decoding and repair; ReadStoredSortKeys reads them.
// NOCASE is SQLite's: ASCII letters folded, then the bytes compared unsigned, a prefix
// before the longer text; SQL's TRIM removes blanks (U+0020) only. NULL orders before
// every text.

#include "Domain/MailEntities.h"
#include "Domain/Types.h"

#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

class TSqliteConnection;

struct TMergedPageRow {
    Domain::TMailMessage Message;
    // The stored sort key of the text and date fields; unused for the others.
    std::string Key;
    bool KeyIsNull = false;
};

// SQLite's NOCASE collation.
int SqliteNoCaseCompare(std::string_view ALeft, std::string_view ARight);

// True for the fields whose key ReadStoredSortKeys reads from the store.
bool NeedsStoredSortKey(Domain::TMailMessageSortField ASortField);

// Fills Key and KeyIsNull of every row from the store on AConnection (one statement).
// A row whose message the store no longer holds gets the key of its record's texts in
// stored form.
void ReadStoredSortKeys(
    TSqliteConnection& AConnection, Domain::TMailMessageSortField ASortField, std::vector<TMergedPageRow>& ARows);

// Negative, 0 or positive, in the store's page order for the field and direction.
int CompareMergedPageRows(const TMergedPageRow& ALeft, const TMergedPageRow& ARight,
    Domain::TMailMessageSortField ASortField, bool ASortDescending);

}
