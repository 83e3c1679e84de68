// The preview on the road of a reply: bound to the rich editor, it pulls what is typed
// into the editor, pushes an edit made on its surface back as one undo step, and the
// editor's e-mail HTML with that edit becomes the body of the draft the compose service
// stores.

#include "PreviewTestSupport.h"

#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Preview/DocumentPreview.h"

#include "../ComposeRoadSupport.h"
#include "Application/Compose/ComposeService.h"

#include <QTest>

#include <gtest/gtest.h>
#include "QtTestWait.h"

namespace {

using namespace Velmora;
using ::testing::_;

const std::string kPreviewRoadAccountId = "a0000000-0000-4000-8000-0000000000f1";

std::shared_ptr<Infrastructure::Testing::TInMemoryMailRepository> MakePreviewRoadMails() {
  return RichEditorTesting::MakeComposeRoadMails(kPreviewRoadAccountId);
}

TEST(PreviewComposeRoad, SurfaceEditReachesTheSavedDraft) {
  PreviewTest::EnsurePreviewApplication();
  auto mails = MakePreviewRoadMails();
  Domain::TMailMessage received;
  received.AccountId = kPreviewRoadAccountId;
  received.BodyKind = Domain::mbkPlainText;
  received.FromName = "Max";
  received.FromAddress = "max@example.test";
  received.Subject = "Termin";
  received.BodyText = "Passt Freitag?";
  Application::TComposeService compose(mails, nullptr);
  Domain::TMailMessage reply = compose.CreateFrom(received, Application::cmReply, false);

  velRichEditor::TVelRichEditor editor;
  editor.AssignText(QStringLiteral("# Antwort"));
  velRichEditor::TVelDocumentPreview preview;
  preview.SetMailSurfaceMode(true);
  preview.SetEditor(&editor);
  EXPECT_EQ(preview.SurfaceText(), QStringLiteral("# Antwort"));

  // Typed into the editor: the next refresh pulls it.
  editor.ReplaceText(static_cast<int>(editor.Text().size()), 0, QStringLiteral("\r\nFreitag passt."));
  preview.RefreshPreview();
  EXPECT_EQ(preview.SurfaceText(), editor.Text());

  // Edited on the surface: one undo step of the editor.
  editor.ClearHistory();
  const int at = static_cast<int>(preview.SurfaceText().indexOf(QStringLiteral("passt")));
  preview.ReplaceSurfaceRange(at, 5, QStringLiteral("**passt gut**"), true);
  EXPECT_EQ(editor.Text(), QStringLiteral("# Antwort\r\nFreitag **passt gut**."));
  EXPECT_EQ(editor.UndoCount(), 1);
  EXPECT_EQ(editor.SelStart(), at + 13);

  reply.BodyHtml = editor.RenderEmailHtml(QString::fromStdString(reply.Subject)).toStdString();
  compose.SaveDraft(reply);
  const Domain::TMailMessage* stored = nullptr;
  for (const auto& message : mails->Messages)
    if (message.Id == reply.Id) stored = &message;
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored->BodyHtml.find("<strong>passt gut</strong>"), std::string::npos) << stored->BodyHtml;
  EXPECT_NE(stored->BodyHtml.find("Antwort"), std::string::npos);

  editor.UndoDocumentChange();
  preview.RefreshPreview();
  EXPECT_EQ(preview.SurfaceText(), QStringLiteral("# Antwort\r\nFreitag passt."));
}

// The mail surface of a reply, laid out and edited by keys: the text typed there and a
// list continued by Enter reach the editor, and its e-mail HTML becomes the stored draft.
TEST(PreviewComposeRoad, KeysOnTheMailSurfaceReachTheSavedDraft) {
  PreviewTest::EnsurePreviewApplication();
  auto mails = MakePreviewRoadMails();
  Domain::TMailMessage received;
  received.AccountId = kPreviewRoadAccountId;
  received.BodyKind = Domain::mbkPlainText;
  received.FromName = "Max";
  received.FromAddress = "max@example.test";
  received.Subject = "Liste";
  received.BodyText = "Was fehlt noch?";
  Application::TComposeService compose(mails, nullptr);
  Domain::TMailMessage reply = compose.CreateFrom(received, Application::cmReply, false);

  velRichEditor::TVelRichEditor editor;
  editor.AssignText(QStringLiteral("Es fehlen:\r\n- Brot"));
  editor.SetSelection(static_cast<int>(editor.Text().size()), 0);
  velRichEditor::TVelDocumentPreview preview;
  preview.resize(640, 480);
  preview.UsePageLayout();
  preview.UseKeyEditing();
  preview.SetMailSurfaceMode(true);
  preview.SetEditor(&editor);
  ASSERT_EQ(preview.PageCount(), 1);
  ASSERT_NE(preview.FindPageControl(0), nullptr);

  QTest::keyClick(&preview, Qt::Key_Return);
  QTest::keyClicks(&preview, QStringLiteral("Milch"));
  EXPECT_EQ(editor.Text(), QStringLiteral("Es fehlen:\r\n- Brot\r\n- Milch"));
  // The deferred rebuild of the mail surface shows the new item.
  ASSERT_TRUE(Velmora::TestWait::QtWaitFor("!preview.VirtualRefreshTimer().isActive()", [&] { return !preview.VirtualRefreshTimer().isActive(); }));
  EXPECT_EQ(preview.SurfaceText(), editor.Text());

  reply.BodyHtml = editor.RenderEmailHtml(QString::fromStdString(reply.Subject)).toStdString();
  compose.SaveDraft(reply);
  const Domain::TMailMessage* stored = nullptr;
  for (const auto& message : mails->Messages)
    if (message.Id == reply.Id) stored = &message;
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored->BodyHtml.find("Milch</li>"), std::string::npos) << stored->BodyHtml;
  EXPECT_NE(stored->BodyHtml.find("Brot</li>"), std::string::npos);
}

}  // namespace
