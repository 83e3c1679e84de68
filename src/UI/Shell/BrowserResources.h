#pragma once

// Where the HTML engine's resource loader meets the program: its libcurl handles take the
// program's one TLS policy and trust store (Infrastructure/Net/Tls.h: TLS 1.2 at least,
// peer and host verified, the system store plus "cacert.pem" of the program folder), the
// same as every other connection of the program. The remote images of mail are kept in
// the data root.

#include <string>

namespace Velmora::UI {

// Installs the policy on every resource loader made without a CA bundle of its own,
// the process-wide one included. Called once at start-up; calling it again is harmless.
void InstallBrowserResourceTlsPolicy();

// The remote-image cache in "cache/remote-images" of the data root (mode 0700), keeping
// entries 21 days within the default byte bound. Raises EDirectoryNotFound when the
// folder cannot be made.
void ConfigureRemoteImageCache(const std::string& ADataRoot);
// Stops a running cleanup of that cache at program end.
void StopRemoteImageCache();

}
