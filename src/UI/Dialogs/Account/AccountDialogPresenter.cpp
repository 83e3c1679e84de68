/*
 * Drives the account editor, its account list and the set-up wizard without touching a widget:
 * handlers change the editor fields, control states and wizard values, then raise Changed so that
 * a view can repaint. Loading goes from the account service through LoadAccounts and ShowAccount
 * into the fields; saving goes back through CollectAccount. Server checks and provider discovery
 * run on worker threads that work on copies and post their completion, which looks at the
 * presenter's state once the alive flag is confirmed. FDiscoveryGeneration makes outdated wizard
 * answers drop out, while FTesting, FAuthenticating and FSetupBusy lock the controls and hold the
 * dialog open. Since loading an account sets its own status text, a handler with a message of its
 * own shows it after LoadAccounts.
 */
#include "UI/Dialogs/Account/AccountDialogPresenter.h"

#include "Application/Accounts/AccountDiscoveryService.h"
#include "Application/Accounts/AccountService.h"
#include "Application/Accounts/MailProviderCatalog.h"
#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/SyncSchedule.h"
#include "Core/Utf8.h"
#include "UI/Views/RaisedTexts.h"
#include "UI/Views/UiLocalization.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>
#include <utility>

namespace Velmora::UI {

namespace {

// The two prefixes tell a permanently stored password from one kept for the session. Neither is
// the beginning of the other, so ShowAccount can read the choice back from the key alone. Both
// must stay lower case, because the comparison lowers just the key.
constexpr std::string_view AccountKeyPrefix = "velmora-account:";
constexpr std::string_view SessionAccountKeyPrefix = "velmora-session-account:";

// Compares without regard to ASCII case or surrounding blanks. AWord is taken as it is, so it has
// to be given in lower case: " OAuth2 " matches "oauth2", but a word written "OAuth2" would match
// nothing.
bool AccountFieldIs(std::string_view AText, std::string_view AWord)
{
    return Core::AsciiLowerCase(Core::Trim(AText)) == AWord;
}

// rfind with start position 0 can match at the very beginning and nowhere else, so a long text is
// not searched through. APrefix must be lower case, and AText is not trimmed here.
bool AccountTextStartsWith(std::string_view AText, std::string_view APrefix)
{
    return Core::AsciiLowerCase(AText).rfind(APrefix, 0) == 0;
}

// The text as an integer; AFallback for anything else.
int32_t AccountIntegerOr(const std::string& AText, int32_t AFallback)
{
    // The text is trimmed first, so " 993 " gives 993. Blank text, "99x" with characters left
    // over, and a number too large for 32 bits give the fallback.
    const std::string text = Core::TrimCopy(AText);
    int32_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars accepts no leading plus sign, so it is skipped here: "+25" gives 25. A lone
    // "+" leaves nothing to parse and ends in the fallback.
    if (!text.empty() && *first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    if (text.empty() || error != std::errc() || end != last)
        return AFallback;
    return value;
}

// Turns the index of the security choice into the stored word: 0 is none, 1 is tls, 2 is starttls.
// An index outside the list, such as -1 for no selection, becomes tls, so a missing choice does
// not turn encryption off.
std::string AccountSecurityText(int32_t AIndex)
{
    switch (AIndex) {
    case 0:
        return "none";
    case 2:
        return "starttls";
    default:
        return "tls";
    }
}

// The way back from AccountSecurityText. The two must be changed together; an empty or unknown
// word falls to 1, the same tls default as in the other direction.
int32_t AccountSecurityIndex(std::string_view AText)
{
    if (AccountFieldIs(AText, "none"))
        return 0;
    if (AccountFieldIs(AText, "starttls"))
        return 2;
    return 1;
}

// Maps the stored provider to the choice 0 Google, 1 Microsoft, 2 Exchange hybrid, 3 AD FS. Both
// Microsoft spellings share index 1, and CollectAccount picks the spelling again from the account
// type. An empty or unknown provider gives 0.
int32_t AccountOAuthProviderIndex(std::string_view AProvider)
{
    const std::string provider = Core::AsciiLowerCase(Core::Trim(AProvider));
    if (provider == "microsoft" || provider == "microsoft_graph")
        return 1;
    if (provider == "exchange_hybrid")
        return 2;
    if (provider == "exchange_adfs")
        return 3;
    return 0;
}

// Exchange is 1 and office365 is 2. The other providers, among them imap, google, microsoft and
// local, give 0, the internet account with IMAP and SMTP.
int32_t AccountTypeIndex(std::string_view AProvider)
{
    if (AccountFieldIs(AProvider, "exchange"))
        return 1;
    if (AccountFieldIs(AProvider, "office365"))
        return 2;
    return 0;
}

// Exception texts are translated on their way to the user, so a message raised elsewhere still
// appears in the language of the dialog.
std::string AccountErrorText(const std::exception& AError)
{
    return LocalizedRaisedText(AError.what());
}

// Overwrites the characters before clearing, since clear alone merely resets the length and leaves
// the bytes in the buffer. The volatile pointer keeps the compiler from dropping these writes as
// dead stores.
void WipeAccountSecret(std::string& ASecret)
{
    volatile char* bytes = ASecret.data();
    for (size_t i = 0; i < ASecret.size(); ++i)
        bytes[i] = 0;
    ASecret.clear();
}

}

// Builds the vault key from prefix and account id. The same id gives two different keys, so
// changing the remember choice also changes the key under which CollectAccount files the password.
std::string AccountCredentialKey(const std::string& AAccountId, bool ASessionOnly)
{
    return std::string(ASessionOnly ? SessionAccountKeyPrefix : AccountKeyPrefix) + AAccountId;
}

// Derives the OAuth resource from the EWS address: scheme and host with one closing slash. A path
// such as /EWS/Exchange.asmx is cut off at its first slash. An address that does not begin with
// https gives an empty text, and the resource then stays empty.
std::string ExchangeResourceFromEwsUrl(const std::string& AEwsUrl)
{
    const std::string url = Core::TrimCopy(AEwsUrl);
    if (!AccountTextStartsWith(url, "https://"))
        return {};
    // Eight is the length of the scheme with its colon and two slashes. Searching from there finds
    // the slash after the host instead of those in the scheme.
    constexpr size_t prefix = 8;
    const size_t slash = url.find('/', prefix);
    std::string head = slash == std::string::npos ? url : url.substr(0, slash);
    while (head.size() > prefix && head.back() == '/')
        head.pop_back();
    return head + "/";
}

// Makes one sentence per checked address, each with a leading blank because the caller appends the
// result to the finished IMAP and SMTP text. AFailed is set on an error but not reset, so the
// caller has to start it as false.
std::string DavTestStatusText(const std::vector<TAccountDavCheck>& AChecks, bool& AFailed)
{
    std::string status;
    for (const TAccountDavCheck& check : AChecks) {
        status += std::string(check.Calendars ? " CalDAV " : " CardDAV ") + check.Url + ": ";
        if (!check.Error.empty()) {
            status += LocalizedRaisedText(check.Error);
            AFailed = true;
        } else if (check.Calendars) {
            // Task lists are named as such, not counted as calendars.
            if (check.CollectionCount > 0 || check.TaskListCount == 0)
                status += check.CollectionCount == 1
                    ? LocalizedFormat("account.test.davCalendar", "%d Kalender gefunden.", { check.CollectionCount })
                    : LocalizedFormat("account.test.davCalendars", "%d Kalender gefunden.", { check.CollectionCount });
            // With 2 calendars and 1 task list both counts are named. With 0 and 1 just the task
            // list appears, and with 0 and 0 the calendar sentence reports zero, so the address is
            // not left without a result.
            if (check.TaskListCount > 0)
                status += std::string(check.CollectionCount > 0 ? " " : "")
                    + (check.TaskListCount == 1
                            ? LocalizedFormat("account.test.davTaskList", "%d Aufgabenliste gefunden.", { check.TaskListCount })
                            : LocalizedFormat("account.test.davTaskLists", "%d Aufgabenlisten gefunden.", { check.TaskListCount }));
        } else {
            status += check.CollectionCount == 1
                ? LocalizedFormat("account.test.davAddressBook", "%d Adressbuch gefunden.", { check.CollectionCount })
                : LocalizedFormat("account.test.davAddressBooks", "%d Adressbücher gefunden.", { check.CollectionCount });
        }
    }
    return status;
}

// The alive flag lives in shared memory of its own, so a queued completion can ask through a weak
// pointer whether the presenter still exists. The editor state is worked out at once, which gives
// the view valid control states before the first account is loaded.
TAccountDialogPresenter::TAccountDialogPresenter(TAccountDialogEnvironment AEnvironment)
    : FEnv(std::move(AEnvironment))
    , FAlive(std::make_shared<std::atomic<bool>>(true))
{
    FControls.Status = LocalizedDesignText("Bereit");
    FControls.WizardContinueCaption = LocalizedText("account.wizard.continue", "Weiter");
    UpdateEditorState();
}

// Rebuilds the texts after a change of language. A status set by ShowStatus stays as it was,
// because just the finished text is kept and not the key it came from; the initial ready text can
// be looked up again.
void TAccountDialogPresenter::RefreshTexts()
{
    UpdateEditorState();
    if (FStatusIsReady)
        FControls.Status = LocalizedDesignText("Bereit");
    if (FControls.OverlayVisible) {
        // SetWizardState replaces the detected text and derives the busy flag from the wizard
        // state. Both are copied first, so that a change of language alters captions but not the
        // progress of a running job.
        const std::string detected = FWizard.Detected;
        const bool busy = FSetupBusy;
        SetWizardState(FWizardState, detected);
        FSetupBusy = busy;
    } else {
        FControls.WizardContinueCaption = LocalizedText("account.wizard.continue", "Weiter");
    }
}

TAccountDialogPresenter::~TAccountDialogPresenter()
{
    // Completions still queued find the flag cleared; the threads end on their own time-outs.
    FAlive->store(false);
    // Clearing the jobs destroys their std::jthread objects, which joins the threads. The
    // destructor therefore waits for running server calls, and the flag must be cleared before
    // this wait.
    FJobs.clear();
}

void TAccountDialogPresenter::Changed()
{
    if (OnChanged)
        OnChanged();
}

void TAccountDialogPresenter::Focus(const std::string& AControl)
{
    if (OnFocus)
        OnFocus(AControl);
}

// The enabled state is checked again here because the click can also arrive without the button.
// The hook is given FEditingId, and the status changes just when it reports that the delegates
// were updated.
void TAccountDialogPresenter::DelegateAccessButtonClick()
{
    if (!FControls.DelegateEnabled || !FEnv.ManageDelegates)
        return;
    if (FEnv.ManageDelegates(FEditingId))
        ShowStatus(LocalizedText("outlook.delegate.updated", "Stellvertretungen wurden aktualisiert."), false);
}

// Marks the status as no longer the ready text, so RefreshTexts leaves it alone. It also raises
// Changed, which is why callers that end with it need no repaint of their own.
void TAccountDialogPresenter::ShowStatus(const std::string& AText, bool AError)
{
    FStatusIsReady = false;
    FControls.Status = AText;
    FControls.StatusError = AError;
    Changed();
}

// Starts one showing of the dialog: general tab, no changes recorded yet, accounts loaded afresh.
// The requests to begin with a new account or a password are used up here, so the next showing
// opens normally. If both are set, the new account wins.
void TAccountDialogPresenter::FormShow()
{
    FControls.ActiveTab = adtGeneral;
    FAccountsChanged = false;
    const std::string passwordAccount = std::exchange(FPasswordOnShow, {});
    // Loading comes before the wizard is opened, since LoadAccounts selects an account of its own
    // and would otherwise replace the new draft.
    LoadAccounts(FBeginNewOnShow ? std::string() : passwordAccount);
    if (FBeginNewOnShow) {
        FBeginNewOnShow = false;
        // LoadAccounts selects the first account when the wanted id is gone. Comparing FEditingId
        // keeps the password hint from appearing over a different account.
        NewAccountButtonClick();
    } else if (!passwordAccount.empty() && FEditingId == passwordAccount) {
        ShowStatus(LocalizedText("account.signIn.passwordHint",
                       "Der Server hat die Anmeldung abgelehnt. Bitte geben Sie das aktuelle Kennwort ein und speichern Sie."),
            true);
        Focus("PasswordEdit");
    }
    Changed();
}

// Reads the accounts again and selects ASelectId, or the first account if that id is empty or not
// found. With accounts A, B and C, the id of B gives index 1 and an unknown id gives 0. An empty
// list gives -1 and a new draft. Unsaved editor input is replaced in each of these cases.
void TAccountDialogPresenter::LoadAccounts(const std::string& ASelectId)
{
    if (FEnv.Accounts == nullptr)
        return;
    // While this flag is set AccountListChange ignores selection changes, so filling the list
    // cannot load an account halfway through.
    FLoading = true;
    try {
        FAccounts = FEnv.Accounts->GetAccounts();
    } catch (...) {
        // The flag must also fall when reading fails. Otherwise the list would stop reacting to
        // selections for as long as the presenter lives.
        FLoading = false;
        throw;
    }
    FListItems.clear();
    int32_t selection = -1;
    for (size_t i = 0; i < FAccounts.size(); ++i) {
        FListItems.push_back(FAccounts[i].DisplayName + "\r\n" + FAccounts[i].EmailAddress);
        if (!ASelectId.empty() && FAccounts[i].Id == ASelectId)
            selection = static_cast<int32_t>(i);
    }
    if (selection < 0 && !FAccounts.empty())
        selection = 0;
    FListIndex = selection;
    FLoading = false;
    if (selection < 0)
        PrepareNewAccount();
    else
        ShowAccount(selection);
    UpdateMoveButtons();
    Changed();
}

// The draft gets its id before it is ever saved, so saving, testing and signing in one after
// another work on the same account instead of creating several. Callers set FListIndex first,
// because the move buttons are worked out from it here.
void TAccountDialogPresenter::PrepareNewAccount()
{
    FEditingId = Core::NewEntityId();
    FFields = TAccountEditorFields {};
    FControls.DeleteEnabled = false;
    UpdateMoveButtons();
    UpdateEditorState();
    ShowStatus(LocalizedText("account.status.new", "Neues Konto – E-Mail-Adresse eingeben und automatisch konfigurieren."), false);
}

// Fills the editor from a stored account. An index outside the list, such as -1, leaves editor and
// status untouched. The password field is emptied, so text typed for the previous account cannot
// be saved with this one.
void TAccountDialogPresenter::ShowAccount(int32_t AIndex)
{
    if (AIndex < 0 || AIndex >= static_cast<int32_t>(FAccounts.size()))
        return;
    const Domain::TMailAccount& account = FAccounts[static_cast<size_t>(AIndex)];
    FEditingId = account.Id;
    // A default set of fields supplies the values when an account has no stored settings. Without
    // it the servers of the account shown before would remain in the editor.
    const TAccountEditorFields fresh;
    FFields.DisplayName = account.DisplayName;
    FFields.EmailAddress = account.EmailAddress;
    FFields.AccountType = AccountTypeIndex(account.Provider);
    FFields.Password.clear();
    FFields.PasswordStored = false;
    Domain::TMailAccountSettings settings;
    if (FEnv.Accounts->TryGetSettings(account.Id, settings)) {
        FFields.IncomingHost = settings.IncomingHost;
        FFields.IncomingPort = std::to_string(settings.IncomingPort);
        FFields.IncomingUser = settings.IncomingUser;
        FFields.IncomingSecurity = AccountSecurityIndex(settings.IncomingSecurity);
        FFields.OutgoingHost = settings.OutgoingHost;
        FFields.OutgoingPort = std::to_string(settings.OutgoingPort);
        FFields.OutgoingUser = settings.OutgoingUser;
        FFields.OutgoingSecurity = AccountSecurityIndex(settings.OutgoingSecurity);
        FFields.SyncRange = Core::SyncWindowChoice(settings.SyncDays);
        FFields.SyncLimit = std::to_string(settings.SyncLimit);
        FFields.AuthMode = AccountFieldIs(settings.AuthMode, "oauth2") ? 1 : 0;
        FFields.OAuthProvider = AccountOAuthProviderIndex(settings.OAuthProvider);
        FFields.OAuthClientId = settings.OAuthClientId;
        FFields.OAuthTenant = settings.OAuthTenant;
        FFields.OAuthAuthority = settings.OAuthAuthority;
        FFields.OAuthResource = settings.OAuthResource;
        FFields.CalDavUrl = settings.CalDavUrl;
        FFields.CardDavUrl = settings.CardDavUrl;
        FFields.RememberPassword = !AccountTextStartsWith(settings.CredentialKey, SessionAccountKeyPrefix);
        // The stored secret stays in the vault: the field shows only that one exists.
        if (FFields.AuthMode == 0) {
            std::string stored;
            // The password is read just to learn whether one exists, and the copy is wiped
            // straight away. OAuth accounts skip this and keep PasswordStored false.
            FFields.PasswordStored = FEnv.Accounts->TryGetPassword(settings, stored);
            WipeAccountSecret(stored);
        }
    } else {
        FFields.IncomingHost = fresh.IncomingHost;
        FFields.IncomingPort = fresh.IncomingPort;
        FFields.IncomingUser = fresh.IncomingUser;
        FFields.IncomingSecurity = fresh.IncomingSecurity;
        FFields.OutgoingHost = fresh.OutgoingHost;
        FFields.OutgoingPort = fresh.OutgoingPort;
        FFields.OutgoingUser = fresh.OutgoingUser;
        FFields.OutgoingSecurity = fresh.OutgoingSecurity;
        FFields.SyncRange = fresh.SyncRange;
        FFields.SyncLimit = fresh.SyncLimit;
        FFields.AuthMode = fresh.AuthMode;
        FFields.OAuthProvider = fresh.OAuthProvider;
        FFields.OAuthClientId = fresh.OAuthClientId;
        FFields.OAuthTenant = fresh.OAuthTenant;
        FFields.OAuthAuthority = fresh.OAuthAuthority;
        FFields.OAuthResource = fresh.OAuthResource;
        FFields.CalDavUrl = fresh.CalDavUrl;
        FFields.CardDavUrl = fresh.CardDavUrl;
        FFields.RememberPassword = fresh.RememberPassword;
    }
    // The local account cannot be deleted from here. DeleteEnabled is set in this place and in
    // PrepareNewAccount, not in UpdateEditorState, so changing the account type in the editor does
    // not affect it.
    FControls.DeleteEnabled = !AccountFieldIs(account.Provider, "local");
    UpdateMoveButtons();
    UpdateEditorState();
    ShowStatus(LocalizedText("account.status.loaded", "Kontoeinstellungen geladen."), false);
}

// Selections made by the presenter itself during loading are ignored. Index -1 is stored as well:
// the editor keeps its content, and both move buttons go off.
void TAccountDialogPresenter::AccountListChange(int32_t AIndex)
{
    if (FLoading)
        return;
    FListIndex = AIndex;
    ShowAccount(AIndex);
    UpdateMoveButtons();
    Changed();
}

// With three accounts, index 0 can move down, 1 both ways and 2 up. Index -1 for a draft and an
// empty list switch both off.
void TAccountDialogPresenter::UpdateMoveButtons()
{
    const auto count = static_cast<int32_t>(FAccounts.size());
    FControls.MoveUpEnabled = FListIndex >= 1 && FListIndex < count;
    FControls.MoveDownEnabled = FListIndex >= 0 && FListIndex < count - 1;
}

void TAccountDialogPresenter::AccountTypeChanged(int32_t AIndex)
{
    FFields.AccountType = AIndex;
    UpdateEditorState();
    Changed();
}

void TAccountDialogPresenter::AuthModeChanged(int32_t AIndex)
{
    FFields.AuthMode = AIndex;
    UpdateEditorState();
    Changed();
}

void TAccountDialogPresenter::OAuthProviderChanged(int32_t AIndex)
{
    FFields.OAuthProvider = AIndex;
    UpdateEditorState();
    Changed();
}

// Brings fields and controls into agreement after a change. It also writes to the fields, not just
// to the control states, so it must run after they are filled. It does not raise Changed; the
// callers see to the repaint.
void TAccountDialogPresenter::UpdateEditorState()
{
    TAccountEditorFields& f = FFields;
    const bool exchange = f.AccountType == 1;
    const bool microsoft365 = f.AccountType == 2;
    const bool internet = !exchange && !microsoft365;
    // Microsoft 365 allows one way of connecting, so sign-in, provider, both endpoints, port 443
    // and TLS are overwritten here. This has to come before oauth is computed, which depends on
    // the AuthMode set in this block.
    if (microsoft365) {
        f.AuthMode = 1;
        f.OAuthProvider = 1;
        f.IncomingHost = std::string(Application::MicrosoftGraphEndpoint);
        f.IncomingPort = "443";
        f.IncomingSecurity = 1;
        f.OutgoingHost = f.IncomingHost;
        f.OutgoingPort = "443";
        f.OutgoingSecurity = 1;
    }
    const bool oauth = f.AuthMode == 1;
    // Keeps the provider within what the account type supports. Exchange with OAuth and provider 0
    // moves to 2, hybrid; going back to an internet account with 3 selected moves to 1, Microsoft.
    if (exchange && oauth && f.OAuthProvider < 2)
        f.OAuthProvider = 2;
    else if (internet && f.OAuthProvider > 1)
        f.OAuthProvider = 1;

    TAccountDialogControls& c = FControls;
    // A running sign-in or connection test locks the editor.
    const bool signingIn = FAuthenticating || FTesting;
    c.AuthModeEnabled = !microsoft365;
    c.PasswordEnabled = !oauth;
    c.OAuthProviderEnabled = oauth && !microsoft365;
    c.OAuthClientIdEnabled = oauth;
    // The tenant matters for sign-ins through Microsoft, indexes 1 and 2. AD FS, index 3, uses the
    // authority field instead, which appears for that provider alone.
    c.OAuthTenantEnabled = oauth && (f.OAuthProvider == 1 || f.OAuthProvider == 2);
    c.OAuthAuthorityVisible = exchange && oauth && f.OAuthProvider == 3;
    c.OAuthResourceVisible = exchange && oauth;
    c.DavVisible = internet;
    c.DavEnabled = internet && !signingIn;
    c.OAuthConnectEnabled = oauth && !signingIn && FEnv.OAuthSignIn != nullptr;
    c.ContentEnabled = !signingIn;
    // Testing and saving are also barred while the wizard card is open. OverlayVisible must
    // therefore have its new value before this method runs, as HideOverlay ensures for the
    // handlers that call it first.
    c.TestEnabled = !signingIn && !FSetupBusy && !c.OverlayVisible;
    c.SaveEnabled = c.TestEnabled;
    c.CloseEnabled = !signingIn && !c.OverlayVisible;
    // An Exchange account of the list, with no sign-in running.
    c.DelegateEnabled = exchange && FListIndex >= 0 && Core::IsEntityId(FEditingId) && !signingIn && FEnv.ManageDelegates != nullptr;
    if (exchange) {
        c.IncomingTitle = "Exchange Web Services (EWS)";
        c.HostLabel = "EWS-URL";
        c.OutgoingTitle = "EWS-Versand (gleicher Endpunkt)";
        c.Hint = oauth ? LocalizedText("account.hint.exchangeOAuth",
                             "Exchange EWS verwendet OAuth 2.0 mit PKCE. Hybrid bezieht Token von Microsoft Entra; Exchange 2019 CU13+ kann AD FS verwenden.")
                       : LocalizedText("account.hint.exchangePassword",
                             "Exchange Server wird über Autodiscover und EWS angebunden. Das Kennwort verbleibt im sicheren Systemspeicher.");
    } else if (microsoft365) {
        c.IncomingTitle = "Microsoft Graph (Postfach)";
        c.HostLabel = "Graph-Endpunkt";
        c.OutgoingTitle = "Microsoft Graph (Versand)";
        c.Hint = LocalizedText("account.hint.microsoft365",
            "Microsoft 365 wird per OAuth 2.0 mit PKCE und Microsoft Graph angebunden. Das Kennwort wird nicht an Velmora übergeben.");
    } else {
        c.IncomingTitle = "Posteingangsserver (IMAP)";
        c.HostLabel = "Server";
        c.OutgoingTitle = "Postausgangsserver (SMTP)";
        c.Hint = LocalizedText("account.hint.internet",
            "Gmail und Microsoft 365 verwenden OAuth 2.0 mit PKCE. Andere Anbieter können Passwort oder App-Passwort verwenden.");
    }
}

// Builds the account and its settings from the editor without storing anything, so saving,
// testing, OAuth and the wizard all start from the same rules. Texts are trimmed, and unreadable
// numbers fall back to 993, 587 and 250 for incoming port, outgoing port and message limit.
void TAccountDialogPresenter::CollectAccount(Domain::TMailAccount& AAccount, Domain::TMailAccountSettings& ASettings)
{
    const TAccountEditorFields& f = FFields;
    const bool exchange = f.AccountType == 1;
    const bool microsoft365 = f.AccountType == 2;
    const bool oauth = f.AuthMode == 1;

    AAccount = {};
    AAccount.Id = FEditingId;
    AAccount.DisplayName = Core::TrimCopy(f.DisplayName);
    AAccount.EmailAddress = Core::TrimCopy(f.EmailAddress);
    // The provider word carries account type and sign-in together: internet accounts become imap
    // with a password, and microsoft or google with OAuth. AccountTypeIndex reads all three back
    // as type 0.
    if (exchange)
        AAccount.Provider = "exchange";
    else if (microsoft365)
        AAccount.Provider = "office365";
    else if (!oauth)
        AAccount.Provider = "imap";
    else
        AAccount.Provider = f.OAuthProvider == 1 ? "microsoft" : "google";
    // With none or one account stored, a new one becomes the default; with two stored it does not.
    // An account already in the list takes its flag and position from there in the loop below, so
    // saving it again does not reorder anything.
    AAccount.IsDefault = FEnv.Accounts != nullptr && FEnv.Accounts->GetAccounts().size() < 2;
    AAccount.SortOrder = 0;
    for (const Domain::TMailAccount& stored : FAccounts)
        if (stored.Id == AAccount.Id) {
            AAccount.IsDefault = stored.IsDefault;
            AAccount.SortOrder = stored.SortOrder;
        }
    AAccount.IsEnabled = true;

    ASettings = {};
    // The stored settings are the starting point, so values the editor has no field for survive a
    // save. Reading into a separate object keeps the defaults intact when there is nothing stored.
    if (Core::IsEntityId(AAccount.Id) && FEnv.Accounts != nullptr) {
        Domain::TMailAccountSettings stored;
        if (FEnv.Accounts->TryGetSettings(AAccount.Id, stored))
            ASettings = stored;
    }
    ASettings.AccountId = AAccount.Id;
    ASettings.IncomingHost = Core::TrimCopy(f.IncomingHost);
    ASettings.IncomingPort = AccountIntegerOr(f.IncomingPort, 993);
    ASettings.IncomingSecurity = AccountSecurityText(f.IncomingSecurity);
    ASettings.IncomingUser = Core::TrimCopy(f.IncomingUser);
    ASettings.OutgoingHost = Core::TrimCopy(f.OutgoingHost);
    ASettings.OutgoingPort = AccountIntegerOr(f.OutgoingPort, 587);
    ASettings.OutgoingSecurity = AccountSecurityText(f.OutgoingSecurity);
    ASettings.OutgoingUser = Core::TrimCopy(f.OutgoingUser);

    if (exchange) {
        ASettings.AuthMode = oauth ? "oauth2" : "password";
        ASettings.CredentialKey = AccountCredentialKey(AAccount.Id, false);
    } else if (microsoft365) {
        // The endpoint is set again here, whatever the fields contain, and the mail address serves
        // as user name on both sides. Stored Microsoft 365 settings thus do not depend on an
        // earlier UpdateEditorState.
        ASettings.IncomingHost = std::string(Application::MicrosoftGraphEndpoint);
        ASettings.OutgoingHost = ASettings.IncomingHost;
        ASettings.IncomingPort = 443;
        ASettings.OutgoingPort = 443;
        ASettings.IncomingSecurity = "tls";
        ASettings.OutgoingSecurity = "tls";
        ASettings.IncomingUser = AAccount.EmailAddress;
        ASettings.OutgoingUser = AAccount.EmailAddress;
        ASettings.AuthMode = "oauth2";
        ASettings.CredentialKey = AccountCredentialKey(AAccount.Id, false);
    } else if (oauth) {
        ASettings.AuthMode = "oauth2";
        ASettings.CredentialKey = AccountCredentialKey(AAccount.Id, false);
    } else {
        ASettings.AuthMode = "password";
        // The remember choice counts for internet accounts with a password. Exchange, Microsoft
        // 365 and OAuth accounts use the permanent key in the branches above.
        ASettings.CredentialKey = AccountCredentialKey(AAccount.Id, !f.RememberPassword);
    }

    // The provider is stored even for password accounts, so the choice is still there when the
    // user switches to OAuth later. Index 1 becomes microsoft_graph for Microsoft 365 and
    // microsoft for an internet account.
    switch (f.OAuthProvider) {
    case 1:
        ASettings.OAuthProvider = microsoft365 ? "microsoft_graph" : "microsoft";
        break;
    case 2:
        ASettings.OAuthProvider = "exchange_hybrid";
        break;
    case 3:
        ASettings.OAuthProvider = "exchange_adfs";
        break;
    default:
        ASettings.OAuthProvider = microsoft365 ? "microsoft_graph" : "google";
        break;
    }
    ASettings.OAuthClientId = Core::TrimCopy(f.OAuthClientId);
    ASettings.OAuthTenant = Core::TrimCopy(f.OAuthTenant);
    // An empty tenant becomes common, the Microsoft endpoint that is not tied to a single
    // organisation.
    if (ASettings.OAuthTenant.empty())
        ASettings.OAuthTenant = "common";
    ASettings.OAuthAuthority = Core::TrimCopy(f.OAuthAuthority);
    ASettings.OAuthResource = Core::TrimCopy(f.OAuthResource);
    ASettings.CalDavUrl = Core::TrimCopy(f.CalDavUrl);
    ASettings.CardDavUrl = Core::TrimCopy(f.CardDavUrl);
    ASettings.DavUser = Core::TrimCopy(f.IncomingUser);
    // A resource typed by the user takes precedence. An empty one is derived from the EWS address,
    // which has to be collected before this point.
    if (exchange && ASettings.AuthMode == "oauth2" && ASettings.OAuthResource.empty())
        ASettings.OAuthResource = ExchangeResourceFromEwsUrl(ASettings.IncomingHost);
    // A negative range means that nothing is selected, and 90 days are used.
    ASettings.SyncDays = f.SyncRange >= 0 ? Core::SyncWindowDays(f.SyncRange) : 90;
    ASettings.SyncLimit = AccountIntegerOr(f.SyncLimit, 250);
}

// The index goes to -1 before the draft is prepared, so no listed account counts as selected and
// the move buttons switch off. FLoading covers the change, and the wizard opens with an empty
// address.
void TAccountDialogPresenter::NewAccountButtonClick()
{
    FLoading = true;
    FListIndex = -1;
    PrepareNewAccount();
    FLoading = false;
    OpenSetupWizard({});
}

void TAccountDialogPresenter::AutoConfigureButtonClick()
{
    OpenSetupWizard(Core::TrimCopy(FFields.EmailAddress));
}

// Saves the editor and finishes with OK. If collecting or saving throws, the message appears in
// the status line, and the dialog stays open with the input unchanged.
void TAccountDialogPresenter::SaveButtonClick()
{
    try {
        Domain::TMailAccount account;
        Domain::TMailAccountSettings settings;
        CollectAccount(account, settings);
        FEnv.Accounts->Save(account, settings, FFields.Password);
        FAccountsChanged = true;
        LoadAccounts(account.Id);
        if (OnFinished)
            OnFinished(AccountDialogOk);
    } catch (const std::exception& error) {
        ShowStatus(AccountErrorText(error), true);
    }
}

void TAccountDialogPresenter::DeleteButtonClick()
{
    if (FEnv.Accounts == nullptr || !Core::IsEntityId(FEditingId))
        return;
    // The question names the account by its display name, or by its mail address when that is
    // empty.
    std::string name;
    for (const Domain::TMailAccount& account : FAccounts)
        if (account.Id == FEditingId)
            name = account.DisplayName.empty() ? account.EmailAddress : account.DisplayName;
    // Removing takes the local mail, the stored password and the sign-in token along.
    if (!FEnv.Confirm
        || !FEnv.Confirm(LocalizedText("account.delete.title", "Konto entfernen"),
            LocalizedFormat("account.delete.question",
                "Soll das Konto „%s“ mit allen lokalen E-Mails, dem gespeicherten Kennwort und der Anmeldung entfernt werden?",
                { name })))
        return;
    // Reached just after an explicit yes; without a confirmation hook nothing is deleted. Loading
    // without an id then selects the first remaining account, or prepares a draft when none is
    // left.
    FEnv.Accounts->Delete(FEditingId);
    FAccountsChanged = true;
    LoadAccounts({});
    ShowStatus(LocalizedText("account.status.deleted", "Konto und lokale Daten wurden entfernt."), false);
}

// ADelta is the signed distance of the move. When the service reports that nothing moved, the list
// is not reloaded and the dialog does not count as changed.
void TAccountDialogPresenter::MoveAccountButtonClick(int32_t ADelta)
{
    if (FEnv.Accounts == nullptr || !Core::IsEntityId(FEditingId))
        return;
    if (!FEnv.Accounts->MoveAccount(FEditingId, ADelta))
        return;
    FAccountsChanged = true;
    // The id is copied because LoadAccounts fills FEditingId again while it works. Passing it on
    // keeps the moved account selected at its new position.
    const std::string id = FEditingId;
    LoadAccounts(id);
    ShowStatus(LocalizedText("account.status.moved", "Kontenreihenfolge für den Ordnerbereich wurde gespeichert."), false);
}

// Closing still reports OK if an account was saved, deleted or moved during this showing, so the
// caller learns that it has to refresh.
void TAccountDialogPresenter::CloseButtonClick()
{
    if (OnFinished)
        OnFinished(FAccountsChanged ? AccountDialogOk : AccountDialogCancel);
}

// Refuses to close while a sign-in, discovery or test is running and says what is being waited
// for. With the wizard open but idle, closing is allowed: late answers are invalidated, and the
// passwords held in wizard and editor are wiped.
bool TAccountDialogPresenter::FormCloseQuery()
{
    if (FAuthenticating || FSetupBusy || FTesting) {
        ShowStatus(FSetupBusy || FTesting ? LocalizedText("account.status.probeRunning", "Bitte die laufende Kontoprüfung abschließen.")
                              : LocalizedText("account.status.oauthRunning", "Bitte die laufende OAuth-Anmeldung im Browser abschließen."),
            false);
        return false;
    }
    if (FControls.OverlayVisible) {
        ++FDiscoveryGeneration;
        WipeAccountSecret(FWizard.Password);
        WipeAccountSecret(FFields.Password);
        HideOverlay();
    }
    return true;
}

// Stores the account first and then tests it. The Graph, IMAP and DAV checks receive just the
// account id, so the settings must already be stored under it. If saving fails, no server is
// contacted.
void TAccountDialogPresenter::TestButtonClick()
{
    if (FTesting)
        return;
    Domain::TMailAccount account;
    Domain::TMailAccountSettings settings;
    try {
        CollectAccount(account, settings);
        FEnv.Accounts->Save(account, settings, FFields.Password);
    } catch (const std::exception& error) {
        ShowStatus(AccountErrorText(error), true);
        return;
    }
    // The account is stored now, whatever the servers answer.
    FAccountsChanged = true;
    // The servers are asked on a worker; the editor stays locked until the answer is back.
    FTesting = true;
    // The lock is worked out before ShowStatus or Changed repaints, so the view does not show an
    // editor that is still open for input.
    UpdateEditorState();
    const std::string provider = account.Provider;
    if (provider != "office365" && provider != "exchange")
        ShowStatus(LocalizedText("account.test.incoming", "Prüfe Anmeldung am Posteingangsserver ..."), false);
    else
        Changed();
    // RunJob gives the job the current value of FNextJobId. It must be read here, with no other
    // job started in between, for FinishJob to remove the right thread.
    const uint64_t jobId = FNextJobId;
    std::shared_ptr<IAccountDialogServers> servers = FEnv.Servers;
    auto post = FEnv.Post;
    std::weak_ptr<std::atomic<bool>> alive = FAlive;
    // The worker uses copies of the account, the settings, the servers and the post function.
    // Access to the presenter is left to the posted steps, which check the alive flag first.
    RunJob([this, jobId, account, settings, provider, servers, post, alive] {
        std::string status;
        std::string address;
        std::string error;
        std::optional<Domain::TServerCertificate> certificate;
        try {
            if (provider == "office365") {
                servers->TestGraph(account.Id);
                status = LocalizedText("account.test.graphOk", "Microsoft 365 wurde per OAuth und Graph erfolgreich geprüft.");
            } else if (provider == "exchange") {
                std::array<int32_t, 4> counts {};
                address = servers->TestExchange(account, settings, counts);
                status = LocalizedFormat("account.test.exchangeOk",
                    "Exchange verbunden: Posteingang %d, Kalender %d, Kontakte %d, Aufgaben %d Elemente.",
                    { counts[0], counts[1], counts[2], counts[3] });
            } else {
                servers->TestImap(account.Id);
                // Progress is posted between the two server calls because ShowStatus reaches the
                // view and must not run on the worker.
                post([this, alive] {
                    auto flag = alive.lock();
                    if (flag && flag->load())
                        ShowStatus(LocalizedText("account.test.outgoing", "Prüfe Anmeldung am Postausgangsserver ..."), false);
                });
                servers->TestSmtp(account, settings);
                status = LocalizedText("account.test.imapSmtpOk", "IMAP- und SMTP-Verbindung wurden erfolgreich geprüft.");
                if (!Core::Trim(settings.CalDavUrl).empty() || !Core::Trim(settings.CardDavUrl).empty()) {
                    post([this, alive] {
                        auto flag = alive.lock();
                        if (flag && flag->load())
                            ShowStatus(LocalizedText("account.test.dav", "Prüfe die CalDAV- und CardDAV-Adressen ..."), false);
                    });
                    // DAV addresses are tested after IMAP and SMTP have succeeded. One bad address
                    // turns the whole text into an error, so the user still reads which checks
                    // passed and which address failed.
                    const std::vector<TAccountDavCheck> checks = servers->TestDav(account.Id);
                    bool failed = false;
                    status += DavTestStatusText(checks, failed);
                    if (failed)
                        error = status;
                }
            }
        } catch (const Domain::EUntrustedServerCertificate& e) {
            error = AccountErrorText(e);
            certificate = e.Certificate();
        } catch (const std::exception& e) {
            error = AccountErrorText(e);
        } catch (...) {
            error = LocalizedText("account.test.unknownError", "Unbekannter Fehler bei der Prüfung.");
        }
        // The lambda is mutable because OfferCertificateTrust may replace the error text. Post has
        // to queue this step rather than run it inside the worker, since FinishJob joins the
        // worker's thread.
        post([this, jobId, account, address, status, error, certificate, alive]() mutable {
            auto flag = alive.lock();
            if (!flag || !flag->load())
                return;
            FinishJob(jobId);
            FTesting = false;
            UpdateEditorState();
            // Takes the mark out and clears it. If the user trusts certificate A and the repeated
            // test fails on A again, the fingerprints match and the error is shown instead of
            // asking without end. A different certificate B would be asked about.
            const std::string justTrusted = std::exchange(FJustTrusted, {});
            // TestButtonClick returns at once while FTesting is set, so the flag is cleared above
            // before the repeat. The typed password is still in the fields, because LoadAccounts
            // runs just on success.
            if (certificate && certificate->Sha256Fingerprint != justTrusted && OfferCertificateTrust(*certificate, error)) {
                TestButtonClick();
                return;
            }
            if (!error.empty()) {
                ShowStatus(error, true);
                return;
            }
            // Loading refills the fields from the stored settings, so the address found by the
            // Exchange test is entered afterwards. The result text comes last, or the loaded
            // message would cover it.
            LoadAccounts(account.Id);
            if (!address.empty()) {
                FFields.IncomingHost = address;
                FFields.OutgoingHost = address;
            }
            ShowStatus(status, false);
        });
    });
}

// Saves first, so the account exists before the sign-in that belongs to it. The hook blocks until
// the sign-in ends; FAuthenticating keeps the editor locked and the dialog open meanwhile.
void TAccountDialogPresenter::OAuthConnectButtonClick()
{
    if (!FEnv.OAuthSignIn)
        return;
    try {
        Domain::TMailAccount account;
        Domain::TMailAccountSettings settings;
        CollectAccount(account, settings);
        FEnv.Accounts->Save(account, settings, FFields.Password);
        FAccountsChanged = true;
        FAuthenticating = true;
        UpdateEditorState();
        Changed();
        if (FEnv.OAuthSignIn(settings)) {
            LoadAccounts(account.Id);
            ShowStatus(LocalizedText("oauth.connected", "OAuth-Anmeldung erfolgreich gespeichert."), false);
        }
    } catch (const std::exception& error) {
        ShowStatus(AccountErrorText(error), true);
    }
    // Runs after success, refusal and a reported error alike. LoadAccounts worked out the controls
    // while the flag was still set, so they have to be computed once more to unlock the editor.
    FAuthenticating = false;
    UpdateEditorState();
    Changed();
}

// --- the wizard

void TAccountDialogPresenter::SetWizardState(TAccountWizardState AState, const std::string& ADetected)
{
    FWizardState = AState;
    const bool busy = AState == awsDiscovering || AState == awsTesting;
    FSetupBusy = busy;
    TAccountDialogControls& c = FControls;
    c.WizardBusy = busy;
    c.WizardEmailEnabled = AState == awsEmail;
    c.WizardLoginVisible = AState == awsPassword || AState == awsTesting;
    c.WizardLoginEnabled = c.WizardLoginVisible && !busy;
    c.WizardContinueEnabled = AState == awsEmail || AState == awsPassword || AState == awsOAuth;
    switch (AState) {
    case awsEmail:
        c.WizardDescription = LocalizedText("account.wizard.emailHint",
            "Geben Sie zuerst Ihre E-Mail-Adresse ein. Velmora ermittelt den Anbieter und zeigt die gefundenen Server vor der Anmeldung an.");
        break;
    case awsDiscovering:
        c.WizardDescription = LocalizedText("account.wizard.discovering", "Anbieter und sichere Servereinstellungen werden ermittelt ...");
        break;
    case awsPassword:
        c.WizardDescription = LocalizedText("account.wizard.passwordHint",
            "Die Server wurden erkannt. Prüfen Sie den Anmeldenamen und geben Sie das Kennwort oder App-Passwort ein.");
        break;
    case awsOAuth:
        c.WizardDescription = LocalizedText("account.wizard.oauthHint",
            "Dieser Anbieter verlangt eine sichere OAuth-Anmeldung. Velmora fragt dafür kein Postfachkennwort ab.");
        break;
    case awsUnsupported:
        c.WizardDescription = LocalizedText("account.wizard.unsupported",
            "Dieses Postfach wurde erkannt, kann aber nicht direkt automatisch eingerichtet werden.");
        break;
    case awsTesting:
        c.WizardDescription = LocalizedText("account.wizard.testing", "Die sichere Serveranmeldung wird geprüft ...");
        break;
    }
    if (AState == awsPassword || AState == awsTesting)
        c.WizardContinueCaption = LocalizedText("account.wizard.connect", "Verbinden");
    else if (AState == awsOAuth)
        c.WizardContinueCaption = LocalizedText("account.wizard.oauthContinue", "Mit OAuth fortfahren");
    else
        c.WizardContinueCaption = LocalizedText("account.wizard.continue", "Weiter");
    // The found servers or an error message appear in this text. A caller that wants to keep the
    // present text across a step passes FWizard.Detected itself.
    FWizard.Detected = ADetected;
    c.WizardManualEnabled = !busy;
    c.WizardCancelEnabled = !busy;
    c.ContentEnabled = true;
    c.TestEnabled = !busy && !c.OverlayVisible;
    c.SaveEnabled = c.TestEnabled;
    c.CloseEnabled = !c.OverlayVisible;
    Changed();
}

// Works out the buttons the overlay had barred, but leaves the repaint to the caller. Handlers
// that load an account next call it first, because UpdateEditorState would still count the card as
// open.
void TAccountDialogPresenter::HideOverlay()
{
    FControls.OverlayVisible = false;
    FControls.TestEnabled = !FAuthenticating && !FTesting;
    FControls.SaveEnabled = FControls.TestEnabled;
    FControls.CloseEnabled = !FAuthenticating && !FTesting;
}

// Starts the wizard from its first step. The raised generation discards answers meant for an
// earlier run, and the previous result, login name and password are removed so that nothing of
// them reaches the new account.
void TAccountDialogPresenter::OpenSetupWizard(const std::string& AEmailAddress)
{
    ++FDiscoveryGeneration;
    FSetupBusy = false;
    FDiscoveryResult = {};
    FWizard.EmailAddress = Core::TrimCopy(AEmailAddress);
    FWizard.LoginName.clear();
    WipeAccountSecret(FWizard.Password);
    FWizard.RememberPassword = FFields.RememberPassword;
    FControls.OverlayVisible = true;
    SetWizardState(awsEmail, {});
    Focus("SetupEmailEdit");
}

// Continues according to the current step. While discovering, testing or showing an unsupported
// provider there is nothing to continue, so such a click has no effect.
void TAccountDialogPresenter::SetupContinueButtonClick()
{
    switch (FWizardState) {
    case awsEmail:
        StartAccountDiscovery();
        break;
    case awsPassword:
        StartPasswordAccountTest();
        break;
    case awsOAuth:
        HideOverlay();
        FControls.ActiveTab = adtGeneral;
        UpdateEditorState();
        Focus("OAuthClientIdEdit");
        ShowStatus(LocalizedText("account.wizard.oauthPrepared",
                       "Das Konto ist für OAuth 2.0 vorbereitet. Hinterlegen Sie die Client-ID und starten Sie die sichere Browser-Anmeldung."),
            false);
        break;
    default:
        break;
    }
}

// Stores the thread under its number, so it lives until FinishJob or the destructor removes it. A
// std::jthread that was not kept would be joined at the end of this method and would block the
// caller for the whole server call.
void TAccountDialogPresenter::RunJob(std::function<void()> ABody)
{
    const uint64_t id = FNextJobId++;
    FJobs.emplace(id, std::jthread([body = std::move(ABody)] { body(); }));
    (void)id;
}

void TAccountDialogPresenter::FinishJob(uint64_t AJobId)
{
    // The body's last step queued this completion; the thread is ending.
    FJobs.erase(AJobId);
}

void TAccountDialogPresenter::StartAccountDiscovery()
{
    const std::string address = Core::TrimCopy(FWizard.EmailAddress);
    if (address.empty()) {
        FWizard.Detected = LocalizedText("account.wizard.emailRequired", "Bitte eine E-Mail-Adresse eingeben.");
        Changed();
        Focus("SetupEmailEdit");
        return;
    }
    // The number of this run travels with the job. If the wizard is closed, restarted or left for
    // manual set-up, the current number moves on, and the answer is dropped on arrival: a result
    // from run 4 is not applied once the counter stands at 5.
    const int32_t generation = ++FDiscoveryGeneration;
    SetWizardState(awsDiscovering, {});
    const uint64_t jobId = FNextJobId;
    std::shared_ptr<IAccountDialogServers> servers = FEnv.Servers;
    auto post = FEnv.Post;
    std::weak_ptr<std::atomic<bool>> alive = FAlive;
    RunJob([this, jobId, generation, address, servers, post, alive] {
        Domain::TMailAccountDiscoveryResult result;
        std::string error;
        try {
            result = servers->Discover(address);
        } catch (const std::exception& e) {
            result = {};
            error = AccountErrorText(e);
        } catch (...) {
            result = {};
            error = LocalizedText("account.wizard.unknownDiscovery", "Unbekannter Fehler bei der Ermittlung des Anbieters.");
        }
        post([this, jobId, generation, result, error, alive] {
            auto flag = alive.lock();
            if (!flag || !flag->load())
                return;
            // The thread is removed before the generation is compared, so an outdated job is
            // cleaned up as well.
            FinishJob(jobId);
            if (generation == FDiscoveryGeneration)
                ApplyDiscoveryResult(result, error);
        });
    });
}

// Chooses the next wizard step from the discovery: back to the address on an error or no find,
// unsupported for a provider that cannot be set up here, otherwise password or OAuth. The editor
// is filled just for the last two.
void TAccountDialogPresenter::ApplyDiscoveryResult(const Domain::TMailAccountDiscoveryResult& AResult, const std::string& AError)
{
    FSetupBusy = false;
    if (!Core::Trim(AError).empty()) {
        SetWizardState(awsEmail, AError);
        return;
    }
    // The discovery explains its finding in German; the wizard shows it in its language.
    const std::string detail = LocalizedRaisedText(AResult.Detail);
    if (!AResult.Found) {
        SetWizardState(awsEmail, detail);
        // The wizard first returns to the address step, so a no, or a missing confirmation hook,
        // leaves it ready for another address.
        if (FEnv.Confirm
            && FEnv.Confirm(LocalizedText("account.wizard.title", "E-Mail-Konto hinzufügen"),
                detail + "\r\n\r\n" + LocalizedText("account.wizard.askManual", "Möchten Sie das Konto manuell einrichten?")))
            StartManualSetup();
        return;
    }
    FDiscoveryResult = AResult;
    const Domain::TMailProviderProfile& profile = AResult.Profile;
    std::string text = profile.DisplayName;
    auto addLine = [&text](const std::string& ALine) {
        if (!text.empty())
            text += "\r\n";
        text += ALine;
    };
    // Gives one line for both servers, for example incoming port 993 and outgoing port 587 after
    // their hosts. Profiles without an incoming host leave the line out.
    if (!profile.Incoming.Host.empty())
        addLine(profile.Incoming.Host + ":" + std::to_string(profile.Incoming.Port) + "  ·  " + profile.Outgoing.Host + ":"
            + std::to_string(profile.Outgoing.Port));
    if (!detail.empty())
        addLine(detail);
    if (profile.Kind == Domain::mdkUnsupported) {
        if (!profile.UnsupportedReason.empty())
            addLine(profile.UnsupportedReason);
        SetWizardState(awsUnsupported, text);
        return;
    }
    if (profile.Kind == Domain::mdkUnknown) {
        // A profile of no known kind cannot be applied: the user goes on by hand.
        SetWizardState(awsUnsupported, text);
        return;
    }
    try {
        ApplyDiscoveryToEditor();
    } catch (const std::exception& error) {
        SetWizardState(awsEmail, AccountErrorText(error));
        return;
    }
    // The discovered user name is offered as a suggestion that the user can change before the
    // sign-in test.
    FWizard.LoginName = FFields.IncomingUser;
    // Microsoft 365 goes to OAuth even when the profile does not name it as sign-in, matching
    // UpdateEditorState, which accepts no password for that type.
    if (!AccountFieldIs(profile.Incoming.AuthMode, "oauth2") && profile.Kind != Domain::mdkMicrosoft365) {
        SetWizardState(awsPassword, text);
        Focus("SetupPasswordEdit");
    } else {
        SetWizardState(awsOAuth, text);
    }
}

// Keeps a name that is already there. Otherwise it takes the part before the at sign, such as
// "info" for a mailbox called info; an address without that part is used whole.
void TAccountDialogPresenter::DeriveDisplayName(const std::string& AAddress)
{
    if (!Core::Trim(FFields.DisplayName).empty())
        return;
    const size_t at = AAddress.find('@');
    FFields.DisplayName = at != std::string::npos && at > 0 ? AAddress.substr(0, at) : AAddress;
}

// Copies the found servers into the editor, so that CollectAccount later reads them like typed
// input. The account id stays the same, and the result belongs to the draft or account already
// open.
void TAccountDialogPresenter::ApplyDiscoveryToEditor()
{
    const std::string address = Core::TrimCopy(FWizard.EmailAddress);
    FFields.EmailAddress = address;
    DeriveDisplayName(address);
    Domain::TMailAccountSettings settings;
    settings.SyncDays = FFields.SyncRange >= 0 ? Core::SyncWindowDays(FFields.SyncRange) : 90;
    settings.SyncLimit = AccountIntegerOr(FFields.SyncLimit, 250);
    Application::TAccountDiscoveryService::ApplyToSettings(FDiscoveryResult, address, settings);
    FFields.IncomingHost = settings.IncomingHost;
    FFields.IncomingPort = std::to_string(settings.IncomingPort);
    FFields.IncomingUser = settings.IncomingUser;
    FFields.IncomingSecurity = AccountSecurityIndex(settings.IncomingSecurity);
    FFields.OutgoingHost = settings.OutgoingHost;
    FFields.OutgoingPort = std::to_string(settings.OutgoingPort);
    FFields.OutgoingUser = settings.OutgoingUser;
    FFields.OutgoingSecurity = AccountSecurityIndex(settings.OutgoingSecurity);
    const Domain::TMailDiscoveryKind kind = FDiscoveryResult.Profile.Kind;
    // Microsoft 365 gives type 2, Exchange 1 and the remaining kinds 0. UpdateEditorState runs at
    // the end because it corrects the provider and endpoints according to this type.
    FFields.AccountType = kind == Domain::mdkMicrosoft365 ? 2 : kind == Domain::mdkExchange ? 1 : 0;
    if (AccountFieldIs(settings.AuthMode, "oauth2")) {
        FFields.AuthMode = 1;
        FFields.OAuthProvider = AccountOAuthProviderIndex(settings.OAuthProvider);
    } else {
        FFields.AuthMode = 0;
    }
    UpdateEditorState();
}

// Checks the sign-in before anything is stored, unlike TestButtonClick. Login name and password
// are required; when one is missing, the wizard stays at its step and puts the focus in that
// field.
void TAccountDialogPresenter::StartPasswordAccountTest()
{
    const std::string login = Core::TrimCopy(FWizard.LoginName);
    if (login.empty()) {
        FWizard.Detected = LocalizedText("account.wizard.loginNameRequired", "Bitte den Anmeldenamen eingeben.");
        Changed();
        Focus("SetupLoginNameEdit");
        return;
    }
    std::string password = FWizard.Password;
    if (password.empty()) {
        FWizard.Detected = LocalizedText("account.wizard.passwordRequired", "Bitte das Kennwort oder App-Passwort eingeben.");
        Changed();
        Focus("SetupPasswordEdit");
        return;
    }
    // The wizard's input goes into the editor fields first, because CollectAccount reads from
    // there. The one login name serves for incoming and outgoing mail.
    FFields.RememberPassword = FWizard.RememberPassword;
    FFields.Password = password;
    FFields.IncomingUser = login;
    FFields.OutgoingUser = login;
    Domain::TMailAccount account;
    Domain::TMailAccountSettings settings;
    try {
        CollectAccount(account, settings);
        // Must follow CollectAccount, which builds the settings anew and would overwrite the
        // effect of the login name.
        Application::TAccountDiscoveryService::ApplyLoginName(login, settings);
    } catch (const std::exception& error) {
        SetWizardState(awsPassword, AccountErrorText(error));
        return;
    }
    const int32_t generation = ++FDiscoveryGeneration;
    SetWizardState(awsTesting, FWizard.Detected);
    const bool exchange = FDiscoveryResult.Profile.Kind == Domain::mdkExchange;
    const uint64_t jobId = FNextJobId;
    std::shared_ptr<IAccountDialogServers> servers = FEnv.Servers;
    auto post = FEnv.Post;
    std::weak_ptr<std::atomic<bool>> alive = FAlive;
    RunJob([this, jobId, generation, account, settings, password, exchange, servers, post, alive]() mutable {
        std::string error;
        std::optional<Domain::TServerCertificate> certificate;
        try {
            if (exchange) {
                const std::string address = servers->ProbeExchange(account, settings, password);
                // The address that answered replaces the discovered one, together with port 443
                // and TLS. The settings saved later are then those that were reached.
                settings.IncomingHost = address;
                settings.OutgoingHost = address;
                settings.IncomingPort = 443;
                settings.OutgoingPort = 443;
                settings.IncomingSecurity = "tls";
                settings.OutgoingSecurity = "tls";
            } else {
                servers->ProbeMailConnection(settings, password);
            }
        } catch (const Domain::EUntrustedServerCertificate& e) {
            error = AccountErrorText(e);
            certificate = e.Certificate();
        } catch (const std::exception& e) {
            error = AccountErrorText(e);
        } catch (...) {
            error = LocalizedText("account.wizard.unknownSignIn", "Unbekannter Fehler bei der Anmeldung.");
        }
        post([this, jobId, generation, account, settings, password, error, certificate, alive]() mutable {
            auto flag = alive.lock();
            if (!flag || !flag->load()) {
                // Captures by value are separate strings, so wiping one copy does not affect the
                // others. The completion, the worker and the starting method each wipe their own,
                // here even when the presenter is gone.
                WipeAccountSecret(password);
                return;
            }
            FinishJob(jobId);
            // An outdated completion must not use up the mark, which may belong to the test now
            // running. It therefore compares with an empty text and leaves FJustTrusted alone.
            const std::string justTrusted = generation == FDiscoveryGeneration ? std::exchange(FJustTrusted, {}) : std::string();
            if (generation == FDiscoveryGeneration && certificate && certificate->Sha256Fingerprint != justTrusted) {
                FSetupBusy = false;
                // The wizard goes back to the password step before the question appears. If the
                // user agrees, the test starts again from the wizard's login name and password,
                // which are still filled; if not, the failure is reported as usual.
                SetWizardState(awsPassword, FWizard.Detected);
                if (OfferCertificateTrust(*certificate, error)) {
                    WipeAccountSecret(password);
                    StartPasswordAccountTest();
                    return;
                }
            }
            // Compared a second time because the wizard may have moved on while the certificate
            // question was open.
            if (generation == FDiscoveryGeneration)
                PasswordAccountTestFinished(account, settings, password, error);
            WipeAccountSecret(password);
        });
        WipeAccountSecret(password);
    });
    WipeAccountSecret(password);
}

// Stores the account after a successful test and finishes with OK. If the test or the save failed,
// the wizard returns to the password step with the input kept.
void TAccountDialogPresenter::PasswordAccountTestFinished(const Domain::TMailAccount& AAccount,
    const Domain::TMailAccountSettings& ASettings, std::string& APassword, const std::string& AError)
{
    FSetupBusy = false;
    if (!Core::Trim(AError).empty()) {
        SetWizardState(awsPassword,
            LocalizedText("account.wizard.connectionFailed", "Die Anmeldung konnte nicht geprüft werden: ") + AError);
        Focus("SetupPasswordEdit");
        return;
    }
    try {
        FEnv.Accounts->Save(AAccount, ASettings, APassword);
    } catch (const std::exception& error) {
        SetWizardState(awsPassword, AccountErrorText(error));
        return;
    }
    FAccountsChanged = true;
    WipeAccountSecret(FWizard.Password);
    WipeAccountSecret(FFields.Password);
    // The card is hidden before loading, since LoadAccounts works out the test, save and close
    // buttons from OverlayVisible.
    HideOverlay();
    LoadAccounts(AAccount.Id);
    ShowStatus(LocalizedText("account.wizard.success", "Das Konto wurde erkannt, geprüft und sicher eingerichtet."), false);
    if (OnFinished)
        OnFinished(AccountDialogOk);
}

std::string CertificateQuestionTitle()
{
    return LocalizedText("account.certificate.title", "Unbekanntes Serverzertifikat");
}

// Puts together what the user needs to compare the certificate: host and reason, subject, issuer,
// validity and fingerprint, with the question at the end.
std::string CertificateQuestionText(const Domain::TServerCertificate& ACertificate)
{
    std::string text = LocalizedFormat("account.certificate.intro",
        "Der Server %s hat ein Zertifikat vorgelegt, dem dieser Rechner nicht vertraut (%s).",
        { ACertificate.Host, ACertificate.Reason });
    // This paragraph appears when another certificate was trusted for the server before. That case
    // needs a stronger warning than a first contact.
    if (ACertificate.ReplacesTrusted)
        text += "\r\n\r\n" + LocalizedText("account.certificate.changed",
            "Für diesen Server war bisher ein anderes Zertifikat vertrauenswürdig. Ein geändertes Zertifikat kann auch bedeuten, dass sich jemand als Ihr Server ausgibt.");
    text += "\r\n\r\n" + LocalizedFormat("account.certificate.subject", "Ausgestellt für: %s", { ACertificate.Subject });
    text += "\r\n" + LocalizedFormat("account.certificate.issuer", "Ausgestellt von: %s", { ACertificate.Issuer });
    text += "\r\n" + LocalizedFormat("account.certificate.validity", "Gültig von %s bis %s (UTC)",
        { ACertificate.NotBefore, ACertificate.NotAfter });
    text += "\r\n" + LocalizedFormat("account.certificate.fingerprint", "SHA-256-Fingerabdruck: %s", { ACertificate.Sha256Fingerprint });
    text += "\r\n\r\n" + LocalizedFormat("account.certificate.question",
        "Vergleichen Sie den Fingerabdruck mit dem Zertifikat Ihres Servers. Möchten Sie diesem Zertifikat für %s vertrauen?",
        { ACertificate.Host });
    return text;
}

// Returns true when the certificate was accepted and stored, which tells the caller to repeat its
// test. A missing hook, an empty PEM text or a refusal returns false and leaves AError as it is,
// so the original failure is shown.
bool TAccountDialogPresenter::OfferCertificateTrust(const Domain::TServerCertificate& ACertificate, std::string& AError)
{
    if (!FEnv.TrustCertificate || !FEnv.Servers || ACertificate.Pem.empty())
        return false;
    if (!FEnv.TrustCertificate(ACertificate))
        return false;
    try {
        FEnv.Servers->TrustServerCertificate(ACertificate);
    } catch (const std::exception& error) {
        // The user agreed but storing failed. The new reason replaces the certificate error,
        // because it is now what prevents the connection.
        AError = AccountErrorText(error);
        return false;
    }
    // Set after storing has succeeded. The repeated test reads this fingerprint to avoid asking
    // about the same certificate again.
    FJustTrusted = ACertificate.Sha256Fingerprint;
    return true;
}

void TAccountDialogPresenter::SetupManualButtonClick()
{
    if (FSetupBusy)
        return;
    StartManualSetup();
}

// Leaves the wizard for the server tab and takes the typed address along. Raising the generation
// drops late answers that would otherwise overwrite what the user enters by hand.
void TAccountDialogPresenter::StartManualSetup()
{
    ++FDiscoveryGeneration;
    const std::string address = Core::TrimCopy(FWizard.EmailAddress);
    WipeAccountSecret(FWizard.Password);
    HideOverlay();
    FFields.EmailAddress = address;
    DeriveDisplayName(address);
    FControls.ActiveTab = adtServer;
    Focus("IncomingHostEdit");
    ShowStatus(LocalizedText("account.wizard.manual", "Manuelle Einrichtung: Bitte Kontotyp, Anmeldung und Serverdaten prüfen."), false);
}

// Does nothing while a job is running. Otherwise it discards the draft: the first stored account
// is shown again, or a fresh draft when there are no accounts.
void TAccountDialogPresenter::SetupCancelButtonClick()
{
    if (FSetupBusy)
        return;
    ++FDiscoveryGeneration;
    WipeAccountSecret(FWizard.Password);
    HideOverlay();
    if (FAccounts.empty())
        PrepareNewAccount();
    else
        LoadAccounts({});
    Changed();
}

}
