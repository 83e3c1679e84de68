// The reply self-test's start in the main window: the message to reply to (the synthetic
// large message, or a stored one shown in the message window first), the reply run on
// the shared compose window, and its result line in the file the test script named.

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Message/MessageForm.h"
#include "UI/Shell/MainForm.h"
#include "UI/Compose/ReplySelfTestRules.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/StartModes.h"

#include <QtCore/QCoreApplication>

#include <chrono>

namespace Velmora::UI {

namespace {

constexpr const char* SyntheticReplyMessageId = "synthetic-large-reply";
constexpr const char* SyntheticReplyAccountAddress = "reply.smoke@smoke.example.test";
constexpr const char* SyntheticReplySenderAddress = "reply.performance@smoke.example.test";

std::string SyntheticReplyHtmlBody()
{
    std::string html;
    // One paragraph is 98 characters, so 1500 of them fill exactly 147000 and the loop appends
    // without reallocating.
    html.reserve(147000);
    for (int i = 0; i < 1500; ++i)
        html += "<p><span>Quoted message content for performance regression testing and normal wrapping.</span></p>";
    return html;
}

}

// Every way through ends in one PASS or FAIL line. The first half only fills the original message
// and sets found; the compose window is touched after that.
void TVelmoraMainForm::RunReplySmokeStart()
{
    const std::string result = StartPath("VELMORA_REPLY_SMOKE_RESULT");
    const std::string messageId = StartPath("VELMORA_REPLY_SMOKE_MESSAGE_ID");
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    bool found = false;
    Domain::TMailMessage original;
    // The id is lower-cased first, so its spelling in any case picks the synthetic message. A null
    // FContext skips both branches and ends as MESSAGE_NOT_FOUND.
    if (FContext && Core::AsciiLowerCase(messageId) == SyntheticReplyMessageId) {
        std::vector<Domain::TMailAccount> accounts = FContext->FAccountRepository->GetAccounts();
        // An account is created only when the repository has none. It is saved there, so the list
        // read afterwards, here and in a later run on the same profile, can supply it.
        if (accounts.empty()) {
            Domain::TMailAccount account;
            account.Id = Core::NewEntityId();
            account.DisplayName = "Reply smoke account";
            account.EmailAddress = SyntheticReplyAccountAddress;
            account.Provider = "imap";
            account.IsDefault = true;
            // RunSendReceive skips accounts that are not enabled, so a send/receive run does not
            // try to sign in with this one.
            account.IsEnabled = false;
            Domain::TMailAccountSettings settings;
            settings.AccountId = account.Id;
            settings.CredentialKey = "velmora-reply-smoke:" + account.Id;
            FContext->FAccountRepository->SaveAccount(account, settings);
            FContext->FAccountRepository->EnsureStandardFolders(account.Id);
            accounts = FContext->FAccountRepository->GetAccounts();
        }
        // Tested again because the list was reread after saving; if it is still empty, found stays
        // false.
        if (!accounts.empty()) {
            original.AccountId = accounts.front().Id;
            original.ConversationId = Core::NewEntityId();
            original.FromName = "Reply Performance Smoke";
            original.FromAddress = SyntheticReplySenderAddress;
            original.ToAddresses = accounts.front().EmailAddress;
            original.Subject = "Large native editor reply";
            original.BodyKind = Domain::mbkHtml;
            original.SentUtc = Core::TDateTime::FromUnixMilliseconds(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                                                                         .count());
            original.BodyHtml = SyntheticReplyHtmlBody();
            // The plain text has the same byte length as the HTML, 147000, but none of its
            // content.
            original.BodyText = std::string(original.BodyHtml.size(), 'x');
            found = true;
        }
    } else if (FContext) {
        found = FContext->FMailRepository->TryGetMessage(messageId, original);
        if (found)
            if (auto* messageForm = SharedDialogAs<TVelMessageForm>("TVelMessageForm")) {
                messageForm->BeginView(original);
                messageForm->show();
                // Lets the message window handle its show and paint events before the reply is
                // started, so that work does not fall into the measured run.
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents();
            }
    }
    std::string line;
    // A missing compose window is reported with the same text as a missing message.
    if (!found || compose == nullptr) {
        line = "FAIL: MESSAGE_NOT_FOUND";
    } else {
        // Without a result path the stage file stays empty too, rather than becoming a bare
        // ".stage".
        compose->FSelfTestStageFile = result.empty() ? std::string() : result + ".stage";
        compose->FSelfTestScreenshotFile = StartPath("VELMORA_REPLY_SMOKE_SCREENSHOT");
        std::string details;
        const bool passed = compose->RunReplyPerformanceSmoke(original, ReplyLoadLimitMs, details);
        line = (passed ? "PASS: " : "FAIL: ") + details;
    }
    // With no path given the run still takes place; only its line is not written.
    if (!result.empty())
        WriteSelfTestResultFile(result, line);
}

}
