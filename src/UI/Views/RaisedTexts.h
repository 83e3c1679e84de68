#pragma once

// Texts that lower layers raise in German (errors of a connection or a sign-in, progress and
// result lines of a run) reach the user through the interface, which shows them in its
// language: a raised text that is one of the interface's own texts, as it stands or with its
// placeholders filled in, is shown as that text of the current language, its text
// arguments translated the same way. A text the tables do not know (a server's own answer,
// a file name) is shown as it is.

#include <string>
#include <string_view>

namespace Velmora::UI {

std::string LocalizedRaisedText(std::string_view AText);

}
