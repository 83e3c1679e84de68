// The HTML editing model on the road of a reply: the compose service makes the reply with
// its quote, the model loads it, is typed into, formatted and undone, and its Html becomes
// the body of the draft the store keeps.

#include "velRichEditor/Model/HtmlDocumentModel.h"

#include "ComposeRoadSupport.h"
#include "Application/Compose/ComposeService.h"

#include <gtest/gtest.h>

namespace {

using namespace Velmora;
using ::testing::_;

const std::string kModelRoadAccountId = "a0000000-0000-4000-8000-0000000000cc";

// Gives the first match in the order of EditableTextNodes, or null. The node belongs to the
// model's document, so the caller must not delete it.
HtmlViewer::THtmlNode* RoadTextNodeWith(velRichEditor::TVelHtmlDocumentModel& AModel, std::string_view ANeedle) {
  for (HtmlViewer::THtmlNode* node : AModel.Document()->EditableTextNodes())
    if (node->Text.find(ANeedle) != std::string::npos) return node;
  return nullptr;
}

}  // namespace

TEST(HtmlModelComposeRoad, EditedReplyIsTheStoredDraftBody) {
  auto mails = RichEditorTesting::MakeComposeRoadMails(kModelRoadAccountId);

  Domain::TMailMessage original;
  original.AccountId = kModelRoadAccountId;
  original.BodyKind = Domain::mbkHtml;
  original.FromName = "Max";
  original.FromAddress = "max@example.test";
  original.ToAddresses = "erika@example.test";
  original.Subject = "Termin";
  original.BodyHtml = "<html><body><p>Geht <b>Freitag</b>? Grüße &amp; bis dann</p></body></html>";

  Application::TComposeService compose(mails, nullptr);
  Domain::TMailMessage reply = compose.CreateFrom(original, Application::cmReply, true);
  ASSERT_FALSE(reply.BodyHtml.empty());

  velRichEditor::TVelHtmlDocumentModel model;
  model.LoadHtml(QString::fromStdString(reply.BodyHtml));
  // An untouched document must come back byte for byte, so that later differences can only stem
  // from the edits.
  EXPECT_EQ(model.Html().toStdString(), reply.BodyHtml);
  HtmlViewer::THtmlNode* quoted = RoadTextNodeWith(model, "Geht");
  ASSERT_NE(quoted, nullptr);
  // Start and end are equal, which makes this a caret, placed before the "G" of "Geht".
  velRichEditor::THtmlTextSourceRange caret{quoted->NodeId, 0, quoted->NodeId, 0};
  // The caret is both input and output: each call moves it behind the inserted text, so the three
  // pieces line up as "Ja: ".
  for (const QString& ch : {QStringLiteral("J"), QStringLiteral("a"), QStringLiteral(": ")})
    ASSERT_TRUE(model.ReplaceTextInputRange(caret, ch, {}, caret));
  const QString typed = model.Html();
  EXPECT_TRUE(typed.contains(QStringLiteral("Ja: Geht"))) << typed.toStdString();
  velRichEditor::THtmlTextSourceRange formatted;
  // Offsets 0 to 2 cover "Ja". The node id comes from the caret that typing returned, not from the
  // node found earlier.
  ASSERT_TRUE(model.SetInlineFormat({caret.StartNodeId, 0, caret.StartNodeId, 2}, HtmlViewer::heifItalic, true,
      formatted));
  EXPECT_NE(model.Html(), typed);
  // One undo takes back the italics alone; the typed text must stay.
  ASSERT_TRUE(model.Undo(caret));
  EXPECT_EQ(model.Html(), typed);

  reply.BodyHtml = model.Html().toStdString();
  compose.SaveDraft(reply);
  // Points into the mail store's own list, so it holds only while that list is unchanged.
  const Domain::TMailMessage* stored = nullptr;
  for (const auto& message : mails->Messages)
    if (message.Id == reply.Id) stored = &message;
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->BodyHtml, typed.toStdString());
  // The literal is split before the "e" because a hex escape takes in every hex digit that
  // follows, and "e" is one. The ampersand must still be written as an entity.
  EXPECT_NE(stored->BodyHtml.find("Gr\xC3\xBC\xC3\x9F" "e &amp; bis dann"), std::string::npos) << stored->BodyHtml;
}
