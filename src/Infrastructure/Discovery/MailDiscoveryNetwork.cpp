#include "Infrastructure/Discovery/MailDiscoveryNetwork.h"

#include "Infrastructure/Discovery/MailAutoConfig.h"
#include "Infrastructure/Discovery/MailDnsDiscovery.h"

namespace Velmora::Infrastructure {

bool TMailDiscoveryNetwork::TryProviderAutoconfig(
    std::string_view AAddress, std::string_view ADomain, Domain::TMailProviderProfile& AProfile)
{
    return Infrastructure::TryProviderAutoconfig(AAddress, ADomain, AProfile);
}

bool TMailDiscoveryNetwork::TryProbeExchangeAutodiscover(
    std::string_view AAddress, std::string_view ADomain, Domain::TMailProviderProfile& AProfile)
{
    return Infrastructure::TryProbeExchangeAutodiscover(AAddress, ADomain, AProfile);
}

bool TMailDiscoveryNetwork::TryIspDatabaseAutoconfig(
    std::string_view AAddress, std::string_view ADomain, Domain::TMailProviderProfile& AProfile)
{
    return Infrastructure::TryIspDatabaseAutoconfig(AAddress, ADomain, AProfile);
}

std::vector<std::string> TMailDiscoveryNetwork::ResolveMx(std::string_view ADomain) { return Infrastructure::ResolveMx(ADomain); }

std::vector<Domain::TMailSrvRecord> TMailDiscoveryNetwork::ResolveSrv(std::string_view AServiceName)
{
    return Infrastructure::ResolveSrv(AServiceName);
}

std::vector<std::string> TMailDiscoveryNetwork::ResolveCname(std::string_view AName) { return Infrastructure::ResolveCname(AName); }

}
