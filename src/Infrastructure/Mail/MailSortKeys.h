#pragma once

// The sort keys of message pages as SQL over the message row "m". The store's page query
// and the merge of pages from several mailbox files both use them, so that a merged page
// orders exactly as one file would.

#include "Domain/Types.h"

#include <string>

namespace Velmora::Infrastructure {

// The key of a sort field, without collation; fields the store does not sort by fall
// back to the effective date.
std::string MailSortKeyExpression(Domain::TMailMessageSortField field);

// True for the text keys (sender, recipient, subject, category, account), which compare
// with NOCASE.
bool IsTextSortKey(Domain::TMailMessageSortField field);

}
