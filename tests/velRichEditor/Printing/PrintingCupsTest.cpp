// Printing through a print server of the test's own: cupsd on 127.0.0.1 and a free port
// (its configuration from tests/velRichEditor/peers/cups, its folders under the test's
// temporary folder) with a raw queue, so the job's document is the PDF Qt hands over,
// kept in the spool folder. pdfinfo counts its pages; ipptool reads the job's copies and
// name.

#include "PrintingTestSupport.h"

#include "velRichEditor/Memo/Memo.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include "TestDeadline.h"

namespace {

using PrintingTest::RunPrintingTool;
using PrintingTest::TScriptedPrintDialog;
using velRichEditor::TVelDocumentPrinting;
using velRichEditor::TVelMemo;

int CupsTestFreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool CupsTestPortAccepts(int APort) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(APort));
  const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return accepted;
}

struct TCupsTestJob {
  int Id = 0;
  QString Name;
  int Copies = 1;
  QString State;
  QString PageRanges;
};

// One print server for the whole suite; the queue "Velmora" is raw.
class PrintingCups : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    PreviewTest::EnsurePreviewApplication();
    FFolder = new QTemporaryDir();
    const QString root = FFolder->path();
    for (const char* sub : {"conf", "spool/tmp", "cache", "state", "logs"}) QDir(root).mkpath(QString::fromUtf8(sub));
    // The scheduler drops to lp for its helpers, which walk into these folders.
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    FPort = CupsTestFreePort();
    const QString peers = QString::fromUtf8(VELMORA_TEST_DATA_DIR) + QStringLiteral("/peers/cups/");
    for (const char* name : {"cupsd.conf", "cups-files.conf"}) {
      QFile source(peers + QString::fromUtf8(name));
      QFile target(root + QStringLiteral("/conf/") + QString::fromUtf8(name));
      if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)) return;
      QString text = QString::fromUtf8(source.readAll());
      text.replace(QStringLiteral("@PORT@"), QString::number(FPort)).replace(QStringLiteral("@ROOT@"), root);
      target.write(text.toUtf8());
    }
    FServer = new QProcess();
    FServer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FServer->start(QStringLiteral("/usr/sbin/cupsd"),
        {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/conf/cupsd.conf"), QStringLiteral("-s"),
            root + QStringLiteral("/conf/cups-files.conf")});
    if (!FServer->waitForStarted(Velmora::TestWait::WaitDeadlineMilliseconds())) return;
    // Ready once it accepts connections; a scheduler that ended gives up at once.
    Velmora::TestWait::WaitUntil("cupsd to accept connections",
        [] { return CupsTestPortAccepts(FPort) || FServer->state() == QProcess::NotRunning; }, [] {
          const timespec pause{0, 10'000'000};
          nanosleep(&pause, nullptr);
        });
    if (FServer->state() == QProcess::NotRunning) return;
    // The print support reads the server from here the first time it asks.
    qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(FPort).toUtf8());
    const PrintingTest::TToolResult added = RunPrintingTool(QStringLiteral("/usr/sbin/lpadmin"),
        {QStringLiteral("-p"), QStringLiteral("Velmora"), QStringLiteral("-v"), QStringLiteral("file:///dev/null"),
            QStringLiteral("-E")});
    FReady = added.ExitCode == 0;
    if (!FReady) ADD_FAILURE() << added.Output.toStdString();
  }
  static void TearDownTestSuite() {
    if (FServer != nullptr) {
      FServer->terminate();
      FServer->waitForFinished(Velmora::TestWait::WaitDeadlineMilliseconds());
    }
    delete FServer;
    FServer = nullptr;
    delete FFolder;
    FFolder = nullptr;
    qunsetenv("CUPS_SERVER");
  }
  void SetUp() override { ASSERT_TRUE(FReady) << "the test's print server did not start"; }

  static std::vector<TCupsTestJob> Jobs() {
    const PrintingTest::TToolResult listed = RunPrintingTool(QStringLiteral("ipptool"),
        {QStringLiteral("-tv"), QStringLiteral("ipp://127.0.0.1:%1/printers/Velmora").arg(FPort),
            QString::fromUtf8(VELMORA_TEST_DATA_DIR) + QStringLiteral("/peers/cups/completed-jobs.test")});
    static const QRegularExpression attribute(QStringLiteral("^\\s*([a-z-]+) \\([^)]*\\) = (.*)$"));
    // Each job's attributes come together, in the server's order: a name seen again
    // starts the next job.
    std::vector<std::map<QString, QString>> records;
    bool received = false;
    for (const QString& line : listed.Output.split(u'\n')) {
      if (line.contains(QStringLiteral("RECEIVED:"))) received = true;
      const QRegularExpressionMatch match = attribute.match(line);
      if (!received || !match.hasMatch()) continue;
      const QString name = match.captured(1);
      if (name != QStringLiteral("job-id") && name != QStringLiteral("job-name") && name != QStringLiteral("copies") &&
          name != QStringLiteral("job-state") && name != QStringLiteral("page-ranges"))
        continue;
      if (records.empty() || records.back().count(name) != 0) records.emplace_back();
      records.back()[name] = match.captured(2).trimmed();
    }
    std::vector<TCupsTestJob> jobs;
    for (auto& record : records) {
      TCupsTestJob job;
      job.Id = record[QStringLiteral("job-id")].toInt();
      job.Name = record[QStringLiteral("job-name")];
      job.Copies = record.count(QStringLiteral("copies")) != 0 ? record[QStringLiteral("copies")].toInt() : 1;
      job.State = record[QStringLiteral("job-state")];
      job.PageRanges = record[QStringLiteral("page-ranges")];
      jobs.push_back(job);
    }
    return jobs;
  }

  // The job after AAfter once it has ended, and its document as the server keeps it.
  static TCupsTestJob FinishedJobAfter(int AAfter, QString& ADocument) {
    TCupsTestJob ended;
    Velmora::TestWait::WaitUntil("the print job to end", [&] {
      for (const TCupsTestJob& job : Jobs())
        if (job.Id > AAfter && (job.State == QStringLiteral("completed") || job.State == QStringLiteral("aborted"))) {
          ADocument = FFolder->path() + QStringLiteral("/spool/d%1-001").arg(job.Id, 5, 10, QLatin1Char('0'));
          ended = job;
          return true;
        }
      return false;
    }, [] {
      const timespec pause{0, 20'000'000};
      nanosleep(&pause, nullptr);
    });
    return ended;
  }

  static int LastJobId() {
    int last = 0;
    for (const TCupsTestJob& job : Jobs()) last = std::max(last, job.Id);
    return last;
  }

  static inline QTemporaryDir* FFolder = nullptr;
  static inline QProcess* FServer = nullptr;
  static inline int FPort = 0;
  static inline bool FReady = false;
};

