/*
 * Reads the AcroForm tree into flat field records, writes new values with matching appearance
 * streams, and can turn the widgets into plain page content. A read walks from /Fields down,
 * laying each node's entries over those of its parent, and completes a record at each terminal
 * node with its widgets and their pages. The set operations look up one field by name, write /V or
 * /AS into its dictionaries and draw the widgets' /AP where needed. Records point into the
 * document's own dictionaries, so they are usable only while the document lives. Flattening takes
 * away the AcroForm, so filling has to come before it.
 */
#include "velPdf/Draw/Forms.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "Core/Utf8.h"
#include "velPdf/Content.h"
#include "velPdf/Document.h"
#include "velPdf/Draw/Canvas.h"
#include "velPdf/Draw/WriterFonts.h"
#include "velPdf/Filters.h"

namespace velPdf {

namespace {

// Bounds the recursion of both tree walks. Depth starts at 0 and is tested with >, so nodes at
// depths 0 to 32 are read and deeper ones are passed over without an error.
constexpr int KMaxFieldDepth = 32;

// Process-wide counters for PdfFormWork. They guard no other data, so relaxed ordering is enough.
std::atomic<int64_t> GFormsPageMaps{0};
std::atomic<int64_t> GFormsAnnotItems{0};

// The clamp comes before the cast because converting a double outside the int32_t range is
// undefined: 1e12 gives 2147483647. Halves follow the current rounding mode, by default to the
// even neighbour, so 2.5 gives 2.
int32_t FormsRound(double AValue) { return static_cast<int32_t>(std::nearbyint(std::clamp(AValue, -2147483648.0, 2147483647.0))); }

bool FormsSameName(const std::string& A, const std::string& B)
{
    return A.size() == B.size() && Velmora::Core::AsciiLowerCase(A) == Velmora::Core::AsciiLowerCase(B);
}

// Pages of the annotations, from one walk over every page's /Annots: by the object number
// an item refers to, and by the dictionary it resolves to; the first page wins.
class TFormsWidgetPages {
public:
    explicit TFormsWidgetPages(TpdfDocument* ADocument)
    {
        GFormsPageMaps.fetch_add(1, std::memory_order_relaxed);
        const int count = ADocument->PageCount();
        for (int p = 0; p < count; ++p) {
            TpdfArray* annots = ADocument->GetPage(p)->Annotations(false);
            if (!annots)
                continue;
            GFormsAnnotItems.fetch_add(annots->Count(), std::memory_order_relaxed);
            for (int i = 0; i < annots->Count(); ++i) {
                TpdfObject* item = annots->Items(i);
                // emplace keeps an entry that is already there. As pages are walked in ascending
                // order, the lowest page index stays for each key.
                if (auto* r = PdfAs<TpdfRef>(item))
                    FByNum.emplace(r->Num(), p);
                // Items are keyed by dictionary as well, because one written directly into /Annots
                // has no object number to be found by.
                if (TpdfDict* d = ADocument->ResolveDict(item))
                    FByDict.emplace(d, p);
            }
        }
    }

