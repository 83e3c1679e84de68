/*
 * Stands in for mail, calendar and directory services, so that tests can script answers and then
 * check which calls were made. The provider object is the hub: its factory methods hand out DAV,
 * Exchange and Graph clients that hold a reference back to it, and these clients write to its one
 * log and read its answer fields. Calls through different clients therefore appear in one list in
 * the order they happened, which outlives the clients. Answers and failures have to be set before
 * the call that uses them, while the provider object has to live longer than its clients.
 */
#pragma once

// Light fakes for the tests of the services that reach a provider: an account store and a
// vault in memory, and provider clients that log every call as one line
// ("ews:GetRooms https://ex/EWS") and answer from fields the test fills. A call whose
// name ("ews:GetRooms", "graph:token", "dav:put") is in Failures raises EInvalidOperation
// with the text given there.

#include "Application/Contracts.h"
#include "Application/ProviderClients.h"
#include "Core/Exceptions.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Application::Testing {

// Accounts and Settings are filled separately, so an account can be listed by GetAccounts and
// still have no settings. Adding the same id twice lists the account twice but keeps one settings
// entry.
class TFakeAccounts : public IAccountRepository {
public:
    std::vector<Domain::TMailAccount> Accounts;
    std::map<Core::TEntityId, Domain::TMailAccountSettings> Settings;

    // Adds an account and, unless AWithSettings is false, its settings.
    Domain::TMailAccountSettings& Add(const Core::TEntityId& AId, const std::string& AProvider, bool AEnabled = true,
        bool AWithSettings = true)
    {
        Domain::TMailAccount account;
        account.Id = AId;
        // The surrounding spaces are part of the stored name and address, so code that passes them
        // on untrimmed shows them in its results or in the call log.
        account.DisplayName = " Anna Muster ";
        account.EmailAddress = " anna@example.test ";
        account.Provider = AProvider;
        account.IsEnabled = AEnabled;
        Accounts.push_back(account);
        // Gives the reference return something to refer to when no settings are wanted. The object
        // is shared by all such calls and never enters Settings, so changes made through it do not
        // reach TryGetSettings.
        static Domain::TMailAccountSettings none;
        if (!AWithSettings)
            return none;
        // A std::map keeps references to its elements valid when others are inserted, so a test
        // may hold the returned reference across further Add calls and still edit the stored
        // settings.
        Domain::TMailAccountSettings& settings = Settings[AId];
        settings.AccountId = AId;
        // The secret for an account belongs in the vault under this key: id "a1" gives "key-a1".
        settings.CredentialKey = "key-" + AId;
        return settings;
    }

    std::vector<Domain::TMailAccount> GetAccounts() override { return Accounts; }
    bool TryGetSettings(const Core::TEntityId& AAccountId, Domain::TMailAccountSettings& ASettings) override
    {
        auto it = Settings.find(AAccountId);
        // For an unknown id the caller's ASettings stays untouched and only the result tells of
        // the miss.
        if (it == Settings.end())
            return false;
        ASettings = it->second;
        return true;
    }
    // The changing operations do nothing, so what a service saves or deletes through them does not
    // show up in Accounts or Settings.
    void SaveAccount(const Domain::TMailAccount&, const Domain::TMailAccountSettings&) override {}
    void EnsureStandardFolders(const Core::TEntityId&) override {}
    void EnsureDefaultCalendar(const Core::TEntityId&) override {}
    void DeleteAccount(const Core::TEntityId&) override {}
    bool MoveAccount(const Core::TEntityId&, int32_t) override { return false; }
};

class TFakeVault : public ICredentialVault {
public:
    std::map<std::string, std::string> Secrets;
    std::vector<std::string> Reads;

    bool TryGetSecret(const std::string& AKey, std::string& ASecret) override
    {
        // Recorded before the lookup, so keys that are not found are listed too. Storing and
        // deleting leave no entry here.
        Reads.push_back(AKey);
        auto it = Secrets.find(AKey);
        if (it == Secrets.end())
            return false;
        ASecret = it->second;
        return true;
    }
    void StoreSecret(const std::string& AKey, const std::string& ASecret) override { Secrets[AKey] = ASecret; }
    void DeleteSecret(const std::string& AKey) override { Secrets.erase(AKey); }
};

class TFakeProviderClients : public IProviderClients {
public:
    std::vector<std::string> Log;
    // Keyed by the bare call name without arguments. An entry stays in force for every later call
    // of that name until the test removes it.
    std::map<std::string, std::string> Failures;

    std::string Token = "token-1";
    std::string AutodiscoverUrl = "https://autodiscovered.example.test/EWS/Exchange.asmx";
    std::string PutETag = "\"etag-2\"";
    // What a GET of a calendar resource answers.
    std::string ServerText = "SERVER";
    std::string ServerETag = "\"etag-1\"";
    std::vector<Domain::TAvailabilitySlot> Availability;
    std::vector<Domain::TDirectoryRoom> Rooms;
    Domain::TAutomaticReplySettings AutomaticReplies;
    // Directory hits and snapshots by account id.
    std::map<Core::TEntityId, std::vector<Domain::TContact>> DirectoryHits;
    std::map<Core::TEntityId, std::vector<Domain::TOfflineDirectoryEntry>> Snapshots;

