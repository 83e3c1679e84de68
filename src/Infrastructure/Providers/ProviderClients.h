#pragma once

// The provider clients of the application services over this layer's protocol clients:
// the CalDAV client, the Exchange Web Services client of an account, the Microsoft Graph
// client of the signed-in mailbox and the OAuth 2 token service. The composition root
// gives one instance to the appointment, automatic-reply, directory and meeting-response
// services.

#include "Application/ProviderClients.h"

#include <memory>

namespace Velmora::Infrastructure {

std::shared_ptr<Application::IProviderClients> CreateProviderClients();

}