    // Looks the widget up both ways and returns the lower page: 5 by number and 2 by dictionary
    // gives 2. The result is -1 when neither map knows it; ANum of 0 or less skips the look-up by
    // number.
    int32_t PageOf(TpdfDict* AWidget, int32_t ANum) const
    {
        int32_t page = -1;
        if (ANum > 0)
            if (auto it = FByNum.find(ANum); it != FByNum.end())
                page = it->second;
        if (auto it = FByDict.find(AWidget); it != FByDict.end() && (page < 0 || it->second < page))
            page = it->second;
        return page;
    }

private:
    std::unordered_map<int32_t, int32_t> FByNum;
    std::unordered_map<const TpdfDict*, int32_t> FByDict;
};

// State shared by one whole walk. Pages is a reference, so the map must outlive the walk. Visited
// spans all branches: a node reached twice, through a loop or a shared kid, gives one record at
// most.
struct TFormsWalk {
    TpdfDocument* Doc;
    const TFormsWidgetPages& Pages;
    std::unordered_set<const TpdfDict*> Visited;
    std::vector<TpdfField> Result;
};

// Empty when /T is absent or not a string, which callers treat as a node without a name of its
// own.
std::string FormsPartialName(TpdfDocument* ADoc, TpdfDict* ANode)
{
    if (auto* t = PdfAs<TpdfString>(ADoc->Resolve(ANode->Get("T"))))
        return t->AsText();
    return {};
}

// Joins with a dot only when both parts exist: "a" and "b" give "a.b", while a node without a
// partial name takes its parent's full name unchanged.
std::string FormsFullName(const std::string& AParentName, const std::string& APartial)
{
    if (!AParentName.empty() && !APartial.empty())
        return AParentName + "." + APartial;
    return APartial.empty() ? AParentName : APartial;
}

// The node's own entries over the record inherited from its parent.
void FormsApplyNode(TpdfDocument* ADoc, TpdfField& AField, TpdfDict* ANode, const std::string& AParentName)
{
    AField.Dict = ANode;
    // Widgets belong to the terminal node alone and are not inherited, unlike the entries below,
    // which keep the parent's value when the node lacks the key.
    AField.Widgets.clear();
    AField.PartialName = FormsPartialName(ADoc, ANode);
    AField.FullName = FormsFullName(AParentName, AField.PartialName);
    if (ANode->Has("FT")) {
        const std::string ft = ADoc->ResolveName(ANode->Get("FT"));
        // Btn and Ch are only provisional here. /Ff may still be set by a node further down, so
        // FormsFinishTerminal picks the exact button or choice type once the flags are final.
        AField.FieldType = ft == "Tx" ? ftText : ft == "Btn" ? ftCheckBox : ft == "Ch" ? ftList : ft == "Sig" ? ftSignature : ftUnknown;
    }
    if (ANode->Has("Ff"))
        AField.Flags = FormsRound(ADoc->ResolveNumber(ANode->Get("Ff"), 0));
    if (ANode->Has("V")) {
        AField.Value = PdfFieldText(ADoc, ANode->Get("V"));
        // Set even when the text comes out empty, so that an empty value can be told from a
        // missing one. Only a missing one is later replaced by a widget's /V.
        AField.HasValue = true;
    }
    if (ANode->Has("DV"))
        AField.DefaultValue = PdfFieldText(ADoc, ANode->Get("DV"));
    if (ANode->Has("DA"))
        AField.DA = PdfFieldText(ADoc, ANode->Get("DA"));
    if (ANode->Has("Q"))
        AField.Alignment = FormsRound(ADoc->ResolveNumber(ANode->Get("Q"), 0));
    if (ANode->Has("MaxLen"))
        AField.MaxLen = FormsRound(ADoc->ResolveNumber(ANode->Get("MaxLen"), 0));
    // A node's own /Opt replaces the inherited list as a whole. Both vectors grow together, so one
    // index names the same option in each.
    if (TpdfArray* opt = ADoc->ResolveArray(ANode->Get("Opt"))) {
        AField.Options.clear();
        AField.ExportValues.clear();
        for (int i = 0; i < opt->Count(); ++i) {
            TpdfArray* pair = ADoc->ResolveArray(opt->Items(i));
            // A pair holds the export value first and the shown text second. Anything else serves
            // as both; for a one-item array PdfFieldText takes that item.
            if (pair && pair->Count() > 1) {
                AField.ExportValues.push_back(PdfFieldText(ADoc, pair->Items(0)));
                AField.Options.push_back(PdfFieldText(ADoc, pair->Items(1)));
            } else {
                const std::string text = PdfFieldText(ADoc, opt->Items(i));
                AField.ExportValues.push_back(text);
                AField.Options.push_back(text);
            }
        }
    }
}

// A node's /Kids. A damaged file may give its one kid in place of the array: readers take
// it as the array of that kid, and so does this (AHeld keeps the array made for it).
TpdfArray* FormsKids(TpdfDocument* ADoc, TpdfDict* ANode, std::unique_ptr<TpdfArray>& AHeld)
{
    // The returned array belongs either to the document or to AHeld, so the caller must keep AHeld
    // alive while using it. Null means there are no usable kids.
    TpdfObject* kids = ANode->Get("Kids");
    if (TpdfArray* array = ADoc->ResolveArray(kids))
        return array;
    if (!PdfAs<TpdfRef>(kids) || !ADoc->ResolveDict(kids))
        return nullptr;
    AHeld = std::make_unique<TpdfArray>();
    // The reference still belongs to the node, so the made array gets a copy of it.
    AHeld->Add(kids->Clone());
    return AHeld.get();
}

// A node is a parent of fields when one of its kids has a partial name; else its kids
// are its widgets.
bool FormsIsParent(TpdfDocument* ADoc, TpdfArray* AKids)
{
    if (AKids)
        for (int i = 0; i < AKids->Count(); ++i)
            if (TpdfDict* k = ADoc->ResolveDict(AKids->Items(i)); k && k->Has("T"))
                return true;
    return false;
}

// Completes a record after the last FormsApplyNode: settles the type from the final flags,
// collects the widgets and fills in a missing value and default appearance. AItem is the array
// item the field was reached by, and AKids its widgets or null.
void FormsFinishTerminal(TpdfDocument* ADoc, const TFormsWidgetPages& APages, TpdfField& AField, TpdfObject* AItem, TpdfArray* AKids)
{
    // Push button is tested before radio, so it wins if both flags are set. With neither flag the
    // field stays a check box.
    if (AField.FieldType == ftCheckBox)
        AField.FieldType = (AField.Flags & PdfFieldFlagPushButton) ? ftPushButton : (AField.Flags & PdfFieldFlagRadio) ? ftRadio : ftCheckBox;
    else if (AField.FieldType == ftList && (AField.Flags & PdfFieldFlagCombo))
        AField.FieldType = ftCombo;
    auto addWidget = [&](TpdfDict* ADict, TpdfObject* AFrom) {
        TpdfWidget w;
        w.Dict = ADict;
        // Num stays -1 for a widget given directly; PageOf then goes by the dictionary alone.
        if (auto* r = PdfAs<TpdfRef>(AFrom))
            w.Num = r->Num();
        w.PageIndex = APages.PageOf(ADict, w.Num);
        w.Rect = TpdfRect::FromArray(ADoc->ResolveArray(ADict->Get("Rect")), TpdfRect());
        w.OnState = PdfWidgetOnState(ADoc, ADict);
        AField.Widgets.push_back(w);
    };
    if (AKids) {
        for (int i = 0; i < AKids->Count(); ++i)
            if (TpdfDict* k = ADoc->ResolveDict(AKids->Items(i)))
                addWidget(k, AKids->Items(i));
    } else {
        // Without kids the field's dictionary is also its one widget.
        addWidget(AField.Dict, AItem);
    }
    // A field without a value whose widget holds one (a damaged file that put /V on the
    // widget): readers show the widget's, and so it is the field's value here.
    if (!AField.HasValue)
        for (const TpdfWidget& w : AField.Widgets)
            if (w.Dict != AField.Dict && w.Dict->Has("V")) {
                AField.Value = PdfFieldText(ADoc, w.Dict->Get("V"));
                AField.HasValue = true;
                break;
            }
    // The form-wide /DA comes last, after the field and all its ancestors have given none.
    if (AField.DA.empty())
        if (TpdfDict* acro = ADoc->ResolveDict(ADoc->Catalog() ? ADoc->Catalog()->Get("AcroForm") : nullptr))
            AField.DA = PdfFieldText(ADoc, acro->Get("DA"));
}

// Adds the terminal fields below AItem to the result in depth-first order. ATemplate is the
// parent's record, copied for each node so that siblings don't see each other's entries.
void FormsWalkNode(TFormsWalk& AWalk, TpdfObject* AItem, int ADepth, const TpdfField& ATemplate, const std::string& AParentName)
{
    TpdfDocument* doc = AWalk.Doc;
    TpdfDict* node = doc->ResolveDict(AItem);
    if (!node || ADepth > KMaxFieldDepth || !AWalk.Visited.insert(node).second)
        return;
    TpdfField f = ATemplate;
    FormsApplyNode(doc, f, node, AParentName);
    std::unique_ptr<TpdfArray> held;
    TpdfArray* kids = FormsKids(doc, node, held);
    if (FormsIsParent(doc, kids)) {
        // Kids without /T pass through here too when a sibling has one. They end as fields under
        // this node's full name.
        for (int i = 0; i < kids->Count(); ++i)
            FormsWalkNode(AWalk, kids->Items(i), ADepth + 1, f, f.FullName);
        return;
    }
    FormsFinishTerminal(doc, AWalk.Pages, f, AItem, kids);
    AWalk.Result.push_back(std::move(f));
}

// The walk of PdfReadFields by names alone, up to the first terminal field named AName
// (ASCII letters in either case): its path of items from the AcroForm's /Fields down.
struct TFormsFind {
    TpdfDocument* Doc;
    const std::string& Name;
    std::unordered_set<const TpdfDict*> Visited;
    std::vector<TpdfObject*> Path;
};

// Has to visit nodes by the same rules as FormsWalkNode, in order, depth limit, visited check and
// parent test; otherwise a look-up by name could find a different field than the full list shows
// first.
bool FormsFindNode(TFormsFind& AFind, TpdfObject* AItem, int ADepth, const std::string& AParentName)
{
    TpdfDocument* doc = AFind.Doc;
    TpdfDict* node = doc->ResolveDict(AItem);
    if (!node || ADepth > KMaxFieldDepth || !AFind.Visited.insert(node).second)
        return false;
    AFind.Path.push_back(AItem);
    const std::string full = FormsFullName(AParentName, FormsPartialName(doc, node));
    std::unique_ptr<TpdfArray> held;
    TpdfArray* kids = FormsKids(doc, node, held);
    if (FormsIsParent(doc, kids)) {
        for (int i = 0; i < kids->Count(); ++i)
            if (FormsFindNode(AFind, kids->Items(i), ADepth + 1, full))
                return true;
    } else if (FormsSameName(full, AFind.Name)) {
        return true;
    }
    // Takes the node off again when nothing below it matched, so after a hit Path holds just the
    // nodes from the top down to the field.
    AFind.Path.pop_back();
    return false;
}

// Null when the catalog, the AcroForm or its /Fields is missing; callers take that as a document
// without fields.
TpdfArray* FormsFieldsArray(TpdfDocument* ADocument)
{
    TpdfDict* catalog = ADocument->Catalog();
    TpdfDict* acro = catalog ? ADocument->ResolveDict(catalog->Get("AcroForm")) : nullptr;
    return acro ? ADocument->ResolveArray(acro->Get("Fields")) : nullptr;
}

// The whole token must be a number: "12" gives 12, while "12pt" gives 0 with AOk false. from_chars
// ignores the locale, so the decimal separator is always a point.
double FormsNumber(const std::string& AToken, bool& AOk)
{
    double v = 0;
    const char* end = AToken.data() + AToken.size();
    auto r = std::from_chars(AToken.data(), end, v);
    AOk = r.ec == std::errc() && r.ptr == end;
    return AOk ? v : 0;
}

// The three numbers of an array of exactly three numbers.
bool FormsRgb(TpdfDocument* ADoc, TpdfObject* AObject, double ARgb[3])
{
    TpdfArray* a = ADoc->ResolveArray(AObject);
    if (!a || a->Count() != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        auto* n = PdfAs<TpdfNumber>(ADoc->Resolve(a->Items(i)));
        if (!n)
            return false;
        ARgb[i] = n->Value();
    }
    return true;
}

// Wraps drawing operators as a form XObject whose /BBox starts at 0,0 with the widget's size.
// Resources stay empty, so the content must not name a font or another object.
std::unique_ptr<TpdfStream> FormsCheckStream(const TBytes& AContent, double AW, double AH)
{
    auto s = std::make_unique<TpdfStream>(std::make_unique<TpdfDict>());
    s->Dict()->PutName("Type", "XObject");
    s->Dict()->PutName("Subtype", "Form");
    s->Dict()->Put("BBox", TpdfRect::Create(0, 0, AW, AH).ToArray());
    s->Dict()->Put("Resources", std::make_unique<TpdfDict>());
    PdfSetStreamData(s.get(), AContent, true);
    return s;
}

// Maps an export value to the text a reader sees: with export "de" and option "Germany", "de"
// gives "Germany". A value not in the list is returned unchanged, and of equal export values the
// last one counts.
std::string FormsShownChoice(const TpdfField& AField, const std::string& AValue)
{
    std::string shown = AValue;
    const size_t n = std::min(AField.ExportValues.size(), AField.Options.size());
    for (size_t i = 0; i < n; ++i)
        if (AField.ExportValues[i] == AValue)
            shown = AField.Options[i];
    return shown;
}

}

TpdfFormWork PdfFormWork()
{
    return {GFormsPageMaps.load(std::memory_order_relaxed), GFormsAnnotItems.load(std::memory_order_relaxed)};
}

std::string PdfFieldText(TpdfDocument* ADocument, TpdfObject* AObject)
{
    TpdfObject* o = ADocument->Resolve(AObject);
    if (auto* s = PdfAs<TpdfString>(o))
        return s->AsText();
    if (auto* n = PdfAs<TpdfName>(o))
        return n->Value();
    // Of an array only the first item counts, so a choice field with several selected values reads
    // as its first. Other kinds of object, numbers included, give an empty string.
    if (auto* a = PdfAs<TpdfArray>(o); a && a->Count() > 0)
        return PdfFieldText(ADocument, a->Items(0));
    return {};
}

// The on state has no fixed name; it is whichever key beside Off comes first in /N, so keys Off
// and Yes give Yes. /D is consulted only when /N gives no dictionary.
std::string PdfWidgetOnState(TpdfDocument* ADocument, TpdfDict* AWidget)
{
    TpdfDict* ap = ADocument->ResolveDict(AWidget->Get("AP"));
    if (!ap)
        return {};
    TpdfDict* states = ADocument->ResolveDict(ap->Get("N"));
    if (!states)
        states = ADocument->ResolveDict(ap->Get("D"));
    if (!states)
        return {};
    for (int i = 0; i < states->Count(); ++i)
        if (states->Keys(i) != "Off")
            return states->Keys(i);
    return {};
}

// Each call walks the annotations of every page. For many widgets share one map, as PdfReadFields
// does.
int32_t PdfWidgetPageIndex(TpdfDocument* ADocument, TpdfDict* AWidget, int32_t ANum)
{
    return TFormsWidgetPages(ADocument).PageOf(AWidget, ANum);
}

std::vector<TpdfField> PdfReadFields(TpdfDocument* ADocument)
{
    TpdfArray* fields = FormsFieldsArray(ADocument);
    if (!fields)
        return {};
    // Built once for all fields, and only after /Fields is known to exist, so a document without a
    // form costs no page walk.
    TFormsWidgetPages pages(ADocument);
    TFormsWalk walk{ADocument, pages, {}, {}};
    TpdfField empty;
    for (int i = 0; i < fields->Count(); ++i)
        FormsWalkNode(walk, fields->Items(i), 0, empty, {});
    // Result is a member of a local, which return would copy; the move avoids that.
    return std::move(walk.Result);
}

// Operands stand before their operator, so each operator looks back: "/Helv 12 Tf 0 0 1 rg" gives
// size 12 and blue. The last operator of a kind counts. With no g or rg the colour stays black,
// and other colour operators are ignored.
void PdfParseDA(const std::string& ADA, double& ASize, double& AR, double& AG, double& AB)
{
    ASize = 0;
    AR = AG = AB = 0;
    std::vector<std::string> tokens;
    std::string token;
    // The added space ends the last token, which would otherwise never be pushed.
    for (char c : ADA + " ") {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
        } else {
            token.push_back(c);
        }
    }
    bool ok = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == "Tf" && i >= 1) {
            ASize = FormsNumber(tokens[i - 1], ok);
        } else if (tokens[i] == "g" && i >= 1) {
            const double v = FormsNumber(tokens[i - 1], ok);
            // A gray operand that fails to parse leaves the colour as it was.
            if (ok)
                AR = AG = AB = v;
        } else if (tokens[i] == "rg" && i >= 3) {
            AR = FormsNumber(tokens[i - 3], ok);
            AG = FormsNumber(tokens[i - 2], ok);
            AB = FormsNumber(tokens[i - 1], ok);
        }
    }
}

