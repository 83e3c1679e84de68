/*
 * Carries out the account dialog's discovery, probes and tests with the protocol clients of the
 * infrastructure layer. Discovery and the two probes build their clients from the arguments alone
 * and leave FContext untouched, which lets them run on worker threads; the tests draw on the
 * context's vault, repositories and synchronizers. Failures reach the caller as exceptions, except
 * that the DAV test also reports an error per URL. The IMAP and SMTP checks pass through one
 * wrapper that turns a missing trust anchor into an exception carrying the certificate, which the
 * caller can hand back to be trusted before it tests again.
 */
#include "UI/Dialogs/Account/AccountServers.h"

#include "Application/Accounts/AccountDiscoveryService.h"
#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Dav/DavSynchronizer.h"
#include "Infrastructure/Discovery/MailDiscoveryNetwork.h"
#include "Infrastructure/Ews/EwsClient.h"
#include "Infrastructure/Ews/ExchangeConnection.h"
#include "Infrastructure/Graph/GraphSynchronizer.h"
#include "Infrastructure/Imap/ImapSynchronizer.h"
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Smtp/MailConnectionProbe.h"
#include "Infrastructure/Smtp/SmtpTransport.h"

namespace Velmora::UI {

namespace {

bool EwsAddressIsHttps(const std::string& AText)
{
    return Core::AsciiLowerCase(Core::Trim(AText)).rfind("https://", 0) == 0;
}

// Runs a connection test on this thread; when it failed because the server's certificate
// lacks an anchor, the same error is raised as EUntrustedServerCertificate with that
// certificate (the protocol layers above the TLS socket word and wrap the error their own
// way, the handshake's finding is kept by the thread).
template <typename TBody>
void WithCertificateFinding(TBody ABody)
{
    // A finding left on this thread by an earlier connection would otherwise be blamed for an
    // unrelated failure of ABody, such as a rejected password.
    Infrastructure::ClearUntrustedServerCertificate();
    try {
        ABody();
    } catch (const Domain::EUntrustedServerCertificate&) {
        throw;
    } catch (const std::exception& error) {
        // Taking the finding also decides the case: with a certificate the error keeps its text
        // but changes its type, without one the original exception goes on unchanged.
        if (std::optional<Domain::TServerCertificate> certificate = Infrastructure::TakeUntrustedServerCertificate())
            throw Domain::EUntrustedServerCertificate(error.what(), std::move(*certificate));
        throw;
    }
    Infrastructure::ClearUntrustedServerCertificate();
}

}

TContextAccountServers::TContextAccountServers(Infrastructure::TVelmoraContext* AContext)
    : FContext(AContext)
{
}

Domain::TMailAccountDiscoveryResult TContextAccountServers::Discover(const std::string& AAddress)
{
    Application::TAccountDiscoveryService service(std::make_shared<Infrastructure::TMailDiscoveryNetwork>());
    return service.Discover(AAddress);
}

void TContextAccountServers::ProbeMailConnection(const Domain::TMailAccountSettings& ASettings, const std::string& APassword)
{
    WithCertificateFinding([&] { Infrastructure::ProbeMailConnection(ASettings, APassword); });
}

std::string TContextAccountServers::ProbeExchange(
    const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings, const std::string& APassword)
{
    Infrastructure::TExchangeEwsClient client(AAccount.EmailAddress, ASettings.IncomingUser, APassword);
    const std::string address = ASettings.IncomingHost.find("/autodiscover/autodiscover.xml") != std::string::npos
        ? client.AutodiscoverAt(ASettings.IncomingHost)
        : client.Autodiscover();
    // The summaries are discarded; the call is made so that an address whose folders cannot be
    // read raises here instead of being returned.
    client.GetDefaultFolderSummaries(address);
    return address;
}

void TContextAccountServers::TestImap(const Core::TEntityId& AAccountId)
{
    if (!FContext || !FContext->FMailSynchronizer)
        throw Core::EInvalidOperation("Die IMAP-Synchronisation ist nicht verfügbar.");
    WithCertificateFinding([&] { FContext->FMailSynchronizer->TestConnection(AAccountId); });
}

void TContextAccountServers::TestSmtp(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings)
{
    Infrastructure::TIndySmtpTransport transport(AAccount, ASettings, FContext->FCredentialVault);
    WithCertificateFinding([&] { transport.TestConnection(); });
}

std::string TContextAccountServers::TestExchange(
    const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings, std::array<int32_t, 4>& ACounts)
{
    std::unique_ptr<Infrastructure::TExchangeEwsClient> client
        = Infrastructure::CreateEwsClientForAccount(AAccount, ASettings, FContext->FCredentialVault, false);
    std::string address = Core::TrimCopy(ASettings.IncomingHost);
    if (!EwsAddressIsHttps(address))
        address = client->Autodiscover();
    const auto folders = client->GetDefaultFolderSummaries(address);
    // Zeroed first, so missing folders count as 0: two folders with 12 and 3 items give 12, 3, 0,
    // 0. Folders beyond the fourth are ignored.
    ACounts = {};
    for (size_t i = 0; i < folders.size() && i < ACounts.size(); ++i)
        ACounts[i] = folders[i].TotalCount;
    return address;
}

void TContextAccountServers::TestGraph(const Core::TEntityId& AAccountId)
{
    if (!FContext || !FContext->FGraphSynchronizer)
        throw Core::EInvalidOperation("Die Microsoft-Graph-Synchronisation ist nicht verfügbar.");
    FContext->FGraphSynchronizer->TestConnection(AAccountId);
}

std::vector<TAccountDavCheck> TContextAccountServers::TestDav(const Core::TEntityId& AAccountId)
{
    if (!FContext)
        return {};
    // A synchronizer of its own: the context's may be in a run of this account.
    Infrastructure::TDavSynchronizer dav(FContext->FAccountRepository, FContext->FCredentialVault,
        FContext->FCalendarRepository, FContext->FContactRepository, FContext->FTaskRepository,
        FContext->FPimOperationRepository);
    std::vector<TAccountDavCheck> result;
    // The values are matched by position, so their order must follow the fields of
    // TAccountDavCheck, where TaskListCount comes after Error.
    for (const Infrastructure::TDavUrlCheck& each : dav.TestConnection(AAccountId))
        result.push_back({ each.Calendars, each.Url, each.CollectionCount, each.Error, each.TaskListCount });
    return result;
}

void TContextAccountServers::TrustServerCertificate(const Domain::TServerCertificate& ACertificate)
{
    Infrastructure::TrustCertificateTextForHost(ACertificate.Host, ACertificate.Pem);
}

}
