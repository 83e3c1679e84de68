/*
 * Sends a support ticket as a JSON POST and turns the JSON answer into a result struct. The
 * factory moves an endpoint into the client, which keeps it for its lifetime, and an empty URL
 * makes Submit return before a request is built. An exchange that fails, or an answer that is no
 * JSON object, comes back as a default result, so the caller tells the cases apart by its fields.
 */
#include "Infrastructure/Http/SupportTickets.h"

#include "Infrastructure/Http/HttpClient.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace Velmora::Infrastructure {

namespace {

class TSupportTicketHttpClient final : public ISupportTicketClient {
public:
    explicit TSupportTicketHttpClient(TSupportTicketEndpoint AEndpoint) : FEndpoint(std::move(AEndpoint)) {}

    TSupportTicketResult Submit(const TSupportTicket& ATicket) override
    {
        TSupportTicketResult result;
        if (FEndpoint.Url.empty())
            return result;
        THttpRequest request;
        request.Method = "POST";
        request.Url = FEndpoint.Url;
        request.Headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Accept", "application/json"}};
        nlohmann::ordered_json body;
        body["kind"] = SupportTicketKindName(ATicket.Kind);
        body["title"] = ATicket.Title;
        body["description"] = ATicket.Description;
        body["context"] = ATicket.Context;
        // The replace handler turns invalid UTF-8 into U+FFFD; the default strict handler would
        // throw here, outside the try block.
        request.Body = THttpBody::FromBytes(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        request.ConnectTimeoutMs = FEndpoint.TimeoutMs;
        request.ResponseTimeoutMs = FEndpoint.TimeoutMs;
        // An answer of a few fields; anything far larger is not the service.
        request.MaxResponseBytes = 64 * 1024;
        try {
            const THttpResponse response = ExecuteHttpRequest(request);
            // With exceptions off, a malformed body yields a discarded value, which is no object
            // and so fails the next check.
            const nlohmann::json answer = nlohmann::json::parse(response.Body, nullptr, false);
            if (!answer.is_object()) {
                return result;
            }
            // A missing or wrongly typed field reads as empty: a numeric "ticket" gives no ticket
            // number instead of a type error.
            auto text = [&](const char* AName) {
                const auto it = answer.find(AName);
                return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string();
            };
            auto flag = [&](const char* AName) {
                const auto it = answer.find(AName);
                return it != answer.end() && it->is_boolean() && it->get<bool>();
            };
            // A refusal carries its words with any status; a server error without them is
            // a failure like a lost connection.
            result.ErrorMessage = text("error");
            if (!response.IsSuccess() && result.ErrorMessage.empty())
                return result;
            // A refusal with an "error" text gives Succeeded true and Submitted false; the flag
            // "submitted" counts only together with a success status.
            result.Succeeded = true;
            result.Submitted = response.IsSuccess() && flag("submitted");
            result.TicketNumber = text("ticket");
            result.AlreadyExisted = flag("existing");
        } catch (const std::exception&) {
            // No answer: connection refused, TLS refused, stalled past the time limit.
            result = {};
        }
        return result;
    }

    bool Configured() const override { return !FEndpoint.Url.empty(); }

private:
    TSupportTicketEndpoint FEndpoint;
};

}

std::unique_ptr<ISupportTicketClient> CreateSupportTicketClient(TSupportTicketEndpoint AEndpoint)
{
    return std::make_unique<TSupportTicketHttpClient>(std::move(AEndpoint));
}

TSupportTicketEndpoint ConfiguredSupportTicketEndpoint()
{
    TSupportTicketEndpoint endpoint;
    // An unset variable gives null and leaves Url empty; the time limit keeps its default of 30000
    // ms either way.
    if (const char* url = std::getenv("VELMORA_SUPPORT_URL"))
        endpoint.Url = url;
    return endpoint;
}

const char* SupportTicketKindName(TSupportTicketKind AKind)
{
    switch (AKind) {
    case stkBug: return "bug";
    case stkIdea: return "idea";
    case stkWish: return "wish";
    case stkQuestion: break;
    }
    // Reached by stkQuestion and by a value outside the enumerators, so the result is never null.
    return "question";
}

}
