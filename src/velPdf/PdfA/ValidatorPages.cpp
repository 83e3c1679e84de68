// The validator's page and annotation checks: page content, boxes, transparency, and each
// annotation's type, flags, appearance and actions.

#include <cmath>

#include "velPdf/Document.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Validator.h"

namespace velPdf {

namespace {

// Each name is looked up with InheritedValue, so a box set higher in the page tree is measured for
// each page that takes it over.
constexpr const char* PageCheckBoxes[] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};

// Each list begins and ends with a comma and has no spaces, so every name stands between two
// commas. Keep that form when adding a name. Part 1 lacks Polygon, PolyLine, Caret,
// FileAttachment, Watermark and Redact, which the next list has.
constexpr std::string_view PageCheckAnnotsPart1 =
    ",Text,Link,FreeText,Line,Square,Circle,Highlight,Underline,Squiggly,StrikeOut,Stamp,Ink,Popup,Widget,PrinterMark,TrapNet,";
constexpr std::string_view PageCheckAnnotsPart2 =
    ",Text,Link,FreeText,Line,Square,Circle,Polygon,PolyLine,Highlight,Underline,Squiggly,StrikeOut,Stamp,Caret,Ink,Popup,"
    "FileAttachment,Widget,PrinterMark,TrapNet,Watermark,Redact,";
// Differs from the plain part 4 list only by 3D and RichMedia.
constexpr std::string_view PageCheckAnnotsPart4E =
    ",Text,Link,FreeText,Line,Square,Circle,Polygon,PolyLine,Highlight,Underline,Squiggly,StrikeOut,Stamp,Caret,Ink,Popup,Widget,"
    "PrinterMark,TrapNet,Watermark,Redact,Projection,3D,RichMedia,";
// PDF/A-4f is the part for attached files.
constexpr std::string_view PageCheckAnnotsPart4F =
    ",Text,Link,FreeText,Line,Square,Circle,Polygon,PolyLine,Highlight,Underline,Squiggly,StrikeOut,Stamp,Caret,Ink,Popup,Widget,"
    "PrinterMark,TrapNet,Watermark,Redact,Projection,FileAttachment,";
// Used for part 4 when the level is neither E nor F; it has no FileAttachment, 3D or RichMedia.
constexpr std::string_view PageCheckAnnotsPart4 =
    ",Text,Link,FreeText,Line,Square,Circle,Polygon,PolyLine,Highlight,Underline,Squiggly,StrikeOut,Stamp,Caret,Ink,Popup,Widget,"
    "PrinterMark,TrapNet,Watermark,Redact,Projection,";

// Bit values of an annotation's /F entry. For example, /F 36 is 32 + 4, that is Print together
// with NoView.
constexpr int PageCheckInvisible = 1, PageCheckHidden = 2, PageCheckPrint = 4, PageCheckNoView = 32, PageCheckToggleNoView = 256;

// APage counts from 1, while the loops count pages from 0, so callers pass the index plus one.
std::string PageCheckPrefix(int APage)
{
    return "Seite " + std::to_string(APage) + ": ";
}

}

