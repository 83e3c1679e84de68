#pragma once

// Tickets for the maker's support service: an error report, idea, wish or question with a
// small JSON context. The service is reached over HTTPS at a configured address; the
// program carries no built-in address, so without one nothing is sent.

#include <cstdint>
#include <memory>
#include <string>

namespace Velmora::Infrastructure {

enum TSupportTicketKind : uint8_t { stkBug, stkIdea, stkWish, stkQuestion };

struct TSupportTicket {
    TSupportTicketKind Kind = stkBug;
    std::string Title;
    std::string Description;
    std::string Context; // a JSON object as text
};

struct TSupportTicketResult {
    // The call reached the service and it answered.
    bool Succeeded = false;
    bool Submitted = false;
    std::string TicketNumber;
    bool AlreadyExisted = false;
    // The service's own words when it refused; empty for a transport failure.
    std::string ErrorMessage;
};

class ISupportTicketClient {
public:
    virtual ~ISupportTicketClient() = default;
    // Blocks until the service answers or the time limit passes; never raises for a
    // failure of the service or the network.
    virtual TSupportTicketResult Submit(const TSupportTicket& ATicket) = 0;
    // Whether a service stands behind the client (an unconfigured one can send nothing).
    virtual bool Configured() const { return true; }
};

struct TSupportTicketEndpoint {
    std::string Url; // "https://…"; empty: no service configured
    int32_t TimeoutMs = 30000;
};

// The client over the program's HTTP client: POSTs {"kind", "title", "description",
// "context"} as JSON and reads {"submitted", "ticket", "existing", "error"} back.
std::unique_ptr<ISupportTicketClient> CreateSupportTicketClient(TSupportTicketEndpoint AEndpoint);
// The endpoint of this installation: VELMORA_SUPPORT_URL, else none.
TSupportTicketEndpoint ConfiguredSupportTicketEndpoint();
// "bug", "idea", "wish", "question".
const char* SupportTicketKindName(TSupportTicketKind AKind);

}
