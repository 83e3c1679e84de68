// The HTML of the blocks a paragraph or line break, a format or a paste touched, so that
// the editor surface lays out only those (or the enclosing table) instead of the whole
// document.

#include "velRichEditor/Model/HtmlDocumentModel.h"

#include "HtmlViewer/Layout/LayoutSourceIds.h"
#include "HtmlViewer/Layout/LayoutInput.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Style/DefaultStyle.h"

#include <string>
#include <string_view>
#include <vector>

namespace velRichEditor {

using HtmlViewer::THtmlNode;

namespace {

bool IsFragmentBlockTag(const THtmlNode* ANode) {
  for (const char* tag : {"p", "div", "blockquote", "pre", "h1", "h2", "h3", "h4", "h5", "h6"})
    if (ANode->IsTag(tag)) return true;
  return false;
}

bool IsFragmentCell(const THtmlNode* ANode) {
  return ANode && (ANode->IsTag("td") || ANode->IsTag("th"));
}

THtmlNode* EnclosingEditBlock(THtmlNode* ANode) {
  for (THtmlNode* node = ANode; node; node = node->Parent) {
    if (!node->IsElement()) continue;
    const THtmlNode* parent = node->Parent;
    if (IsFragmentBlockTag(node) && parent &&
        (parent->Kind == HtmlViewer::hnDocument || parent->IsTag("body") || IsFragmentCell(parent)))
      return node;
    if (node->IsTag("li") && parent && (parent->IsTag("ul") || parent->IsTag("ol"))) return node;
    if (IsFragmentCell(node)) return node;
  }
  return nullptr;
}

THtmlNode* EnclosingFragmentCell(THtmlNode* ANode) {
  for (THtmlNode* node = ANode; node; node = node->Parent) {
    if (IsFragmentCell(node)) return node;
    if (node->IsTag("table")) return nullptr;
  }
  return nullptr;
}

THtmlNode* EnclosingFragmentTable(THtmlNode* ANode) {
  for (THtmlNode* node = ANode; node; node = node->Parent)
    if (node->IsTag("table")) return node;
  return nullptr;
}

THtmlNode* PreviousSiblingOf(THtmlNode* ANode) {
  if (!ANode->Parent) return nullptr;
  const int index = ANode->Parent->Children.IndexOf(ANode);
  return index > 0 ? ANode->Parent->Children[index - 1] : nullptr;
}

// The blocks' HTML inside their list, body and html elements.
std::string WrapFragment(std::string AHtml, const THtmlNode* AContainer) {
  if (AContainer && (AContainer->IsTag("ul") || AContainer->IsTag("ol"))) {
    AHtml = HtmlViewer::BuildStartTagHtml(AContainer) + AHtml + HtmlViewer::BuildEndTagHtml(AContainer);
    AContainer = AContainer->Parent;
  }
  if (AContainer && AContainer->IsTag("body")) {
    AHtml = HtmlViewer::BuildStartTagHtml(AContainer) + AHtml + HtmlViewer::BuildEndTagHtml(AContainer);
    const THtmlNode* html = AContainer->Parent;
    if (html && html->IsTag("html"))
      AHtml = HtmlViewer::BuildStartTagHtml(html) + AHtml + HtmlViewer::BuildEndTagHtml(html);
  }
  return AHtml;
}

// A paragraph the surface can lay out alone: the nearest paragraph-like element, with only
// the body, block quotes and divisions above it (no list, table or other container whose
// layout depends on its other children).
bool IsRegionBlockTag(const THtmlNode* ANode) {
  for (const char* tag : {"p", "div", "pre", "h1", "h2", "h3", "h4", "h5", "h6"})
    if (ANode->IsTag(tag)) return true;
  return false;
}

THtmlNode* EnclosingRegionBlock(THtmlNode* ANode) {
  THtmlNode* block = nullptr;
  for (THtmlNode* node = ANode ? ANode->Parent : nullptr; node; node = node->Parent) {
    if (node->Kind == HtmlViewer::hnDocument) break;
    if (!node->IsElement()) return nullptr;
    if (!block) {
      if (IsRegionBlockTag(node)) block = node;
      else if (HtmlViewer::IsBlockLevelTag(node->TagName) || node->IsTag("li") || node->IsTag("td") ||
               node->IsTag("th"))
        return nullptr;
      continue;
    }
    if (!node->IsTag("body") && !node->IsTag("html") && !node->IsTag("blockquote") && !node->IsTag("div"))
      return nullptr;
  }
  return block;
}

bool IsBlankRegionText(const std::string& AText) {
  for (char ch : AText)
    if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r' && ch != '\f') return false;
  return true;
}

// White space, alone or inside character formats only.
bool IsBlankInline(const THtmlNode* ANode) {
  if (ANode->IsText()) return IsBlankRegionText(ANode->Text);
  bool format = false;
  for (const char* tag : {"span", "b", "strong", "i", "em", "u", "s", "strike", "font"})
    if (ANode->IsTag(tag)) format = true;
  if (!format) return false;
  for (int i = 0; i < ANode->Children.Count(); ++i)
    if (!IsBlankInline(ANode->Children[i])) return false;
  return true;
}

// The first (or last) text node under ANode that shows more than white space.
const THtmlNode* EdgeRegionText(const THtmlNode* ANode, bool AFirst) {
  if (ANode->IsText()) return IsBlankRegionText(ANode->Text) ? nullptr : ANode;
  const int count = ANode->Children.Count();
  for (int i = 0; i < count; ++i) {
    const THtmlNode* child = ANode->Children[AFirst ? i : count - 1 - i];
    if (const THtmlNode* found = EdgeRegionText(child, AFirst)) return found;
  }
  return nullptr;
}

THtmlNode* SiblingAt(THtmlNode* AParent, int AIndex) {
  return AIndex >= 0 && AIndex < AParent->Children.Count() ? AParent->Children[AIndex] : nullptr;
}

// The blocks in front (nearest first), the edited ones and those behind, in document order.
std::string JoinRegionPieces(const std::vector<std::string>& APieces, const std::vector<std::string>& AAfter,
    const std::vector<std::string>& ABefore) {
  size_t size = 0;
  for (const auto* list : {&ABefore, &APieces, &AAfter})
    for (const std::string& piece : *list) size += piece.size();
  std::string html;
  html.reserve(size);
  for (auto piece = ABefore.rbegin(); piece != ABefore.rend(); ++piece) html += *piece;
  for (const std::string& piece : APieces) html += piece;
  for (const std::string& piece : AAfter) html += piece;
  return html;
}

// Whether the region with its context has grown past the longest content a container
// takes as a box of its own (with room for the tags around it). Each sibling's HTML is
// measured once as it comes, not the whole text again for every sibling added: serialized
// nodes close every comment they open and end with a tag or white space, so their lengths
// add up to the length of the joined text. A sibling that leaves a comment open (a stray
// "<!--" in an attribute value) ends the sum, and the joined text is measured instead.
class TRegionContentLength {
 public:
  void Add(const std::string& APiece) {
    if (!FAdditive || FUnits > kLimit) return;
    if (!ClosesItsComments(APiece)) {
      FAdditive = false;
      return;
    }
    FUnits += HtmlViewer::TextLengthWithoutCommentsUpTo(APiece, kLimit + 1 - FUnits);
  }
  bool LongEnough(const std::vector<std::string>& APieces, const std::vector<std::string>& AAfter,
      const std::vector<std::string>& ABefore) const {
    if (FAdditive) return FUnits > kLimit;
    return HtmlViewer::TextLengthWithoutCommentsExceeds(JoinRegionPieces(APieces, AAfter, ABefore), kLimit);
  }