// First of two passes over the pages. It reports what the page alone decides and stores three
// results per page, which CheckAnnotations reads; it therefore has to run before CheckAnnotations,
// because an annotation can still make a page transparent.
void TValidator::CheckPages()
{
    PdfACheckPageTree(FDoc);
    const int count = FDoc->PageCount();
    // The three vectors share the page index. They are filled in advance, so a page that cannot be
    // loaded keeps "not transparent" and an empty text instead of shifting the entries after it.
    FPageTransparent.assign(static_cast<size_t>(std::max(count, 0)), 0);
    FPageNeedsSpace.assign(static_cast<size_t>(std::max(count, 0)), 0);
    FPageBlendMismatch.assign(static_cast<size_t>(std::max(count, 0)), std::string());
    for (int i = 0; i < count; ++i) {
        TpdfPage* page = FDoc->GetPage(i);
        if (!page)
            continue;
        const int p = i + 1;
        TpdfDict* dict = page->Dict();
        TpdfDict* resources = page->Resources();
        const TpdfADefaultSpaces defaults = DefaultSpaces(resources, {});
        EnterPage(dict);
        ScanContent(PdfAPageContent(page), resources, defaults, 0, false, false);
        if (dict->Has("AA")) {
            AddIssue(103, PageCheckPrefix(p) + "Zusatzaktionen.");
            CheckAdditionalActions(dict->Get("AA"), TActionOwner::Page);
        }
        if (dict->Has("PresSteps"))
            AddIssue(142, PageCheckPrefix(p) + "/PresSteps.");
        for (const char* box : PageCheckBoxes) {
            // A box that is missing or has fewer than four entries is passed over without an
            // issue.
            TpdfArray* a = FDoc->ResolveArray(page->InheritedValue(box));
            if (!a || a->Count() <= 3)
                continue;
            const double x0 = FDoc->ResolveNumber(a->Items(0), 0), y0 = FDoc->ResolveNumber(a->Items(1), 0);
            const double x1 = FDoc->ResolveNumber(a->Items(2), 0), y1 = FDoc->ResolveNumber(a->Items(3), 0);
            // The corners may come in either order: [612 792 0 0] measures 612 by 792. Sides of
            // exactly 3 or 14400 units pass.
            const double w = std::fabs(x1 - x0), h = std::fabs(y1 - y0);
            if (w < 3 || h < 3 || w > 14400 || h > 14400)
                AddIssue(22, PageCheckPrefix(p) + "/" + box + " kleiner als 3 oder größer als 14400 Einheiten.");
        }
        TpdfDict* group = DictOf(dict->Get("Group"));
        // Only part 1 objects to the group itself; for later parts the group matters through its
        // colour space, which is noted below.
        if (FPart == 1 && group && FDoc->ResolveName(group->Get("S")) == "Transparency")
            AddIssue(62, PageCheckPrefix(p) + "Transparenzgruppe in PDF/A-1.");
        // Whether the page shows transparency is known once its annotations are scanned too.
        MarkTransparency(resources);
        FPageTransparent[i] = FTransparent;
        // Only a condition, not yet an issue: there is no output space and the page group names no
        // /CS. It is reported as 59 once the page is also known to be transparent.
        FPageNeedsSpace[i] = FPart >= 2 && OutputSpace().empty() && (!group || !group->Has("CS"));
        // The text is kept rather than reported, since a mismatch counts only on a transparent
        // page; an empty text means none.
        FPageBlendMismatch[i] = GroupDeviceMismatch(group, false);
        LeavePage();
    }
}

