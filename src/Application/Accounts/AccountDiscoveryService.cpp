/*
 * Turns an e-mail address into server settings in two separate steps. Discover splits and
 * normalises the address, then asks one source after another and returns at the first hit, so the
 * order of the calls is also their ranking and the confidence never rises from one source to the
 * next. ApplyToSettings then copies the profile of a found result into the account settings, and
 * ApplyLoginName can replace the user names afterwards. The service holds nothing but its network
 * interface; each call works on local profiles.
 */
#include "Application/Accounts/AccountDiscoveryService.h"

#include "Application/Accounts/MailHostRules.h"
#include "Application/Accounts/MailProviderCatalog.h"
#include "Core/Exceptions.h"
#include "Core/TextReplace.h"
#include "Core/Utf8.h"

#include <unicode/uidna.h>

namespace Velmora::Application {

namespace {

// Targets of an autodiscover CNAME that point to Microsoft's hosted mail. The second one is also
// the catalogue key under which Discover looks up the Microsoft profile.
constexpr std::string_view MicrosoftConsumerMailDomain = "outlook.com";
constexpr std::string_view Office365Domain = "office365.com";

Domain::TMailAccountDiscoveryResult Found(
    int32_t AConfidence, Domain::TMailDiscoverySource ASource, Domain::TMailProviderProfile AProfile, const char* ADetail)
{
    Domain::TMailAccountDiscoveryResult result;
    result.Found = true;
    result.Confidence = AConfidence;
    result.Source = ASource;
    result.Profile = std::move(AProfile);
    result.Detail = ADetail;
    return result;
}

Domain::TMailAccountDiscoveryResult NotFound(const char* ADetail)
{
    Domain::TMailAccountDiscoveryResult result;
    result.Detail = ADetail;
    return result;
}

// Makes a catalogue profile personal: the entry describes a provider, so its user names may hold
// placeholders and its domain need not be the user's. A user name that is blank after expansion
// becomes the full address, so neither endpoint is left without a login as long as the address is
// not blank.
void ApplyAddressToProfile(Domain::TMailProviderProfile& AProfile, const std::string& AAddress, const std::string& ADomain)
{
    AProfile.Domain = ADomain;
    for (auto* endpoint : {&AProfile.Incoming, &AProfile.Outgoing}) {
        endpoint->UserName = ExpandAddressPlaceholders(endpoint->UserName, AAddress, ADomain);
        if (Core::Trim(endpoint->UserName).empty())
            endpoint->UserName = AAddress;
    }
}

// For Exchange the host field carries a complete https URL instead of a host name, and both
// directions use the same endpoint. Code that reads Incoming.Host must expect either form,
// depending on the profile's kind.
Domain::TMailProviderProfile ExchangeProfile(const std::string& AUrl, const std::string& AAddress, const std::string& ADomain)
{
    Domain::TMailProviderProfile profile;
    profile.Id = "exchange:" + ADomain;
    profile.DisplayName = "Microsoft Exchange";
    profile.Domain = ADomain;
    profile.Kind = Domain::mdkExchange;
    profile.Incoming = {AUrl, 443, "tls", AAddress, "password"};
    profile.Outgoing = profile.Incoming;
    return profile;
}

}

std::string NormalizeMailDomain(std::string_view ADomain)
{
    std::string domain = Core::AsciiLowerCase(Core::Trim(ADomain));
    // A fully qualified name may end in a dot; without this step "Example.org." would not equal
    // the catalogue's "example.org".
    while (!domain.empty() && domain.back() == '.')
        domain.pop_back();
    // IDNA (UTS #46) ASCII form; the Unicode form stays when the conversion fails.
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    if (U_FAILURE(status) || idna == nullptr)
        return domain;
    char buffer[512];
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    // ICU reports invalid names in info.errors while status can still signal success, so both are
    // tested below. A result that exactly fills the buffer is only a warning to ICU, which is why
    // the length is compared as well.
    const int32_t length = uidna_nameToASCII_UTF8(
        idna, domain.data(), static_cast<int32_t>(domain.size()), buffer, sizeof buffer, &info, &status);
    // Closed before the results are judged, so that neither of the returns below leaks the handle.
    uidna_close(idna);
    if (U_FAILURE(status) || info.errors != 0 || length <= 0 || length >= static_cast<int32_t>(sizeof buffer))
        return domain;
    return Core::AsciiLowerCase(std::string_view(buffer, static_cast<size_t>(length)));
}

bool TrySplitEmailAddress(std::string_view AAddress, std::string& ALocalPart, std::string& ADomain)
{
    ALocalPart.clear();
    ADomain.clear();
    const std::string_view address = Core::Trim(AAddress);
    const size_t at = address.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 >= address.size() || address.find('@', at + 1) != std::string_view::npos
        || address.find(' ') != std::string_view::npos)
        return false;
    // The local part keeps its case, while the domain is normalised. Both outputs are filled
    // before the host check, so a caller must go by the return value and not by whether they are
    // empty.
    ALocalPart = address.substr(0, at);
    ADomain = NormalizeMailDomain(address.substr(at + 1));
    return IsValidMailHostName(ADomain);
}

