// The HTML of the blocks a paragraph or line break touched, so that the editor surface
// lays out only those (or the enclosing table) instead of the whole document.

#include "velRichEditor/Model/HtmlDocumentModel.h"

#include "HtmlViewer/Layout/LayoutSourceIds.h"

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

}  // namespace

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
