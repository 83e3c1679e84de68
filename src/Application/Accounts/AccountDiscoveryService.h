#pragma once

// Server settings from an e-mail address without asking the user: a fixed sequence of
// sources from the most trusted to the least (the built-in catalogue, the provider's
// autoconfig document, an Exchange autodiscover probe, the public ISP database, then
// DNS: MX hosts the catalogue knows, autodiscover CNAME and SRV records, IMAP and
// submission SRV records), stopping at the first usable profile. Every result carries a
// confidence, its source and a German sentence for the user.
//
// Hosts from autoconfig documents and DNS are not authenticated: the set-up dialog
// shows the profile's hosts (Incoming.Host, Outgoing.Host) and asks for the password
// only after that, so a forged answer cannot collect a password unseen. Discover blocks
// on network answers; the dialog runs it on a worker thread.

#include "Domain/AccountDiscovery.h"
#include "Domain/MailEntities.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Application {

// The network sources, implemented over HTTPS and DNS by the infrastructure. Every
// method answers "nothing" on failure and never raises.
class IMailDiscoveryNetwork {
public:
    virtual ~IMailDiscoveryNetwork() = default;
    virtual bool TryProviderAutoconfig(std::string_view AAddress, std::string_view ADomain, Domain::TMailProviderProfile& AProfile) = 0;
    virtual bool TryProbeExchangeAutodiscover(std::string_view AAddress, std::string_view ADomain, Domain::TMailProviderProfile& AProfile) = 0;
    virtual bool TryIspDatabaseAutoconfig(std::string_view AAddress, std::string_view ADomain, Domain::TMailProviderProfile& AProfile) = 0;
    virtual std::vector<std::string> ResolveMx(std::string_view ADomain) = 0;
    // Sorted by priority, then weight descending.
    virtual std::vector<Domain::TMailSrvRecord> ResolveSrv(std::string_view AServiceName) = 0;
    virtual std::vector<std::string> ResolveCname(std::string_view AName) = 0;
};

// Trimmed, exactly one "@" (not first, not last), no space; the domain normalised
// (lower case, no trailing dots, IDNA ASCII form) and passing IsValidMailHostName.
bool TrySplitEmailAddress(std::string_view AAddress, std::string& ALocalPart, std::string& ADomain);
std::string NormalizeMailDomain(std::string_view ADomain);
// %EMAILADDRESS%, %EMAILLOCALPART% and %EMAILDOMAIN%, ignoring case.
std::string ExpandAddressPlaceholders(std::string_view ATemplate, std::string_view AAddress, std::string_view ADomain);

class TAccountDiscoveryService {
public:
    // ANetwork is required ("Account discovery needs its network sources.").
    explicit TAccountDiscoveryService(std::shared_ptr<IMailDiscoveryNetwork> ANetwork);

    Domain::TMailAccountDiscoveryResult Discover(std::string_view AEmailAddress);
    // Raises EArgumentException for a result that is not found, unknown or unsupported.
    static void ApplyToSettings(const Domain::TMailAccountDiscoveryResult& AResult, std::string_view AEmailAddress,
        Domain::TMailAccountSettings& ASettings);
    static void ApplyLoginName(std::string_view ALoginName, Domain::TMailAccountSettings& ASettings);

private:
    bool TryDiscoverFromSrvRecords(const std::string& AAddress, const std::string& ADomain, Domain::TMailProviderProfile& AProfile);

    std::shared_ptr<IMailDiscoveryNetwork> FNetwork;
};

}