    // The common entry of the logged operations. They run it before they touch an answer field, so
    // a scripted failure leaves the fields as they were.
    void Call(const std::string& AName, const std::string& AArguments = {})
    {
        // Logging comes before the failure check, so a call that raises is still in the log.
        // Without arguments the line is the name alone, with no trailing space.
        Log.push_back(AArguments.empty() ? AName : AName + " " + AArguments);
        auto it = Failures.find(AName);
        if (it != Failures.end())
            throw Core::EInvalidOperation(it->second);
    }

    std::string GetAccessToken(const std::shared_ptr<ICredentialVault>&, const Domain::TMailAccountSettings& ASettings) override
    {
        // Logs the account id rather than the token. The vault is not consulted, so this adds
        // nothing to its Reads.
        Call("graph:token", ASettings.AccountId);
        return Token;
    }
    std::unique_ptr<IDavResourceClient> CreateDavClient(
        const std::string& AUserName, const std::string& APassword, const std::string& AAccessToken) override;
    std::string BuildICalendarAppointment(const Domain::TAppointment& AAppointment) override
    {
        // The calendar text helpers neither log nor look at Failures. Their results spell out the
        // inputs instead: merging subject "Lunch" into the default server text gives
        // "MERGE(SERVER):Lunch", which then shows up in the logged dav:put line.
        return "ICS:" + AAppointment.Subject;
    }
    std::string MergeICalendarAppointment(const std::string& AServerText, const Domain::TAppointment& AAppointment) override
    {
        return "MERGE(" + AServerText + "):" + AAppointment.Subject;
    }
    std::string RemoveICalendarOccurrence(const std::string& AServerText, const std::string& ARecurrenceId) override
    {
        return "REMOVE(" + AServerText + "):" + ARecurrenceId;
    }
    std::string ICalendarUidDomain() override { return "uid.example.test"; }
    std::unique_ptr<IGraphServiceClient> CreateGraphClient(const std::string& AAccessToken) override;
    std::unique_ptr<IExchangeServiceClient> CreateEwsClient(const Domain::TMailAccount& AAccount,
        const Domain::TMailAccountSettings& ASettings, const std::shared_ptr<ICredentialVault>& ACredentials,
        bool AForSending) override;
};

class TFakeDavClient : public IDavResourceClient {
public:
    explicit TFakeDavClient(TFakeProviderClients& AOwner)
        : FOwner(AOwner)
    {
    }
    TDavResourceText GetCalendarResource(const std::string& AUrl) override
    {
        FOwner.Call("dav:get", AUrl);
        // Text and ETag come from the fields on every read. A put does not change them, so a later
        // get still returns the old pair unless the test updates it.
        return {FOwner.ServerText, FOwner.ServerETag};
    }
    std::string PutCalendarResource(const std::string& AUrl, const std::string& AText, const std::string& AETag) override
    {
        // The ETag the caller sent is logged in brackets, so the line shows which version it meant
        // to replace; an empty ETag appears as "[]".
        FOwner.Call("dav:put", AUrl + " [" + AETag + "] " + AText);
        return FOwner.PutETag;
    }
    void DeleteResource(const std::string& AUrl, const std::string& AETag) override
    {
        FOwner.Call("dav:delete", AUrl + " [" + AETag + "]");
    }

private:
    // Not owned: the provider object must still exist whenever the client is used.
    TFakeProviderClients& FOwner;
};

class TFakeExchangeClient : public IExchangeServiceClient {
public:
    TFakeExchangeClient(TFakeProviderClients& AOwner, Core::TEntityId AAccountId)
        : FOwner(AOwner)
        , FAccountId(std::move(AAccountId))
    {
    }
    std::string Autodiscover() override
    {
        FOwner.Call("ews:Autodiscover");
        return FOwner.AutodiscoverUrl;
    }
    std::vector<Domain::TAvailabilitySlot> GetAvailability(
        const std::string& AUrl, const std::string& AAddresses, Core::TDateTime, Core::TDateTime) override
    {
        // The time range is left out of the log line and does not filter the answer.
        FOwner.Call("ews:GetAvailability", AUrl + " " + AAddresses);
        return FOwner.Availability;
    }
    std::vector<Domain::TDirectoryRoom> GetRooms(const std::string& AUrl) override
    {
        FOwner.Call("ews:GetRooms", AUrl);
        return FOwner.Rooms;
    }
    Domain::TAutomaticReplySettings GetAutomaticReplySettings(const std::string& AUrl) override
    {
        FOwner.Call("ews:GetAutomaticReplySettings", AUrl);
        return FOwner.AutomaticReplies;
    }
    void SetAutomaticReplySettings(const std::string& AUrl, const Domain::TAutomaticReplySettings& ASettings) override
    {
        FOwner.Call("ews:SetAutomaticReplySettings", AUrl);
        // Reached only if the call did not raise. The Graph client uses the same field, so
        // settings stored through one client are read back through either; the log line holds only
        // the address.
        FOwner.AutomaticReplies = ASettings;
    }
    std::vector<Domain::TContact> SearchDirectory(
        const std::string& AUrl, const Core::TEntityId& AAccountId, const std::string& AText) override
    {
        FOwner.Call("ews:SearchDirectory", AUrl + " " + AText);
        // Looks up the id passed in the call. An id without scripted hits gives an empty list, and
        // operator[] leaves an empty entry for it in the map.
        return FOwner.DirectoryHits[AAccountId];
    }
    void RespondToMeeting(const std::string& AUrl, const std::string& AItemId, Domain::TMeetingResponseKind AResponse,
        Core::TDateTime, Core::TDateTime, const std::string& AComment) override
    {
        // The response is logged as its enum number, so expected lines depend on the enumerator
        // values. With an empty comment the line ends in a space.
        FOwner.Call("ews:RespondToMeeting", AUrl + " " + AItemId + " " + std::to_string(AResponse) + " " + AComment);
    }

private:
    TFakeProviderClients& FOwner;
    Core::TEntityId FAccountId;
};

