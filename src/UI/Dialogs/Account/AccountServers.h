#pragma once

// The account dialog's way to the servers over the main window's context: discovery over
// HTTPS and DNS, the sign-in probes of the wizard (on its worker threads, with copies
// only), and the connection tests of "Einstellungen prüfen" through the context's
// synchronizers and vault.

#include "UI/Dialogs/Account/AccountDialogPresenter.h"

namespace Velmora::Infrastructure {
class TVelmoraContext;
}

namespace Velmora::UI {

class TContextAccountServers final : public IAccountDialogServers {
public:
    // AContext is not owned and must outlive the main-thread tests.
    explicit TContextAccountServers(Infrastructure::TVelmoraContext* AContext);

    Domain::TMailAccountDiscoveryResult Discover(const std::string& AAddress) override;
    void ProbeMailConnection(const Domain::TMailAccountSettings& ASettings, const std::string& APassword) override;
    std::string ProbeExchange(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings,
        const std::string& APassword) override;
    void TestImap(const Core::TEntityId& AAccountId) override;
    void TestSmtp(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings) override;
    std::string TestExchange(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings,
        std::array<int32_t, 4>& ACounts) override;
    void TestGraph(const Core::TEntityId& AAccountId) override;
    std::vector<TAccountDavCheck> TestDav(const Core::TEntityId& AAccountId) override;
    void TrustServerCertificate(const Domain::TServerCertificate& ACertificate) override;

private:
    Infrastructure::TVelmoraContext* FContext;
};

}
