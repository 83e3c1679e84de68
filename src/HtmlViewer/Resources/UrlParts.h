#pragma once

// The parts of an absolute URL, read with libcurl's URL parser (RFC 3986), for the
// resource components' own comparisons and resolution.

#include <string>
#include <string_view>

namespace HtmlViewer {

struct THtmlBrowserUrlParts {
    std::string Scheme; // lower case
    std::string Host;   // as written
    std::string Port;   // empty when absent (or, with ADefaultPort, the scheme's default)
    std::string Path;   // "/" when empty
    std::string Query;
    std::string Fragment;
};

enum THtmlBrowserUrlPort : unsigned char { hbupAsWritten, hbupWithDefault };

// False when the text is no absolute URL (any scheme is accepted).
bool TryParseBrowserUrlParts(std::string_view AUrl, THtmlBrowserUrlParts& AParts, THtmlBrowserUrlPort APort = hbupAsWritten);

}