void PdfSetNormalAppearance(TpdfDict* AWidget, int32_t AXObject)
{
    // A fresh dictionary replaces the old /AP, so down and rollover appearances showing a former
    // value go as well.
    auto ap = std::make_unique<TpdfDict>();
    ap->PutRef("N", AXObject, 0);
    AWidget->Put("AP", std::move(ap));
}

TpdfFormFiller::TpdfFormFiller(TpdfDocument* ADocument, TpdfWriterFonts* AFonts) : FDocument(ADocument), FFonts(AFonts)
{
    // FOwnedFonts stays null when the caller passes a set. Flatten uses that to decide whether it
    // has to finish the fonts itself.
    if (!FFonts) {
        FOwnedFonts = std::make_unique<TpdfWriterFonts>();
        FFonts = FOwnedFonts.get();
    }
}

// Defined here because the header only declares TpdfWriterFonts, and unique_ptr needs the complete
// type to delete it.
TpdfFormFiller::~TpdfFormFiller() = default;

TpdfWriterFont* TpdfFormFiller::GetFont()
{
    if (!FFont)
        FFont = FFonts->System("Helvetica", false, false);
    return FFont;
}

// AField is written only on success and keeps its contents otherwise.
bool TpdfFormFiller::FindField(const std::string& AName, TpdfField& AField)
{
    // The same record PdfReadFields would list first under that name, from a walk by
    // names that stops there: only the fields on its path are read whole.
    TpdfArray* fields = FormsFieldsArray(FDocument);
    if (!fields)
        return false;
    TFormsFind find{FDocument, AName, {}, {}};
    bool found = false;
    for (int i = 0; i < fields->Count() && !found; ++i)
        found = FormsFindNode(find, fields->Items(i), 0, {});
    if (!found)
        return false;
    TpdfField f;
    std::string parent;
    // Goes from the top down, so that each node overrides what its ancestors set and the full name
    // grows part by part.
    for (TpdfObject* item : find.Path) {
        FormsApplyNode(FDocument, f, FDocument->ResolveDict(item), parent);
        parent = f.FullName;
    }
    std::unique_ptr<TpdfArray> held;
    FormsFinishTerminal(FDocument, TFormsWidgetPages(FDocument), f, find.Path.back(), FormsKids(FDocument, f.Dict, held));
    AField = std::move(f);
    return true;
}

