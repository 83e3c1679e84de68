// The rich editor on the road of a reply: a received HTML message is loaded into the
// editor through the HTML import, edited through the editor's commands, and its e-mail
// HTML becomes the body of the reply draft the compose service stores; remote images the
// message does not allow are never asked for on that road.

#include "velRichEditor/Component/HtmlImportExport.h"
#include "velRichEditor/Component/RemoteImageCache.h"
#include "velRichEditor/Component/RichEditor.h"

#include "../ComposeRoadSupport.h"
#include "Application/Compose/ComposeService.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include "TestDeadline.h"

namespace {

using namespace Velmora;
using ::testing::_;

const std::string kEditorRoadAccountId = "a0000000-0000-4000-8000-0000000000ee";

// A mail store with the account and its drafts folder.
std::shared_ptr<Infrastructure::Testing::TInMemoryMailRepository> MakeEditorRoadMails() {
  return RichEditorTesting::MakeComposeRoadMails(kEditorRoadAccountId);
}

}  // namespace

TEST(RichEditorComposeRoad, ImportedMessageEditedIntoTheReplyDraft) {
  auto mails = MakeEditorRoadMails();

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

TEST(RichEditorComposeRoad, BlockedRemoteImagesOfTheMessageAskNothing) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath(QStringLiteral("cache"))));
  const QString log = folder.filePath(QStringLiteral("requests.log"));
  QProcess server;
  server.setProgram(QStringLiteral("/usr/bin/python3"));
  server.setArguments({QString::fromUtf8(VELMORA_TEST_DATA_DIR) + QStringLiteral("/peers/remote_images.py"), log});
  server.start();
  ASSERT_TRUE(server.waitForStarted(Velmora::TestWait::WaitDeadlineMilliseconds()));
  ASSERT_TRUE(server.waitForReadyRead(Velmora::TestWait::WaitDeadlineMilliseconds()));
  const int port = QString::fromLatin1(server.readLine()).trimmed().toInt();
  ASSERT_GT(port, 0);
  const QString imageUrl = QStringLiteral("http://127.0.0.1:%1/img/road-logo.png").arg(port);
  const auto requests = [&log] {
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly)) return QStringList();
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  };

  auto mails = MakeEditorRoadMails();
  Domain::TMailMessage received;
  received.AccountId = kEditorRoadAccountId;
  received.BodyKind = Domain::mbkHtml;
  received.FromName = "Max";
  received.FromAddress = "max@example.test";
  received.Subject = "Logo";
  received.BodyHtml = "<html><body><p>Der neue Entwurf</p><img src=\"" + imageUrl.toStdString() +
                      "\" alt=\"Logo\"></body></html>";
  Application::TComposeService compose(mails, nullptr);
  Domain::TMailMessage reply = compose.CreateFrom(received, Application::cmReply, false);

  velRichEditor::TVelRichEditor editor;
  velRichEditor::TVelHtmlImport import;
  import.SetEditor(&editor);
  import.LoadFromHtml(QString::fromStdString(received.BodyHtml));

  // The message's remote images are not allowed (the reading pane's default): every remote
  // image of the imported document is asked for with that consent, as a preview does.
  const auto consent = velRichEditor::vricBlocked;
  QStringList remoteImages;
  const auto document = editor.BuildDocument();
  for (const auto& block : document->Blocks())
    if (block->Kind() == velRichEditor::TVelRichBlockKind::vrbkImage &&
        velRichEditor::TVelRemoteImageCache::IsRemoteUrl(block->Reference()))
      remoteImages << block->Reference();
  ASSERT_EQ(remoteImages, QStringList{imageUrl}) << editor.Text().toStdString();
  for (const QString& url : remoteImages) {
    velRichEditor::TVelRemoteImageCache::Queue(url, consent);
    QImage image;
    EXPECT_FALSE(velRichEditor::TVelRemoteImageCache::TryLoadBitmap(url, image));
  }
  EXPECT_FALSE(velRichEditor::TVelRemoteImageCache::HasPendingDownloads());

  editor.SetSelection(0, 0);
  editor.ReplaceText(0, 0, QStringLiteral("Gefällt mir\n"));
  editor.SetSelection(0, 7);
  editor.ApplyBold();
  reply.BodyHtml = editor.RenderEmailHtml(QString::fromStdString(reply.Subject)).toStdString();
  compose.SaveDraft(reply);
  const Domain::TMailMessage* stored = nullptr;
  for (const auto& message : mails->Messages)
    if (message.Id == reply.Id) stored = &message;
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored->BodyHtml.find("<strong>Gefällt</strong>"), std::string::npos) << stored->BodyHtml;
  EXPECT_NE(stored->BodyHtml.find(imageUrl.toStdString()), std::string::npos) << stored->BodyHtml;
  EXPECT_TRUE(requests().isEmpty()) << requests().join(u' ').toStdString();

  // Once allowed, the same image is fetched: the server was there and the address right.
  velRichEditor::TVelRemoteImageCache::Queue(imageUrl, velRichEditor::vricAllowed);
  Velmora::TestWait::WaitUntil("the image's download", [] { return !velRichEditor::TVelRemoteImageCache::HasPendingDownloads(); });
  EXPECT_EQ(requests(), QStringList{QStringLiteral("/img/road-logo.png")});
  server.kill();
  server.waitForFinished(Velmora::TestWait::WaitDeadlineMilliseconds());
  qunsetenv("XDG_CACHE_HOME");
}