std::string ExpandAddressPlaceholders(std::string_view ATemplate, std::string_view AAddress, std::string_view ADomain)
{
    const size_t at = AAddress.rfind('@');
    const std::string localPart = at == std::string_view::npos || at == 0 ? std::string(AAddress) : std::string(AAddress.substr(0, at));
    std::string text = Core::AsciiReplaceAllIgnoreCase(std::string(ATemplate), "%EMAILADDRESS%", AAddress);
    text = Core::AsciiReplaceAllIgnoreCase(std::move(text), "%EMAILLOCALPART%", localPart);
    return Core::AsciiReplaceAllIgnoreCase(std::move(text), "%EMAILDOMAIN%", ADomain);
}

TAccountDiscoveryService::TAccountDiscoveryService(std::shared_ptr<IMailDiscoveryNetwork> ANetwork)
    : FNetwork(std::move(ANetwork))
{
    // Refused here because the discovery methods call through FNetwork without testing it again.
    if (!FNetwork)
        throw Core::EArgumentNilException("Account discovery needs its network sources.");
}

bool TAccountDiscoveryService::TryDiscoverFromSrvRecords(
    const std::string& AAddress, const std::string& ADomain, Domain::TMailProviderProfile& AProfile)
{
    const auto imap = FNetwork->ResolveSrv("_imaps._tcp." + ADomain);
    // Submission with TLS from the start is preferred; the second name is asked only when the
    // first has no records.
    auto submission = FNetwork->ResolveSrv("_submissions._tcp." + ADomain);
    if (submission.empty())
        submission = FNetwork->ResolveSrv("_submission._tcp." + ADomain);
    // Half a configuration is of no use: without both a receiving and a sending server the profile
    // is not built.
    if (imap.empty() || submission.empty())
        return false;
    // The records arrive sorted by preference, so the front one is the server the domain wants
    // used first. Later records are not tried when this one fails the check below.
    const auto& in = imap.front();
    const auto& out = submission.front();
    for (const auto* record : {&in, &out})
        if (!IsValidMailHostName(record->Target) || record->Port < 1 || record->Port > 65535)
            return false;
    // The profile is reset only after all checks, so a false return leaves the caller's value as
    // it was.
    AProfile = {};
    AProfile.Id = "dns-srv:" + ADomain;
    AProfile.DisplayName = ADomain;
    AProfile.Domain = ADomain;
    AProfile.Kind = Domain::mdkImap;
    AProfile.Incoming = {in.Target, in.Port, "tls", AAddress, "password"};
    // Port 465 expects TLS from the first byte, whereas other submission ports such as 587 begin
    // in clear and upgrade with STARTTLS. Neither choice yields an unencrypted profile.
    AProfile.Outgoing = {out.Target, out.Port, out.Port == 465 ? "tls" : "starttls", AAddress, "password"};
    return true;
}

