/*
 * Turns the editor's HTML into the two bodies of an outgoing message, one HTML and one plain text,
 * each parsed afresh from the string it is given. HtmlForSending edits the parsed tree from the
 * deepest elements upward and serialises what is left. PlainTextForSending walks its tree once
 * with TPlainTextWriter, which leaves the tree as it is. The writer gathers one open line at a
 * time; quote depth, indent and list marker are read when that line opens, so a line has to be
 * ended before any of them changes.
 */
#include "velRichEditor/Export/SendingHtml.h"

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Style/DefaultStyle.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace velRichEditor {

using HtmlViewer::THtmlNode;

namespace {

constexpr std::string_view kEditorAttributePrefix = "data-vel-";
// U+00A0 as its two UTF-8 bytes, which is why the writer compares and skips two chars for it.
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
// Deeper markup than this is written as its text only (a hostile quote cannot exhaust the stack).
constexpr int kMaximumTextDepth = 400;

// The marks count with the value "1" alone. With another value the element is ordinary content and
// merely loses the attribute in HtmlForSending.
bool IsEditorOnlyElement(const THtmlNode* ANode) {
  return ANode->Attr("data-vel-editor-placeholder") == "1" || ANode->Attr("data-vel-editor-scaffold") == "1";
}

// The elements below ARoot in document order, ancestors before their descendants.
std::vector<THtmlNode*> ElementsInOrder(THtmlNode* ARoot) {
  std::vector<THtmlNode*> elements;
  std::vector<THtmlNode*> stack{ARoot};
  while (!stack.empty()) {
    THtmlNode* node = stack.back();
    stack.pop_back();
    if (node->IsElement()) elements.push_back(node);
    // Children are pushed last to first so that the first one is popped first: an element r with
    // the children a (holding b) and c gives r, a, b, c. The explicit stack keeps deep markup from
    // using up call depth.
    for (int i = node->Children.Count() - 1; i >= 0; --i) stack.push_back(node->Children[i]);
  }
  return elements;
}

// An empty style counts as blank, and so does " ; ;".
bool IsBlankStyle(const std::string& AStyle) {
  for (char c : AStyle)
    if (c != ' ' && c != ';' && c != '\t') return false;
  return true;
}

// Moves the children of ANode into its parent at its place, then removes it.
void UnwrapElement(THtmlNode* ANode) {
  THtmlNode* parent = ANode->Parent;
  if (!parent) return;
  int index = parent->Children.IndexOf(ANode);
  if (index < 0) return;
  // The children go in behind ANode in their old order, and ANode is deleted afterwards. With [a,
  // span, b] and the span holding x and y, index starts at 1, x goes to 2 and y to 3, and deleting
  // the span leaves [a, x, y, b].
  for (std::unique_ptr<THtmlNode>& child : ANode->Children.TakeAll()) parent->InsertChild(++index, std::move(child));
  parent->Children.Delete(parent->Children.IndexOf(ANode));
  parent->SyntaxModified = true;
}

// Takes the element out with its whole subtree, so no pointer to a node below it may be used
// afterwards. HtmlForSending keeps to this by visiting descendants first.
void RemoveElement(THtmlNode* ANode) {
  THtmlNode* parent = ANode->Parent;
  if (!parent) return;
  const int index = parent->Children.IndexOf(ANode);
  if (index < 0) return;
  parent->Children.Delete(index);
  parent->SyntaxModified = true;
}

// ---------------------------------------------------------------------------------------
// Plain text

// How an element's text treats white space (CSS Text 3 §3): collapsed, or kept with its
// line breaks (pre-line), or kept whole (pre, pre-wrap).
enum TWhiteSpace : uint8_t { wsCollapse, wsPreLine, wsPre };

// Looks at the tag and the inline style, nothing else. Blanks are dropped and letters lowered
// first, so "White-Space : PRE" is found like "white-space:pre". The three preformatted tags
// answer before their style is read.
TWhiteSpace WhiteSpaceOf(const THtmlNode* ANode, TWhiteSpace AInherited) {
  if (ANode->IsTag("pre") || ANode->IsTag("textarea") || ANode->IsTag("listing")) return wsPre;
  std::string style;
  for (char c : ANode->Attr("style"))
    if (c != ' ' && c != '\t') style += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  // The last declaration counts, as a later one overrides an earlier one in CSS.
  const size_t at = style.rfind("white-space:");
  if (at == std::string::npos) return AInherited;
  const std::string_view value = std::string_view(style).substr(at + 12);
  // "pre-line" has to be tested before the bare "pre", which is a prefix of it and would keep the
  // blanks as well.
  if (value.substr(0, 8) == "pre-line") return wsPreLine;
  if (value.substr(0, 8) == "pre-wrap" || value.substr(0, 3) == "pre" || value.substr(0, 12) == "break-spaces") return wsPre;
  if (value.substr(0, 6) == "normal" || value.substr(0, 6) == "nowrap") return wsCollapse;
  // A value not listed here, such as "inherit", leaves the parent's mode in force.
  return AInherited;
}

// The address a link's text is followed by: empty for one inside the document or the
// message (a fragment, a "cid:" picture), for a script, and where the text says it already.
std::string LinkAddressToWrite(const THtmlNode* AAnchor) {
  std::string address = AAnchor->Attr("href");
  std::string lower;
  for (char c : address) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  if (address.empty() || address[0] == '#' || lower.rfind("cid:", 0) == 0 || lower.rfind("javascript:", 0) == 0 ||
      lower.rfind("data:", 0) == 0)
    return {};
  std::string text;
  std::vector<const THtmlNode*> stack{AAnchor};
  while (!stack.empty()) {
    const THtmlNode* node = stack.back();
    stack.pop_back();
    // Blanks are left out of the gathered text, so an address that was wrapped or padded inside
    // the link still equals its href.
    if (node->IsText())
      for (char c : node->Text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') text += c;
    for (int i = node->Children.Count() - 1; i >= 0; --i) stack.push_back(node->Children[i]);
  }
  // A mail link is written without its scheme, the seven characters of "mailto:".
  const std::string bare = lower.rfind("mailto:", 0) == 0 ? address.substr(7) : address;
  std::string textLower;
  for (char c : text) textLower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  std::string bareLower;
  for (char c : bare) bareLower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  // Compared without regard to ASCII case, and against the address with and without "mailto:", so
  // a link that shows its own address is not written twice.
  if (textLower == bareLower || textLower == lower) return {};
  return bare;
}

class TPlainTextWriter {
public:
  explicit TPlainTextWriter(const TPlainTextQuoteComments& AQuote) : FQuote(AQuote) {}

  // Handles one node and recurses through WriteChildren, which raises ADepth by one for each tree
  // level. Every branch for a block ends the open line before it touches the quote depth, the list
  // stack or the marker.
  void Write(const THtmlNode* ANode, int ADepth) {
    if (ANode->IsText()) {
      AppendText(ANode->Text);
      return;
    }
    if (ANode->Kind == HtmlViewer::hnComment) {
      if (!FQuote.Start.empty() && ANode->Text == FQuote.Start) {
        EndLine(false);
        ++FQuoteDepth;
        // Counted apart from FQuoteDepth so that an end comment closes just what a start comment
        // opened. A stray end comment inside a blockquote would otherwise take away the
        // blockquote's own level.
        ++FCommentQuotes;
      } else if (!FQuote.End.empty() && ANode->Text == FQuote.End && FCommentQuotes > 0) {
        EndLine(false);
        --FQuoteDepth;
        --FCommentQuotes;
      }
      return;
    }
    if (!ANode->IsElement()) {
      WriteChildren(ANode, ADepth);
      return;
    }
    const std::string& tag = ANode->TagName;
    if (tag == "head" || tag == "script" || tag == "style" || tag == "title" || tag == "template" ||
        IsEditorOnlyElement(ANode))
      return;
    if (ADepth > kMaximumTextDepth) {
      // From here down an explicit stack replaces the recursion, so the call depth stays bounded
      // however deep the tree is.
      std::vector<const THtmlNode*> stack{ANode};
      while (!stack.empty()) {
        const THtmlNode* node = stack.back();
        stack.pop_back();
        if (node->IsText()) AppendText(node->Text);
        for (int i = node->Children.Count() - 1; i >= 0; --i) stack.push_back(node->Children[i]);
      }
      return;
    }
    if (tag == "br") {
      EndLine(true);
      return;
    }
    if (tag == "ul" || tag == "ol") {
      EndLine(false);
      int start = 1;
      if (tag == "ol") {
        const std::string value = ANode->Attr("start");
        char* end = nullptr;
        const long parsed = value.empty() ? 1 : std::strtol(value.c_str(), &end, 10);
        // The pointer stays null without a start value and must otherwise reach the end of the
        // string: "3" starts at 3, "3a" at 1.
        if (end != nullptr && *end == '\0') start = static_cast<int>(parsed);
      }
      FLists.push_back({tag == "ol", start});
      WriteChildren(ANode, ADepth);
      FLists.pop_back();
      EndLine(false);
      return;
    }
    if (tag == "li") {
      EndLine(false);
      FMarker.clear();
      if (!FLists.empty()) {
        TList& list = FLists.back();
        FMarker = list.Ordered ? std::to_string(list.Next++) + ". " : std::string("- ");
      } else {
        FMarker = "- ";
      }
      // The outermost list is not indented: levels 1, 2 and 3 give 0, 2 and 4 blanks.
      FIndent = FLists.empty() ? 0 : 2 * (static_cast<int>(FLists.size()) - 1);
      // The marker waits for the first line of the item to open, so an item that writes nothing
      // leaves no lone marker behind.
      FMarkerPending = true;
      WriteChildren(ANode, ADepth);
      EndLine(false);
      FMarkerPending = false;
      FMarker.clear();
      return;
    }
    if (tag == "blockquote") {
      EndLine(false);
      ++FQuoteDepth;
      WriteChildren(ANode, ADepth);
      EndLine(false);
      --FQuoteDepth;
      return;
    }
    if (tag == "td" || tag == "th") {
      // The tab goes before every cell but the first of the row. AppendRaw opens the line when
      // needed, so an empty first cell still counts: "" and "b" give a tab followed by "b".
      if (FCellInRow) AppendRaw("\t");
      FCellInRow = true;
      WriteChildren(ANode, ADepth);
      return;
    }
    if (tag == "tr") {
      EndLine(false);
      FCellInRow = false;
      WriteChildren(ANode, ADepth);
      EndLine(false);
      FCellInRow = false;
      return;
    }
    const bool block = HtmlViewer::IsBlockLevelTag(tag) || tag == "hr";
    if (block) EndLine(false);
    // Taken after the line before the block was ended, so an unchanged count means that the block
    // itself wrote nothing.
    const size_t linesBefore = FLines.size();
    const TWhiteSpace outer = FWhiteSpace;
    FWhiteSpace = WhiteSpaceOf(ANode, outer);
    WriteChildren(ANode, ADepth);
    FWhiteSpace = outer;
    if (tag == "a") {
      const std::string address = LinkAddressToWrite(ANode);
      if (!address.empty()) {
        // The address is set off by one blank, and the link text's own trailing blank serves as
        // that one if there is one.
        if (FLineOpen && !FLastWasSpace) AppendRaw(" ");
        AppendRaw("<" + address + ">");
      }
    }
    if (!block) return;
    // The editor's empty paragraph (a caret placeholder only) is an empty line.
    const bool empty = linesBefore == FLines.size() && !FLineOpen;
    // Write skips the placeholder itself, so its paragraph looks empty; finding the mark below it
    // forces the empty line. A block that is empty without a placeholder writes no line.
    EndLine(empty && HoldsPlaceholder(ANode));
  }

  // Ends the last line, drops trailing lines that are empty or hold nothing but quote marks, and
  // puts "\r\n" between the lines, so none follows the last one.
  std::string Result() {
    EndLine(false);
    while (!FLines.empty() && IsQuotePrefixOnly(FLines.back())) FLines.pop_back();
    std::string text;
    for (size_t i = 0; i < FLines.size(); ++i) {
      if (i > 0) text += "\r\n";
      text += FLines[i];
    }
    return text;
  }

private:
  struct TList {
    bool Ordered = false;
    int Next = 1;
  };

  void WriteChildren(const THtmlNode* ANode, int ADepth) {
    for (int i = 0; i < ANode->Children.Count(); ++i) Write(ANode->Children[i], ADepth + 1);
  }
  static bool HoldsPlaceholder(const THtmlNode* ANode) {
    std::vector<const THtmlNode*> stack{ANode};
    while (!stack.empty()) {
      const THtmlNode* node = stack.back();
      stack.pop_back();
      if (node != ANode && node->IsElement() && node->Attr("data-vel-editor-placeholder") == "1") return true;
      for (int i = 0; i < node->Children.Count(); ++i) stack.push_back(node->Children[i]);
    }
    return false;
  }
  static bool IsQuotePrefixOnly(const std::string& ALine) {
    for (char c : ALine)
      if (c != '>' && c != ' ') return false;
    return true;
  }

  // Opens a line with its quote marks, indent and marker, in that order. The first line of an item
  // gets the marker and later ones as many blanks: "10. " is followed by lines set in by four.
  // FLastWasSpace starts as true so that collapsible blanks at the start of a line are dropped.
  void StartLineIfNeeded() {
    if (FLineOpen) return;
    FLineOpen = true;
    FLine.clear();
    for (int i = 0; i < FQuoteDepth; ++i) FLine += '>';
    if (FQuoteDepth > 0) FLine += ' ';
    FLine.append(static_cast<size_t>(FIndent), ' ');
    if (!FMarker.empty()) FLine += FMarkerPending ? FMarker : std::string(FMarker.size(), ' ');
    FMarkerPending = false;
    FLineHasText = false;
    FLastWasSpace = true;
  }
  void AppendRaw(std::string_view AText) {
    StartLineIfNeeded();
    FLine += AText;
    FLineHasText = true;
    FLastWasSpace = false;
  }
  // Appends text by the current white-space mode. FLastWasSpace outlives the call, so blanks
  // collapse across text nodes too: "a " followed by " b" gives "a b".
  void AppendText(std::string_view AText) {
    for (size_t i = 0; i < AText.size(); ++i) {
      const char c = AText[i];
      if (FWhiteSpace != wsCollapse && (c == '\n' || c == '\r')) {
        // A preformatted line break ends the line (CR LF counts once).
        if (c == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n') ++i;
        EndLine(true);
        continue;
      }
      if (FWhiteSpace == wsPre && (c == ' ' || c == '\t')) {
        StartLineIfNeeded();
        FLine += c;
        FLastWasSpace = false;
        FLineHasText = true;
        continue;
      }
      const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
      if (space) {
        // A collapsible blank opens no line, so the white space between two block tags writes
        // nothing.
        if (!FLineOpen || FLastWasSpace) continue;
        FLine += ' ';
        FLastWasSpace = true;
        continue;
      }
      if (AText.compare(i, kNoBreakSpace.size(), kNoBreakSpace) == 0) {
        StartLineIfNeeded();
        FLine += ' ';
        // A no-break space becomes an ordinary blank but does not count as collapsible, so several
        // in a row all stay.
        FLastWasSpace = false;
        FLineHasText = true;
        // The loop's own step adds the last byte.
        i += kNoBreakSpace.size() - 1;
        continue;
      }
      StartLineIfNeeded();
      FLine += c;
      FLastWasSpace = false;
      FLineHasText = true;
    }
  }
  // Ends the current line; AForce writes an empty one too (a line break on its own).
  void EndLine(bool AForce) {
    if (!FLineOpen) {
      if (!AForce) return;
      StartLineIfNeeded();
    }
    // Trailing blanks go when the last one was collapsible. After a preformatted or no-break blank
    // FLastWasSpace is false and the line keeps its end.
    while (FLineHasText && !FLine.empty() && FLine.back() == ' ' && FLastWasSpace) {
      FLine.pop_back();
      FLastWasSpace = !FLine.empty() && FLine.back() == ' ';
    }
    if (FLineHasText || AForce) {
      // A forced line without text keeps its marks but not the blank behind them: "> " is written
      // as ">".
      if (!FLineHasText) {
        while (!FLine.empty() && FLine.back() == ' ') FLine.pop_back();
      }
      FLines.push_back(FLine);
    }
    FLineOpen = false;
    FLine.clear();
    FLineHasText = false;
  }

  std::vector<std::string> FLines;
  std::string FLine;
  bool FLineOpen = false;
  bool FLineHasText = false;
  bool FLastWasSpace = true;
  std::vector<TList> FLists;
  std::string FMarker;
  bool FMarkerPending = false;
  int FIndent = 0;
  int FQuoteDepth = 0;
  bool FCellInRow = false;
  // The struct is copied, but its views still point at the caller's characters, which must outlive
  // the writer.
  const TPlainTextQuoteComments FQuote;
  // Quote levels opened by a quote comment and not yet closed.
  int FCommentQuotes = 0;
  TWhiteSpace FWhiteSpace = wsCollapse;
};

}  // namespace

// Input that yields no document comes back unchanged.
std::string HtmlForSending(std::string_view AEditingHtml) {
  std::unique_ptr<HtmlViewer::THtmlDomDocument> document = HtmlViewer::ParseHtmlDocument(AEditingHtml);
  if (!document || !document->Root()) return std::string(AEditingHtml);
  std::vector<THtmlNode*> elements = ElementsInOrder(document->Root());
  // Descendants first, so that an element sees its children as they go out.
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    THtmlNode* node = *it;
    // Everything below the element has been handled by now, so removing the subtree leaves no
    // pointer that the loop still needs.
    if (IsEditorOnlyElement(node)) {
      RemoveElement(node);
      continue;
    }
    // The names are copied first because removing an attribute while looping over the list would
    // disturb the loop.
    std::vector<std::string> editorNames;
    for (const auto& attribute : node->Attributes)
      if (attribute.Name.size() >= kEditorAttributePrefix.size() &&
          std::string_view(attribute.Name).substr(0, kEditorAttributePrefix.size()) == kEditorAttributePrefix)
        editorNames.push_back(attribute.Name);
    for (const std::string& name : editorNames) document->RemoveAttribute(node, name);
    if (!node->IsTag("span")) continue;
    if (node->Attributes.Count() == 1 && node->Attributes.Has("style") && IsBlankStyle(node->Attributes.Value("style")))
      document->RemoveAttribute(node, "style");
    // Inner spans went first, so a span that held just empty spans is empty itself by now and goes
    // too, whatever attributes it has.
    if (node->Children.Empty())
      RemoveElement(node);
    else if (node->Attributes.Empty())
      UnwrapElement(node);
  }
  return document->ToHtmlForExport();
}

std::string PlainTextForSending(std::string_view AEditingHtml, const TPlainTextQuoteComments& AQuote) {
  std::unique_ptr<HtmlViewer::THtmlDomDocument> document = HtmlViewer::ParseHtmlDocument(AEditingHtml);
  if (!document || !document->Root()) return {};
  TPlainTextWriter writer(AQuote);
  writer.Write(document->Root(), 0);
  return writer.Result();
}

}  // namespace velRichEditor
