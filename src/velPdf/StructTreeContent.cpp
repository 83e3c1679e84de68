// The structure tree's questions about page content: text, areas, hit tests and free
// marked-content identifiers.
#include <algorithm>
#include <cmath>
#include <limits>

#include "velPdf/Content.h"
#include "velPdf/Document.h"
#include "velPdf/StructTree.h"

namespace velPdf {

namespace {

// Works out which text and graphics a page paints under each marked-content identifier and relates
// them to structure elements. PageContent fills a per-page cache from two sources: the text
// extractor supplies characters with their boxes, then StructGfxWalker interprets the page's
// content stream for paths and images. Both write into the same entries, keyed by owner and MCID.
// The text, bounds, hit-test and NextMcid queries read through this cache, so a changed page needs
// InvalidateContent before they can see the change.
constexpr int StructWalkMaxDepth = 12;
// Each run of a content stream costs its bytes and this much more, so that a form drawn
// many times on every level cannot multiply the walk beyond the page budget.
constexpr size_t StructWalkRunCost = 1024;

// The owner fills the upper 32 bits and the MCID the lower 32; owner 0 is the page's own content,
// any other owner a form's object number. The cast through uint32_t stops a negative MCID from
// spreading its sign into the owner bits. Owner 1 with MCID 3 gives 4294967296 + 3 = 4294967299.
int64_t StructContentKey(int32_t AOwner, int32_t AMcid) { return (int64_t(AOwner) << 32) | int64_t(uint32_t(AMcid)); }

// What q saves and Q restores. The current path and MCID stay outside it, because neither is part
// of the PDF graphics state.
struct StructGfxState {
    TpdfMatrix Ctm;
};

// Follows a content stream for the areas painted inside marked-content sequences.
class StructGfxWalker {
public:
    StructGfxWalker(TpdfDocument* ADoc, TpdfStructPageContent* APage) : FDoc(ADoc), FPage(APage) {}
    void Run(const TBytes& AData, TpdfDict* AResources);

private:
    void AddPoint(double X, double Y)
    {
        // Points are transformed as they are added, so a later change of the matrix does not move
        // a path that is already under construction.
        TpdfPoint p = FState.Ctm.Apply(X, Y);
        FPath.Include(TpdfRect::Create(p.X, p.Y, p.X, p.Y));
    }
    void Paint(const TpdfRect& R)
    {
        // Painting outside an MCID sequence belongs to no element and is dropped. operator[]
        // creates a missing entry, so a sequence with graphics but no text gets a key too.
        if (FMcid >= 0)
            FPage->Entries[StructContentKey(FOwner, FMcid)].Include(R);
    }
    TpdfRect UnitSquare() const { return FState.Ctm.ApplyRect(TpdfRect::Create(0, 0, 1, 1)); }
    void RunForm(TpdfStream* AForm, bool AIndirect, int32_t ANum, TpdfDict* AResources);

