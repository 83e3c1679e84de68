/*
 * Passes the data root and the credential vault to the help learner, adapting the vault to the
 * interface the learner expects. Both connecting and disconnecting release the current learner
 * first, so none made from the earlier settings is kept.
 */
#include "UI/Learning/HelpLearningSeam.h"

#include "Application/Contracts.h"
#include "velLearn/HelpLearning.h"

namespace Velmora::UI {

namespace {

class HelpKeyVaultOverCredentials : public velLearn::IvlHelpKeyVault {
public:
    explicit HelpKeyVaultOverCredentials(std::shared_ptr<Application::ICredentialVault> AVault)
        : FVault(std::move(AVault))
    {
    }
    bool TryGetSecret(const std::string& AKey, std::string& ASecret) override { return FVault->TryGetSecret(AKey, ASecret); }
    void StoreSecret(const std::string& AKey, const std::string& ASecret) override { FVault->StoreSecret(AKey, ASecret); }

private:
    std::shared_ptr<Application::ICredentialVault> FVault;
};

}

void ConnectHelpLearning(const std::string& ADataRoot, std::shared_ptr<Application::ICredentialVault> AVault)
{
    velLearn::ReleaseHelpLearner();
    // Without a vault the learner gets a null key vault and not an adapter, whose methods would
    // otherwise call through a null pointer.
    velLearn::SetHelpLearningSeam(velLearn::TvlHelpLearningSeam{
        ADataRoot, AVault ? std::make_shared<HelpKeyVaultOverCredentials>(std::move(AVault)) : nullptr});
}

void DisconnectHelpLearning()
{
    velLearn::ReleaseHelpLearner();
    velLearn::SetHelpLearningSeam({});
}

}