 private:
  static constexpr size_t kLimit = HtmlViewer::MaxContainerContentLength + 1024;

  static bool ClosesItsComments(std::string_view APiece) {
    if (!APiece.empty()) {
      const char last = APiece.back();
      if (last != '>' && last != ' ' && last != '\t' && last != '\n' && last != '\r' && last != '\f') return false;
    }
    const size_t open = APiece.rfind("<!--");
    return open == std::string_view::npos || APiece.find("-->", open + 4) != std::string_view::npos;
  }

  size_t FUnits = 0;
  bool FAdditive = true;
};

// An empty paragraph as long as the longest content a container takes as a box of its
// own, in an attribute that no rule reads.
const std::string& RegionLengthPadding() {
  static const std::string padding =
      "<p data-vel-length=\"" + std::string(HtmlViewer::MaxContainerContentLength + 1024, 'x') + "\"></p>";
  return padding;
}

}  // namespace

bool TVelHtmlDocumentModel::BeginLayoutRegion(const THtmlTextSourceRange& ANormalized, TLayoutRegion& ARegion) {
  return BeginLayoutRegion(ANormalized, false, false, ARegion);
}

bool TVelHtmlDocumentModel::BeginLayoutRegion(const THtmlTextSourceRange& ANormalized, bool AWidenBefore,
    bool AWidenAfter, TLayoutRegion& ARegion, bool AInContainer) {
  ARegion = {};
  if (!FDocument) return false;
  THtmlNode* first = EnclosingRegionBlock(FDocument->FindNodeById(ANormalized.StartNodeId));
  THtmlNode* last = EnclosingRegionBlock(FDocument->FindNodeById(ANormalized.EndNodeId));
  if (!first || !last || !first->Parent || first->Parent != last->Parent) return false;
  THtmlNode* parent = first->Parent;
  if (AInContainer && parent->IsTag("body")) return false;
  int firstIndex = parent->Children.IndexOf(first);
  int lastIndex = parent->Children.IndexOf(last);
  if (firstIndex < 0 || lastIndex < firstIndex) return false;
  // The neighbouring paragraph across the white space between them.
  const auto neighbour = [&](int AFrom, int AStep) {
    for (int i = AFrom + AStep; i >= 0 && i < parent->Children.Count(); i += AStep) {
      THtmlNode* child = parent->Children[i];
      if (child->IsText() && IsBlankRegionText(child->Text)) continue;
      return child->IsElement() && IsRegionBlockTag(child) && EdgeRegionText(child, true) ? i : -1;
    }
    return -1;
  };
  if (AWidenBefore)
    if (const int before = neighbour(firstIndex, -1); before >= 0) firstIndex = before;
  if (AWidenAfter)
    if (const int after = neighbour(lastIndex, 1); after >= 0) lastIndex = after;
  first = parent->Children[firstIndex];
  last = parent->Children[lastIndex];
  const THtmlNode* firstText = EdgeRegionText(first, true);
  const THtmlNode* lastText = EdgeRegionText(last, false);
  if (!firstText || !lastText || firstText->NodeId == 0 || lastText->NodeId == 0) return false;
  ARegion.Parent = parent;
  ARegion.FirstTextId = firstText->NodeId;
  ARegion.LastTextId = lastText->NodeId;
  if (THtmlNode* before = SiblingAt(parent, firstIndex - 1)) {
    if (before->NodeId == 0) return false;
    ARegion.BeforeId = before->NodeId;
    ARegion.BeforeHtml = HtmlViewer::SerializeNodeHtml(before);
  }
  if (THtmlNode* after = SiblingAt(parent, lastIndex + 1)) {
    if (after->NodeId == 0) return false;
    ARegion.AfterId = after->NodeId;
    ARegion.AfterHtml = HtmlViewer::SerializeNodeHtml(after);
  }
  return true;
}

bool TVelHtmlDocumentModel::FinishLayoutRegion(const TLayoutRegion& ARegion, TVelHtmlLayoutFragment& AFragment) {
  AFragment = {};
  if (!FDocument || !ARegion.Parent) return false;
  THtmlNode* parent = ARegion.Parent;
  int from = 0;
  int to = parent->Children.Count();
  // The siblings around the edited paragraphs stand where they stood, unchanged.
  if (ARegion.BeforeId != 0) {
    THtmlNode* before = FDocument->FindNodeById(ARegion.BeforeId);
    if (!before || before->Parent != parent || HtmlViewer::SerializeNodeHtml(before) != ARegion.BeforeHtml) return false;
    from = parent->Children.IndexOf(before) + 1;
  }
  if (ARegion.AfterId != 0) {
    THtmlNode* after = FDocument->FindNodeById(ARegion.AfterId);
    if (!after || after->Parent != parent || HtmlViewer::SerializeNodeHtml(after) != ARegion.AfterHtml) return false;
    to = parent->Children.IndexOf(after);
  }
  if (to <= from) return false;
  std::string html;
  std::vector<std::string> pieces;
  for (int i = from; i < to; ++i) {
    const THtmlNode* child = parent->Children[i];
    // What now stands there is paragraphs and the white space between them only (a format
    // over several paragraphs may wrap that white space, too).
    if (!(child->IsElement() && IsRegionBlockTag(child)) && !IsBlankInline(child)) return false;
    pieces.push_back(HtmlViewer::SerializeNodeHtml(child));
  }
  if (!parent->IsTag("body")) {
    // The paragraph behind, then the one in front, until the container is too long to be a
    // box of its own; each side is named by its nearest text, where the viewer cuts the
    // context off again.
    TRegionContentLength length;
    for (const std::string& piece : pieces) length.Add(piece);
    const int count = parent->Children.Count();
    std::vector<std::string> after;
    for (int i = to; i < count && AFragment.ContextAfterNodeId == 0 && !length.LongEnough(pieces, after, {}); ++i) {
      const THtmlNode* child = parent->Children[i];
      if (const THtmlNode* text = EdgeRegionText(child, true)) AFragment.ContextAfterNodeId = text->NodeId;
      after.push_back(HtmlViewer::SerializeNodeHtml(child));
      length.Add(after.back());
    }
    std::vector<std::string> before;  // nearest first
    for (int i = from - 1; i >= 0 && AFragment.ContextBeforeNodeId == 0 && !length.LongEnough(pieces, after, before);
         --i) {
      const THtmlNode* child = parent->Children[i];
      if (const THtmlNode* text = EdgeRegionText(child, false)) AFragment.ContextBeforeNodeId = text->NodeId;
      before.push_back(HtmlViewer::SerializeNodeHtml(child));
      length.Add(before.back());
    }
    // Without a context on a side only white space may stand there (the last paragraph of a
    // quote and the line end behind it): it lays out as no block the viewer would have to cut.
    const auto blankFrom = [&](int AFrom, int ATo) {
      for (int i = AFrom; i < ATo; ++i)
        if (!IsBlankInline(parent->Children[i])) return false;
      return true;
    };
    if ((!after.empty() && AFragment.ContextAfterNodeId == 0 && !blankFrom(to, count)) ||
        (!before.empty() && AFragment.ContextBeforeNodeId == 0 && !blankFrom(0, from)))
      return false;
    // Still short, the container gets its length from an empty paragraph beyond the context
    // (the viewer drops what stands past the context's text) rather than from further
    // paragraphs laid out only to be thrown away.
    if (!length.LongEnough(pieces, after, before)) {
      if (AFragment.ContextAfterNodeId != 0)
        after.push_back(RegionLengthPadding());
      else if (AFragment.ContextBeforeNodeId != 0)
        before.push_back(RegionLengthPadding());
    }
    html = JoinRegionPieces(pieces, after, before);
  } else {
    html = JoinRegionPieces(pieces, {}, {});
  }
  for (const THtmlNode* node = parent; node && node->Kind != HtmlViewer::hnDocument; node = node->Parent)
    html = HtmlViewer::BuildStartTagHtml(node) + html + HtmlViewer::BuildEndTagHtml(node);
  AFragment.Html = std::move(html);
  AFragment.FirstNodeId = ARegion.FirstTextId;
  AFragment.LastNodeId = ARegion.LastTextId;
  return true;
}

bool TVelHtmlDocumentModel::BuildLayoutFragmentHtml(std::uint64_t ABeforeNodeId, THtmlNode* ACaretNode,
    bool AParagraphBreak, std::string& AHtml) {
  AHtml.clear();
  if (!FDocument || !ACaretNode || ACaretNode->NodeId == 0) return false;
  THtmlNode* beforeNode = FDocument->FindNodeById(ABeforeNodeId);
  THtmlNode* beforeBlock = beforeNode ? EnclosingEditBlock(beforeNode) : nullptr;
  THtmlNode* caretBlock = EnclosingEditBlock(ACaretNode);
  if (!caretBlock) return false;
  THtmlNode* beforeCell = beforeNode ? EnclosingFragmentCell(beforeNode) : nullptr;
  THtmlNode* caretCell = EnclosingFragmentCell(ACaretNode);

  if (AParagraphBreak && !beforeBlock && caretCell && caretBlock->Parent == caretCell) {
    if (THtmlNode* previous = PreviousSiblingOf(caretBlock)) {
      beforeBlock = EnclosingEditBlock(previous);
      if (beforeBlock && beforeBlock->Parent == caretCell) beforeCell = caretCell;
    }
  }

  if (beforeCell || caretCell) {
    if (beforeCell != caretCell || !beforeBlock) return false;
    const bool split = AParagraphBreak && beforeBlock != caretBlock && beforeBlock->Parent == caretCell &&
                       caretBlock->Parent == caretCell && PreviousSiblingOf(caretBlock) == beforeBlock;
    const bool sameBlock = !AParagraphBreak && beforeBlock == caretBlock;
    if (!split && !sameBlock) return false;
    THtmlNode* table = EnclosingFragmentTable(caretCell);
    if (!table) return false;
    AHtml = WrapFragment(HtmlViewer::SerializeNodeHtml(table), table->Parent);
    return !AHtml.empty();
  }

  if (AParagraphBreak) {
    if (!beforeBlock)
      if (THtmlNode* previous = PreviousSiblingOf(caretBlock)) beforeBlock = EnclosingEditBlock(previous);
    if (beforeBlock && beforeBlock != caretBlock && beforeBlock->Parent == caretBlock->Parent &&
        PreviousSiblingOf(caretBlock) == beforeBlock)
      AHtml = WrapFragment(HtmlViewer::SerializeNodeHtml(beforeBlock) + HtmlViewer::SerializeNodeHtml(caretBlock),
          caretBlock->Parent);
  } else if (beforeBlock && beforeBlock == caretBlock) {
    AHtml = WrapFragment(HtmlViewer::SerializeNodeHtml(caretBlock), caretBlock->Parent);
  }
  return !AHtml.empty();
}

}  // namespace velRichEditor