TpdfField TpdfFormFiller::RequireField(const std::string& AName)
{
    TpdfField f;
    if (!FindField(AName, f))
        throw EpdfError("Formularfeld \"" + AName + "\" gibt es nicht.");
    return f;
}

// The flag asks readers to rebuild appearances themselves. Without it they show the streams
// written here.
void TpdfFormFiller::ClearNeedAppearances()
{
    TpdfDict* catalog = FDocument->Catalog();
    if (TpdfDict* acro = catalog ? FDocument->ResolveDict(catalog->Get("AcroForm")) : nullptr)
        acro->Remove("NeedAppearances");
}

// AValue goes into /V and AShown is drawn. They differ for choices with export values and for
// SetTextDisplay.
void TpdfFormFiller::StoreText(const TpdfField& AField, const std::string& AValue, const std::string& AShown)
{
    // The font is looked up before anything is written, so its failure leaves the
    // document as it was.
    if (!AField.Widgets.empty())
        GetFont();
    // A password is shown masked and never stored (ISO 32000-1 §12.7.4.3: "the value of the
    // field should not be stored"): V keeps what it held.
    if (!AField.Password())
        AField.Dict->PutText("V", AValue);
    for (const auto& w : AField.Widgets)
        BuildTextAppearance(AField, w, AShown);
    ClearNeedAppearances();
}

