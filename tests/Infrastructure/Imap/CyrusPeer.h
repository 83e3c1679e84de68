#pragma once

// A Cyrus IMAP server of a test's own: Debian's cyrus-imapd, unpacked (not installed, it
// conflicts with dovecot-imapd) by scripts/install-deps.sh under VELMORA_UNPACKED
// (default /usr/local/lib/velmora/unpacked), its master process and imapd with
// configuration, state and spool under a fresh temporary folder, plain text on
// 127.0.0.1 at a port chosen free at run time. Any password signs in. Cyrus announces
// SPECIAL-USE and CREATE-SPECIAL-USE (RFC 6154), which Dovecot does not. Killed with its
// process group with the object.

#include "../Net/TestPeers.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Velmora::Infrastructure::Testing {

class TCyrusPeer {
public:
    static constexpr const char* User = "testuser";
    static constexpr const char* Password = "any password";

    TCyrusPeer();
    ~TCyrusPeer();

    // Empty when the unpacked package is missing or the server did not start.
    const std::string& Problem() const { return FProblem; }
    uint16_t ImapPort() const { return FImapPort; }

private:
    std::unique_ptr<TTempFolder> FFolder;
    std::unique_ptr<TPeerProcess> FProcess;
    std::string FProblem;
    uint16_t FImapPort = 0;
};

}
