// Typing into the HTML editing model: 1,000 characters one by one at a caret in a reply
// of some 5,000 nodes and 1 MB, each through ReplaceTextInputRange on its typing path,
// against inserting the same characters into the same text held as one QString, in the
// same run. The counters show that the keystrokes serialise and parse nothing. Then Enter
// and a bold selection at 100 KB and 1 MB against ParseHtmlDocument followed by ToHtml of
// the same text (one re-parse per edit is the goal).
//
//   cmake --preset release && cmake --build build-release --target HtmlModelTypingBench
//   build-release/bin/HtmlModelTypingBench

#include "velRichEditor/Model/HtmlDocumentModel.h"

#include "HtmlViewer/Text/Utf16Units.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

using namespace velRichEditor;
using TypingClock = std::chrono::steady_clock;

namespace {

QString GenerateReply(size_t ABytes) {
  QString html = QStringLiteral("<html><body><p>Antwort</p><blockquote>");
  int i = 0;
  while (static_cast<size_t>(html.size()) < ABytes) {
    html += QStringLiteral("<p>Absatz %1 der zitierten Nachricht mit <b>fett</b>, &amp; und etwas mehr Text, "
                           "damit die Zeile lang genug wird.</p>")
                .arg(i++);
  }
  html += QStringLiteral("</blockquote></body></html>");
  return html;
}

double MillisecondsSince(TypingClock::time_point AStart) {
  return std::chrono::duration<double, std::milli>(TypingClock::now() - AStart).count();
}

HtmlViewer::THtmlNode* MiddleTextNode(TVelHtmlDocumentModel& AModel) {
  std::vector<HtmlViewer::THtmlNode*> texts;
  for (auto* node : AModel.Document()->EditableTextNodes())
    if (!node->Text.empty()) texts.push_back(node);
  // A plain (not bold) run, so that making it bold changes something.
  size_t index = texts.size() / 2;
  while (index + 1 < texts.size() && texts[index]->Parent->IsTag("b")) ++index;
  return texts[index];
}

void BenchTyping() {
  const QString html = GenerateReply(1000000);
  TVelHtmlDocumentModel model;
  model.LoadHtml(html);
  auto* node = MiddleTextNode(model);
  THtmlTextSourceRange caret{node->NodeId, 3, node->NodeId, 3};
  // The first key starts tracking the text node (one serialisation); the rest splice.
  model.ReplaceTextInputRange(caret, QStringLiteral("x"), {}, caret);
  const auto serialisations = model.SerializationCount();
  const auto parses = model.ParseCount();
  const auto start = TypingClock::now();
  for (int i = 0; i < 1000; ++i) model.ReplaceTextInputRange(caret, QString(QChar(u'a' + i % 26)), {}, caret);
  const double modelMs = MillisecondsSince(start);

  QString plain = html;
  const qsizetype at = plain.size() / 2;
  const auto plainStart = TypingClock::now();
  for (int i = 0; i < 1000; ++i) plain.insert(at + i, QChar(u'a' + i % 26));
  const double plainMs = MillisecondsSince(plainStart);
  std::printf("typing 1000 keys in %lld bytes: model %.3f ms, QString %.3f ms, ratio %.2f; "
              "serialisations %llu, parses %llu, undo entries %d\n",
      static_cast<long long>(model.EditingHtml().size()), modelMs, plainMs, modelMs / plainMs,
      static_cast<unsigned long long>(model.SerializationCount() - serialisations),
      static_cast<unsigned long long>(model.ParseCount() - parses), model.UndoCount());
}

void BenchStructuralEdit(size_t ABytes) {
  const QString html = GenerateReply(ABytes);
  const QByteArray utf8 = html.toUtf8();
  const auto parseStart = TypingClock::now();
  auto document = HtmlViewer::ParseHtmlDocument(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
  const std::string round = document->ToHtml();
  const double parseMs = MillisecondsSince(parseStart);

  TVelHtmlDocumentModel model;
  model.LoadHtml(html);
  model.EditingHtml();
  auto* node = MiddleTextNode(model);
  THtmlTextSourceRange caret{node->NodeId, 3, node->NodeId, 3};
  auto parses = model.ParseCount();
  auto start = TypingClock::now();
  model.InsertParagraphBreak(caret, caret);
  model.EditingHtml();
  const double enterMs = MillisecondsSince(start);
  const auto enterParses = model.ParseCount() - parses;

  node = MiddleTextNode(model);
  const THtmlTextSourceRange selection{node->NodeId, 0, node->NodeId, std::min(5, HtmlViewer::Utf16Size(node->Text))};
  parses = model.ParseCount();
  start = TypingClock::now();
  THtmlTextSourceRange formatted;
  const bool bolded = model.SetInlineFormat(selection, HtmlViewer::heifBold, true, formatted);
  if (!bolded) std::printf("bold refused on \"%s\" (%llu)\n", node->Text.c_str(), static_cast<unsigned long long>(node->NodeId));
  model.EditingHtml();
  const double formatMs = MillisecondsSince(start);
  std::printf("%zu KB: parse+ToHtml %.2f ms; Enter %.2f ms (ratio %.2f, %llu parses); bold %.2f ms (ratio %.2f, "
              "%llu parses)\n",
      ABytes / 1000, parseMs, enterMs, enterMs / parseMs, static_cast<unsigned long long>(enterParses), formatMs,
      formatMs / parseMs, static_cast<unsigned long long>(model.ParseCount() - parses));
}

}  // namespace

int main() {
  BenchTyping();
  BenchStructuralEdit(100000);
  BenchStructuralEdit(1000000);
  return 0;
}