void TpdfFormFiller::SetText(const std::string& AName, const std::string& AValue)
{
    const TpdfField f = RequireField(AName);
    if (f.FieldType != ftText && f.FieldType != ftCombo && f.FieldType != ftList)
        throw EpdfError("Feld \"" + AName + "\" ist kein Textfeld.");
    std::string value = AValue;
    // The limit counts code points, not bytes, so a UTF-8 sequence is never cut: MaxLen 3 turns
    // "Grüße" into "Grü". Zero means no limit.
    if (f.MaxLen > 0)
        value = std::string(Velmora::Core::LeftCodePoints(value, static_cast<size_t>(f.MaxLen)));
    StoreText(f, value, value);
}

void TpdfFormFiller::SetTextDisplay(const std::string& AName, const std::string& AValue, const std::string& ADisplay)
{
    const TpdfField f = RequireField(AName);
    std::string value = AValue;
    if (f.MaxLen > 0)
        value = std::string(Velmora::Core::LeftCodePoints(value, static_cast<size_t>(f.MaxLen)));
    // Only the stored value is cut to MaxLen; the display text is handed on as given.
    StoreText(f, value, ADisplay);
}

// AValue is the export value. One that is not among the options is still stored, and drawn as it
// stands.
void TpdfFormFiller::SetChoice(const std::string& AName, const std::string& AValue)
{
    const TpdfField f = RequireField(AName);
    StoreText(f, AValue, FormsShownChoice(f, AValue));
}

