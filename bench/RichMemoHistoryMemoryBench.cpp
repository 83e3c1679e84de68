// History memory of the markup memo: 101 recorded steps (one character typed at another
// place each time) on a text of 1 MB, of which the history keeps 100. Every snapshot
// shares the text it was taken from, so no step holds more than the one text its edit
// made. Run under heaptrack and compare the peak with that of "copies", which holds 100
// separate copies of the text and nothing else.
//
//   heaptrack -o /tmp/memo-history build-release/bin/RichMemoHistoryMemoryBench
//   heaptrack -o /tmp/memo-copies build-release/bin/RichMemoHistoryMemoryBench copies
//   heaptrack_print /tmp/memo-history.zst | grep 'peak heap'

#include "velRichEditor/Memo/Memo.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace velRichEditor;

int main(int argc, char** argv) {
  QString text;
  text.reserve(1000000);
  for (int i = 0; text.size() < 1000000; ++i)
    text += QStringLiteral("Zeile %1 eines langen Textes mit **Markup** und etwas mehr Inhalt.\r\n").arg(i);
  text.truncate(1000000);
  if (argc > 1 && std::strcmp(argv[1], "copies") == 0) {
    std::vector<QString> copies;
    for (int i = 0; i < 100; ++i) copies.emplace_back(text.constData(), text.size());
    std::printf("copies: %zu texts of %lld bytes\n", copies.size(), static_cast<long long>(text.size() * 2));
    return 0;
  }
  TVelMemo memo;
  memo.AssignText(text);
  text.clear();
  memo.ClearHistory();
  for (int step = 0; step < 101; ++step) {
    memo.SetSelection((step * 9973) % 990000, 0);
    memo.ReplaceText(memo.SelStart(), 0, QStringLiteral("x"));
  }
  std::printf("undo steps %d, text %lld bytes\n", memo.UndoCount(), static_cast<long long>(memo.Text().size() * 2));
  return 0;
}
