// The message-open self-test: a test message with a PDF attachment stored in the first
// account's inbox and opened in the message window through the message list's open action,
// the road of a double click. The dialog self-test runs it too.

#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/SelfTestCapture.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/StartupTrace.h"
#include "UI/Views/MessageList.h"

#include <filesystem>

namespace Velmora::UI {

namespace {

// Puts a test mail into the stores the application itself reads, then drives the list the way a
// user would. The run saves message and attachment first, refreshes the list, polls its model
// until the new id turns up, and then selects that row and opens it. The helper gives the row of
// an id, or -1 while the list is missing or has not loaded the message. A message that never
// appears ends in an exception, while the window's visibility is written to the shell trace.
int32_t MessageOpenSmokeIndex(TVelmoraFrame* AFrame, const Core::TEntityId& AMessageId)
{
    if (AFrame == nullptr || AFrame->MessageList() == nullptr)
        return -1;
    const std::vector<Domain::TMailMessage>& messages = AFrame->MessageList()->Model().Messages();
    for (size_t i = 0; i < messages.size(); ++i)
        if (messages[i].Id == AMessageId)
            return static_cast<int32_t>(i);
    return -1;
}

}

void TVelmoraMainForm::RunMessageOpenSmoke()
{
    // Without a context, mail frame, account or inbox the run ends quietly, with neither an
    // exception nor a trace line.
    if (!FContext || FMailFrame == nullptr)
        return;
    const std::vector<Domain::TMailAccount> accounts = FContext->FMailRepository->GetAccounts();
    if (accounts.empty())
        return;
    const Domain::TMailAccount& account = accounts.front();
    Domain::TMailFolder inbox;
    bool found = false;
    for (const Domain::TMailFolder& folder : FContext->FMailRepository->GetFolders(account.Id))
        if (folder.Kind == Domain::mfkInbox) {
            inbox = folder;
            found = true;
            break;
        }
    if (!found)
        return;

    Domain::TMailMessage message;
    // A fresh id lets the wait below find the message of this run, even when an earlier run left
    // its own in the inbox.
    message.Id = Core::NewEntityId();
    message.AccountId = account.Id;
    message.FolderId = inbox.Id;
    message.ConversationId = Core::NewEntityId();
    message.InternetMessageId = std::string("<message-open-smoke@") + SelfTestDomain + ">";
    message.FromName = "Funktionsprüfung";
    message.FromAddress = std::string("funktionspruefung@") + SelfTestDomain;
    message.ToAddresses = account.EmailAddress;
    message.Subject = "Nachricht ohne Vorschau öffnen";
    message.Preview = "Doppelklick-Funktionsprüfung";
    message.BodyText = "Die Nachricht wurde über denselben Pfad wie ein Doppelklick geöffnet.";
    message.BodyHtml = "<html><body><p>Die Nachricht wurde über denselben Pfad wie ein Doppelklick geöffnet.</p></body></html>";
    message.BodyKind = Domain::mbkHtml;
    message.ReceivedUtc = Core::TDateTime::Now();
    message.Priority = Domain::mpNormal;
    message.SendState = Domain::mssNone;
    FContext->FMailRepository->SaveMessage(message);

    // The attachment folder is named after the message id, under the account's attachment root. It
    // has to exist before the bytes are written.
    const std::filesystem::path folder = std::filesystem::path(FContext->AttachmentRootForAccount(account.Id)) / message.Id;
    std::filesystem::create_directories(folder);
    Domain::TMailAttachment attachment;
    attachment.Id = Core::NewEntityId();
    attachment.MessageId = message.Id;
    attachment.FileName = "Prüfbericht.pdf";
    attachment.ContentType = "application/pdf";
    attachment.LocalPath = (folder / attachment.FileName).string();
    attachment.IsInline = false;
    // The content is plain text; the file name and content type alone present it as a PDF.
    const std::string content = "Velmora attachment strip smoke";
    Infrastructure::WriteAttachmentBytes(attachment.LocalPath,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(content.data()), content.size()), true);
    // The size is asked of the storage helper, so this has to follow the write.
    attachment.SizeBytes = Infrastructure::AttachmentContentSize(attachment.LocalPath);
    FContext->FMailRepository->SaveAttachment(attachment);

    FMessageViewMode = mvmSingle;
    FMailFrame->SetMessageView(mvmSingle);
    ApplyReadingPanePosition(mrpOff, false);
    FMailFrame->RefreshMessageList();

    int32_t index = -1;
    // The lambda leaves its last answer in index, so the check after the wait needs no return
    // value: -1 still means not loaded.
    SelfTestWaitFor([&] {
        index = MessageOpenSmokeIndex(FMailFrame, message.Id);
        return index >= 0;
    }, 5000, 25);
    if (index < 0)
        throw Core::Exception("Message-open smoke did not load its test message.");
    FMailFrame->MessageList()->SetSelectedIndex(index);
    FMailFrame->MessageList()->OpenSelectedMessage();
    QDialog* window = SharedDialog("TVelMessageForm");
    // A missing window and a hidden one give the same trace line, and neither throws.
    WriteShellTrace(window != nullptr && window->isVisible() ? "MESSAGE_OPEN_SMOKE_WINDOW_SHOWN" : "MESSAGE_OPEN_SMOKE_WINDOW_HIDDEN");
}

}