class TFakeGraphClient : public IGraphServiceClient {
public:
    explicit TFakeGraphClient(TFakeProviderClients& AOwner)
        : FOwner(AOwner)
    {
    }
    std::vector<Domain::TAvailabilitySlot> GetAvailability(const std::string& AAddresses, Core::TDateTime, Core::TDateTime) override
    {
        FOwner.Call("graph:GetAvailability", AAddresses);
        return FOwner.Availability;
    }
    std::vector<Domain::TDirectoryRoom> GetRooms() override
    {
        FOwner.Call("graph:GetRooms");
        return FOwner.Rooms;
    }
    Domain::TAutomaticReplySettings GetAutomaticReplySettings() override
    {
        FOwner.Call("graph:GetAutomaticReplySettings");
        return FOwner.AutomaticReplies;
    }
    void SetAutomaticReplySettings(const Domain::TAutomaticReplySettings& ASettings) override
    {
        FOwner.Call("graph:SetAutomaticReplySettings");
        FOwner.AutomaticReplies = ASettings;
    }
    std::vector<Domain::TContact> SearchDirectory(const Core::TEntityId& AAccountId, const std::string& AText) override
    {
        FOwner.Call("graph:SearchDirectory", AText);
        return FOwner.DirectoryHits[AAccountId];
    }
    std::vector<Domain::TOfflineDirectoryEntry> GetDirectorySnapshot(const Core::TEntityId& AAccountId) override
    {
        FOwner.Call("graph:GetDirectorySnapshot");
        return FOwner.Snapshots[AAccountId];
    }
    void RespondToMeetingRequest(const std::string& AMessageId, Domain::TMeetingResponseKind AResponse, Core::TDateTime,
        Core::TDateTime, const std::string& AComment) override
    {
        FOwner.Call("graph:RespondToMeetingRequest", AMessageId + " " + std::to_string(AResponse) + " " + AComment);
    }

private:
    TFakeProviderClients& FOwner;
};

// Defined down here because make_unique needs the complete client classes, which in turn use the
// provider's members. The inline keyword allows the header to be included in several source files.
inline std::unique_ptr<IDavResourceClient> TFakeProviderClients::CreateDavClient(
    const std::string& AUserName, const std::string& APassword, const std::string& AAccessToken)
{
    // User name, password and token are all logged, so a test can tell which kind of login was
    // chosen. A failure set for "dav:create" raises before any client exists.
    Call("dav:create", AUserName + " password=" + APassword + " token=" + AAccessToken);
    return std::make_unique<TFakeDavClient>(*this);
}

inline std::unique_ptr<IGraphServiceClient> TFakeProviderClients::CreateGraphClient(const std::string& AAccessToken)
{
    Call("graph:create", AAccessToken);
    return std::make_unique<TFakeGraphClient>(*this);
}

inline std::unique_ptr<IExchangeServiceClient> TFakeProviderClients::CreateEwsClient(const Domain::TMailAccount& AAccount,
    const Domain::TMailAccountSettings&, const std::shared_ptr<ICredentialVault>&, bool AForSending)
{
    // For account "a1" the line is "ews:create a1", or "ews:create a1 sending" when the client is
    // meant for sending. The settings and the vault are ignored.
    Call("ews:create", AAccount.Id + (AForSending ? " sending" : ""));
    return std::make_unique<TFakeExchangeClient>(*this, AAccount.Id);
}

// The message of the exception of kind TException that AAction raises; another kind or
// none is reported in the text.
template <typename TException, typename TAction>
std::string ErrorOf(TAction&& AAction)
{
    // The requested kind is caught first, along with types derived from it; with std::exception as
    // TException the second handler is never reached. Something thrown that is not a
    // std::exception passes through to the caller.
    try {
        AAction();
    } catch (const TException& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong kind: ") + e.what();
    }
    // A visible text rather than an empty string, so an action that did not raise differs from an
    // exception with an empty message.
    return "<no exception>";
}

}
