/*
 * Turns an address domain or an MX host into a ready provider profile, using constant tables only
 * and no network. The domain lookup compares whole list entries, first in DomainTable and then in
 * the two unsupported providers. The MX lookup tests suffix patterns written in its own code and
 * picks one of the separate MX rows or the same unsupported providers. Both build their answer
 * through MakeProviderProfile or UnsupportedProfile and reset the caller's profile before they
 * search.
 */
#include "Application/Accounts/MailProviderCatalog.h"

#include "Application/Accounts/MailHostRules.h"
#include "Core/Utf8.h"

namespace Velmora::Application {

namespace {

// User-name placeholders, copied into the profile as they stand; nothing here replaces them. Each
// row chooses one per direction: iCloud signs in to IMAP with LocalPart but to SMTP with Address.
constexpr std::string_view Address = "%EMAILADDRESS%";
constexpr std::string_view LocalPart = "%EMAILLOCALPART%";

// Hosts and domain lists as the providers publish them for mail programs.
constexpr TProviderDefinition DomainTable[] = {
    {"google", "Google Mail", "gmail.com;googlemail.com", "imap.gmail.com", 993, "tls", Address, "smtp.gmail.com", 465, "tls",
        Address, "oauth2", "google"},
    {"microsoft", "Microsoft 365 / Outlook.com",
        "outlook.com;outlook.de;outlook.at;outlook.fr;outlook.it;outlook.es;outlook.be;outlook.dk;outlook.com.br;"
        "outlook.jp;outlook.kr;outlook.sa;hotmail.com;hotmail.de;hotmail.fr;hotmail.it;hotmail.es;hotmail.co.uk;live.com;"
        "live.de;live.fr;live.at;msn.com;office365.com",
        MicrosoftGraphEndpoint, 443, "tls", Address, MicrosoftGraphEndpoint, 443, "tls", Address, "oauth2", "microsoft_graph"},
    {"icloud", "Apple iCloud", "icloud.com;me.com;mac.com", "imap.mail.me.com", 993, "tls", LocalPart, "smtp.mail.me.com", 587,
        "starttls", Address, "password", ""},
    {"gmx", "GMX",
        "gmx.de;gmx.net;gmx.at;gmx.ch;gmx.com;gmx.eu;gmx.fr;gmx.es;gmx.it;gmx.co.uk;gmx.us;gmx.info;gmx.org;gmx.li;"
        "gmx.biz;gmx.tm",
        "imap.gmx.net", 993, "tls", Address, "mail.gmx.net", 465, "tls", Address, "password", ""},
    {"webde", "WEB.DE", "web.de", "imap.web.de", 993, "tls", LocalPart, "smtp.web.de", 587, "starttls", LocalPart, "password", ""},
    {"telekom", "Telekom Mail", "t-online.de;magenta.de", "secureimap.t-online.de", 993, "tls", Address,
        "securesmtp.t-online.de", 465, "tls", Address, "password", ""},
    {"yahoo", "Yahoo Mail", "yahoo.com;yahoo.de;yahoo.co.uk;yahoo.fr;yahoo.it;yahoo.es;ymail.com;rocketmail.com",
        "imap.mail.yahoo.com", 993, "tls", Address, "smtp.mail.yahoo.com", 465, "tls", Address, "password", ""},
    {"aol", "AOL Mail", "aol.com;aol.de;aol.fr;aol.co.uk;aim.com;love.com;games.com", "imap.aol.com", 993, "tls", Address,
        "smtp.aol.com", 465, "tls", Address, "password", ""},
    {"posteo", "Posteo",
        "posteo.de;posteo.net;posteo.at;posteo.ch;posteo.eu;posteo.org;posteo.be;posteo.es;posteo.us;posteo.jp;posteo.uk",
        "posteo.de", 993, "tls", Address, "posteo.de", 465, "tls", Address, "password", ""},
    {"mailboxorg", "mailbox.org", "mailbox.org", "imap.mailbox.org", 993, "tls", Address, "smtp.mailbox.org", 465, "tls",
        Address, "password", ""},
    {"orangefr", "Orange France", "orange.fr;wanadoo.fr", "imap.orange.fr", 993, "tls", Address, "smtp.orange.fr", 465, "tls",
        Address, "password", ""},
    {"libero", "Libero Mail", "libero.it;inwind.it;iol.it;blu.it;giallo.it", "imapmail.libero.it", 993, "tls", Address,
        "smtp.libero.it", 465, "tls", Address, "password", ""},
    {"kpn", "KPN Mail", "kpnmail.nl;planet.nl;hetnet.nl;home.nl;kpnplanet.nl;zonnet.nl;freeler.nl;telfort.nl;quicknet.nl",
        "imap.kpnmail.nl", 993, "tls", Address, "smtp.kpnmail.nl", 587, "starttls", Address, "password", ""},
    {"seznam", "Seznam", "seznam.cz;email.cz;post.cz", "imap.seznam.cz", 993, "tls", Address, "smtp.seznam.cz", 465, "tls",
        Address, "password", ""},
    {"sapo", "SAPO Mail", "sapo.pt;sapo.ao", "imap.sapo.pt", 993, "tls", Address, "smtp.sapo.pt", 465, "tls", Address,
        "password", ""},
    {"bluewin", "Swisscom Bluewin", "bluewin.ch;bluemail.ch", "imaps.bluewin.ch", 993, "tls", Address, "smtpauths.bluewin.ch",
        465, "tls", Address, "password", ""},
    {"infomaniak", "Infomaniak Mail", "ik.me;ikmail.com", "mail.infomaniak.com", 993, "tls", Address, "mail.infomaniak.com",
        587, "starttls", Address, "password", ""},
    {"zohoeu", "Zoho Mail Europe", "zoho.eu;zohomail.eu", "imap.zoho.eu", 993, "tls", Address, "smtp.zoho.eu", 465, "tls",
        Address, "password", ""},
};

// A provider that is recognised but has no endpoints to offer. Reason ends up in the profile's
// UnsupportedReason.
struct TUnsupportedProvider {
    std::string_view Id;
    std::string_view Name;
    std::string_view Domains;
    std::string_view Reason;
};

// The domain list serves the lookup by address domain only. MX patterns for the same provider
// stand in TryFindProviderByMxHost, so a new domain here does not change what an MX host matches.
constexpr TUnsupportedProvider Proton {"proton", "Proton Mail", "proton.me;protonmail.com;pm.me",
    "Proton Mail benötigt für klassische Mailprogramme Proton Mail Bridge."};
constexpr TUnsupportedProvider Tuta {"tuta", "Tuta Mail", "tuta.com;tutanota.com;tutanota.de;tuta.io",
    "Tuta stellt keinen direkten IMAP-/SMTP-Zugang bereit."};

// Rows for customer domains hosted at a provider. Domains is empty because they are chosen by MX
// host and are not part of DomainTable; their Id values differ from those of the DomainTable rows
// with the same endpoints.
constexpr TProviderDefinition Microsoft365Mx {"microsoft365", "Microsoft 365", "", MicrosoftGraphEndpoint, 443, "tls", Address,
    MicrosoftGraphEndpoint, 443, "tls", Address, "oauth2", "microsoft_graph"};
constexpr TProviderDefinition GoogleWorkspaceMx {"google-workspace", "Google Workspace", "", "imap.gmail.com", 993, "tls",
    Address, "smtp.gmail.com", 465, "tls", Address, "oauth2", "google"};
constexpr TProviderDefinition YahooHostedMx {"yahoo-hosted", "Yahoo Mail", "", "imap.mail.yahoo.com", 993, "tls", Address,
    "smtp.mail.yahoo.com", 465, "tls", Address, "password", ""};

// Trimming comes before the dots are removed, so that a dot followed by blanks is found too: "
// GMX.de. " becomes "gmx.de". Text made only of dots and blanks becomes empty.
std::string Normalized(std::string_view AText)
{
    std::string text = Core::AsciiLowerCase(Core::Trim(AText));
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

// Compares whole entries, so "mail.gmx.de" is not found through "gmx.de". An empty ADomain would
// match an empty list or an empty entry, which is why the caller turns it away first.
bool ListHoldsDomain(std::string_view AList, std::string_view ADomain)
{
    size_t start = 0;
    // The last entry has no ";" after it and ends at the list's size. For "zoho.eu;zohomail.eu"
    // the entries are 0 to 7 and 8 to 19; start then becomes 20, beyond the size of 19, and the
    // loop ends.
    while (start <= AList.size()) {
        size_t end = AList.find(';', start);
        if (end == std::string_view::npos)
            end = AList.size();
        if (Core::AsciiEqualsIgnoreCase(Core::Trim(AList.substr(start, end - start)), ADomain))
            return true;
        start = end + 1;
    }
    return false;
}

// Incoming, Outgoing and OAuthProvider keep their defaults, so callers must look at Kind before
// they use an endpoint.
Domain::TMailProviderProfile UnsupportedProfile(const TUnsupportedProvider& AProvider, std::string_view ADomain)
{
    Domain::TMailProviderProfile profile;
    profile.Id = AProvider.Id;
    profile.DisplayName = AProvider.Name;
    profile.Domain = ADomain;
    profile.Kind = Domain::mdkUnsupported;
    profile.UnsupportedReason = AProvider.Reason;
    return profile;
}

}

Domain::TMailProviderProfile MakeProviderProfile(const TProviderDefinition& ARow, std::string_view ADomain)
{
    Domain::TMailProviderProfile profile;
    profile.Id = ARow.Id;
    profile.DisplayName = ARow.Name;
    profile.Domain = ADomain;
    // The OAuth provider decides the kind, not Id or AuthMode: Google rows use "oauth2" as well
    // but stay mdkImap, while both Microsoft rows become mdkMicrosoft365.
    profile.Kind = ARow.OAuthProvider == "microsoft_graph" ? Domain::mdkMicrosoft365 : Domain::mdkImap;
    // A row has a single AuthMode, which goes into both directions; host, port, security and user
    // are separate for each.
    profile.Incoming = {std::string(ARow.IncomingHost), ARow.IncomingPort, std::string(ARow.IncomingSecurity),
        std::string(ARow.IncomingUser), std::string(ARow.AuthMode)};
    profile.Outgoing = {std::string(ARow.OutgoingHost), ARow.OutgoingPort, std::string(ARow.OutgoingSecurity),
        std::string(ARow.OutgoingUser), std::string(ARow.AuthMode)};
    profile.OAuthProvider = ARow.OAuthProvider;
    return profile;
}

// True means the provider is known, not that it can be used: an unsupported one also returns true.
// The profile's Domain is the normalised text, not the caller's spelling.
bool TryFindProviderByDomain(std::string_view ADomain, Domain::TMailProviderProfile& AProfile)
{
    // Reset before ADomain is read, so a miss leaves no old values behind; ADomain must therefore
    // not view text inside AProfile.
    AProfile = {};
    const std::string domain = Normalized(ADomain);
    if (domain.empty())
        return false;
    // The first row that holds the domain wins, so a domain listed in two rows would get the
    // earlier one.
    for (const auto& row : DomainTable) {
        if (ListHoldsDomain(row.Domains, domain)) {
            AProfile = MakeProviderProfile(row, domain);
            return true;
        }
    }
    for (const auto* provider : {&Proton, &Tuta}) {
        if (ListHoldsDomain(provider->Domains, domain)) {
            AProfile = UnsupportedProfile(*provider, domain);
            return true;
        }
    }
    return false;
}

// AMxHost needs no preparation, since HostMatchesDomain normalises it:
// "example-com.mail.protection.outlook.com." with its final dot still yields the Microsoft 365
// row. An empty host matches nothing and returns false.
bool TryFindProviderByMxHost(std::string_view AMxHost, Domain::TMailProviderProfile& AProfile)
{
    AProfile = {};
    auto below = [&](std::initializer_list<std::string_view> APatterns) {
        for (auto pattern : APatterns)
            if (HostMatchesDomain(AMxHost, pattern))
                return true;
        return false;
    };
    // No pattern of one branch lies below a pattern of another, so the order of the branches does
    // not affect the result. A new pattern below an existing one, such as a host under
    // "google.com" meant for another profile, would have to be tested earlier.
    if (below({"mail.protection.outlook.com", "olc.protection.outlook.com"}))
        AProfile = MakeProviderProfile(Microsoft365Mx, {});
    else if (below({"aspmx.l.google.com", "googlemail.com", "google.com"}))
        AProfile = MakeProviderProfile(GoogleWorkspaceMx, {});
    else if (below({"yahoodns.net"}))
        AProfile = MakeProviderProfile(YahooHostedMx, {});
    else if (below({"protonmail.ch", "proton.ch"}))
        AProfile = UnsupportedProfile(Proton, {});
    else if (below({"tutanota.de", "tuta.com"}))
        AProfile = UnsupportedProfile(Tuta, {});
    else
        return false;
    return true;
}

}
