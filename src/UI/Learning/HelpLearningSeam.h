#pragma once

// Hands the help learner the data root and the credential vault the program already
// holds. The help provider will take the learner from there; until it exists the main
// window connects at start and disconnects before its context goes.

#include <memory>
#include <string>

namespace Velmora::Application {
class ICredentialVault;
}

namespace Velmora::UI {

void ConnectHelpLearning(const std::string& ADataRoot, std::shared_ptr<Application::ICredentialVault> AVault);
// Releases the help learner and forgets root and vault.
void DisconnectHelpLearning();

}
