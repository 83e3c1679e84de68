#pragma once

// What stands in a blocked remote picture that has no alternative text, in the reading
// pane and in the quote of a reply alike.

#include <functional>
#include <string>

namespace HtmlViewer {

inline constexpr const char* BlockedImageMessage = "[Externes Bild blockiert]";

// The text of the source the host names (the interface's language), else
// BlockedImageMessage. The source may be asked from any thread that paints.
void SetBlockedImageTextSource(std::function<std::string()> ASource);
std::string BlockedImageText();

}
