// Undo memory of the HTML editing model: 130 separate edits (typed characters at other
// places, each after a pause) on a 1 MB document, of which the history keeps 128. Each
// entry's BeforeHtml shares the cached editing HTML it was taken from, so the heap holds
// one text per entry and the document. Run under heaptrack and compare its peak with the
// sum printed here; "load" stops after loading, for the document's own share.
//
//   build-release/bin/HtmlModelHistoryMemoryBench
//   heaptrack -o /tmp/history build-release/bin/HtmlModelHistoryMemoryBench
//   heaptrack -o /tmp/load build-release/bin/HtmlModelHistoryMemoryBench load
//   heaptrack_print /tmp/history.zst | grep 'peak heap'

#include "velRichEditor/Model/HtmlDocumentModel.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace velRichEditor;

int main(int argc, char** argv) {
  QString html = QStringLiteral("<html><body>");
  int i = 0;
  while (html.size() < 1000000)
    html += QStringLiteral("<p>Absatz %1 einer langen Nachricht mit etwas Text, der die Zeile f\u00FCllt.</p>").arg(i++);
  html += QStringLiteral("</body></html>");

  std::uint64_t now = 0;
  TVelHtmlDocumentModel model([&now] { return now; });
  model.LoadHtml(html);
  const qsizetype editingSize = model.EditingHtml().size();
  if (argc > 1 && std::strcmp(argv[1], "load") == 0) {
    std::printf("loaded: editing HTML %lld bytes\n", static_cast<long long>(editingSize));
    return 0;
  }
  std::vector<HtmlViewer::THtmlNode*> texts;
  for (int edit = 0; edit < 130; ++edit) {
    texts = model.Document()->EditableTextNodes();
    auto* node = texts[static_cast<size_t>(edit * 37) % texts.size()];
    THtmlTextSourceRange caret{node->NodeId, 1, node->NodeId, 1};
    now += 2000;
    model.ReplaceTextInputRange(caret, QStringLiteral("x"), {}, caret);
  }
  long long held = 0;
  for (const auto& entry : model.UndoEntries()) held += entry.BeforeHtml.size() + entry.AfterHtml.size();
  std::printf("entries %d, texts held %lld bytes (%.1f MB), editing HTML %lld bytes\n", model.UndoCount(), held,
      held / 1e6, static_cast<long long>(model.EditingHtml().size()));
  return 0;
}