void TpdfFormFiller::SetChecked(const std::string& AName, bool AChecked)
{
    const TpdfField f = RequireField(AName);
    if (f.FieldType != ftCheckBox)
        throw EpdfError("Feld \"" + AName + "\" ist kein Kontrollkästchen.");
    // The first widget's on state serves for all widgets and for /V, since /AS and /V must carry
    // the same name. "Yes" is used when no widget offers one.
    const std::string on = !f.Widgets.empty() && !f.Widgets[0].OnState.empty() ? f.Widgets[0].OnState : "Yes";
    const std::string state = AChecked ? on : "Off";
    for (const auto& w : f.Widgets) {
        // Makes sure the state that /AS is about to name exists in the widget's /AP.
        BuildCheckAppearance(w, on);
        w.Dict->PutName("AS", state);
    }
    f.Dict->PutName("V", state);
    ClearNeedAppearances();
}

void TpdfFormFiller::SetRadio(const std::string& AName, const std::string& AExportValue)
{
    const TpdfField f = RequireField(AName);
    // An empty export value skips this check and clears the group: each widget and /V become Off.
    if (!AExportValue.empty() &&
        std::none_of(f.Widgets.begin(), f.Widgets.end(), [&](const TpdfWidget& w) { return w.OnState == AExportValue; }))
        throw EpdfError("Optionsfeld \"" + AName + "\" hat keine Option \"" + AExportValue + "\".");
    for (const auto& w : f.Widgets)
        w.Dict->PutName("AS", !AExportValue.empty() && w.OnState == AExportValue ? AExportValue : "Off");
    f.Dict->PutName("V", AExportValue.empty() ? "Off" : AExportValue);
    ClearNeedAppearances();
}

