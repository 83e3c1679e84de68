#pragma once

// A Dovecot IMAP server of a test's own, from tests/Infrastructure/peers/dovecot:
// its base_dir, state, log, maildir storage and self-signed certificate under a fresh
// temporary folder, one passwd-file user, 127.0.0.1 on ports chosen free at run time,
// plain text with STARTTLS and implicit TLS. Killed with its process group with the object.

#include "../Net/TestPeers.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Infrastructure::Testing {

class TDovecotPeer {
public:
    static constexpr const char* User = "testuser";
    static constexpr const char* Password = "test\"pass word";
    static constexpr const char* Token = "static-test-token-123";

    // AImapCapability, when given, replaces the capability list after login
    // (Dovecot's imap_capability); AMailboxes, when given, are more mailbox blocks of the
    // inbox namespace (special_use, auto).
    explicit TDovecotPeer(const std::string& AImapCapability = {}, const std::string& AMailboxes = {});
    ~TDovecotPeer();

    // Empty when Dovecot is not installed or did not start; the reason otherwise.
    const std::string& Problem() const { return FProblem; }
    uint16_t ImapPort() const { return FImapPort; }
    uint16_t ImapsPort() const { return FImapsPort; }
    // The folder holding "cacert.pem" (the server certificate) for SetTlsProgramFolder.
    std::string CaFolder() const { return FFolder->File("tls"); }
    // One more user of the passwd file, with a mail folder of its own (Dovecot reads the
    // file again when it changes).
    void AddUser(const std::string& AUser, const std::string& APassword);
    // doveadm with the instance's configuration; its exit status, output in AOutput.
    int Doveadm(const std::vector<std::string>& AArguments, std::string* AOutput = nullptr, const std::string& AInput = {});
    // Saves AMessages into AMailbox of AUser in their order (ascending UIDs) with one doveadm
    // run: they go through an mbox file and "doveadm import", which costs what one "save" does.
    // A message with a line that starts with "From " would split in the mbox; it is refused.
    int SaveAll(const std::string& AUser, const std::string& AMailbox, const std::vector<std::string>& AMessages,
        std::string* AOutput = nullptr);
    std::string Log() const;

private:
    std::unique_ptr<TTempFolder> FFolder;
    std::unique_ptr<TPeerProcess> FProcess;
    std::string FConfig;
    std::string FProblem;
    uint16_t FImapPort = 0;
    uint16_t FImapsPort = 0;
    int FImports = 0;
};

}
