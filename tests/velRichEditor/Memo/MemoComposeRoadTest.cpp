// The memo on the road of a reply: the compose service makes the reply, the memo loads
// its HTML with the markup the import makes of it, a line is typed and made bold through
// the keyboard, and the memo's e-mail HTML becomes the body of the stored draft.

#include "velRichEditor/Memo/MemoWidget.h"

#include "velRichEditor/Import/HtmlMarkupParser.h"

#include "../ComposeRoadSupport.h"
#include "Application/Compose/ComposeService.h"
#include "MemoWidgetSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Velmora;
using ::testing::_;

const std::string kMemoRoadAccountId = "a0000000-0000-4000-8000-0000000000dd";

}  // namespace

TEST(MemoComposeRoad, TypedBoldLineReachesTheStoredDraft) {
  MemoTest::EnsureMemoApplication();
  auto mails = RichEditorTesting::MakeComposeRoadMails(kMemoRoadAccountId);

  Domain::TMailMessage original;
  original.AccountId = kMemoRoadAccountId;
  original.BodyKind = Domain::mbkHtml;
  original.FromName = "Max";
  original.FromAddress = "max@example.test";
  original.ToAddresses = "erika@example.test";
  original.Subject = "Termin";
  original.BodyHtml = "<html><body><p>Geht <b>Freitag</b>?</p></body></html>";
  Application::TComposeService compose(mails, nullptr);
  Domain::TMailMessage reply = compose.CreateFrom(original, Application::cmReply, true);
  ASSERT_FALSE(reply.BodyHtml.empty());

  velRichEditor::TVelMemoWidget widget;
  widget.resize(500, 300);
  widget.show();
  velRichEditor::TVelMemo& memo = widget.Memo();
  const QString replyHtml = QString::fromStdString(reply.BodyHtml);
  memo.LoadHtmlDocument(replyHtml,
      velRichEditor::ConvertHtmlToMarkup(replyHtml, velRichEditor::TVelHtmlImportProfile::vhipEmail));
  // Viewed only, the reply goes out as it came.
  EXPECT_EQ(memo.RenderEmailHtmlDocument(QStringLiteral("Termin")), replyHtml);

  memo.SetSelection(0, 0);
  QTest::keyClick(&widget, Qt::Key_Return);
  QTest::keyClick(&widget, Qt::Key_Up);
  QTest::keyClicks(&widget, QStringLiteral("Gerne am Freitag"));
  QTest::keyClick(&widget, Qt::Key_Home, Qt::ShiftModifier);
  QTest::keyClick(&widget, Qt::Key_B, Qt::ControlModifier);
  ASSERT_TRUE(memo.Text().startsWith(QStringLiteral("**Gerne am Freitag**\r\n"))) << memo.Text().toStdString();

  reply.BodyHtml = memo.RenderEmailHtmlDocument(QStringLiteral("Termin")).toStdString();
  compose.SaveDraft(reply);
  const Domain::TMailMessage* stored = nullptr;
  for (const auto& message : mails->Messages)
    if (message.Id == reply.Id) stored = &message;
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored->BodyHtml.find("<strong>Gerne am Freitag</strong>"), std::string::npos) << stored->BodyHtml;
  EXPECT_NE(stored->BodyHtml.find("Freitag"), std::string::npos);
  EXPECT_NE(stored->BodyHtml.find("max@example.test"), std::string::npos) << "the quote stays";
  // The first edit ended the loaded document.
  EXPECT_FALSE(memo.HasHtmlDocument());
}