void TpdfFormFiller::BuildTextAppearance(const TpdfField& AField, const TpdfWidget& AWidget, const std::string& AText)
{
    // All drawing below uses the widget's own space with 0,0 at its lower left corner. The
    // position on the page comes from /Rect alone.
    const double w = AWidget.Rect.Width(), h = AWidget.Rect.Height();
    double size, r, g, b;
    PdfParseDA(AField.DA, size, r, g, b);
    std::string text = AText;
    // Masked before any measuring, so the automatic size also follows the asterisks. There is one
    // for each code point: "Grüße" gives five.
    if (AField.Password())
        text = std::string(Velmora::Core::CodePointCount(AText), '*');
    TpdfWriterFont* font = GetFont();
    auto canvas = TpdfCanvas::CreateForm(FFonts, FDocument, TpdfRect::Create(0, 0, w, h));
    double rgb[3];
    if (TpdfDict* mk = FDocument->ResolveDict(AWidget.Dict->Get("MK"))) {
        // The background goes first so that the border lies on top of it. FormsRgb accepts three
        // components only; other colours draw nothing.
        if (FormsRgb(FDocument, mk->Get("BG"), rgb)) {
            canvas->SetFillColor(rgb[0], rgb[1], rgb[2]);
            canvas->Rectangle(TpdfRect::Create(0, 0, w, h), true, false);
        }
        if (FormsRgb(FDocument, mk->Get("BC"), rgb)) {
            canvas->SetStrokeColor(rgb[0], rgb[1], rgb[2]);
            canvas->SetLineWidth(1);
            // A stroke 1 wide reaches 0.5 to either side of its path, so the inset of 0.5 keeps
            // the border from 0 to 1 inside the box. The clip below starts at 1 and so keeps text
            // off it.
            canvas->Rectangle(TpdfRect::Create(0.5, 0.5, w - 0.5, h - 0.5), false, true);
        }
    }
    TpdfContentBuilder& builder = canvas->Builder();
    // The Tx marks enclose the variable text, leaving background and border outside. The saved
    // state and the clip nest within them and must be closed in reverse order.
    builder.BeginMarked("Tx");
    builder.SaveState();
    builder.ClipRect(1, 1, w - 2, h - 2);
    if (size <= 0) {
        // Automatic size comes from the height: 20 gives 12, and 16 gives (16 - 4) * 0.75 = 9. A
        // single line then shrinks by 0.5 until it fits the width less 4 or the size is no longer
        // above 4. Multiline text is not narrowed this way.
        size = std::min(12.0, (h - 4) * 0.75);
        if (!AField.Multiline())
            while (size > 4 && font->TextWidth(text, size) > w - 4)
                size -= 0.5;
    }
    canvas->SetFont(font, size);
    canvas->SetFillColor(r, g, b);
    const int align = AField.Alignment;
    if (AField.FieldType == ftList && !AField.Options.empty()) {
        // A list box shows its options, one a line from the top index on, the chosen one
        // on a highlight.
        const double line = size * 1.15;
        // A negative /TI counts as 0, and one past the last option shows no rows.
        const int top = std::max(0, FormsRound(FDocument->ResolveNumber(AField.Dict->Get("TI"), 0)));
        // Rows go down from the top edge while their upper edge is above 1. With h 50 and size 10
        // a row is 11.5 high, with upper edges at 49, 37.5, 26, 14.5 and 3; the clip cuts the
        // fifth.
        for (size_t i = static_cast<size_t>(top), k = 0; i < AField.Options.size() && h - 1 - k * line > 1; ++i, ++k) {
            const double upper = h - 1 - k * line;
            const bool chosen = i < AField.ExportValues.size() && !AField.Value.empty() && AField.ExportValues[i] == AField.Value;
            if (chosen) {
                canvas->SetFillColor(0.6, 0.75, 0.86);
                canvas->Rectangle(TpdfRect::Create(1, upper - line, w - 1, upper), true, false);
                // Back to the text colour, or this option and the following ones would be drawn in
                // the highlight's.
                canvas->SetFillColor(r, g, b);
            }
            canvas->Text(2, upper - line + (line - size * 0.7) / 2, AField.Options[i]);
        }
    } else if (AField.Multiline()) {
        canvas->TextBox(TpdfRect::Create(2, 2, w - 2, h - 2), text, align == 1 ? taCenter : align == 2 ? taRight : taLeft, 1.2);
    } else if ((AField.Flags & PdfFieldFlagComb) && AField.MaxLen > 0) {
        // Each character is centred in its own cell: with w 100 and MaxLen 10, the third cell
        // starts at 20, and a character 6 wide is drawn at 22. Characters beyond MaxLen are
        // dropped, and /Q has no effect here.
        const double cell = w / AField.MaxLen;
        const std::vector<uint32_t> chars = PdfCodePoints(text);
        const size_t n = std::min(chars.size(), static_cast<size_t>(AField.MaxLen));
        for (size_t i = 0; i < n; ++i) {
            const std::string ch = Velmora::Core::CodePointToUtf8(chars[i]);
            canvas->Text(i * cell + (cell - canvas->TextWidth(ch)) / 2, (h - size * 0.7) / 2, ch);
        }
    } else {
        const double tw = canvas->TextWidth(text);
        // With w 100 and text 30 wide, centred text starts at 35, right-aligned at 68 and
        // left-aligned at 2. The baseline centres a text height of 0.7 times the size: size 10 in
        // height 20 gives 6.5.
        const double x = align == 1 ? (w - tw) / 2 : align == 2 ? w - 2 - tw : 2;
        canvas->Text(x, (h - size * 0.7) / 2, text);
    }
    builder.RestoreState();
    builder.EndMarked();
    PdfSetNormalAppearance(AWidget.Dict, canvas->FinishForm());
}

void TpdfFormFiller::BuildCheckAppearance(const TpdfWidget& AWidget, const std::string& AOnState)
{
    // An /AP that already has the on state is kept, so the form's own drawing of the box survives.
    if (TpdfDict* ap = FDocument->ResolveDict(AWidget.Dict->Get("AP")))
        if (TpdfDict* n = FDocument->ResolveDict(ap->Get("N")); n && n->Has(AOnState))
            return;
    const double w = AWidget.Rect.Width(), h = AWidget.Rect.Height();
    TpdfContentBuilder b;
    b.StrokeGray(0.3);
    b.LineWidth(0.8);
    b.Rect(0.4, 0.4, w - 0.8, h - 0.8);
    b.Stroke();
    // Taken before the tick is added: the Off stream is the box alone, and the on stream is the
    // same box with the tick drawn after it.
    const TBytes off = b.Bytes();
    // The tick's width grows with the smaller side but is at least 1: a side of 18 gives 2, one of
    // 8 gives 1. Its points are fractions of the size, so in a 20 by 20 box it runs from 4, 10.4
    // through 8.4, 5 to 16.4, 15.6.
    b.LineWidth(std::max(1.0, std::min(w, h) / 9));
    b.LineCap(1);
    b.LineJoin(1);
    b.StrokeGray(0);
    b.MoveTo(0.2 * w, 0.52 * h);
    b.LineTo(0.42 * w, 0.25 * h);
    b.LineTo(0.82 * w, 0.78 * h);
    b.Stroke();
    const int32_t offNum = FDocument->AddObject(FormsCheckStream(off, w, h));
    const int32_t onNum = FDocument->AddObject(FormsCheckStream(b.Bytes(), w, h));
    auto states = std::make_unique<TpdfDict>();
    states->PutRef(AOnState, onNum, 0);
    states->PutRef("Off", offNum, 0);
    auto ap = std::make_unique<TpdfDict>();
    ap->Put("N", std::move(states));
    AWidget.Dict->Put("AP", std::move(ap));
}

