#pragma once

// A message as a OneNote page: a small self-contained HTML document with the subject as
// title and heading, the date as OneNote's "created" metadata, a header block (sender,
// recipients, date under German labels) and the body as pre-wrapped plain text. None of
// the message's own HTML reaches the page.

#include "Domain/MailEntities.h"

#include <string>

namespace Velmora::Application {

// The repaired, trimmed subject, "E-Mail" when empty, cut to 255 characters.
std::string BuildOneNotePageTitle(const Domain::TMailMessage& AMessage);
std::string BuildOneNotePageHtml(const Domain::TMailMessage& AMessage);

}
