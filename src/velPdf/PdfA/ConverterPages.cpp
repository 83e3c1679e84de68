// The converter's page walk: page entries and boxes, page content, and everything reachable
// from the resources (graphics states, forms, fonts, Type 3 glyphs, patterns) and from the
// normal appearances of annotations. Each resource dictionary, graphics state and content
// stream is processed once.

#include <cmath>

#include "velPdf/Document.h"
#include "velPdf/Filters.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Validator.h"
#include "velPdf/Progress.h"

namespace velPdf {

namespace {

// FixPages drives the walk: for each page it settles the resource dictionary, rewrites the content
// against it, records the owner and only then descends through FixResources. FixResources,
// FixXObjectContent, FixType3Glyphs and FixExtGState call one another recursively. They enter an
// object in FStreamDone, FResDone or FGSDone before descending, so a cycle of references ends at
// its second visit. FResList gathers the dictionaries visited, and DropUnusedGraphicsStates reads
// it, so that method belongs after the walk. With FOpt.FontsOnly the same paths gather fonts and
// owners, but rewritten content is not stored.
constexpr const char* PageFixBoxes[] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
constexpr std::string_view PageFixIntents = ",RelativeColorimetric,AbsoluteColorimetric,Perceptual,Saturation,";
constexpr std::string_view PageFixBlendModes =
    ",Normal,Compatible,Multiply,Screen,Overlay,Darken,Lighten,ColorDodge,ColorBurn,HardLight,SoftLight,Difference,Exclusion,"
    "Hue,Saturation,Color,Luminosity,";
constexpr int PageFixFormDepth = 64;
const char* const PageFixTransparencyNote = "Transparenz (Füllmethoden, Deckkraft, weiche Masken) entfernt (PDF/A-1).";

}

// Entries of the page dictionary are settled before its content is read. An exception from reading
// or rewriting page content is not caught here, so it ends the walk with the earlier pages already
// changed.
void TConverter::FixPages()
{
    const bool fontsOnly = FOpt.FontsOnly;
    const int count = FDoc->PageCount();
    for (int i = 0; i < count; ++i) {
        PdfReportProgress(i, count);
        TpdfPage* page = FDoc->GetPage(i);
        if (!page)
            continue;
        TpdfDict* dict = page->Dict();
        if (!fontsOnly) {
            if (dict->Has("AA")) {
                dict->Remove("AA");
                AddNote("Zusatzaktionen (/AA) entfernt.");
            }
            dict->Remove("PresSteps");
            // The type is tested as well as the part, so a group whose /S is something else stays.
            if (TpdfDict* group = FDoc->ResolveDict(dict->Get("Group"));
                FPart == 1 && group && FDoc->ResolveName(group->Get("S")) == "Transparency") {
                dict->Remove("Group");
                AddNote("Transparenzgruppen entfernt (PDF/A-1).");
            }
            // Looked up afresh because the step above may have removed the group; FixGroupSpace
            // accepts null.
            FixGroupSpace(FDoc->ResolveDict(dict->Get("Group")));
            ClampPageBoxes(page);
        }
        // Inherited resources become the page's own entry; the font-only walk adds no empty
        // dictionary to a page that has none to inherit.
        TpdfDict* resources = fontsOnly && !page->Resources() ? nullptr : PageResources(page);
        // Content that does not decode is not converted: what the page shows is unknown.
        // Flate data without its header is stored compressed as it should have been.
        bool changed = false, unframed = false;
        TBytes content = RewriteContent(fontsOnly ? page->ContentData() : PdfAPageContent(page, &unframed), resources, changed);
        // Unframed data is stored even when no operator changed, since the rewrite alone would
        // report nothing to save.
        if ((changed || unframed) && !fontsOnly)
            page->SetContentData(content, true);
        AddOwner(page, nullptr, resources);
        FixResources(resources);
        if (TpdfArray* annots = page->Annotations(false))
            for (int k = 0; k < annots->Count(); ++k) {
                TpdfDict* annot = FDoc->ResolveDict(annots->Items(k));
                TpdfDict* ap = annot ? FDoc->ResolveDict(annot->Get("AP")) : nullptr;
                if (!ap)
                    continue;
                TpdfObject* normal = FDoc->Resolve(ap->Get("N"));
                // /N is either one appearance stream or a dictionary with a stream for each state,
                // such as /On and /Off. Appearances have no parent resources here: in the full
                // walk, one without its own /Resources receives an empty dictionary.
                if (auto* s = PdfAs<TpdfStream>(normal)) {
                    FixXObjectContent(s, nullptr);
                } else if (auto* states = PdfAs<TpdfDict>(normal)) {
                    for (int j = 0; j < states->Count(); ++j)
                        FixXObjectContent(FDoc->ResolveStream(states->Values(j)), nullptr);
                }
            }
    }
}

// Brings each side of a box into 3 to 14400 units by moving the right or top edge, while the lower
// left corner stays. For example, [0 0 2 20000] becomes [0 0 3 14400]. A box already within the
// range is not rewritten, even if its corners are given in reverse order.
void TConverter::ClampPageBoxes(TpdfPage* APage)
{
    TpdfDict* dict = APage->Dict();
    for (const char* box : PageFixBoxes) {
        TpdfArray* a = FDoc->ResolveArray(dict->Get(box));
        // The media and crop boxes are inherited from the page tree; a clamped one is the page's own.
        if (!a && (std::string_view(box) == "MediaBox" || std::string_view(box) == "CropBox"))
            a = FDoc->ResolveArray(APage->InheritedValue(box));
        if (!a)
            continue;
        double left = 0, bottom = 0, right = 612, top = 792;
        if (a->Count() >= 4) {
            const double x0 = FDoc->ResolveNumber(a->Items(0), 0), y0 = FDoc->ResolveNumber(a->Items(1), 0);
            const double x1 = FDoc->ResolveNumber(a->Items(2), 0), y1 = FDoc->ResolveNumber(a->Items(3), 0);
            // Corners may come in either order: [612 792 0 0] measures as 612 by 792. Without this
            // the differences would be negative and a good box would be shrunk to 3 units.
            left = std::min(x0, x1), right = std::max(x0, x1), bottom = std::min(y0, y1), top = std::max(y0, y1);
        }
        bool changed = false;
        if (right - left < 3)
            right = left + 3, changed = true;
        if (top - bottom < 3)
            top = bottom + 3, changed = true;
        if (right - left > 14400)
            right = left + 14400, changed = true;
        if (top - bottom > 14400)
            top = bottom + 14400, changed = true;
        if (changed) {
            // Written to the page's dictionary and not into the array found, which sibling pages
            // may inherit too.
            dict->Put(box, TpdfArray::FromNumbers({left, bottom, right, top}));
            AddNote("Seitengrößen auf 3 bis 14400 Einheiten begrenzt.");
        }
    }
}

// Gives a form, tiling pattern, appearance or soft mask group its resources, rewrites its content
// and walks on into those resources. A stream is handled under the first parent that reaches it;
// later calls return at once. The depth is tested before the stream is marked, so one refused for
// depth can still be handled when a shorter path leads to it.
void TConverter::FixXObjectContent(TpdfStream* AStream, TpdfDict* AParentResources)
{
    // Forms nested deeper than any real document's are not entered (a crafted chain of
    // forms inside forms would otherwise recurse without bound).
    if (!AStream || FContentDepth >= PageFixFormDepth || !FStreamDone.insert(AStream).second)
        return;
    // Lowers the depth on every way out, including the early return for unreadable data and
    // exceptions passing through.
    struct TDepthGuard {
        int& Depth;
        ~TDepthGuard() { --Depth; }
    } guard{++FContentDepth};
    TpdfDict* d = AStream->Dict();
    TpdfDict* resources = FDoc->ResolveDict(d->Get("Resources"));
    TpdfObjectPtr shared;
    // The font-only walk reads a form without resources through its parent's and writes
    // nothing onto it.
    if (resources)
        NoteResourceHolder(d, resources);
    else if (FOpt.FontsOnly)
        resources = AParentResources;
    else if (AParentResources && (shared = ShareResources(AParentResources))) {
        // The form now refers to the very dictionary its parent uses, so the pointer stays valid
        // as the key for FResDone, FStatesUsed and the owner record.
        d->Put("Resources", std::move(shared));
        resources = AParentResources;
    } else {
        // Reached when there is no parent or its dictionary can't be shared. The entries are
        // cloned one by one, so the form gets its own top level; with no parent it starts empty.
        auto copy = std::make_unique<TpdfDict>();
        if (AParentResources)
            for (int i = 0; i < AParentResources->Count(); ++i)
                copy->Put(AParentResources->Keys(i), AParentResources->Values(i)->Clone());
        resources = static_cast<TpdfDict*>(d->Put("Resources", std::move(copy)));
    }
    TBytes data;
    bool changed = false, unframed = false;
    // EpdfContentDamaged passes up through the whole walk, while another failure costs just this
    // stream. That stream keeps its data, and its resources are marked because the graphics states
    // it names can't be known.
    try {
        data = FOpt.FontsOnly ? FDoc->StreamData(AStream) : PdfAStreamContent(FDoc, AStream, &unframed);
    } catch (const EpdfContentDamaged&) {
        throw;
    } catch (const std::exception&) {
        FStatesUnknown.insert(resources);
        return;
    }
    TBytes content = RewriteContent(data, resources, changed);
    if ((changed || unframed) && !FOpt.FontsOnly)
        PdfSetStreamData(AStream, content, true);
    AddOwner(nullptr, AStream, resources);
    FixResources(resources);
}

// Returns the dictionary the page's content is to be rewritten against, trying three sources in
// turn: the page's own, the inherited one shared by reference, and last whatever ResourcesForWrite
// supplies. Sharing keeps a dictionary inherited by a thousand pages from becoming a thousand
// copies.
TpdfDict* TConverter::PageResources(TpdfPage* APage)
{
    TpdfDict* dict = APage->Dict();
    if (TpdfDict* own = FDoc->DictDict(dict, "Resources")) {
        NoteResourceHolder(dict, own);
        return own;
    }
    // The page tree node whose /Resources the page inherits.
    TpdfDict* holder = FDoc->DictDict(dict, "Parent");
    // The limit of 64 steps ends the climb when /Parent entries form a loop.
    for (int depth = 0; depth < 64 && holder && !FDoc->DictGet(holder, "Resources"); ++depth)
        holder = FDoc->DictDict(holder, "Parent");
    // A damaged tree can lead back to the page itself, which must not count as its own ancestor.
    TpdfDict* inherited = holder && holder != dict ? FDoc->DictDict(holder, "Resources") : nullptr;
    // Shared only if this climb and the page's own lookup agree on the same object; otherwise the
    // page would be switched to different resources.
    if (inherited && inherited == APage->Resources()) {
        NoteResourceHolder(holder, inherited);
        if (TpdfObjectPtr shared = ShareResources(inherited)) {
            dict->Put("Resources", std::move(shared));
            return inherited;
        }
    }
    return APage->ResourcesForWrite();
}

// Remembers how a resource dictionary is reached, so that ShareResources can later hand out a
// reference to it. An indirect one is stored by object and generation number, a direct one by the
// dictionary that holds it. The raw entry is inspected, because resolving it would hide the
// difference. The first record for a dictionary stays.
void TConverter::NoteResourceHolder(TpdfDict* AHolder, TpdfDict* AResources)
{
    TpdfObject* entry = AHolder->Get("Resources");
    if (auto* ref = PdfAs<TpdfRef>(entry))
        FResourceRefs.try_emplace(AResources, ref->Num(), ref->Gen());
    else if (entry == AResources)
        FResourceHolders.try_emplace(AResources, AHolder);
}

// Returns a new reference to the dictionary, or null if NoteResourceHolder has no usable record of
// it; callers must then find another way. A direct dictionary is made indirect on its first
// sharing, and later calls take the short path through FResourceRefs.
TpdfObjectPtr TConverter::ShareResources(TpdfDict* AResources)
{
    if (auto it = FResourceRefs.find(AResources); it != FResourceRefs.end())
        return std::make_unique<TpdfRef>(it->second.first, it->second.second);
    // The holder's entry is compared again because it may have been replaced since it was noted;
    // extracting it blindly would move the wrong object.
    auto holder = FResourceHolders.find(AResources);
    if (holder == FResourceHolders.end() || holder->second->Get("Resources") != AResources)
        return nullptr;
    // The direct dictionary moves into the object table, where it stays the same object.
    std::unique_ptr<TpdfRef> ref = FDoc->AddRef(holder->second->Extract("Resources"));
    // Extract left the holder without /Resources, so the reference has to go back in its place.
    // This must come before the erase, which invalidates the iterator.
    holder->second->Put("Resources", ref->Clone());
    FResourceHolders.erase(holder);
    FResourceRefs.try_emplace(AResources, ref->Num(), ref->Gen());
    return ref;
}

// Glyph streams are read with the font's own resources, or with those of the dictionary that lists
// the font if it has none. Unlike a form, the font is not given a /Resources entry.
void TConverter::FixType3Glyphs(TpdfDict* AFont, TpdfDict* AParentResources)
{
    TpdfDict* own = FDoc->ResolveDict(AFont->Get("Resources"));
    TpdfDict* resources = own ? own : AParentResources;
    if (TpdfDict* procs = FDoc->ResolveDict(AFont->Get("CharProcs")))
        for (int i = 0; i < procs->Count(); ++i) {
            TpdfStream* glyph = FDoc->ResolveStream(procs->Values(i));
            if (!glyph || !FStreamDone.insert(glyph).second)
                continue;
            // The try block covers a single glyph, so an unreadable one is noted and the remaining
            // glyphs are still converted.
            try {
                bool changed = false, unframed = false;
                TBytes content =
                    RewriteContent(FOpt.FontsOnly ? FDoc->StreamData(glyph) : PdfAStreamContent(FDoc, glyph, &unframed), resources, changed);
                if ((changed || unframed) && !FOpt.FontsOnly)
                    PdfSetStreamData(glyph, content, true);
                AddOwner(nullptr, glyph, resources);
            } catch (const EpdfContentDamaged&) {
                throw;
            } catch (const std::exception&) {
                FStatesUnknown.insert(resources);
                AddNote("Glyphenbeschreibung einer Type3-Schrift nicht lesbar.");
            }
        }
    // Borrowed resources need no walk here, since the FixResources call that led to this font is
    // already working through them.
    if (own)
        FixResources(own);
}

void TConverter::DropUnusedGraphicsStates()
{
    // PDF/A-1 takes no dictionary of more than 4095 entries. A graphics-state dictionary
    // that large keeps the states some content read with gs; it is left whole when content
    // that uses it could not be read. A long name is kept under its short form, which the
    // content already uses.
    if (FPart != 1)
        return;
    // Keyed by the graphics-state dictionary, because several resource dictionaries may share one.
    // The names used through each of them are joined, so a state needed by a single user survives.
    std::unordered_map<const TpdfDict*, std::set<std::string>> used;
    std::unordered_set<const TpdfDict*> unknown;
    std::vector<TpdfDict*> large;
    for (TpdfDict* resources : FResList) {
        TpdfDict* states = FDoc->ResolveDict(resources->Get("ExtGState"));
        if (!states || states->Count() <= 4095)
            continue;
        // Must precede used[states], which creates the entry; this way a shared dictionary enters
        // the list once.
        if (used.find(states) == used.end())
            large.push_back(states);
        std::set<std::string>& names = used[states];
        if (auto it = FStatesUsed.find(resources); it != FStatesUsed.end())
            names.insert(it->second.begin(), it->second.end());
        if (FStatesUnknown.count(resources))
            unknown.insert(states);
    }
    // Removal waits until all resource dictionaries are scanned, as a later one may add names or
    // mark the states unknown.
    for (TpdfDict* states : large) {
        if (unknown.count(states))
            continue;
        const std::set<std::string>& names = used[states];
        // With 5000 states of which content names 10, the other 4990 are removed; a dictionary of
        // exactly 4095 never gets this far.
        const bool removed = !states->ExtractWhere([&](const std::string& AKey, TpdfObject*) {
            return !names.count(AKey) && !names.count(PdfAShortName(AKey));
        }).empty();
        if (removed)
            AddNote("Nicht verwendete Grafikzustände entfernt.");
    }
}

// Marking the dictionary before descending stops a form whose resources list the form itself. Null
// is accepted and ignored.
void TConverter::FixResources(TpdfDict* AResources)
{
    if (!AResources || !FResDone.insert(AResources).second)
        return;
    FResList.push_back(AResources);
    if (!FOpt.FontsOnly)
        if (TpdfDict* states = FDoc->ResolveDict(AResources->Get("ExtGState")))
            for (int i = 0; i < states->Count(); ++i)
                FixExtGState(FDoc->ResolveDict(states->Values(i)));
    // Images and other XObjects are passed over; forms receive this dictionary as the fallback for
    // missing resources.
    if (TpdfDict* xobjects = FDoc->ResolveDict(AResources->Get("XObject")))
        for (int i = 0; i < xobjects->Count(); ++i)
            if (TpdfStream* s = FDoc->ResolveStream(xobjects->Values(i)); s && FDoc->ResolveName(s->Dict()->Get("Subtype")) == "Form")
                FixXObjectContent(s, AResources);
    if (TpdfDict* fonts = FDoc->ResolveDict(AResources->Get("Font")))
        for (int i = 0; i < fonts->Count(); ++i)
            if (TpdfDict* font = FDoc->ResolveDict(fonts->Values(i))) {
                AddFont(font);
                if (FDoc->ResolveName(font->Get("Subtype")) == "Type3")
                    FixType3Glyphs(font, AResources);
            }
    // A tiling pattern is a stream and is treated like a form. A shading pattern is a plain
    // dictionary without content, so just its graphics state matters.
    if (TpdfDict* patterns = FDoc->ResolveDict(AResources->Get("Pattern")))
        for (int i = 0; i < patterns->Count(); ++i) {
            TpdfObject* pattern = FDoc->Resolve(patterns->Values(i));
            if (auto* tile = PdfAs<TpdfStream>(pattern))
                FixXObjectContent(tile, AResources);
            else if (auto* shading = PdfAs<TpdfDict>(pattern); shading && !FOpt.FontsOnly)
                FixExtGState(FDoc->ResolveDict(shading->Get("ExtGState")));
        }
}

// Removes a device colour space that contradicts the output intent from a transparency group. Part
// 1 is left out, as FixPages drops the page's transparency group there altogether.
void TConverter::FixGroupSpace(TpdfDict* AGroup)
{
    if (FPart == 1 || FOpt.FontsOnly || !AGroup || FDoc->ResolveName(AGroup->Get("S")) != "Transparency")
        return;
    TpdfObject* space = FDoc->Resolve(AGroup->Get("CS"));
    // Unwraps the array form, so [/DeviceRGB] is judged like /DeviceRGB. Longer arrays such as
    // ICC-based spaces are not names and are left alone below.
    if (auto* a = PdfAs<TpdfArray>(space); a && a->Count() == 1)
        space = FDoc->Resolve(a->Items(0));
    auto* name = PdfAs<TpdfName>(space);
    if (!name || FOutputCS.empty())
        return;
    const bool rgb = name->Value() == "DeviceRGB" || name->Value() == "RGB", cmyk = name->Value() == "DeviceCMYK" || name->Value() == "CMYK";
    // The profile's colour space is a four-character code, hence the blank in "RGB ". DeviceCMYK
    // under an "RGB " intent is removed, DeviceCMYK under "CMYK" stays, and DeviceGray is never
    // touched.
    if ((rgb && FOutputCS != "RGB ") || (cmyk && FOutputCS != "CMYK")) {
        AGroup->Remove("CS");
        AddNote("Geräte-Farbraum einer Transparenzgruppe entfernt (passte nicht zum OutputIntent).");
    }
}

// Edits a graphics state in place according to FPart, then follows what it leads to: the soft
// mask's group and the font.
void TConverter::FixExtGState(TpdfDict* AState)
{
    if (!AState || !FGSDone.insert(AState).second)
        return;
    AState->Remove("TR");
    if (AState->Has("TR2") && FDoc->ResolveName(AState->Get("TR2")) != "Default")
        AState->PutName("TR2", "Default");
    if (FPart >= 2)
        AState->Remove("HTP");
    if (FPart == 4)
        AState->Remove("HTO");
    if (TpdfDict* halftone = FDoc->ResolveDict(AState->Get("HT"))) {
        // A missing type counts as 0, so such a halftone is dropped. Once /HT is removed the
        // pointer may no longer be valid; the steps below use it for types 1 and 5 alone.
        const int64_t type = PdfARoundNumber(FDoc->ResolveNumber(halftone->Get("HalftoneType"), 0));
        if (type == 1 || type == 5)
            halftone->Remove("HalftoneName");
        else
            AState->Remove("HT");
        // Transfer functions only for the components of non-process colorants, there always.
        if (FPart >= 2 && type == 1)
            halftone->Remove("TransferFunction");
        // In a type 5 halftone the remaining keys are colorant names. A /Cyan component loses its
        // transfer function, while a spot colour such as /Orange without one gets Identity.
        if (FPart >= 2 && type == 5)
            for (int i = 0; i < halftone->Count(); ++i) {
                const std::string& key = halftone->Keys(i);
                TpdfDict* component = key == "Type" || key == "HalftoneType" || key == "Default" ? nullptr : FDoc->ResolveDict(halftone->Values(i));
                if (!component)
                    continue;
                if (PdfAListHas(",Cyan,Magenta,Yellow,Black,", key))
                    component->Remove("TransferFunction");
                else if (!component->Has("TransferFunction"))
                    component->PutName("TransferFunction", "Identity");
            }
    }
    // Overprint mode 1 is not for ICC-based CMYK; with overprinting on it becomes 0.
    auto* strokeOverprint = PdfAs<TpdfBool>(FDoc->Resolve(AState->Get("OP")));
    auto* fillOverprint = PdfAs<TpdfBool>(FDoc->Resolve(AState->Get("op")));
    if (FPart >= 2 && PdfARoundNumber(FDoc->ResolveNumber(AState->Get("OPM"), 0)) == 1 &&
        ((strokeOverprint && strokeOverprint->Value()) || (fillOverprint && fillOverprint->Value()))) {
        AState->PutInt("OPM", 0);
        AddNote("Überdruckmodus 1 durch 0 ersetzt.");
    }
    if (AState->Has("RI") && !PdfAListHas(PageFixIntents, FDoc->ResolveName(AState->Get("RI"))))
        AState->PutName("RI", "RelativeColorimetric");
    TpdfObject* blend = FDoc->Resolve(AState->Get("BM"));
    // /BM may be an array of alternatives. Its first name decides; if that is refused, a single
    // /Normal replaces the whole array.
    if (auto* list = PdfAs<TpdfArray>(blend))
        blend = list->Count() > 0 ? FDoc->Resolve(list->Items(0)) : nullptr;
    if (auto* mode = PdfAs<TpdfName>(blend)) {
        const std::string& m = mode->Value();
        // Multiply becomes Normal in part 1 but stays in the other parts, where just names outside
        // the list are replaced.
        if ((FPart == 1 && m != "Normal" && m != "Compatible") || !PdfAListHas(PageFixBlendModes, m)) {
            AState->PutName("BM", "Normal");
            AddNote(FPart == 1 ? PageFixTransparencyNote : "Unbekannte Füllmethoden durch Normal ersetzt.");
        }
    }
    if (FPart == 1) {
        TpdfObject* mask = FDoc->Resolve(AState->Get("SMask"));
        auto* none = PdfAs<TpdfName>(mask);
        if (mask && !(none && none->Value() == "None")) {
            AState->PutName("SMask", "None");
            AddNote(PageFixTransparencyNote);
        }
        // An absent or non-numeric value counts as opaque, and tiny rounding differences are
        // tolerated: 0.9999995 passes, 0.5 does not. If either opacity fails, both keys go, which
        // restores the default of 1.
        const auto opaque = [&](const char* AKey) {
            return !AState->Has(AKey) || std::fabs(FDoc->ResolveNumber(AState->Get(AKey), 1) - 1) <= 0.000001;
        };
        if (!opaque("CA") || !opaque("ca")) {
            AState->Remove("CA");
            AState->Remove("ca");
            AddNote(PageFixTransparencyNote);
        }
    } else if (TpdfDict* mask = FDoc->ResolveDict(AState->Get("SMask"))) {
        FixXObjectContent(FDoc->ResolveStream(mask->Get("G")), nullptr);
    }
    // The entry is a font and size pair. A font selected this way need not appear in any /Font
    // resource, so it has to be registered from here.
    if (TpdfArray* font = FDoc->ResolveArray(AState->Get("Font")); font && font->Count() > 0)
        AddFont(FDoc->ResolveDict(font->Items(0)));
}

}