// Second pass: enters each page that has annotations again, goes on from the transparency
// CheckPages stored, and writes the result back. The issues that depend on transparency come last,
// when the value of every page is final.
void TValidator::CheckAnnotations()
{
    const std::string_view list = FPart == 1   ? PageCheckAnnotsPart1
                                  : FPart <= 3 ? PageCheckAnnotsPart2
                                  : FLevel == u'E' ? PageCheckAnnotsPart4E
                                  : FLevel == u'F' ? PageCheckAnnotsPart4F
                                                   : PageCheckAnnotsPart4;
    const int count = FDoc->PageCount();
    for (int i = 0; i < count; ++i) {
        TpdfPage* page = FDoc->GetPage(i);
        TpdfArray* annots = page ? page->Annotations(false) : nullptr;
        if (!annots)
            continue;
        const std::string prefix = PageCheckPrefix(i + 1);
        // Appearances are drawn on the page: its output intent and group apply, and their
        // transparency is the page's.
        EnterPage(page->Dict());
        // Starting from false would lose transparency found in the page content, because the value
        // is written back after the annotations.
        FTransparent = i < static_cast<int>(FPageTransparent.size()) && FPageTransparent[i];
        for (int k = 0; k < annots->Count(); ++k) {
            TpdfDict* annot = FDoc->ResolveDict(annots->Items(k));
            if (!annot)
                continue;
            FTransparent = FTransparent || StateTransparent(annot);
            const std::string subtype = FDoc->ResolveName(annot->Get("Subtype"));
            if (!PdfAListHas(list, subtype))
                AddIssue(87, prefix + "Anmerkungsart " + subtype + " nicht erlaubt.");
            if (FPart == 4 && subtype == "3D") {
                // The 3D data: a stream, or a reference dictionary that names one.
                TpdfDict* data = DictOf(annot->Get("3DD"));
                if (data && FDoc->ResolveName(data->Get("Type")) == "3DRef")
                    data = DictOf(data->Get("3DD"));
                // Data that does not resolve to a dictionary raises nothing here; data without a
                // /Subtype gives an empty format and is reported.
                const std::string format = data ? FDoc->ResolveName(data->Get("Subtype")) : std::string();
                if (data && format != "U3D" && format != "PRC")
                    AddIssue(158, "3D-Daten mit /Subtype " + format + " statt U3D oder PRC.");
            }
            // -1 stands for a missing or non-numeric /F. It has to be tested as negative before
            // the bits are read, since -1 has every bit set.
            const int64_t flags = annot->Has("F") ? PdfARoundNumber(FDoc->ResolveNumber(annot->Get("F"), -1)) : -1;
            if (FPart == 1) {
                // /F 4 passes. /F 260 (256 + 4) passes here too, because ToggleNoView is tested
                // only for the later parts, where it raises 90.
                if (flags < 0 || !(flags & PageCheckPrint) || (flags & (PageCheckInvisible | PageCheckHidden | PageCheckNoView)))
                    AddIssue(89, prefix + "Anmerkung ohne Druck-Flag oder versteckt.");
                // The tolerance lets a value that is 1 but for rounding pass; a missing /CA means
                // nothing to check.
                if (annot->Has("CA") && std::fabs(FDoc->ResolveNumber(annot->Get("CA"), 1) - 1) > 0.000001)
                    AddIssue(88, prefix + "Anmerkung mit /CA ungleich 1.");
                // The trailing space belongs to the value: ICC colour space signatures are four
                // characters long.
                if ((annot->Has("C") || annot->Has("IC")) && FOutputCS != "RGB ")
                    AddIssue(91, prefix + "Anmerkungsfarbe ohne RGB-OutputIntent.");
            } else if (flags < 0) {
                // From part 2 on, a Popup may leave out /F; if it has one, its flags are checked
                // like those of other types.
                if (subtype != "Popup")
                    AddIssue(89, prefix + "Anmerkung ohne /F.");
            } else if (!(flags & PageCheckPrint) ||
                       (flags & (PageCheckInvisible | PageCheckHidden | PageCheckNoView | PageCheckToggleNoView))) {
                AddIssue(90, prefix + "Anmerkung ohne Druck-Flag oder versteckt.");
            }

            // The field type, from the annotation or the nearest parent that has one; a
            // /Parent chain that comes back to a dictionary already passed ends there.
            std::string fieldType = FDoc->ResolveName(annot->Get("FT"));
            std::unordered_set<const TpdfDict*> passed{annot};
            for (TpdfDict* parent = DictOf(annot->Get("Parent")); fieldType.empty() && parent && passed.insert(parent).second;
                 parent = DictOf(parent->Get("Parent")))
                fieldType = FDoc->ResolveName(parent->Get("FT"));

            const bool widget = subtype == "Widget";
            TpdfArray* rectArray = FDoc->ResolveArray(annot->Get("Rect"));
            double w = 0, h = 0;
            // With fewer than four entries both sides stay 0, and the annotation counts as having
            // no area when its appearance is missing.
            if (rectArray && rectArray->Count() >= 4) {
                w = std::fabs(FDoc->ResolveNumber(rectArray->Items(2), 0) - FDoc->ResolveNumber(rectArray->Items(0), 0));
                h = std::fabs(FDoc->ResolveNumber(rectArray->Items(3), 0) - FDoc->ResolveNumber(rectArray->Items(1), 0));
            }
            if (TpdfDict* ap = DictOf(annot->Get("AP"))) {
                // Stops at the first key other than /N, so an annotation gets this issue at most
                // once.
                for (int j = 0; j < ap->Count(); ++j)
                    if (ap->Keys(j) != "N") {
                        AddIssue(92, prefix + "Erscheinungsbild mit /" + ap->Keys(j) + ".");
                        break;
                    }
                if (ap->Has("N")) {
                    TpdfObject* normal = FDoc->Resolve(ap->Get("N"));
                    // The two expected shapes of /N: a button has a dictionary of states,
                    // everything else a single stream.
                    const bool button = widget && fieldType == "Btn";
                    if (!button && !PdfAs<TpdfStream>(normal))
                        AddIssue(94, prefix + "/N ist kein Strom.");
                    if (button && !PdfAs<TpdfDict>(normal))
                        AddIssue(93, prefix + "Schaltfläche ohne Erscheinungsunterverzeichnis.");
                    // Scans one appearance stream. The transparency flag is only ever raised here,
                    // so an opaque stream does not undo what an earlier one showed.
                    auto appearance = [&](TpdfStream* AStream) {
                        if (TpdfDict* group = AStream ? DictOf(AStream->Dict()->Get("Group")) : nullptr)
                            FTransparent = FTransparent || FDoc->ResolveName(group->Get("S")) == "Transparency";
                        CheckXObject(AStream, nullptr, {}, 0, false);
                    };
                    // The shape found decides, not the shape expected: a text field whose /N is a
                    // dictionary gets issue 94, and its states are still scanned.
                    if (auto* s = PdfAs<TpdfStream>(normal)) {
                        appearance(s);
                    } else if (auto* states = PdfAs<TpdfDict>(normal)) {
                        for (int j = 0; j < states->Count(); ++j)
                            appearance(FDoc->ResolveStream(states->Values(j)));
                    }
                }
            } else if (FPart == 1) {
                if (widget)
                    AddIssue(96, prefix + "Formularfeld ohne Erscheinungsbild.");
            } else if (subtype != "Popup" && subtype != "Link" && (w != 0 || h != 0)) {
                AddIssue(95, prefix + "Anmerkung " + subtype + " ohne Erscheinungsbild.");
            }

            if (widget) {
                // /AA on a widget raises 99 in parts 2 and 3 and 100 in part 1; in part 4 it
                // raises neither. With /T, where widget and field share one dictionary, 101 is
                // added in any part.
                if (annot->Has("A") || ((FPart == 2 || FPart == 3) && annot->Has("AA")))
                    AddIssue(99, prefix + "Widget mit Aktion.");
                if (FPart == 1 && annot->Has("AA"))
                    AddIssue(100, prefix + "Widget mit /AA.");
                if (annot->Has("AA") && annot->Has("T"))
                    AddIssue(101, prefix + "Formularfeld mit /AA.");
            } else if (annot->Has("AA")) {
                CheckAdditionalActions(annot->Get("AA"), TActionOwner::Annotation);
            }
            if (annot->Has("A"))
                CheckAction(annot->Get("A"), 0);
            // Widgets have their /AA checked as a form field's, other annotations as an
            // annotation's above, so each /AA is checked once and with one owner.
            if (widget && annot->Has("AA"))
                CheckAdditionalActions(annot->Get("AA"), TActionOwner::FormField);
        }
        if (i < static_cast<int>(FPageTransparent.size()))
            FPageTransparent[i] = FTransparent;
        LeavePage();
    }
    // Covers all pages, also those without annotations, which the loop above skipped and which
    // still hold the value from CheckPages.
    for (size_t i = 0; i < FPageTransparent.size(); ++i)
        if (FPageTransparent[i] && FPageNeedsSpace[i])
            AddIssue(59, PageCheckPrefix(static_cast<int>(i) + 1) + "Transparenz ohne OutputIntent und ohne Gruppen-Farbraum.");
    for (size_t i = 0; i < FPageTransparent.size(); ++i)
        if (FPageTransparent[i] && !FPageBlendMismatch[i].empty())
            AddIssue(146, PageCheckPrefix(static_cast<int>(i) + 1) + PdfARuleRow(146).Message + FPageBlendMismatch[i]);
}

}
