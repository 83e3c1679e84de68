#pragma once

// The network sources of account discovery over HTTPS (MailAutoConfig) and DNS
// (MailDnsDiscovery).

#include "Application/Accounts/AccountDiscoveryService.h"

namespace Velmora::Infrastructure {

class TMailDiscoveryNetwork : public Application::IMailDiscoveryNetwork {
public:
    bool TryProviderAutoconfig(std::string_view AAddress, std::string_view ADomain, Domain::TMailProviderProfile& AProfile) override;
    bool TryProbeExchangeAutodiscover(std::string_view AAddress, std::string_view ADomain, Domain::TMailProviderProfile& AProfile) override;
    bool TryIspDatabaseAutoconfig(std::string_view AAddress, std::string_view ADomain, Domain::TMailProviderProfile& AProfile) override;
    std::vector<std::string> ResolveMx(std::string_view ADomain) override;
    std::vector<Domain::TMailSrvRecord> ResolveSrv(std::string_view AServiceName) override;
    std::vector<std::string> ResolveCname(std::string_view AName) override;
};

}
