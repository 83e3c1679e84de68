#pragma once

// Helpers of the printing tests: markup texts of a given number of pages, running the PDF
// tools on a file, and a print dialog that answers as the test tells it.

#include "../Preview/PreviewTestSupport.h"

#include "velRichEditor/Printing/DocumentPrinting.h"

#include <QPrinter>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>
#include "TestDeadline.h"

namespace PrintingTest {

// A page layout of AWidth x AHeight with page numbers and paragraphs "Absatz N" until
// the printing's preview counts exactly APages pages.
QString PagedMarkup(int APages, int AWidth = 794, int AHeight = 1123);

struct TToolResult {
  int ExitCode = -1;
  QString Output;
};

// Runs a tool to its end (stdout and stderr together).
inline TToolResult RunPrintingTool(const QString& AProgram, const QStringList& AArguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(AProgram, AArguments);
  TToolResult result;
  if (!process.waitForStarted(Velmora::TestWait::WaitDeadlineMilliseconds()) || !process.waitForFinished(120000)) return result;
  result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.Output = QString::fromUtf8(process.readAll());
  return result;
}

// "Pages:" and "Page size:" of pdfinfo.
struct TPdfFacts {
  int Pages = -1;
  QString PageSize;
};

inline TPdfFacts ReadPdfFacts(const QString& AFile) {
  TPdfFacts facts;
  const TToolResult info = RunPrintingTool(QStringLiteral("pdfinfo"), {AFile});
  for (const QString& line : info.Output.split(u'\n')) {
    if (line.startsWith(QStringLiteral("Pages:"))) facts.Pages = line.mid(6).trimmed().toInt();
    if (line.startsWith(QStringLiteral("Page size:"))) facts.PageSize = line.mid(10).trimmed();
  }
  return facts;
}

// A print dialog that records what it was offered and answers with a printer, a range
// and copies, or cancels.
class TScriptedPrintDialog : public velRichEditor::IVelPrintDialog {
public:
  bool Accept = true;
  QString PrinterName;
  int FromPage = 0;
  int ToPage = 0;
  int Copies = 1;
  int Calls = 0;
  int OfferedMin = -1;
  int OfferedMax = -1;
  QString OutputFile;

  bool Execute(QPrinter& APrinter, int AMinPage, int AMaxPage) override {
    ++Calls;
    OfferedMin = AMinPage;
    OfferedMax = AMaxPage;
    if (!Accept) return false;
    if (!PrinterName.isEmpty()) APrinter.setPrinterName(PrinterName);
    if (!OutputFile.isEmpty()) {
      APrinter.setOutputFormat(QPrinter::PdfFormat);
      APrinter.setOutputFileName(OutputFile);
    }
    if (FromPage > 0) {
      APrinter.setPrintRange(QPrinter::PageRange);
      APrinter.setFromTo(FromPage, ToPage);
    }
    APrinter.setCopyCount(Copies);
    return true;
  }
};

}