// Pages 2 to 3 of five, twice: the job holds exactly those two pages and asks for two
// copies, under the document's title.
TEST_F(PrintingCups, PrintsTheChosenRangeAndCopies) {
  TVelMemo memo;
  memo.AssignText(PrintingTest::PagedMarkup(5));
  TVelDocumentPrinting printing;
  printing.SetEditor(&memo);
  printing.SetTitle(QStringLiteral("Jahresbericht"));
  auto dialog = std::make_shared<TScriptedPrintDialog>();
  dialog->PrinterName = QStringLiteral("Velmora");
  dialog->FromPage = 2;
  dialog->ToPage = 3;
  dialog->Copies = 2;
  printing.SetPrintDialog(dialog);
  const int before = LastJobId();
  printing.Print();
  EXPECT_EQ(dialog->OfferedMin, 1);
  EXPECT_EQ(dialog->OfferedMax, 5);

  QString document;
  const TCupsTestJob job = FinishedJobAfter(before, document);
  ASSERT_GT(job.Id, 0);
  EXPECT_EQ(job.State, QStringLiteral("completed"));
  EXPECT_EQ(job.Copies, 2);
  EXPECT_EQ(job.Name, QStringLiteral("Jahresbericht"));
  // The document holds only the chosen pages: a range on the job as well would make the
  // server pick pages out of them again.
  EXPECT_TRUE(job.PageRanges.isEmpty()) << job.PageRanges.toStdString();
  const PrintingTest::TPdfFacts facts = PrintingTest::ReadPdfFacts(document);
  EXPECT_EQ(facts.Pages, 2);
  const PrintingTest::TToolResult text = RunPrintingTool(QStringLiteral("pdftotext"), {document, QStringLiteral("-")});
  EXPECT_FALSE(text.Output.contains(QStringLiteral("Seite 1 / 5"))) << text.Output.toStdString();
  EXPECT_TRUE(text.Output.contains(QStringLiteral("Seite 2 / 5"))) << text.Output.toStdString();
  EXPECT_TRUE(text.Output.contains(QStringLiteral("Seite 3 / 5"))) << text.Output.toStdString();
  EXPECT_FALSE(text.Output.contains(QStringLiteral("Seite 4 / 5"))) << text.Output.toStdString();
}

// Without a range every page goes, once, under the default title.
TEST_F(PrintingCups, PrintsEveryPageWithoutARange) {
  TVelMemo memo;
  memo.AssignText(PrintingTest::PagedMarkup(2));
  TVelDocumentPrinting printing;
  printing.SetEditor(&memo);
  auto dialog = std::make_shared<TScriptedPrintDialog>();
  dialog->PrinterName = QStringLiteral("Velmora");
  printing.SetPrintDialog(dialog);
  const int before = LastJobId();
  printing.Print();
  QString document;
  const TCupsTestJob job = FinishedJobAfter(before, document);
  ASSERT_GT(job.Id, 0);
  EXPECT_EQ(job.Copies, 1);
  EXPECT_EQ(job.Name, QStringLiteral("velRichEditor Dokument"));
  EXPECT_EQ(PrintingTest::ReadPdfFacts(document).Pages, 2);
}

TEST_F(PrintingCups, CancelledDialogPrintsNothing) {
  TVelMemo memo;
  memo.AssignText(QStringLiteral("Text"));
  TVelDocumentPrinting printing;
  printing.SetEditor(&memo);
  auto dialog = std::make_shared<TScriptedPrintDialog>();
  dialog->PrinterName = QStringLiteral("Velmora");
  dialog->Accept = false;
  printing.SetPrintDialog(dialog);
  const int before = LastJobId();
  printing.Print();
  EXPECT_EQ(dialog->Calls, 1);
  EXPECT_EQ(LastJobId(), before);
}

}