void TpdfFormFiller::Flatten()
{
    bool generated = false;
    for (const TpdfField& field : PdfReadFields(FDocument)) {
        for (const TpdfWidget& widget : field.Widgets) {
            // Without a page there is nowhere to paint the widget and no /Annots to take it from.
            if (widget.PageIndex < 0)
                continue;
            TpdfDict* wd = widget.Dict;
            // Draws an appearance only for text-like fields that have a value but no /AP at all.
            // An empty rectangle is left out because it shows nothing.
            if (!wd->Has("AP") && (field.FieldType == ftText || field.FieldType == ftCombo || field.FieldType == ftList) &&
                !field.Value.empty() && widget.Rect.Width() > 0 && widget.Rect.Height() > 0) {
                BuildTextAppearance(field, widget, FormsShownChoice(field, field.Value));
                generated = true;
            }
            // /N is either the stream itself or a dictionary of states from which /AS picks one.
            // When the picked state has no stream, nothing is painted, though the widget is still
            // removed.
            TpdfStream* appearance = nullptr;
            if (TpdfDict* ap = FDocument->ResolveDict(wd->Get("AP"))) {
                TpdfObject* n = FDocument->Resolve(ap->Get("N"));
                if (auto* s = PdfAs<TpdfStream>(n))
                    appearance = s;
                else if (auto* states = PdfAs<TpdfDict>(n))
                    appearance = FDocument->ResolveStream(states->Get(FDocument->ResolveName(wd->Get("AS"), "Off")));
            }
            TpdfPage* page = FDocument->GetPage(widget.PageIndex);
            const int64_t flags = static_cast<int64_t>(FDocument->ResolveNumber(wd->Get("F"), 0));
            if (appearance && (flags & 2) == 0) {
                const TpdfRect bbox = TpdfRect::FromArray(FDocument->ResolveArray(appearance->Dict()->Get("BBox")), TpdfRect::Create(0, 0, 1, 1));
                // The form's /Matrix is applied to the /BBox only to find the area it covers. It
                // is left out of the placement below because drawing the XObject applies it
                // anyway.
                const TpdfRect box = TpdfMatrix::FromArray(FDocument->ResolveArray(appearance->Dict()->Get("Matrix"))).ApplyRect(bbox);
                if (box.Width() > 0 && box.Height() > 0) {
                    const TpdfRect& r = widget.Rect;
                    // Moves the box to the origin, scales it to the widget's size and shifts it to
                    // the widget's corner. A box 50 by 10 in a rectangle 100 by 20 at 100, 200 is
                    // scaled by 2 both ways, so its upper right corner lands at 200, 220.
                    const TpdfMatrix place = TpdfMatrix::Translate(-box.Left, -box.Bottom)
                                                 .Multiply(TpdfMatrix::Scale(r.Width() / box.Width(), r.Height() / box.Height()))
                                                 .Multiply(TpdfMatrix::Translate(r.Left, r.Bottom));
                    // An XObject must be named through a reference. A stream without an object
                    // number is therefore added to the document as a copy.
                    int32_t num = FDocument->ObjectNumber(appearance);
                    if (num < 0)
                        num = FDocument->AddObject(appearance->Clone());
                    TpdfDict* resources = page->ResourcesForWrite();
                    TpdfDict* xobjects = FDocument->ResolveDict(resources->Get("XObject"));
                    if (!xobjects)
                        xobjects = static_cast<TpdfDict*>(resources->Put("XObject", std::make_unique<TpdfDict>()));
                    // Takes the first free name in the page's resources: with FlatF1 and FlatF2 in
                    // use it is FlatF3. The empty name makes the loop run at least once.
                    std::string name;
                    for (int i = 1; name.empty() || xobjects->Has(name); ++i)
                        name = "FlatF" + std::to_string(i);
                    xobjects->PutRef(name, num, 0);
                    TpdfContentBuilder b;
                    // Saving and restoring the state keeps the placement matrix from affecting
                    // content added later.
                    b.SaveState();
                    b.Transform(place);
                    b.DrawXObject(name);
                    b.RestoreState();
                    page->AddContent(b.Bytes(), false);
                }
            }
            // Runs backwards because a deletion shifts the items after it. Comparing resolved
            // dictionaries finds the widget whether it is listed directly or by reference, and
            // removes repeated entries too.
            if (TpdfArray* annots = page->Annotations(false))
                for (int i = annots->Count() - 1; i >= 0; --i)
                    if (FDocument->ResolveDict(annots->Items(i)) == wd)
                        annots->Delete(i);
        }
    }
    // New appearances need their font embedded. The filler does this for its own set; a set passed
    // in is left to be finished separately, as other drawing may still use it.
    if (generated && FOwnedFonts)
        FFonts->Finish();
    // Comes last, since the fields are reached through this entry.
    if (TpdfDict* catalog = FDocument->Catalog())
        catalog->Remove("AcroForm");
}

void TpdfFormFiller::Finish() { FFonts->Finish(); }

}
