/*
 * Runs one IMAP message fetch whose answer is read and parsed on a second thread. Start sends the
 * command and launches the reader; Take joins it before touching the shared result fields, which
 * is why they need no lock.
 */
#include "Infrastructure/Imap/ImapFetchAhead.h"

#include "Infrastructure/Imap/ImapSession.h"

#include <system_error>

namespace Velmora::Infrastructure {

TImapFetchAhead::TImapFetchAhead(TVelImapClient& AClient)
    : FClient(AClient)
{
}

TImapFetchAhead::~TImapFetchAhead() { Join(); }

void TImapFetchAhead::Join()
{
    if (FReader.joinable())
        FReader.join();
}

void TImapFetchAhead::Start(std::vector<uint32_t> AUids)
{
    // A reader still running uses the fields reset below, and assigning to a joinable std::thread
    // would end the program.
    Join();
    FStarted = false;
    FError = nullptr;
    FMessages.clear();
    FUids = std::move(AUids);
    FPending = std::make_unique<TImapPendingCommand>();
    BeginFetchImapMessages(FClient, FUids, *FPending);
    FStarted = true;
    auto read = [this] {
        try {
            FOk = FinishFetchImapMessages(FClient, FUids, *FPending, FMessages);
            // The parse and the text choices need nothing of the run: they are made here too.
            for (auto& [uid, message] : FMessages) {
                message.Prepared = std::make_shared<TImapPreparedMessage>();
                PrepareImapMessage(std::move(message.Raw), *message.Prepared);
                message.Raw.clear();
            }
        } catch (...) {
            // An exception leaving a thread function would call std::terminate, so it is kept here
            // until Take rethrows it on the owner's thread.
            FError = std::current_exception();
        }
    };
    try {
        FReader = std::thread(read);
    } catch (const std::system_error&) {
        // No thread to be had: the answer is read here, without the overlap.
        read();
    }
}

bool TImapFetchAhead::Take(std::map<uint32_t, TImapFetchedMessage>& AMessages)
{
    Join();
    FStarted = false;
    FPending.reset();
    if (FError) {
        std::exception_ptr error = std::move(FError);
        FError = nullptr;
        std::rethrow_exception(error);
    }
    AMessages = std::move(FMessages);
    FMessages.clear();
    return FOk;
}

}
