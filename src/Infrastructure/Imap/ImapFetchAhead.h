#pragma once

// The message fetches of one folder visit, one batch ahead (command pipelining, RFC 9051
// §5.5): while the synchronizer stores a batch, the UID FETCH of the next batch is on
// the wire and a reader thread of its own reads the answer and prepares its messages
// (PrepareImapMessage: the MIME parse and the text choices), so that the server's time,
// the reading and the parse overlap the store's. At most one fetch is ahead.
//
// Threads: from Start until Take (or the destructor) the client belongs to the reader;
// the owner sends nothing on it meanwhile. Cancel on the client from any thread shuts
// the connection down under the reader, which then ends with EAbort.
//
// Errors: whatever the reader raises (a dropped connection, a time-out, a malformed
// answer, a cancel) is raised again by Take, as the fetch would have raised without the
// reader; the session is unusable afterwards, as after any failed command. The
// destructor waits for the reader, so no thread outlives the visit.

#include "Infrastructure/Imap/ImapMessageImport.h"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace Velmora::Infrastructure {

class TVelImapClient;
struct TImapPendingCommand;

class TImapFetchAhead {
public:
    explicit TImapFetchAhead(TVelImapClient& AClient);
    ~TImapFetchAhead();
    TImapFetchAhead(const TImapFetchAhead&) = delete;
    TImapFetchAhead& operator=(const TImapFetchAhead&) = delete;

    // Sends the fetch of the UIDs (as FetchImapMessages) and lets the reader take the
    // answer. A send that fails raises here and starts nothing.
    void Start(std::vector<uint32_t> AUids);
    bool Started() const { return FStarted; }
    // The UIDs of the started fetch.
    const std::vector<uint32_t>& Uids() const { return FUids; }
    // Waits for the reader and hands over what FetchImapMessages would have given (false:
    // the server refused the command); afterwards nothing is started.
    bool Take(std::map<uint32_t, TImapFetchedMessage>& AMessages);

private:
    void Join();

    TVelImapClient& FClient;
    std::unique_ptr<TImapPendingCommand> FPending;
    std::vector<uint32_t> FUids;
    std::map<uint32_t, TImapFetchedMessage> FMessages;
    bool FOk = false;
    std::exception_ptr FError;
    std::thread FReader;
    bool FStarted = false;
};

}
