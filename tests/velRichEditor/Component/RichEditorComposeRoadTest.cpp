// The rich editor on the road of a reply: a received HTML message is loaded into the
// editor through the HTML import, edited through the editor's commands, and its e-mail
// HTML becomes the body of the reply draft the compose service stores.

#include "velRichEditor/Component/HtmlImportExport.h"
#include "velRichEditor/Component/RichEditor.h"

#include "../../Infrastructure/Imap/InMemoryMailRepository.h"
#include "Application/Compose/ComposeService.h"

#include <gtest/gtest.h>

namespace {

using namespace Velmora;
using ::testing::_;

const std::string kEditorRoadAccountId = "a0000000-0000-4000-8000-0000000000ee";

}  // namespace

TEST(RichEditorComposeRoad, ImportedMessageEditedIntoTheReplyDraft) {
  auto mails = std::make_shared<Infrastructure::Testing::TInMemoryMailRepository>();
  Domain::TMailAccount account;
  account.Id = kEditorRoadAccountId;
  account.DisplayName = "Erika";
  account.EmailAddress = "erika@example.test";
  Domain::TMailFolder drafts;
  drafts.Id = "drafts";
  drafts.AccountId = kEditorRoadAccountId;
  drafts.Kind = Domain::mfkDrafts;
  mails->Folders.push_back(drafts);
  ON_CALL(*mails, GetAccounts()).WillByDefault([account] { return std::vector<Domain::TMailAccount>{account}; });
  ON_CALL(*mails, TryGetFolderByKind(_, _, _))
      .WillByDefault([repository = mails.get()](const Core::TEntityId&, Domain::TMailFolderKind AKind,
                         Domain::TMailFolder& AFolder) {
        for (const auto& folder : repository->Folders)
          if (folder.Kind == AKind) {
            AFolder = folder;
            return true;
          }
        return false;
      });

  Domain::TMailMessage received;
  received.AccountId = kEditorRoadAccountId;
  received.BodyKind = Domain::mbkHtml;
  received.FromName = "Max";
  received.FromAddress = "max@example.test";
  received.Subject = "Agenda";
  received.BodyHtml = "<html><body><h2>Agenda</h2><ul><li>Budget</li><li>Termine</li></ul></body></html>";
  Application::TComposeService compose(mails, nullptr);
  Domain::TMailMessage reply = compose.CreateFrom(received, Application::cmReply, false);

  velRichEditor::TVelRichEditor editor;
  velRichEditor::TVelHtmlImport import;
  import.SetEditor(&editor);
  import.LoadFromHtml(QString::fromStdString(received.BodyHtml));
  ASSERT_TRUE(editor.HasHtmlDocument());
  ASSERT_TRUE(editor.Text().contains(QStringLiteral("Budget"))) << editor.Text().toStdString();

  // Through the editor's commands: a new first line made a bold heading, a list item
  // italic, and an entry added.
  editor.SetSelection(0, 0);
  editor.InsertHorizontalRule();
  editor.SetSelection(0, 0);
  editor.ReplaceText(0, 0, QStringLiteral("Einverstanden mit der Agenda"));
  editor.SetSelection(0, 13);
  editor.ApplyBold();
  const int budget = static_cast<int>(editor.Text().indexOf(QStringLiteral("Budget")));
  editor.SetSelection(budget + 2, 0);
  editor.ApplyItalic();
  EXPECT_FALSE(editor.HasHtmlDocument());

  reply.BodyHtml = editor.RenderEmailHtml(QString::fromStdString(reply.Subject)).toStdString();
  compose.SaveDraft(reply);
  const Domain::TMailMessage* stored = nullptr;
  for (const auto& message : mails->Messages)
    if (message.Id == reply.Id) stored = &message;
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored->BodyHtml.find("<strong>Einverstanden</strong>"), std::string::npos) << stored->BodyHtml;
  EXPECT_NE(stored->BodyHtml.find("<em>Budget</em>"), std::string::npos) << stored->BodyHtml;
  EXPECT_NE(stored->BodyHtml.find("Termine"), std::string::npos);
}
