// Content scanning for the validator: operators, numbers, implicit colour, resources,
// forms and tiling patterns, and the character codes each font showed.

#include <algorithm>
#include <array>
#include <string_view>

#include "velPdf/Content.h"
#include "velPdf/Document.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Validator.h"

namespace velPdf {

namespace {

// The operator summary of ISO 32000-1, Annex A.
constexpr std::array<std::string_view, 73> ContentScanOperators = {
    "b",  "B",  "b*", "B*", "BDC", "BI", "BMC", "BT", "BX", "c",  "cm", "CS", "cs", "d",   "d0",  "d1", "Do", "DP", "EI",
    "EMC", "ET", "EX", "f",  "F",   "f*", "G",   "g",  "gs", "h",  "i",  "ID", "j",  "J",   "K",   "k",  "l",  "m",  "M",
    "MP", "n",  "q",  "Q",  "re",  "RG", "rg",  "ri", "s",  "S",  "SC", "sc", "SCN", "scn", "sh", "T*", "Tc", "Td", "TD",
    "Tf", "Tj", "TJ", "TL", "Tm",  "Tr", "Ts",  "Tw", "Tz", "v",  "w",  "W",  "W*",  "y",   "'",  "\""};

// Full filter names and their inline abbreviations stand side by side, because an inline image may
// use either form. LZWDecode and LZW are absent, so an inline image naming one of them is reported
// under rule 10.
constexpr std::string_view ContentScanInlineFilters =
    ",ASCIIHexDecode,ASCII85Decode,FlateDecode,RunLengthDecode,CCITTFaxDecode,DCTDecode,AHx,A85,Fl,RL,CCF,DCT,";
// Shared by the ri operator and the Intent key of inline images, so both accept the same four
// names.
constexpr std::string_view ContentScanIntents = ",RelativeColorimetric,AbsoluteColorimetric,Perceptual,Saturation,";

// Content above this level is left unscanned without an issue. Forms stop earlier, at
// ContentScanFormLevel, so this is the outer bound on the recursion.
constexpr int ContentScanMaxLevel = 24;
// The level of the content that invokes a form, not of the form itself: one drawn at level 20 is
// still scanned, at level 21, while one drawn at level 21 only has its dictionary checked.
constexpr int ContentScanFormLevel = 20;
// Highest q nesting without an issue. The count starts at the level of the content, so a form at
// level 3 can hold 25 open q operators and the 26th reaches 29 and is reported.
constexpr int ContentScanQDepth = 28;

// The comparison is exact and case-sensitive, which matters because many operators differ in case
// alone, such as g and G.
bool ContentScanKnown(const std::string& AOperator)
{
    return std::find(ContentScanOperators.begin(), ContentScanOperators.end(), AOperator) != ContentScanOperators.end();
}

// The overprint state of the graphics state and whether the current colour spaces are
// ICC-based CMYK: overprint mode 1 must not be used with such a space.
struct TContentScanOverprint {
    // Set only by cs with a resource that is ICCBased with four components. Any other cs and the
    // operators g, rg and k clear it; StrokeIccCmyk works the same way for CS, G, RG and K.
    bool FillIccCmyk = false;
    bool StrokeIccCmyk = false;
    // The last OPM value set through gs; only the value 1 matters to the check.
    int64_t Mode = 0;
    bool Fill = false;
    bool Stroke = false;
};

// What q saves and Q restores: the colour flags, the current font and the rendering mode.
struct TContentScanSaved {
    // True once a colour or colour space has been chosen for filling. While it is false, a fill
    // uses the initial colour and therefore DeviceGray.
    bool FillSet;
    bool StrokeSet;
    // A plain pointer that is not freed here; null until a Tf has found its font, and again after
    // a Tf that did not.
    TpdfDict* Font;
    int RenderMode;
    TContentScanOverprint Overprint;
};

}

// Returns the resolved entry, or null if the category or name is missing or the entry resolves to
// nothing. A miss is reported only for part 4, so callers have to handle null themselves.
// AInherited says that the content has no resources of its own, which makes each entry found an
// issue under rule 27.
TpdfObject* TValidator::LookupResource(TpdfDict* AResources, const char* ACategory, const std::string& AName, bool AInherited)
{
    TpdfDict* category = AResources ? DictOf(AResources->Get(ACategory)) : nullptr;
    TpdfObject* entry = category && category->Has(AName) ? FDoc->Resolve(category->Get(AName)) : nullptr;
    if (!entry) {
        if (FPart == 4)
            AddIssue(28, "Ressource " + std::string(ACategory) + "/" + AName + " nicht definiert.");
        return nullptr;
    }
    if (AInherited)
        AddIssue(27, PdfARuleRow(27).Message);
    return entry;
}

// Throws instead of adding an issue, since neither a conversion nor a validation can work without
// a complete page tree. The catalog and its Pages entry are tested first, then loops, then depth.
void PdfACheckPageTree(TpdfDocument* ADocument)
{
    TpdfDict* catalog = ADocument->Catalog();
    if (!catalog || !ADocument->ResolveDict(catalog->Get("Pages")))
        throw EpdfError("Die Datei hat keinen Seitenbaum.");
    if (ADocument->PageTreeHasLoop())
        throw EpdfError("Der Seitenbaum enthält eine Schleife.");
    // Pages below the walk's depth would be lost by a conversion and unchecked by a
    // validation: such a file is refused rather than converted without them.
    if (ADocument->PageTreeTooDeep())
        throw EpdfError("Der Seitenbaum ist tiefer als " + std::to_string(kMaxPageTreeDepth) + " Ebenen.");
}

// The out parameter also selects the strictness. A caller that passes AUnframed gets unframed data
// back with the flag set and must deal with it; a caller that passes null gets an exception for
// the same data. Damaged data throws in both cases.
TBytes PdfAPageContent(TpdfPage* APage, bool* AUnframed)
{
    bool damaged = false, unframed = false;
    TBytes data = APage->ContentData(&damaged, &unframed);
    if (AUnframed)
        *AUnframed = unframed;
    // The page index counts from zero, so index 0 appears in the message as page 1.
    if (damaged || (unframed && !AUnframed))
        throw EpdfContentDamaged("Inhalt von Seite " + std::to_string(APage->Index() + 1) + " nicht dekodierbar.");
    return data;
}

// Follows the same contract as PdfAPageContent for a single stream: null for AUnframed means
// strict. Here data that ended early counts as unframed too.
TBytes PdfAStreamContent(TpdfDocument* ADocument, TpdfStream* AStream, bool* AUnframed)
{
    TpdfDecodeResult result = ADocument->DecodeStream(AStream);
    const bool notAsWritten = result.Unframed || result.EndedEarly;
    if (AUnframed)
        *AUnframed = notAsWritten;
    if (result.Damaged || (notAsWritten && !AUnframed))
        throw EpdfContentDamaged("Inhaltsstrom nicht dekodierbar.");
    // The move is needed because Data is a member of a local object: a plain return of it would
    // copy the bytes.
    return std::move(result.Data);
}

// Each flag pair is tested separately: for B with only the stroke colour set, the fill side still
// triggers the check. When both sides lack a colour, gray is checked once, not twice.
void TValidator::CheckImplicitColour(bool AFill, bool AStroke, bool AFillSet, bool AStrokeSet, const TpdfADefaultSpaces& ADefaults)
{
    // Painting with the initial colour uses DeviceGray.
    if ((AFill && !AFillSet) || (AStroke && !AStrokeSet))
        CheckDeviceSpace(TDeviceKind::Gray, ADefaults);
}

// Runs through the operators in order and keeps its own copy of the graphics state, so nothing set
// in a form leaks back to its caller. Do leads through CheckXObject back here, one level deeper.
// AColourSet marks both colours as already chosen, which turns off the check for the initial gray
// until the end of this content.
void TValidator::ScanContent(const TBytes& AData, TpdfDict* AResources, const TpdfADefaultSpaces& ADefaults, int ALevel, bool AInherited,
                             bool AColourSet)
{
    if (ALevel > ContentScanMaxLevel || AData.empty())
        return;
    // Looks at the resources as a whole, whether or not an operator uses them. Tiling patterns and
    // Type 3 glyphs are scanned from there, so this call can re-enter ScanContent before the first
    // operator is read.
    CheckResources(AResources, ADefaults);
    // Works on the raw bytes, ahead of the parser, and adds at most one issue for each scanned
    // content.
    if (PdfAContentHasBadHex(AData))
        AddIssue(149, PdfARuleRow(149).Message);
    // Form nesting counts toward the q limit, so the count does not start at zero inside a form.
    int depth = ALevel;
    // Marked content is closed within each content stream; what one leaves open ends with it.
    const size_t markedBase = FMarkedActual.size();
    // The destructor also runs when a nested stream throws as undecodable, so entries of this
    // content never stay behind on the shared stack.
    struct TMarkedGuard {
        std::vector<bool>& Marked;
        size_t Base;
        // The minimum keeps resize from adding entries if the stack is already shorter than the
        // base.
        ~TMarkedGuard() { Marked.resize(std::min(Marked.size(), Base)); }
    } markedGuard{FMarkedActual, markedBase};
    bool fillSet = AColourSet, strokeSet = AColourSet;
    TpdfDict* font = nullptr;
    int renderMode = 0;
    // Local to this content, so a surplus Q in a form cannot restore a state that its caller
    // saved.
    std::vector<TContentScanSaved> saved;
    TContentScanOverprint overprint;
    // Recognises an array of the name ICCBased and a profile stream whose N rounds to 4. A missing
    // N counts as 0 and gives false.
    const auto iccCmyk = [&](TpdfObject* ASpace) {
        TpdfArray* a = FDoc->ResolveArray(ASpace);
        TpdfStream* profile = a && a->Count() >= 2 && FDoc->ResolveName(a->Items(0)) == "ICCBased" ? FDoc->ResolveStream(a->Items(1)) : nullptr;
        return profile && PdfARoundNumber(FDoc->ResolveNumber(profile->Dict()->Get("N"), 0)) == 4;
    };
    // All three conditions must meet on the same side. With mode 1, stroke overprint on and fill
    // overprint off, a CMYK ICC stroke is reported and a fill in the same space is not.
    const auto checkOverprint = [&](bool AFill, bool AStroke) {
        if (overprint.Mode == 1 && ((AFill && overprint.Fill && overprint.FillIccCmyk) || (AStroke && overprint.Stroke && overprint.StrokeIccCmyk)))
            AddIssue(147, PdfARuleRow(147).Message);
    };

    TpdfContentParser parser(AData);
    std::string op;
    while (parser.Next(op)) {
        if (op.empty())
            continue;
        // No compatibility section is tracked, so an unknown operator is reported between BX and
        // EX as well. It has no further effect on the state.
        if (!ContentScanKnown(op)) {
            AddIssue(26, PdfARuleRow(26).Message + op);
            continue;
        }
        std::vector<TpdfObjectPtr>& operands = parser.Operands();
        for (const TpdfObjectPtr& operand : operands)
            if (operand && (operand->Kind() == okNumber || operand->Kind() == okString))
                CheckObject(operand.get(), 0);
        // Maps the rendering mode to the painting it does: 0 and 4 fill, 1 and 5 stroke, 2 and 6
        // do both. Modes 3 and 7 paint nothing, so invisible or clipping text needs no colour.
        const auto textVisible = [&] {
            const bool fill = renderMode == 0 || renderMode == 2 || renderMode == 4 || renderMode == 6;
            const bool stroke = renderMode == 1 || renderMode == 2 || renderMode == 5 || renderMode == 6;
            CheckImplicitColour(fill, stroke, fillSet, strokeSet, ADefaults);
            checkOverprint(fill, stroke);
        };
        if (op == "q") {
            saved.push_back({fillSet, strokeSet, font, renderMode, overprint});
            if (++depth > ContentScanQDepth)
                AddIssue(20, PdfARuleRow(20).Message);
        } else if (op == "Q") {
            if (depth > 0)
                --depth;
            // A Q without a matching q in this content leaves colours, font and rendering mode as
            // they are.
            if (!saved.empty()) {
                fillSet = saved.back().FillSet;
                strokeSet = saved.back().StrokeSet;
                font = saved.back().Font;
                renderMode = saved.back().RenderMode;
                overprint = saved.back().Overprint;
                saved.pop_back();
            }
        } else if (op == "f" || op == "F" || op == "f*") {
            CheckImplicitColour(true, false, fillSet, strokeSet, ADefaults);
            checkOverprint(true, false);
        } else if (op == "S" || op == "s") {
            CheckImplicitColour(false, true, fillSet, strokeSet, ADefaults);
            checkOverprint(false, true);
        } else if (op == "B" || op == "B*" || op == "b" || op == "b*") {
            CheckImplicitColour(true, true, fillSet, strokeSet, ADefaults);
            checkOverprint(true, true);
        } else if (op == "sc" || op == "scn") {
            // Only the colour changes here. The space chosen by the last cs stays, so FillIccCmyk
            // must keep its value.
            fillSet = true;
        } else if (op == "SC" || op == "SCN") {
            strokeSet = true;
        } else if (op == "g" || op == "rg" || op == "k" || op == "G" || op == "RG" || op == "K") {
            // What is neither gray nor RGB in this branch is CMYK. These operators also switch the
            // space to a device one, so the ICC flag of their own side is cleared and the other
            // side keeps its flag.
            const bool gray = op == "g" || op == "G", rgb = op == "rg" || op == "RG";
            (op == "g" || op == "rg" || op == "k" ? overprint.FillIccCmyk : overprint.StrokeIccCmyk) = false;
            CheckDeviceSpace(gray ? TDeviceKind::Gray : rgb ? TDeviceKind::Rgb : TDeviceKind::Cmyk, ADefaults);
            if (op == "g" || op == "rg" || op == "k")
                fillSet = true;
            else
                strokeSet = true;
        } else if (op == "cs" || op == "CS") {
            (op == "cs" ? fillSet : strokeSet) = true;
            const std::string name = parser.Name(0);
            bool& cmyk = op == "cs" ? overprint.FillIccCmyk : overprint.StrokeIccCmyk;
            // Cleared before the lookup, so a device space, a pattern or a name that is not found
            // leaves no flag from the previous space.
            cmyk = false;
            if (name == "DeviceRGB" || name == "DeviceCMYK" || name == "DeviceGray" || name == "Pattern") {
                // These names are spaces in themselves and need no entry in the resources. The
                // temporary object lives only until the end of this block.
                TpdfName space(name);
                CheckColorSpace(&space, AResources, ADefaults);
            } else if (TpdfObject* space = LookupResource(AResources, "ColorSpace", name, AInherited)) {
                CheckColorSpace(space, AResources, ADefaults);
                cmyk = iccCmyk(space);
            }
        } else if (op == "ri") {
            const std::string intent = parser.Name(0);
            if (!PdfAListHas(ContentScanIntents, intent))
                AddIssue(57, PdfARuleRow(57).Message + intent);
        } else if (op == "gs") {
            TpdfDict* state = DictOf(LookupResource(AResources, "ExtGState", parser.Name(0), AInherited));
            CheckExtGState(state);
            // Keys the dictionary lacks leave the current values alone, because gs changes only
            // the parameters it names.
            if (state) {
                // /op takes the value of /OP where it is missing.
                if (state->Has("OPM"))
                    overprint.Mode = PdfARoundNumber(FDoc->ResolveNumber(state->Get("OPM"), 0));
                // With /OP true and no /op, both sides are switched on; with /OP true and /op
                // false, stroke is on and the next step turns fill off.
                if (auto* stroke = PdfAs<TpdfBool>(FDoc->Resolve(state->Get("OP")))) {
                    overprint.Stroke = stroke->Value();
                    if (!state->Has("op"))
                        overprint.Fill = stroke->Value();
                }
                if (auto* fill = PdfAs<TpdfBool>(FDoc->Resolve(state->Get("op"))))
                    overprint.Fill = fill->Value();
            }
        } else if (op == "sh") {
            if (TpdfDict* shading = DictOf(LookupResource(AResources, "Shading", parser.Name(0), AInherited)))
                CheckColorSpace(shading->Get("ColorSpace"), AResources, ADefaults);
        } else if (op == "Do") {
            TpdfObject* xobject = LookupResource(AResources, "XObject", parser.Name(0), AInherited);
            // Passing true treats the colours as set, because a form starts with the colours in
            // force where it is drawn. Painting in it before any colour operator is therefore not
            // taken for the initial gray.
            CheckXObject(PdfAs<TpdfStream>(xobject), AResources, ADefaults, ALevel, true);
        } else if (op == "Tf") {
            // When the lookup fails the font becomes null, so later strings are not credited to
            // the font selected before.
            font = DictOf(LookupResource(AResources, "Font", parser.Name(0), AInherited));
            if (font)
                CheckFontDict(font);
        } else if (op == "Tr") {
            // Clamping comes before the cast so that a huge operand cannot be cut to a valid mode.
            // For example, 10000000000 becomes 8 and -5 becomes -1, and neither fills nor strokes.
            renderMode = static_cast<int>(std::clamp<int64_t>(PdfARoundNumber(parser.Number(0, 0)), -1, 8));
        } else if (op == "Tj" || op == "'" || op == "\"") {
            textVisible();
            // The string is the last operand for all three operators; the double quote operator
            // puts two spacing numbers in front of it.
            if (!operands.empty())
                if (auto* s = PdfAs<TpdfString>(operands.back().get()); s && font)
                    RecordCodes(font, s->Bytes(), renderMode);
        } else if (op == "TJ") {
            textVisible();
            // Only the strings of the array carry character codes; the numbers between them adjust
            // the position and are skipped.
            if (auto* list = operands.empty() ? nullptr : PdfAs<TpdfArray>(operands[0].get()); list && font)
                for (int i = 0; i < list->Count(); ++i)
                    if (auto* s = PdfAs<TpdfString>(list->Items(i)))
                        RecordCodes(font, s->Bytes(), renderMode);
        } else if (op == "BDC" || op == "BMC") {
            // The properties of a marked-content sequence: inline, or named in Properties.
            TpdfDict* properties = op == "BDC" && operands.size() > 1 ? PdfAs<TpdfDict>(operands[1].get()) : nullptr;
            // A name as second operand is looked up in the Properties resources. BMC carries no
            // properties, so for it the pointer stays null.
            if (auto* name = op == "BDC" && operands.size() > 1 ? PdfAs<TpdfName>(operands[1].get()) : nullptr; name && AResources)
                if (TpdfDict* named = DictOf(AResources->Get("Properties")))
                    properties = DictOf(named->Get(name->Value()));
            if (FPart == 4 && ActualTextHasPrivateUse(properties))
                AddIssue(160, PdfARuleRow(160).Message);
            // The sequence counts as having replacement text if its own properties hold ActualText
            // or if its MCID is in the page's set of such identifiers.
            bool actual = properties && properties->Has("ActualText");
            if (auto* mcid = properties ? PdfAs<TpdfNumber>(FDoc->Resolve(properties->Get("MCID"))) : nullptr)
                actual = actual || FPageActualMcids.count(PdfARoundNumber(mcid->Value())) > 0;
            // Pushed for BMC and for missing properties too, so that each EMC removes the entry of
            // its own sequence.
            FMarkedActual.push_back(actual);
        } else if (op == "EMC") {
            // An EMC too many must not remove an entry that belongs to the content that invoked
            // this one.
            if (FMarkedActual.size() > markedBase)
                FMarkedActual.pop_back();
        } else if (op == "BI") {
            // The parser hands over an inline image as one stream operand of BI, so its dictionary
            // can be read like that of any stream.
            auto* image = operands.empty() ? nullptr : PdfAs<TpdfStream>(operands[0].get());
            if (!image)
                continue;
            TpdfDict* d = image->Dict();
            // The abbreviated key wins where both are present; Interpolate and ColorSpace are
            // treated the same way below.
            TpdfObject* filter = FDoc->Resolve(d->Has("F") ? d->Get("F") : d->Get("Filter"));
            // Collects a single name or an array of names into one list. An image with the filters
            // A85 and LZW gives two names, of which only LZW is reported.
            std::vector<std::string> names;
            if (auto* name = PdfAs<TpdfName>(filter))
                names.push_back(name->Value());
            else if (auto* list = PdfAs<TpdfArray>(filter))
                for (int i = 0; i < list->Count(); ++i)
                    if (auto* name = PdfAs<TpdfName>(list->Items(i)))
                        names.push_back(name->Value());
            for (const std::string& name : names)
                if (!PdfAListHas(ContentScanInlineFilters, name))
                    AddIssue(10, PdfARuleRow(10).Message + name);
            if (auto* b = PdfAs<TpdfBool>(FDoc->Resolve(d->Has("I") ? d->Get("I") : d->Get("Interpolate"))); b && b->Value())
                AddIssue(46, "Inline-Bild mit /I true.");
            if (TpdfObject* intent = d->Has("Intent") ? d->Get("Intent") : nullptr)
                if (const std::string name = FDoc->ResolveName(intent); !PdfAListHas(ContentScanIntents, name))
                    AddIssue(57, PdfARuleRow(57).Message + name);
            if (d->Has("CS") || d->Has("ColorSpace"))
                CheckColorSpace(d->Has("CS") ? d->Get("CS") : d->Get("ColorSpace"), AResources, ADefaults);
        }
    }
}

// Checks each kind of resource and scans the content reachable only through resources. FScanned
// registers a stream before its scan starts, so a pattern or glyph whose resources lead back to
// itself is not scanned again.
void TValidator::CheckResources(TpdfDict* AResources, const TpdfADefaultSpaces& ADefaults)
{
    if (!AResources)
        return;
    MarkTransparency(AResources);
    if (TpdfDict* states = DictOf(AResources->Get("ExtGState")))
        for (int i = 0; i < states->Count(); ++i)
            CheckExtGState(DictOf(states->Values(i)));
    if (TpdfDict* spaces = DictOf(AResources->Get("ColorSpace")))
        for (int i = 0; i < spaces->Count(); ++i)
            if (spaces->Keys(i).compare(0, 7, "Default") != 0)
                CheckColorSpace(spaces->Values(i), nullptr, ADefaults);
    if (TpdfDict* shadings = DictOf(AResources->Get("Shading")))
        for (int i = 0; i < shadings->Count(); ++i)
            if (TpdfDict* shading = DictOf(shadings->Values(i)))
                CheckColorSpace(shading->Get("ColorSpace"), AResources, ADefaults);
    if (TpdfDict* patterns = DictOf(AResources->Get("Pattern")))
        for (int i = 0; i < patterns->Count(); ++i) {
            // The resolved object is kept beside its dictionary, because a tiling pattern is a
            // stream whose content is needed below, while a shading pattern is a plain dictionary.
            TpdfObject* entry = FDoc->Resolve(patterns->Values(i));
            TpdfDict* pattern = DictOf(entry);
            if (!pattern)
                continue;
            // A missing PatternType counts as 1, which leads to the tiling branch. Type 2 has no
            // content to scan, only a shading and an optional graphics state.
            if (PdfARoundNumber(FDoc->ResolveNumber(pattern->Get("PatternType"), 1)) == 2) {
                if (TpdfDict* shading = DictOf(pattern->Get("Shading")))
                    CheckColorSpace(shading->Get("ColorSpace"), AResources, ADefaults);
                if (pattern->Has("ExtGState"))
                    CheckExtGState(DictOf(pattern->Get("ExtGState")));
            } else if (auto* tile = PdfAs<TpdfStream>(entry); tile && FScanned.insert(tile).second) {
                TpdfDict* own = DictOf(pattern->Get("Resources"));
                // A tiling pattern's content starts at level 1 wherever it is used; with
                // resources of its own, only their default colour spaces apply to it.
                ScanContent(PdfAStreamContent(FDoc, tile), own, DefaultSpaces(own, own ? TpdfADefaultSpaces{} : ADefaults), 1, !pattern->Has("Resources"),
                            false);
            }
        }
    if (TpdfDict* fonts = DictOf(AResources->Get("Font")))
        for (int i = 0; i < fonts->Count(); ++i)
            if (TpdfDict* font = DictOf(fonts->Values(i))) {
                CheckFontDict(font);
                // A Type 3 glyph may draw with transparency of its own; its procedures are
                // content like a form's (painting in the text's colour), once each.
                if (FDoc->ResolveName(font->Get("Subtype")) == "Type3") {
                    // A Type 3 font without resources falls back to those of the content around
                    // it. Its glyphs are then scanned as inherited, so the entries they use are
                    // reported under rule 27.
                    TpdfDict* own = DictOf(font->Get("Resources"));
                    MarkTransparency(own);
                    if (TpdfDict* procs = DictOf(font->Get("CharProcs")))
                        for (int k = 0; k < procs->Count(); ++k)
                            if (TpdfStream* proc = FDoc->ResolveStream(procs->Values(k)); proc && FScanned.insert(proc).second)
                                ScanContent(PdfAStreamContent(FDoc, proc), own ? own : AResources, own ? DefaultSpaces(own, ADefaults) : ADefaults, 1,
                                            own == nullptr, true);
                }
            }
}

// Images are handed on at each use, while a form goes through two registers: FChecked for its
// dictionary and FScanned for its content. They are separate because a form met too deep is
// checked but not scanned.
void TValidator::CheckXObject(TpdfStream* AXObject, TpdfDict* AResources, const TpdfADefaultSpaces& ADefaults, int ALevel, bool AColourSet)
{
    if (!AXObject)
        return;
    TpdfDict* d = AXObject->Dict();
    const std::string subtype = FDoc->ResolveName(d->Get("Subtype"));
    if (subtype == "Image") {
        CheckImage(AXObject, AResources, ADefaults);
    } else if (subtype == "PS") {
        AddIssue(51, PdfARuleRow(51).Message);
    } else if (subtype == "Form") {
        if (FChecked.insert(AXObject).second) {
            // OPI falls under a different rule by part: from part 2 on it is reported here under
            // rule 49, for part 1 under rule 45 below.
            if (d->Has("PS") || FDoc->ResolveName(d->Get("Subtype2")) == "PS" || (FPart >= 2 && d->Has("OPI")))
                AddIssue(49, PdfARuleRow(49).Message);
            if (FPart == 1 && d->Has("OPI"))
                AddIssue(45, "XObject mit /OPI.");
            if (d->Has("Ref"))
                AddIssue(50, PdfARuleRow(50).Message);
            if (TpdfDict* group = DictOf(d->Get("Group")); FPart == 1 && group && FDoc->ResolveName(group->Get("S")) == "Transparency")
                AddIssue(62, PdfARuleRow(62).Message);
            // A transparency group blends in its own space: a device one must match the intent.
            if (const std::string mismatch = GroupDeviceMismatch(DictOf(d->Get("Group")), true); !mismatch.empty())
                AddIssue(146, "Form-XObject: " + std::string(PdfARuleRow(146).Message) + mismatch);
        }
        // The level is tested first, so a form met too deep is not registered and can still be
        // scanned when a shallower use turns up. Registering before the scan also stops a form
        // that draws itself.
        if (ALevel <= ContentScanFormLevel && FScanned.insert(AXObject).second) {
            // Inside a transparency group its blending space stands in for the output intent.
            TpdfStream* profile = nullptr;
            // GroupSpaceOf fills in the profile through its last argument, so it has to run before
            // the profile is pushed. Both stacks grow together, one entry for each form being
            // scanned, even when it has no group.
            FGroupSpaces.push_back(GroupSpaceOf(DictOf(d->Get("Group")), false, &profile));
            FGroupProfiles.push_back(profile);
            if (TpdfDict* own = DictOf(d->Get("Resources")))
                ScanContent(PdfAStreamContent(FDoc, AXObject), own, DefaultSpaces(own, ADefaults), ALevel + 1, false, AColourSet);
            else
                ScanContent(PdfAStreamContent(FDoc, AXObject), AResources, ADefaults, ALevel + 1, true, AColourSet);
            // Both stacks shrink together, so checks after the form see the blending space of the
            // surrounding content again.
            FGroupSpaces.pop_back();
            FGroupProfiles.pop_back();
        }
    }
}

}
