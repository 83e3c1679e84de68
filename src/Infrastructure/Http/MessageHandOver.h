#pragma once

// The request that hands a message to a mail service over HTTP (Graph's sendMail and a
// draft's send, EWS's CreateItem with SendAndSaveCopy and SendItem). The handler runs just
// before it (a handler that raises stops the send). When the transfer ends after the whole
// request went and before a complete answer came (a lost connection, a stall, a cancel),
// the service may have sent the message: that is raised as
// Application::EMailDeliveryUncertain, never as an ordinary failure that would make the
// outbox send the message again. A cancel before the whole request went is raised as
// Application::EMailSendStoppedBeforeDelivery.

#include "Application/Contracts.h"
#include "Core/Utf8.h"
#include "Infrastructure/Http/HttpClient.h"

#include <functional>
#include <string>

namespace Velmora::Infrastructure {

[[noreturn]] inline void RaiseMessageDeliveryUncertain(const std::string& AHost)
{
    throw Application::EMailDeliveryUncertain(Core::FormatMessage(
        "Die Verbindung zu %s ist nach der Übergabe der Nachricht abgebrochen, bevor der Server den Empfang "
        "bestätigt hat. Die Nachricht wurde möglicherweise gesendet.",
        {AHost}));
}

template <class TRequest>
decltype(auto) HandOverMessage(const std::string& AHost, const std::function<void()>& ABeforeHandOver, TRequest&& ARequest)
{
    if (ABeforeHandOver)
        ABeforeHandOver();
    try {
        return ARequest();
    } catch (const EHttpError& error) {
        if (!error.RequestDelivered)
            throw;
        RaiseMessageDeliveryUncertain(AHost);
    } catch (const EHttpAborted& error) {
        // Cancelled before the whole request went: the service cannot have acted on it, and
        // the message goes back to the queue, although its hand-over was recorded.
        if (!error.RequestDelivered)
            throw Application::EMailSendStoppedBeforeDelivery(error.what());
        RaiseMessageDeliveryUncertain(AHost);
    } catch (const Core::EAbort& error) {
        // Stopped before a request went at all (the client's own check before each one).
        throw Application::EMailSendStoppedBeforeDelivery(error.what());
    }
}

}
