// Find and replace over the editor's own search text, built from the model's document.

#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "velRichEditor/Surface/HtmlSearchText.h"

#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QElapsedTimer>
#include <QScrollBar>

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace velRichEditor {

namespace {

double FindElapsedMs(const QElapsedTimer& ATimer) { return static_cast<double>(ATimer.nsecsElapsed()) / 1e6; }

// Only ATag is lowered, so the names passed in must already be lower case. The sizes are compared
// first, which keeps the three-iterator std::equal inside both strings.
bool FindTagIn(const std::string& ATag, std::initializer_list<std::string_view> ANames) {
  for (std::string_view name : ANames)
    if (ATag.size() == name.size() &&
        std::equal(ATag.begin(), ATag.end(), name.begin(), [](char a, char b) {
          return (a >= 'A' && a <= 'Z' ? char(a + 32) : a) == b;
        }))
      return true;
  return false;
}

// An element for which this holds is left out with its whole subtree, so text inside
// contenteditable="false" can be neither found nor replaced. The attribute has to be present with
// the value "false" in any ASCII case; "true" or an empty value leaves the element searchable.
bool IsSearchSkippedElement(const HtmlViewer::THtmlNode& ANode) {
  if (FindTagIn(ANode.TagName, {"head", "style", "script", "title", "meta", "link", "base", "template"})) return true;
  return ANode.Attributes.Has("contenteditable") &&
         FindTagIn(ANode.Attributes.Value("contenteditable"), {"false"});
}

bool IsSearchBlockElement(const HtmlViewer::THtmlNode& ANode) {
  return FindTagIn(ANode.TagName,
      {"address", "article", "aside", "blockquote", "dd", "div", "dl", "dt", "fieldset", "figcaption", "figure",
          "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "hr", "li", "main", "nav", "ol",
          "p", "pre", "section", "table", "tbody", "td", "tfoot", "th", "thead", "tr", "ul"});
}

// Folds A to Z only, so "É" and "é" stay different when case is ignored. Folding never changes the
// number of code units, which lets the caller compare text and search string index by index.
bool FindAsciiEqual(QChar AText, QChar ASearch) {
  char16_t a = AText.unicode(), b = ASearch.unicode();
  if (a >= u'A' && a <= u'Z') a = char16_t(a + 32);
  if (b >= u'A' && b <= u'Z') b = char16_t(b + 32);
  return a == b;
}

}  // namespace

namespace {

// The walk of the search text: AEmit(ASeparatorAfter, ANode) for every text node that is
// not empty, in document order; ASeparatorAfter is the text node before it when a block,
// a line break or an image lies between the two (CR LF between them), else null.
template <typename TEmit>
bool WalkSearchText(const HtmlViewer::THtmlDomDocument* ADocument, TEmit&& AEmit) {
  // False means only that there is nothing to walk. A document without text still returns true,
  // with no call to AEmit.
  if (!ADocument || !ADocument->Root()) return false;
  const HtmlViewer::THtmlNode* lastText = nullptr;
  size_t emitted = 0;
  bool pendingSeparator = false;
  // An explicit stack: a deep document must not exhaust the call stack.
  struct TFindFrame {
    const HtmlViewer::THtmlNode* Node;
    int NextChild;
    bool Block;
    // Compared with the count on leaving, this tells whether the block held text. An empty block
    // at the very start therefore asks for no separator.
    size_t EmittedAtEntry;
  };
  std::vector<TFindFrame> stack;
  auto enter = [&](const HtmlViewer::THtmlNode* ANode) {
    switch (ANode->Kind) {
      case HtmlViewer::hnText: {
        if (ANode->Text.empty()) return;
        // The separator is a flag and not a count, so any run of boundaries gives one CR LF:
        // <p>ab</p><p>cd</p> reads "ab", CR LF, "cd", although both the closing and the opening p
        // set it. As it is handed over only with a following text node, nothing is ever added at
        // the end of the document.
        AEmit(pendingSeparator && emitted > 0 ? lastText : nullptr, ANode);
        pendingSeparator = false;
        lastText = ANode;
        ++emitted;
        return;
      }
      case HtmlViewer::hnElement:
        // Skipped and atomic elements are not entered but still part the text around them, so a
        // match cannot run silently across an image or a non-editable island.
        if (IsSearchSkippedElement(*ANode) || HtmlViewer::IsAtomicElementNode(ANode)) {
          if (emitted > 0) pendingSeparator = true;
          return;
        }
        [[fallthrough]];
      case HtmlViewer::hnDocument: {
        const bool block = ANode->Kind == HtmlViewer::hnElement && IsSearchBlockElement(*ANode);
        if (block && emitted > 0) pendingSeparator = true;
        stack.push_back({ANode, 0, block, emitted});
        return;
      }
      default:
        return;  // comments, doctypes and raw text
    }
  };
  enter(ADocument->Root());
  while (!stack.empty()) {
    TFindFrame& frame = stack.back();
    if (frame.NextChild < frame.Node->Children.Count()) {
      // NextChild moves on before enter() runs, because enter() may push onto the stack and
      // reallocate it, which leaves the frame reference dangling. Do not touch frame after that
      // call.
      const HtmlViewer::THtmlNode* child = frame.Node->Children[frame.NextChild++];
      enter(child);
      continue;
    }
    if (frame.Block && emitted > frame.EmittedAtEntry) pendingSeparator = true;
    stack.pop_back();
  }
  return true;
}

bool FindIsValidUtf8(std::string_view AText) {
  const auto* p = reinterpret_cast<const unsigned char*>(AText.data());
  const auto* end = p + AText.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    size_t length = 0;
    std::uint32_t point = 0;
    // C0 and C1 could only start overlong two-byte forms, and leads above F4 would pass U+10FFFF,
    // so both end in the final else, as does a stray continuation byte.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      point = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      point = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      point = c & 0x07;
    } else {
      return false;
    }
    if (size_t(end - p) < length) return false;
    for (size_t i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
      // 0x20AC.
      point = (point << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and points past U+10FFFF.
    if ((length == 3 && point < 0x800) || (length == 4 && (point < 0x10000 || point > 0x10FFFF)) ||
        (point >= 0xD800 && point <= 0xDFFF))
      return false;
    p += length;
  }
  return true;
}

}  // namespace

// Keeps one entry in ACharacters for each UTF-16 unit of AText, so an index into one is an index
// into the other. With "ab" in node 1 and "cd" in node 2, each in its own block, the text has six
// units; index 1 maps to node 1, offsets 1 to 2, and index 4 to node 2, offsets 0 to 1. On false
// both outputs are empty.
bool BuildSearchText(const HtmlViewer::THtmlDomDocument* ADocument, QString& AText,
    std::vector<TVelHtmlSearchCharacter>& ACharacters) {
  // Emptied with their capacity kept: a caller that searches again reuses the memory.
  AText.resize(0);
  ACharacters.clear();
  std::int32_t lastTextLength = 0;
  return WalkSearchText(ADocument, [&](const HtmlViewer::THtmlNode* ASeparatorAfter, const HtmlViewer::THtmlNode* ANode) {
    const QString text = QString::fromStdString(ANode->Text);
    if (ASeparatorAfter) {
      // The separator stands for the gap from the end of the previous text node to the start of
      // this one. CR and LF both get this same range, hence the two pushes, which keep the indexes
      // in step.
      const TVelHtmlSearchCharacter separator{ASeparatorAfter->NodeId, lastTextLength, ANode->NodeId, 0};
      AText += QStringLiteral("\r\n");
      ACharacters.push_back(separator);
      ACharacters.push_back(separator);
    }
    AText += text;
    const size_t first = ACharacters.size();
    ACharacters.resize(first + size_t(text.size()));
    TVelHtmlSearchCharacter* out = ACharacters.data() + first;
    for (qsizetype i = 0; i < text.size(); ++i)
      out[i] = {ANode->NodeId, std::int32_t(i), ANode->NodeId, std::int32_t(i + 1)};
    // Set only after the separator above has used the old value, which belongs to the previous
    // node.
    lastTextLength = std::int32_t(text.size());
  });
}

// Uses the same walk as BuildSearchText, so both give the same characters and separators. The
// result is UTF-8, so its byte offsets differ from search text positions as soon as a non-ASCII
// character occurs.
bool BuildDocumentText(const HtmlViewer::THtmlDomDocument* ADocument, std::string& AText) {
  AText.clear();
  return WalkSearchText(ADocument, [&](const HtmlViewer::THtmlNode* ASeparatorAfter, const HtmlViewer::THtmlNode* ANode) {
    if (ASeparatorAfter) AText += "\r\n";
    // Text that is no valid UTF-8 reads as the search text reads it (replacement characters).
    if (FindIsValidUtf8(ANode->Text))
      AText += ANode->Text;
    else
      AText += QString::fromStdString(ANode->Text).toStdString();
  });
}

// Turns a node and offset into a search text index, or -1 when no character borders on that point,
// as inside a skipped element. Character starts are tried first. The end of the last text node
// starts no character, so the second loop finds it as an end and returns the text's length;
// callers must allow for an index one past the last character.
int FindSearchCharacterIndex(const std::vector<TVelHtmlSearchCharacter>& ACharacters, std::uint64_t ANodeId,
    std::int32_t AOffset) {
  const int count = static_cast<int>(ACharacters.size());
  for (int i = 0; i < count; ++i)
    if (ACharacters[size_t(i)].StartNodeId == ANodeId && ACharacters[size_t(i)].StartOffset == AOffset) return i;
  for (int i = count - 1; i >= 0; --i)
    if (ACharacters[size_t(i)].EndNodeId == ANodeId && ACharacters[size_t(i)].EndOffset == AOffset) return i + 1;
  return -1;
}

bool IsWordCharacterAt(const QString& AText, int APosition) {
  if (APosition < 0 || APosition >= AText.size()) return false;
  char32_t code = AText[APosition].unicode();
  // Either half of a surrogate pair is read as the full code point, since a neighbour check may
  // land on the high half after a match or on the low half before it.
  if (QChar::isHighSurrogate(code) && APosition + 1 < AText.size() && AText[APosition + 1].isLowSurrogate())
    code = QChar::surrogateToUcs4(AText[APosition], AText[APosition + 1]);
  else if (QChar::isLowSurrogate(code) && APosition > 0 && AText[APosition - 1].isHighSurrogate())
    code = QChar::surrogateToUcs4(AText[APosition - 1], AText[APosition]);
  // Letters, marks, numbers and connectors such as the underscore belong to a word. Apostrophe and
  // hyphen do not, so "cat" is a whole word in "cat's" but not in "cats" or "cat_1".
  switch (u_charType(static_cast<UChar32>(code))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_NON_SPACING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
    case U_CONNECTOR_PUNCTUATION:
      return true;
    default:
      return false;
  }
}

bool MatchSearchTextAt(const QString& AText, const QString& ASearch, int APosition, bool AMatchCase,
    bool AWholeWord) {
  // The sum is made in qsizetype so that a large position cannot overflow int.
  if (ASearch.isEmpty() || APosition < 0 || qsizetype(APosition) + ASearch.size() > AText.size()) return false;
  const QChar* text = AText.constData() + APosition;
  const QChar* search = ASearch.constData();
  for (qsizetype i = 0; i < ASearch.size(); ++i)
    if (AMatchCase ? text[i] != search[i] : !FindAsciiEqual(text[i], search[i])) return false;
  // Only the neighbours outside the match are tested; the edges of the text count as word
  // boundaries.
  if (AWholeWord) {
    const int end = APosition + int(ASearch.size());
    if (APosition > 0 && IsWordCharacterAt(AText, APosition - 1)) return false;
    if (end < AText.size() && IsWordCharacterAt(AText, end)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// The surface's find and replace

bool TVelHtmlEditorSurface::FindText(const QString& ASearchText, TVelHtmlSearchDirection ADirection,
    bool AMatchCase, bool AWholeWord, bool AWrap) {
  if (ASearchText.isEmpty() || !FDocumentModel->HasDocument()) return false;
  THtmlTextSourceRange selection;
  bool hasSelection = TryGetSelectionSourceRange(selection) &&
                      FDocumentModel->NormalizeSourceRange(selection, selection);
  // The members are working buffers shared with ReplaceAll and SelectDocumentTextRange. They are
  // rebuilt on each call, as the document may have changed, and keep only their memory between
  // calls.
  QString& text = FSearchText;
  std::vector<TVelHtmlSearchCharacter>& characters = FSearchCharacters;
  if (!BuildSearchText(FDocumentModel->Document(), text, characters)) return false;
  const int length = int(text.size());
  // The last position at which the search text still fits; negative when it is longer than the
  // whole text.
  const int maximum = length - int(ASearchText.size());
  if (maximum < 0) return false;
  const bool forward = ADirection == vhsdForward;
  int start = forward ? 0 : length;
  if (hasSelection) {
    // Forward starts at the selection's end and backward looks before its start, so repeating a
    // search moves on from the match just selected.
    const int index = forward ? FindSearchCharacterIndex(characters, selection.EndNodeId, selection.EndTextOffset)
                              : FindSearchCharacterIndex(characters, selection.StartNodeId, selection.StartTextOffset);
    start = index >= 0 ? index : (forward ? 0 : length);
  }
  auto matchAt = [&](int APosition) { return MatchSearchTextAt(text, ASearchText, APosition, AMatchCase, AWholeWord); };
  int found = -1;
  if (forward) {
    // In "abab" with the first "ab" selected, start is 2 and the match at 2 is found. On the next
    // call start is 4, past maximum 2, so only the wrapped loop runs and finds 0.
    for (int p = start; p <= maximum && found < 0; ++p)
      if (matchAt(p)) found = p;
    // The wrapped part stops just before start, so no position is tried twice. It does include the
    // current match, which is found again when it is the only one.
    for (int p = 0; found < 0 && AWrap && p <= std::min(start - 1, maximum); ++p)
      if (matchAt(p)) found = p;
  } else {
    // Only the match's start must lie before the selection, so a match found backward may overlap
    // it.
    for (int p = std::min(start - 1, maximum); p >= 0 && found < 0; --p)
      if (matchAt(p)) found = p;
    for (int p = maximum; found < 0 && AWrap && p >= start; --p)
      if (matchAt(p)) found = p;
  }
  if (found < 0) return false;
  const TVelHtmlSearchCharacter& first = characters[size_t(found)];
  const TVelHtmlSearchCharacter& last = characters[size_t(found) + size_t(ASearchText.size()) - 1];
  const THtmlTextSourceRange match{first.StartNodeId, first.StartOffset, last.EndNodeId, last.EndOffset};
  bool selected = SetSelectionSourceRange(match);
  // The viewer gives a caret rectangle only for a collapsed selection: the match's end is
  // measured as a caret, then the match is selected again.
  HtmlViewer::TRectF caret;
  bool measured = selected && Viewport()->TryGetCaretBounds(caret);
  if (selected && !measured &&
      SetSelectionSourceRange({match.EndNodeId, match.EndTextOffset, match.EndNodeId, match.EndTextOffset})) {
    measured = Viewport()->TryGetCaretBounds(caret);
    selected = SetSelectionSourceRange(match);
  }
  if (selected && measured) {
    const double y = ScrollTop();
    const double height = Viewport()->viewport()->height();
    double target = y;
    // Scrolls only when the caret lies outside the view, and then just far enough to leave 4 units
    // of margin. With height 600, y 0 and a caret bottom of 700, the target is 104. Offsets within
    // half a unit are left alone.
    if (y > caret.Top)
      target = std::max(0.0, double(caret.Top) - 4);
    else if (caret.Bottom > y + height)
      target = std::max(0.0, double(caret.Bottom) - height + 4);
    if (std::abs(target - y) > 0.5) SetScrollTop(int(std::lround(target)));
  }
  return selected;
}

// The search starts after the current selection, so a match that is already selected is replaced
// only if the search wraps round to it. Nothing is replaced when no match could be selected.
bool TVelHtmlEditorSurface::ReplaceNext(const QString& ASearchText, const QString& AReplacement, bool AMatchCase,
    bool AWholeWord, bool AWrap) {
  return FindText(ASearchText, vhsdForward, AMatchCase, AWholeWord, AWrap) && ReplaceSelectionText(AReplacement);
}

// All matches are collected from one snapshot before the model changes, so inserted text is not
// searched again and replacing "a" with "aa" comes to an end.
int TVelHtmlEditorSurface::ReplaceAll(const QString& ASearchText, const QString& AReplacement, bool AMatchCase,
    bool AWholeWord) {
  if (ASearchText.isEmpty() || !FDocumentModel->HasDocument()) return 0;
  QString& text = FSearchText;
  std::vector<TVelHtmlSearchCharacter>& characters = FSearchCharacters;
  if (!BuildSearchText(FDocumentModel->Document(), text, characters)) return 0;
  const int maximum = int(text.size()) - int(ASearchText.size());
  if (maximum < 0) return 0;
  std::vector<THtmlTextSourceRange> ranges;
  for (int p = 0; p <= maximum;) {
    if (MatchSearchTextAt(text, ASearchText, p, AMatchCase, AWholeWord)) {
      const TVelHtmlSearchCharacter& first = characters[size_t(p)];
      const TVelHtmlSearchCharacter& last = characters[size_t(p) + size_t(ASearchText.size()) - 1];
      ranges.push_back({first.StartNodeId, first.StartOffset, last.EndNodeId, last.EndOffset});
      // Jumping past the match keeps the ranges in document order and free of overlaps: "aa" in
      // "aaa" gives one range, at 0.
      p += int(ASearchText.size());
    } else {
      ++p;
    }
  }
  if (ranges.empty()) return 0;
  // The model gets the selection as it was before the edit; without a usable one, the first match
  // stands in.
  THtmlTextSourceRange before;
  if (!TryGetSelectionSourceRange(before) || !FDocumentModel->NormalizeSourceRange(before, before))
    before = ranges.front();
  ClearPendingStyle();
  ResetEditTimings();
  // Kept to tell later whether the model changed even though it reports no replacement.
  const std::uint64_t revision = FDocumentModel->Revision();
  QElapsedTimer stopwatch;
  stopwatch.start();
  THtmlTextSourceRange caret;
  const int replaced = FDocumentModel->ReplaceTextRanges(ranges, AReplacement, before, caret);
  FLastEditModelMs = FindElapsedMs(stopwatch);
  if (replaced > 0) {
    stopwatch.restart();
    const QByteArray html = FDocumentModel->EditingHtml();
    FLastEditHtmlMs = FindElapsedMs(stopwatch);
    stopwatch.restart();
    // The viewer must show the new content before the caret is set, since caret is a position in
    // the edited document. DoChange comes last, when model, viewer and selection agree.
    LoadViewerHtml(html);
    FLastEditViewportMs = FindElapsedMs(stopwatch);
    stopwatch.restart();
    SetSelectionSourceRange(caret);
    FLastEditSelectionMs = FindElapsedMs(stopwatch);
    DoChange();
  } else if (FDocumentModel->Revision() != revision) {
    // The model moved on without a counted replacement, so the viewer is reloaded to match it,
    // here without DoChange.
    LoadViewerWithEditingHtml();
  }
  return replaced;
}

// Position and length count UTF-16 units of the search text, with each separator taking two. A
// length of zero is refused, so this cannot place a bare caret.
bool TVelHtmlEditorSurface::SelectDocumentTextRange(int APosition, int ALength) {
  if (APosition < 0 || ALength <= 0 || !FDocumentModel->HasDocument()) return false;
  QString& text = FSearchText;
  std::vector<TVelHtmlSearchCharacter>& characters = FSearchCharacters;
  if (!BuildSearchText(FDocumentModel->Document(), text, characters)) return false;
  const auto count = static_cast<qsizetype>(characters.size());
  // Comparing with the remaining count avoids adding position and length before they are known to
  // fit. A range running past the end is refused, not shortened.
  if (APosition >= count || ALength > count - APosition) return false;
  const TVelHtmlSearchCharacter& first = characters[size_t(APosition)];
  const TVelHtmlSearchCharacter& last = characters[size_t(APosition + ALength - 1)];
  return SetSelectionSourceRange({first.StartNodeId, first.StartOffset, last.EndNodeId, last.EndOffset});
}

}  // namespace velRichEditor