    TpdfDocument* FDoc;
    TpdfStructPageContent* FPage;
    int FDepth = 0;
    // One budget for the whole walk: nested forms draw on the same amount as the page, and nothing
    // refills it.
    size_t FBudget = PdfMaxInterpretedContent;
    StructGfxState FState;
    std::vector<StructGfxState> FStack;
    int32_t FMcid = -1;
    int32_t FOwner = 0;
    TpdfStructContentEntry FPath; // only its box is used
};

void StructGfxWalker::Run(const TBytes& AData, TpdfDict* AResources)
{
    // The page enters with depth 0 and each nested form one deeper, so twelve levels of forms are
    // followed. A deeper one is skipped silently, which also ends the recursion of a form that
    // draws itself.
    if (FDepth > StructWalkMaxDepth)
        return;
    size_t cost = AData.size() + StructWalkRunCost;
    if (cost > FBudget) {
        FBudget = 0;
        throw EpdfError("mehr als " + std::to_string(PdfMaxInterpretedContent >> 20) + " MiB Inhalt");
    }
    FBudget -= cost;
    ++FDepth;
    // Lowers the depth on every way out, including an exception from a nested form.
    struct DepthGuard {
        int& Depth;
        ~DepthGuard() { --Depth; }
    } guard{FDepth};
    TpdfContentParser parser(AData);
    // Local to this run, so an EMC inside a form cannot close a sequence that its caller opened.
    std::vector<std::pair<int32_t, int32_t>> marked;
    TpdfDict* xobjects = AResources ? FDoc->DictDict(AResources, "XObject") : nullptr;
    std::string op;
    while (parser.Next(op)) {
        auto n = [&](int i) { return parser.Number(i, 0); };
        if (op == "q") {
            FStack.push_back(FState);
        } else if (op == "Q") {
            if (!FStack.empty()) {
                FState = FStack.back();
                FStack.pop_back();
            }
        } else if (op == "cm") {
            // The new matrix goes on the left because it applies first. With a current scale of 2,
            // a cm that shifts x by 10 sends x = 0 to 10 and then to 20.
            FState.Ctm = TpdfMatrix::Create(n(0), n(1), n(2), n(3), n(4), n(5)).Multiply(FState.Ctm);
        } else if (op == "m" || op == "l") {
            AddPoint(n(0), n(1));
        } else if (op == "c") {
            // A Bézier curve stays inside the hull of its control points, so including them gives
            // a box that encloses the curve, though sometimes a larger one.
            AddPoint(n(0), n(1));
            AddPoint(n(2), n(3));
            AddPoint(n(4), n(5));
        } else if (op == "v" || op == "y") {
            AddPoint(n(0), n(1));
            AddPoint(n(2), n(3));
        } else if (op == "re") {
            double x = n(0), y = n(1), w = n(2), h = n(3);
            // All four corners are needed: under a rotating or skewing matrix two opposite ones
            // would not span the transformed rectangle.
            AddPoint(x, y);
            AddPoint(x + w, y);
            AddPoint(x + w, y + h);
            AddPoint(x, y + h);
        } else if (op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" || op == "b" || op == "b*") {
            if (FPath.BoxValid)
                Paint(FPath.Box);
            FPath.BoxValid = false;
        } else if (op == "n") {
            // n ends a path without painting it, as is usual after setting a clip, so its box must
            // not reach the next painted path.
            FPath.BoxValid = false;
        } else if (op == "BI") {
            // An image fills the unit square of its user space; the current matrix gives it its
            // place and size on the page.
            Paint(UnitSquare());
        } else if (op == "Do") {
            if (!xobjects)
                continue;
            TpdfObject* entry = xobjects->Get(parser.Name(0));
            TpdfStream* x = FDoc->ResolveStream(entry);
            if (!x)
                continue;
            std::string subtype = FDoc->ResolveName(x->Dict()->Get("Subtype"));
            if (subtype == "Image")
                Paint(UnitSquare());
            else if (subtype == "Form") {
                TpdfRef* ref = PdfAs<TpdfRef>(entry);
                RunForm(x, ref != nullptr, ref ? ref->Num() : 0, AResources);
            }
        } else if (op == "BDC" || op == "BMC") {
            // Pushed for BMC and for a BDC without MCID as well, so that each EMC finds its
            // partner. Such a sequence leaves FMcid as it is, and what it paints counts for the
            // enclosing MCID.
            marked.emplace_back(FMcid, FOwner);
            if (op == "BDC" && parser.Operands().size() >= 2) {
                TpdfObject* props = parser.Operands()[1].get();
                TpdfDict* pd = PdfAs<TpdfDict>(props);
                // The property list is either written inline or is a name to look up in the
                // Properties of the resources.
                if (!pd && PdfAs<TpdfName>(props) && AResources)
                    if (TpdfDict* all = FDoc->DictDict(AResources, "Properties"))
                        pd = FDoc->DictDict(all, PdfAs<TpdfName>(props)->Value());
                if (pd)
                    if (TpdfNumber* m = PdfAs<TpdfNumber>(FDoc->Resolve(pd->Get("MCID")))) {
                        double t = std::trunc(m->Value());
                        // The range check comes before the cast, since converting a double that
                        // does not fit into int32_t is undefined behaviour. NaN fails both
                        // comparisons and leaves FMcid unchanged.
                        if (t >= -2147483648.0 && t <= 2147483647.0)
                            FMcid = static_cast<int32_t>(t);
                    }
            }
        } else if (op == "EMC") {
            if (!marked.empty()) {
                std::tie(FMcid, FOwner) = marked.back();
                marked.pop_back();
            }
        }
    }
}

void StructGfxWalker::RunForm(TpdfStream* AForm, bool AIndirect, int32_t ANum, TpdfDict* AResources)
{
    StructGfxState saved = FState;
    int32_t savedMcid = FMcid, savedOwner = FOwner;
    TpdfDict* d = AForm->Dict();
    FState.Ctm = TpdfMatrix::FromArray(FDoc->DictArray(d, "Matrix")).Multiply(FState.Ctm);
    // A form with its own StructParents numbers its MCIDs independently, so its object number
    // becomes the owner and the caller's sequence no longer applies. Other forms go on painting
    // into the sequence around the Do.
    if (AIndirect && d->Has("StructParents")) {
        FOwner = ANum;
        FMcid = -1;
    }
    TpdfDict* res = FDoc->DictDict(d, "Resources");
    // Puts matrix, MCID and owner back even when Run throws or the form leaves sequences open.
    struct RestoreGuard {
        StructGfxWalker& W;
        StructGfxState S;
        int32_t M, O;
        ~RestoreGuard()
        {
            W.FState = S;
            W.FMcid = M;
            W.FOwner = O;
        }
    } restore{*this, saved, savedMcid, savedOwner};
    // A form without Resources falls back on those of the stream that draws it.
    Run(FDoc->StreamData(AForm), res ? res : AResources);
}

bool StructIsBreak(char32_t C) { return C == U' ' || C == U'\n' || C == U'\r'; }

void StructAppendPiece(std::string& AText, const std::string& APiece)
{
    if (APiece.empty())
        return;
    if (!AText.empty()) {
        char last = AText.back();
        // Four bytes hold the longest UTF-8 sequence, so the first character is complete without
        // decoding the whole piece. A space is added only where neither side has a break: "ab" and
        // "cd" give "ab cd".
        char32_t first = PdfUtf8ToCodePoints(APiece.substr(0, 4)).front();
        if (last != ' ' && last != '\n' && last != '\r' && !StructIsBreak(first))
            AText += ' ';
    }
    AText += APiece;
}

size_t StructCodePointCount(const std::string& AText) { return PdfUtf8ToCodePoints(AText).size(); }

} // namespace

void TpdfStructContentEntry::Include(const TpdfRect& R)
{
    // The first rectangle replaces the default box; merging with it would pull the origin into the
    // result.
    if (!BoxValid) {
        Box = R;
        BoxValid = true;
        return;
    }
    Box = TpdfRect::Create(std::min(Box.Left, R.Left), std::min(Box.Bottom, R.Bottom), std::max(Box.Right, R.Right), std::max(Box.Top, R.Top));
}

TpdfStructPageContent* TpdfStructTree::PageContent(int32_t APageIndex)
{
    auto it = FContent.find(APageIndex);
    if (it != FContent.end())
        return it->second.get();
    // Stored before the analysis starts, so a page that fails or does not exist is cached as well
    // and is not tried again on each query. The map holds pointers, so the returned address
    // survives later insertions.
    TpdfStructPageContent* page = (FContent[APageIndex] = std::make_unique<TpdfStructPageContent>()).get();
    if (APageIndex < 0 || APageIndex >= FDocument->PageCount())
        return page;
    try {
        TpdfPage* p = FDocument->GetPage(APageIndex);
        {
            TpdfTextExtractor extractor(FDocument);
            std::unique_ptr<TpdfPageText> text = extractor.Extract(p);
            for (const TpdfTextChar& c : text->Chars()) {
                if (c.MCID < 0 || c.Artifact)
                    continue;
                TpdfStructContentEntry& e = page->Entries[StructContentKey(c.MCOwner, c.MCID)];
                e.Chars.push_back(c);
                e.Include(c.Quad.Bounds());
            }
        }
        StructGfxWalker walker(FDocument, page);
        walker.Run(p->ContentData(), p->Resources());
    } catch (const std::exception& e) {
        // Entries gathered before the failure stay, so text remains available when only the
        // graphics walk fails.
        FWarnings.push_back("Seite " + std::to_string(APageIndex + 1) + ": Inhalt nicht auswertbar (" + e.what() + ").");
    }
    return page;
}

std::vector<int64_t> TpdfStructTree::ContentKeys(int32_t APageIndex)
{
    std::vector<int64_t> keys;
    for (const auto& [key, entry] : PageContent(APageIndex)->Entries)
        keys.push_back(key);
    return keys; // the map is already ascending
}

std::string TpdfStructTree::ContentText(int32_t APageIndex, int32_t AMcid, int32_t AOwner)
{
    auto& entries = PageContent(APageIndex)->Entries;
    auto it = entries.find(StructContentKey(AOwner, AMcid));
    if (it == entries.end())
        return {};
    TpdfStructContentEntry& e = it->second;
    if (!e.TextDone) {
        // The text is put together on the first request and kept, since many callers need only the
        // boxes.
        e.Text = e.Chars.empty() ? std::string() : TpdfPageText::FromChars(e.Chars)->Text();
        e.TextDone = true;
    }
    return e.Text;
}

TpdfRect TpdfStructTree::ContentBounds(int32_t APageIndex, int32_t AMcid, int32_t AOwner)
{
    auto& entries = PageContent(APageIndex)->Entries;
    auto it = entries.find(StructContentKey(AOwner, AMcid));
    if (it == entries.end() || !it->second.BoxValid)
        return {};
    return it->second.Box;
}

void TpdfStructTree::GatherElementText(const TpdfStructElement* AElement, int AMaxLength, std::string& AText)
{
    // Checked only on entering an element, so the last pieces may overshoot the limit; ElementText
    // makes the exact cut.
    if (AMaxLength >= 1 && StructCodePointCount(AText) >= static_cast<size_t>(AMaxLength))
        return;
    // ActualText replaces everything below the element, even when it is empty; the flag decides,
    // not the string.
    if (!AElement->IsRoot() && AElement->HasActualText()) {
        StructAppendPiece(AText, AElement->ActualText());
        return;
    }
    for (const auto& k : AElement->FKids) {
        if (k->Kind() == skElement && k->Element())
            GatherElementText(k->Element(), AMaxLength, AText);
        else if (k->Kind() == skContent)
            StructAppendPiece(AText, ContentText(k->PageIndex(), k->Mcid(), k->Owner()));
    }
}

std::string TpdfStructTree::ElementText(const TpdfStructElement* AElement, int AMaxLength)
{
    std::string text;
    if (!AElement)
        return text;
    GatherElementText(AElement, AMaxLength, text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += ' ';
            ++i;
        } else if (text[i] == '\n') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    if (AMaxLength > 0) {
        // Cut by code points, not bytes, so that no UTF-8 sequence is split.
        std::u32string cps = PdfUtf8ToCodePoints(out);
        if (cps.size() > static_cast<size_t>(AMaxLength)) {
            std::string cut;
            for (int i = 0; i < AMaxLength; ++i)
                PdfAppendUtf8(cut, cps[i]);
            PdfAppendUtf8(cut, U'\u2026');
            return cut;
        }
    }
    return out;
}

void TpdfStructTree::GatherElementBounds(const TpdfStructElement* AElement, int32_t APageIndex, TpdfStructContentEntry& ABox)
{
    for (const auto& k : AElement->FKids) {
        if (k->Kind() == skElement) {
            if (k->Element())
                GatherElementBounds(k->Element(), APageIndex, ABox);
        } else if (k->PageIndex() == APageIndex) {
            if (k->Kind() == skContent) {
                TpdfRect r = ContentBounds(APageIndex, k->Mcid(), k->Owner());
                // Content without a box comes back as an empty rectangle and must not count, while
                // a horizontal line with zero height does.
                if (r.Width() > 0 || r.Height() > 0)
                    ABox.Include(r);
            } else if (TpdfDict* d = FDocument->ResolveDict(FDocument->GetObject(k->ObjNum()))) {
                if (d->Has("Rect"))
                    ABox.Include(TpdfRect::FromArray(FDocument->DictArray(d, "Rect"), TpdfRect()));
            }
        }
    }
}

TpdfRect TpdfStructTree::ElementBounds(const TpdfStructElement* AElement, int32_t APageIndex)
{
    TpdfStructContentEntry box;
    if (AElement)
        GatherElementBounds(AElement, APageIndex, box);
    return box.BoxValid ? box.Box : TpdfRect();
}

// Of all content boxes on the page that contain the point, the smallest wins, so a word inside a
// large background is found first. Equal areas keep the element that AllElements lists earlier.
TpdfStructElement* TpdfStructTree::ElementAt(int32_t APageIndex, const TpdfPoint& P)
{
    double best = std::numeric_limits<double>::max();
    TpdfStructElement* result = nullptr;
    for (TpdfStructElement* e : AllElements())
        for (const auto& k : e->FKids) {
            if (k->Kind() != skContent || k->PageIndex() != APageIndex)
                continue;
            TpdfRect r = ContentBounds(APageIndex, k->Mcid(), k->Owner()).Inflate(0.5);
            if (!r.Contains(P))
                continue;
            double area = std::max(r.Width(), 0.01) * std::max(r.Height(), 0.01);
            if (area < best) {
                best = area;
                result = e;
            }
        }
    return result;
}

int32_t TpdfStructTree::NextMcid(int32_t APageIndex, int32_t AOwner)
{
    // Takes the highest MCID known from the tree or found in the page content, plus one: 0, 1 and
    // 5 give 6, and nothing at all gives 0. Gaps are not filled. 64 bits keep the addition from
    // overflowing at the top of the int32_t range.
    int64_t m = -1;
    auto it = FMaxMcid.find(PairKey(APageIndex, AOwner));
    if (it != FMaxMcid.end())
        m = it->second;
    for (int64_t key : ContentKeys(APageIndex))
        if (static_cast<int32_t>(key >> 32) == AOwner)
            m = std::max<int64_t>(m, static_cast<int32_t>(static_cast<uint32_t>(key & 0xFFFFFFFF)));
    return static_cast<int32_t>(std::min<int64_t>(m + 1, 2147483647));
}

void TpdfStructTree::InvalidateContent(int32_t APageIndex)
{
    if (APageIndex < 0)
        FContent.clear();
    else
        FContent.erase(APageIndex);
}

}
