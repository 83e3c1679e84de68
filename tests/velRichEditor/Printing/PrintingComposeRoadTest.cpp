// The printing on a reply's road: the reply the compose service makes from a received
// HTML message, loaded into the HTML editor surface, is written as a PDF through the HTML
// printing. The quoted original's remote image, which the message does not allow, is never
// asked for on the way (the page shows its placeholder); the PDF holds the reply's text.

#include "PrintingTestSupport.h"

#include "../ComposeRoadSupport.h"
#include "Application/Compose/ComposeService.h"
#include "velRichEditor/Component/RemoteImageCache.h"
#include "velRichEditor/Printing/HtmlDocumentPrinting.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include "TestDeadline.h"

namespace {

using namespace Velmora;

TEST(PrintingComposeRoad, ReplyWithABlockedRemoteImageIsExportedWithoutFetchingIt) {
  PreviewTest::EnsurePreviewApplication();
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
  const QString imageUrl = QStringLiteral("http://127.0.0.1:%1/img/print-logo.png").arg(port);

  const std::string account = "a0000000-0000-4000-8000-0000000000ef";
  auto mails = RichEditorTesting::MakeComposeRoadMails(account);
  Domain::TMailMessage received;
  received.AccountId = account;
  received.BodyKind = Domain::mbkHtml;
  received.FromName = "Max";
  received.FromAddress = "max@example.test";
  received.Subject = "Logo";
  received.BodyHtml = "<html><body><p>Der neue Entwurf des Plakats</p><img src=\"" + imageUrl.toStdString() +
                      "\" alt=\"Plakatlogo\"></body></html>";
  Application::TComposeService compose(mails, nullptr);
  const Domain::TMailMessage reply = compose.CreateFrom(received, Application::cmReply, true);

  ASSERT_NE(reply.BodyHtml.find(imageUrl.toStdString()), std::string::npos) << reply.BodyHtml;
  velRichEditor::TVelHtmlEditorSurface surface;
  surface.LoadHtmlDocument(QString::fromStdString(reply.BodyHtml));
  velRichEditor::TVelHtmlDocumentPrinting printing;
  printing.SetEditor(&surface);
  printing.SetTitle(QString::fromStdString(reply.Subject));
  const QString file = folder.filePath(QStringLiteral("antwort.pdf"));
  printing.ExportPdf(file);

  EXPECT_FALSE(velRichEditor::TVelRemoteImageCache::HasPendingDownloads());
  const PrintingTest::TToolResult text = PrintingTest::RunPrintingTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
  EXPECT_TRUE(text.Output.contains(QStringLiteral("Der neue Entwurf des Plakats"))) << text.Output.toStdString();
  EXPECT_TRUE(PrintingTest::RunPrintingTool(QStringLiteral("pdfinfo"), {file}).Output.contains(QString::fromStdString(reply.Subject)));
  // Ask the server once for another picture: its log then shows every request it had.
  {
    velRichEditor::TVelRemoteImageCache::Queue(QStringLiteral("http://127.0.0.1:%1/img/marker.png").arg(port),
        velRichEditor::vricAllowed);
    Velmora::TestWait::WaitUntil("the picture's download", [] { return !velRichEditor::TVelRemoteImageCache::HasPendingDownloads(); },
        [] { QThread::msleep(1); });
  }
  QFile requests(log);
  ASSERT_TRUE(requests.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(requests.readAll()).split(u'\n', Qt::SkipEmptyParts), QStringList{QStringLiteral("/img/marker.png")});
  server.kill();
  server.waitForFinished(Velmora::TestWait::WaitDeadlineMilliseconds());
  qunsetenv("XDG_CACHE_HOME");
}

}