Domain::TMailAccountDiscoveryResult TAccountDiscoveryService::Discover(std::string_view AEmailAddress)
{
    std::string localPart, domain;
    if (!TrySplitEmailAddress(AEmailAddress, localPart, domain))
        return NotFound("Bitte eine gültige E-Mail-Adresse eingeben.");
    const std::string address = Core::TrimCopy(AEmailAddress);
    Domain::TMailProviderProfile profile;

    // The catalogue comes first because it needs no network: a known domain is answered without a
    // single request.
    if (TryFindProviderByDomain(domain, profile)) {
        ApplyAddressToProfile(profile, address, domain);
        return Found(100, Domain::mdsBuiltInCatalog, profile, "Der Anbieter wurde im geprüften Providerkatalog gefunden.");
    }
    if (FNetwork->TryProviderAutoconfig(address, domain, profile))
        return Found(95, Domain::mdsProviderAutoconfig, profile, "Die verschlüsselte Konfiguration stammt direkt vom Anbieter.");
    if (FNetwork->TryProbeExchangeAutodiscover(address, domain, profile))
        return Found(95, Domain::mdsProviderAutoconfig, profile,
            "Microsoft Exchange wurde über den sicheren Autodiscover-Dienst erkannt.");
    if (FNetwork->TryIspDatabaseAutoconfig(address, domain, profile))
        return Found(90, Domain::mdsThunderbirdIspDb, profile, "Die Konfiguration wurde in der Thunderbird-ISP-Datenbank gefunden.");
    // Catches custom domains hosted by a known provider: the address has its own domain, but its
    // mail servers belong to a catalogue entry. The hosts are tried in the order returned, and the
    // first known one decides.
    for (const auto& host : FNetwork->ResolveMx(domain)) {
        if (TryFindProviderByMxHost(host, profile)) {
            ApplyAddressToProfile(profile, address, domain);
            return Found(85, Domain::mdsDnsMx, profile, "Der Postfachanbieter wurde über den DNS-Mailserver erkannt.");
        }
    }
    const std::string autodiscover = "autodiscover." + domain;
    // This first pass accepts only Microsoft's hosted service, which has a ready catalogue
    // profile. Other targets must wait for the pass further down, or they would hide the SRV
    // records asked in between.
    for (const auto& target : FNetwork->ResolveCname(autodiscover)) {
        if (HostMatchesDomain(target, MicrosoftConsumerMailDomain) || HostMatchesDomain(target, Office365Domain)) {
            Domain::TMailProviderProfile microsoft;
            TryFindProviderByDomain(Office365Domain, microsoft);
            ApplyAddressToProfile(microsoft, address, domain);
            return Found(80, Domain::mdsDnsSrv, microsoft, "Microsoft 365 wurde über Exchange-Autodiscover erkannt.");
        }
    }
    for (const auto& record : FNetwork->ResolveSrv("_autodiscover._tcp." + domain)) {
        // The URL built here names no port and therefore means 443; a record with another port
        // could not be expressed by it.
        if (record.Port == 443 && IsValidMailHostName(record.Target))
            return Found(80, Domain::mdsDnsSrv,
                ExchangeProfile("https://" + record.Target + "/autodiscover/autodiscover.xml", address, domain),
                "Microsoft Exchange wurde über den sicheren Autodiscover-Dienst erkannt.");
    }
    // Now any valid target counts as a sign of Exchange. The URL keeps the name "autodiscover."
    // plus the user's domain; the target itself serves only as evidence.
    for (const auto& target : FNetwork->ResolveCname(autodiscover)) {
        if (IsValidMailHostName(target))
            return Found(75, Domain::mdsDnsSrv,
                ExchangeProfile("https://" + autodiscover + "/autodiscover/autodiscover.xml", address, domain),
                "Microsoft Exchange wurde über Autodiscover-DNS erkannt.");
    }
    if (TryDiscoverFromSrvRecords(address, domain, profile))
        return Found(75, Domain::mdsDnsSrv, profile, "Verschlüsselte IMAP- und SMTP-Dienste wurden über DNS erkannt.");
    return NotFound("Für diese Adresse konnte keine ausreichend sichere automatische Konfiguration ermittelt werden.");
}

// The address parameter is unnamed because the profile's user names were already filled in during
// discovery. Fields not assigned here, such as the credential key, keep their values.
void TAccountDiscoveryService::ApplyToSettings(
    const Domain::TMailAccountDiscoveryResult& AResult, std::string_view, Domain::TMailAccountSettings& ASettings)
{
    if (!AResult.Found || AResult.Profile.Kind == Domain::mdkUnknown || AResult.Profile.Kind == Domain::mdkUnsupported)
        throw Core::EArgumentException("Die gefundene Konfiguration kann nicht automatisch übernommen werden.");
    const auto& in = AResult.Profile.Incoming;
    const auto& out = AResult.Profile.Outgoing;
    ASettings.IncomingHost = in.Host;
    ASettings.IncomingPort = in.Port;
    ASettings.IncomingSecurity = in.Security;
    ASettings.IncomingUser = in.UserName;
    ASettings.OutgoingHost = out.Host;
    ASettings.OutgoingPort = out.Port;
    ASettings.OutgoingSecurity = out.Security;
    ASettings.OutgoingUser = out.UserName;
    // The settings hold one sign-in mode for both directions: the incoming one wins, then the
    // outgoing one, then "password".
    ASettings.AuthMode = !in.AuthMode.empty() ? in.AuthMode : !out.AuthMode.empty() ? out.AuthMode : std::string("password");
    ASettings.OAuthProvider = AResult.Profile.OAuthProvider;
    // Zero days is a valid choice and stays; only a negative value counts as unset. For the
    // message limit, zero counts as unset too.
    if (ASettings.SyncDays < 0)
        ASettings.SyncDays = 90;
    if (ASettings.SyncLimit <= 0)
        ASettings.SyncLimit = 250;
}

// Replaces both user names, so it has to run after ApplyToSettings, which would overwrite them
// again. A blank name raises before anything is changed.
void TAccountDiscoveryService::ApplyLoginName(std::string_view ALoginName, Domain::TMailAccountSettings& ASettings)
{
    const std::string name = Core::TrimCopy(ALoginName);
    if (name.empty())
        throw Core::EArgumentException("Der Anmeldename fehlt.");
    ASettings.IncomingUser = name;
    ASettings.OutgoingUser = name;
}

}
