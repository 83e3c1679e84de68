// The converter's interactive steps: the form dictionary and its field tree, the
// annotations of every page with their flags, actions and appearance streams, and the
// popups whose parent annotation is gone.

#include "velPdf/PdfA/Converter.h"

#include <algorithm>

#include "velPdf/Document.h"
#include "velPdf/Draw/Canvas.h"
#include "velPdf/Draw/Forms.h"
#include "velPdf/Draw/WriterFonts.h"

namespace velPdf {

namespace {

// Bounds the climb through /Parent in FixAnnotations, so that a chain of parents leading back to
// itself ends.
const int AnnotStepParentDepth = 50;
// Upper bound on the field dictionaries FixAcroForm cleans. The set of seen fields already stops
// cycles; this limits the work on a very large tree.
const int AnnotStepFieldPops = 100000;

// Bits of an annotation's /F entry, by value and not by bit position: NoView is bit 6, hence 32.
const int AnnotFlagInvisible = 1, AnnotFlagHidden = 2, AnnotFlagPrint = 4, AnnotFlagNoView = 32, AnnotFlagToggleNoView = 256;

// Each list starts and ends with a comma, so that the first and last names are enclosed by commas
// like the others; keep that when adding one. FixAnnotations deletes every annotation whose
// subtype is not in the list chosen here.
const char* AnnotStepAllowed(int32_t APart, char16_t ALevel)
{
    if (APart == 1)
        return ",Text,Link,FreeText,Line,Square,Circle,Highlight,Underline,Squiggly,StrikeOut,Stamp,Ink,Popup,Widget,PrinterMark,TrapNet,";
    if (APart == 2 || APart == 3)
        return ",Text,Link,FreeText,Line,Square,Circle,Polygon,PolyLine,Highlight,Underline,Squiggly,StrikeOut,Stamp,Caret,Ink,Popup,"
               "FileAttachment,Widget,PrinterMark,TrapNet,Watermark,Redact,";
    // Only reached when the part is none of 1 to 3, so the level matters for part 4 alone. Neither
    // of the two remaining lists has FileAttachment, which is why FixAnnotations rescues the file
    // of such an annotation first.
    if (ALevel == u'E')
        return ",Text,Link,FreeText,Line,Square,Circle,Polygon,PolyLine,Highlight,Underline,Squiggly,StrikeOut,Stamp,Caret,Ink,Popup,"
               "Widget,PrinterMark,TrapNet,Watermark,Redact,Projection,3D,RichMedia,";
    return ",Text,Link,FreeText,Line,Square,Circle,Polygon,PolyLine,Highlight,Underline,Squiggly,StrikeOut,Stamp,Caret,Ink,Popup,"
           "Widget,PrinterMark,TrapNet,Watermark,Redact,Projection,";
}

}

// The length of the array alone decides the colour space. On false R, G and B keep what the caller
// put there, and an empty array, which in PDF means no colour, also gives false.
bool PdfAColorToRgb(TpdfDocument* ADocument, TpdfObject* AArray, double& R, double& G, double& B)
{
    TpdfArray* list = ADocument->ResolveArray(AArray);
    if (!list)
        return false;
    const auto at = [&](int AIndex) { return ADocument->ResolveNumber(list->Items(AIndex), 0); };
    switch (list->Count()) {
    case 1:
        R = G = B = at(0);
        return true;
    case 3:
        R = at(0);
        G = at(1);
        B = at(2);
        return true;
    case 4: {
        // Each ink and black reduce the light one after the other: the CMYK colour 0.2 0 0 0.5
        // gives R = 0.8 * 0.5 = 0.4 and G = B = 0.5.
        const double k = at(3);
        R = (1 - at(0)) * (1 - k);
        G = (1 - at(1)) * (1 - k);
        B = (1 - at(2)) * (1 - k);
        return true;
    }
    default:
        return false;
    }
}

// --- interactive form ---

void TConverter::FixAcroForm()
{
    TpdfDict* catalog = FDoc->Catalog();
    TpdfDict* form = catalog ? FDoc->DictDict(catalog, "AcroForm") : nullptr;
    if (!form)
        return;
    // Read before the entry is removed, because the loop over the fields below still needs to know
    // whether the viewer was asked to draw the appearances itself.
    auto* need = PdfAs<TpdfBool>(FDoc->Resolve(form->Get("NeedAppearances")));
    const bool needAppearances = need && need->Value();
    form->Remove("NeedAppearances");
    if (form->Has("XFA")) {
        form->Remove("XFA");
        AddNote("XFA-Formulardaten entfernt; es gilt das AcroForm.");
    }
    // Each field dictionary is taken once: a /Kids array naming its own field thousands of
    // times would otherwise push thousands of entries on every pop.
    std::vector<TpdfDict*> stack;
    // Holds a dictionary from the moment it is pushed, not when it is popped, so nothing can wait
    // on the stack twice.
    std::unordered_set<const TpdfDict*> seen;
    if (TpdfArray* fields = FDoc->DictArray(form, "Fields"))
        for (int i = 0; i < fields->Count(); ++i)
            if (TpdfDict* field = FDoc->ResolveDict(fields->Items(i)); field && seen.insert(field).second)
                stack.push_back(field);
    int taken = 0;
    while (!stack.empty() && taken < AnnotStepFieldPops) {
        TpdfDict* field = stack.back();
        stack.pop_back();
        ++taken;
        if (field->Has("AA")) {
            field->Remove("AA");
            AddNote("Zusatzaktionen (/AA) entfernt.");
        }
        if (field->Has("A")) {
            // A field merged with its only widget is one dictionary and loses its action whatever
            // the action does. A pure field dictionary keeps one that CheckAction accepts.
            if (FDoc->ResolveName(field->Get("Subtype")) == "Widget")
                field->Remove("A");
            else if (!CheckAction(field->Get("A"), 0))
                field->Remove("A");
        }
        // /Kids holds child fields and widgets alike, so the widgets below a field pass through
        // the same removal of /AA and /A.
        if (TpdfArray* kids = FDoc->DictArray(field, "Kids"))
            for (int i = 0; i < kids->Count(); ++i)
                if (TpdfDict* kid = FDoc->ResolveDict(kids->Items(i)); kid && seen.insert(kid).second)
                    stack.push_back(kid);
    }
    const std::vector<TpdfField> fields = PdfReadFields(FDoc);
    TpdfFormFiller filler(FDoc, WriterFonts());
    for (const TpdfField& field : fields) {
        // A signature covers the bytes of the file it was made over, which the conversion
        // writes anew: the field stays, and the report says that it no longer holds.
        if (TpdfDict* value = field.FieldType == ftSignature ? FDoc->ResolveDict(field.Dict->Get("V")) : nullptr;
            value && value->Has("ByteRange") && value->Has("Contents"))
            AddNote("Die Signatur im Feld \"" + field.FullName + "\" deckt das umgewandelte Dokument nicht mehr ab.");
        // One widget without a normal appearance is enough to have the whole field drawn again; a
        // field without widgets lacks nothing.
        bool lacks = false;
        for (const TpdfWidget& widget : field.Widgets) {
            TpdfDict* appearance = FDoc->DictDict(widget.Dict, "AP");
            if (!appearance || !appearance->Has("N"))
                lacks = true;
        }
        // Text and choice fields are drawn again even with an appearance present if
        // /NeedAppearances was true: the flag marked those appearances as possibly out of date,
        // and with the flag gone no viewer would renew them. Buttons keep theirs.
        const bool textual = field.FieldType == ftText || field.FieldType == ftCombo || field.FieldType == ftList;
        if (!lacks && !(needAppearances && textual))
            continue;
        // Setting a field to the value it already has serves only to make the filler draw its
        // widgets. The try block lies inside the loop, so a field that cannot be drawn costs a
        // note and the remaining fields still get their turn.
        try {
            switch (field.FieldType) {
            case ftText:
                filler.SetText(field.FullName, field.Value);
                break;
            case ftCheckBox:
                filler.SetChecked(field.FullName, field.IsChecked());
                break;
            case ftRadio:
                filler.SetRadio(field.FullName, field.Value);
                break;
            case ftCombo:
            case ftList:
                filler.SetChoice(field.FullName, field.Value);
                break;
            // Push buttons and signature fields have no value to set here. A widget of theirs that
            // still has no appearance is handled in FixAnnotations.
            default:
                break;
            }
        } catch (const std::exception& e) {
            AddNote("Erscheinungsbild für Feld \"" + field.FullName + "\" nicht erzeugbar: " + e.what());
        }
    }
}

// --- annotations ---

void TConverter::FixAnnotations()
{
    const char* allowed = AnnotStepAllowed(FPart, FLevel);
    int generated = 0;
    const int pages = FDoc->PageCount();
    for (int p = 0; p < pages; ++p) {
        TpdfArray* annots = FDoc->GetPage(p)->Annotations(false);
        if (!annots)
            continue;
        // Runs backwards because Delete moves the later entries down by one; those have been dealt
        // with already.
        for (int i = annots->Count() - 1; i >= 0; --i) {
            TpdfDict* annot = FDoc->ResolveDict(annots->Items(i));
            if (!annot) {
                annots->Delete(i);
                continue;
            }
            const std::string subtype = FDoc->ResolveName(annot->Get("Subtype"));
            if (!PdfAListHas(allowed, subtype)) {
                // Has to happen before the Delete below, since the file is reached through the
                // annotation.
                if (FPart == 4 && subtype == "FileAttachment")
                    MoveAnnotFileToAttachments(annot);
                annots->Delete(i);
                AddNote("Anmerkungen der Art " + subtype + " entfernt (in dieser PDF/A-Variante nicht erlaubt).");
                continue;
            }
            if (subtype == "3D") {
                // The 3D data format is named U3D or PRC, in these letters.
                TpdfDict* data = FDoc->ResolveDict(annot->Get("3DD"));
                // /3DD is either the 3D stream itself, whose entries lie in its dictionary, or a
                // plain dictionary.
                if (auto* stream = FDoc->ResolveStream(annot->Get("3DD")))
                    data = stream->Dict();
                const std::string format = data ? FDoc->ResolveName(data->Get("Subtype")) : std::string();
                std::string upper;
                for (char c : format)
                    upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
                // Only a difference in case is corrected: "u3d" becomes "U3D", while an unknown
                // format stays as it is.
                if (data && format != upper && (upper == "U3D" || upper == "PRC"))
                    data->PutName("Subtype", upper);
            }
            // Read as a number and rounded, so that flags written as a real such as 4.0 count too;
            // a missing /F is 0.
            const int64_t flags = PdfRoundEven(FDoc->ResolveNumber(annot->Get("F"), 0));
            // A hidden annotation is deleted and not made visible, because clearing its flags
            // would put on the page what the document did not show. Popups are exempt and only
            // have their flags corrected below.
            if (subtype != "Popup" && (flags & (AnnotFlagHidden | AnnotFlagNoView)) != 0) {
                annots->Delete(i);
                AddNote("Versteckte Anmerkungen entfernt.");
                continue;
            }
            // Clears the four forbidden bits, sets Print and keeps all others: 389 (256 + 128 + 4
            // + 1) becomes 132 (128 + 4).
            annot->PutInt("F", (flags & ~static_cast<int64_t>(AnnotFlagInvisible | AnnotFlagHidden | AnnotFlagNoView | AnnotFlagToggleNoView))
                                   | AnnotFlagPrint);
            // PDF/A-1 knows no transparency, so the opacity /CA goes. /C and /IC are device
            // colours that need an RGB output intent; the name compared is the four-byte ICC
            // signature, including its trailing blank.
            if (FPart == 1) {
                annot->Remove("CA");
                if (FOutputCS != "RGB ") {
                    annot->Remove("C");
                    annot->Remove("IC");
                }
            }
            if (annot->Has("AA")) {
                annot->Remove("AA");
                AddNote("Zusatzaktionen (/AA) entfernt.");
            }
            if (annot->Has("A")) {
                if (subtype == "Widget") {
                    annot->Remove("A");
                    AddNote("Aktionen an Formularfeldern entfernt.");
                } else if (!CheckAction(annot->Get("A"), 0)) {
                    annot->Remove("A");
                }
            }
            std::string fieldType = FDoc->ResolveName(annot->Get("FT"));
            TpdfDict* parent = annot;
            // A widget below a field often has no /FT of its own and inherits it, so the nearest
            // ancestor that has one decides.
            for (int depth = 0; fieldType.empty() && depth < AnnotStepParentDepth; ++depth) {
                parent = FDoc->DictDict(parent, "Parent");
                if (!parent)
                    break;
                fieldType = FDoc->ResolveName(parent->Get("FT"));
            }
            if (TpdfDict* appearance = FDoc->DictDict(annot, "AP")) {
                // PDF/A allows only the normal appearance, so the rollover and down appearances
                // are dropped.
                appearance->ExtractWhere([](const std::string& AKey, TpdfObject*) { return AKey != "N"; });
                TpdfObject* normal = FDoc->Resolve(appearance->Get("N"));
                if (!normal) {
                    annot->Remove("AP");
                } else if (subtype == "Widget" && fieldType == "Btn") {
                    // A button needs a dictionary of states under /N. A single stream is wrapped
                    // into one; an existing dictionary stays untouched.
                    if (PdfAs<TpdfStream>(normal))
                        ButtonAppearanceStates(annot, appearance);
                } else if (auto* states = PdfAs<TpdfDict>(normal)) {
                    // Any other annotation needs one stream under /N. The state named by /AS is
                    // preferred, otherwise the first state that is a stream is taken; with none,
                    // /AP is removed so that an appearance is drawn below.
                    TpdfObject* chosen = nullptr;
                    const std::string state = FDoc->ResolveName(annot->Get("AS"));
                    if (!state.empty() && FDoc->ResolveStream(states->Get(state)))
                        chosen = states->Get(state);
                    for (int k = 0; !chosen && k < states->Count(); ++k)
                        if (FDoc->ResolveStream(states->Values(k)))
                            chosen = states->Values(k);
                    if (chosen)
                        appearance->Put("N", chosen->Clone());
                    else
                        annot->Remove("AP");
                }
                // Only annotations left without an appearance go on to the drawing part.
                if (annot->Has("AP"))
                    continue;
            }
            const TpdfRect rect = TpdfRect::FromArray(FDoc->ResolveArray(annot->Get("Rect")), TpdfRect());
            // Part 1 gets drawn appearances for widgets only. From part 2 on every annotation
            // needs one except popups, links and those whose rectangle has neither width nor
            // height.
            const bool tryDrawing = FPart == 1 ? subtype == "Widget"
                                               : subtype != "Popup" && subtype != "Link" && !(rect.Width() == 0 && rect.Height() == 0);
            if (!tryDrawing)
                continue;
            if (BuildAnnotAppearance(annot)) {
                ++generated;
                // A button shows its appearances by state, also a drawn one.
                if (subtype == "Widget" && fieldType == "Btn")
                    ButtonAppearanceStates(annot, FDoc->DictDict(annot, "AP"));
            } else if (rect.Width() <= 0 || rect.Height() <= 0)
                annot->Put("Rect", TpdfRect::Create(rect.Left, rect.Bottom, rect.Left, rect.Bottom).ToArray());
        }
    }
    if (generated > 0)
        AddNote("Fehlende Erscheinungsbilder von Anmerkungen erzeugt.");
}

void TConverter::ButtonAppearanceStates(TpdfDict* AAnnotation, TpdfDict* AAppearance)
{
    // Without a stream under /N nothing happens, so a second call on the same annotation finds the
    // dictionary of states and changes nothing.
    if (!AAppearance || !FDoc->ResolveStream(AAppearance->Get("N")))
        return;
    std::string state = FDoc->ResolveName(AAnnotation->Get("AS"));
    // /AS must name a key of the new dictionary, otherwise a viewer would find no appearance to
    // show.
    if (state.empty()) {
        state = "On";
        AAnnotation->PutName("AS", state);
    }
    auto states = std::make_unique<TpdfDict>();
    // Extract takes the entry out of the appearance dictionary and hands it to the new one, which
    // frees the key /N for the Put that follows.
    states->Put(state, AAppearance->Extract("N"));
    AAppearance->Put("N", std::move(states));
}

// Subtypes without a branch below, such as Widget or Caret, get an empty form, which still counts
// as an appearance. /AP is set only once the form is finished, so a failed drawing leaves the
// annotation as it was.
bool TConverter::BuildAnnotAppearance(TpdfDict* AAnnotation)
{
    const TpdfRect box = TpdfRect::FromArray(FDoc->ResolveArray(AAnnotation->Get("Rect")), TpdfRect());
    if (box.Width() <= 0 || box.Height() <= 0)
        return false;
    double sr = 0, sg = 0, sb = 0, ir = 0, ig = 0, ib = 0;
    const bool stroke = PdfAColorToRgb(FDoc, AAnnotation->Get("C"), sr, sg, sb);
    const bool interior = PdfAColorToRgb(FDoc, AAnnotation->Get("IC"), ir, ig, ib);
    double width = 1;
    // /BS with a /W comes first, then the third entry of /Border, then 1. A /BS without /W does
    // not hide the older /Border: with /Border 0 0 3 the width is 3.
    if (TpdfDict* border = FDoc->DictDict(AAnnotation, "BS"); border && border->Has("W"))
        width = FDoc->ResolveNumber(border->Get("W"), 1);
    else if (TpdfArray* old = FDoc->DictArray(AAnnotation, "Border"); old && old->Count() > 2)
        width = FDoc->ResolveNumber(old->Items(2), 1);
    const std::string subtype = FDoc->ResolveName(AAnnotation->Get("Subtype"));
    try {
        // The form's box is the annotation's rectangle in page coordinates, so points from /L,
        // /InkList, /Vertices and /QuadPoints can be drawn without conversion.
        std::unique_ptr<TpdfCanvas> canvas = TpdfCanvas::CreateForm(WriterFonts(), FDoc, box);
        canvas->SetLineWidth(width);
        if (stroke) {
            canvas->SetStrokeColor(sr, sg, sb);
            // The colour /C also becomes the fill colour; branches that fill with something else
            // set their own afterwards.
            canvas->SetFillColor(sr, sg, sb);
        }
        // Half of a stroke lies outside its path, so the path moves inwards by half the line width
        // and the border stays within the box.
        const TpdfRect inner = box.Inflate(-width / 2);
        std::string text;
        const auto number = [&](TpdfArray* AList, int AIndex) { return FDoc->ResolveNumber(AList->Items(AIndex), 0); };
        if (subtype == "Square" || subtype == "Circle") {
            if (interior)
                canvas->SetFillColor(ir, ig, ib);
            // A line width of 0 in PDF still paints the thinnest line a device can show, so a
            // border of width 0 must skip the stroke altogether.
            const bool strokeIt = stroke && width > 0;
            if (strokeIt || interior) {
                if (subtype == "Square")
                    canvas->Rectangle(inner, interior, strokeIt);
                else
                    canvas->Ellipse(inner, interior, strokeIt);
            }
        } else if (subtype == "Line") {
            TpdfArray* line = FDoc->DictArray(AAnnotation, "L");
            if (line && line->Count() > 3 && width > 0)
                canvas->Line(number(line, 0), number(line, 1), number(line, 2), number(line, 3));
        } else if (subtype == "Ink" || subtype == "PolyLine" || subtype == "Polygon") {
            // /InkList is an array of point lists, /Vertices a single one; both end up here so
            // that one loop draws them. An entry that is no array is null and skipped below.
            std::vector<TpdfArray*> paths;
            if (subtype == "Ink") {
                if (TpdfArray* ink = FDoc->DictArray(AAnnotation, "InkList"))
                    for (int k = 0; k < ink->Count(); ++k)
                        paths.push_back(FDoc->ResolveArray(ink->Items(k)));
            } else {
                paths.push_back(FDoc->DictArray(AAnnotation, "Vertices"));
            }
            for (TpdfArray* path : paths) {
                if (!path)
                    continue;
                // Joins each point with the next. Seven numbers give the segments starting at 0
                // and 2; the odd seventh is ignored.
                for (int k = 0; k + 3 < path->Count(); k += 2)
                    canvas->Line(number(path, k), number(path, k + 1), number(path, k + 2), number(path, k + 3));
                if (subtype == "Polygon" && path->Count() > 5) {
                    // Index of the last complete point, from which a polygon of three or more
                    // points is closed to its first: 7 / 2 * 2 - 2 = 4.
                    const int lastX = (path->Count() / 2) * 2 - 2;
                    canvas->Line(number(path, lastX), number(path, lastX + 1), number(path, 0), number(path, 1));
                }
            }
        } else if (subtype == "Highlight" || subtype == "Underline" || subtype == "StrikeOut" || subtype == "Squiggly") {
            if (!stroke) {
                canvas->SetStrokeColor(1, 1, 0);
                canvas->SetFillColor(1, 1, 0);
            }
            // Transparency is allowed from part 2 on. In part 1 the highlight would be opaque and
            // cover the text it marks, so no rectangle is drawn there.
            if (subtype == "Highlight" && FPart >= 2)
                canvas->SetOpacity(0.35);
            // Eight numbers make one quadrilateral; an incomplete last group is left out.
            if (TpdfArray* quads = FDoc->DictArray(AAnnotation, "QuadPoints"))
                for (int k = 0; k + 7 < quads->Count(); k += 8) {
                    // Takes the upright box around the four corners, so the order in which a
                    // producer wrote them does not matter.
                    double left = number(quads, k), right = left, bottom = number(quads, k + 1), top = bottom;
                    for (int q = 1; q < 4; ++q) {
                        left = std::min(left, number(quads, k + 2 * q));
                        right = std::max(right, number(quads, k + 2 * q));
                        bottom = std::min(bottom, number(quads, k + 2 * q + 1));
                        top = std::max(top, number(quads, k + 2 * q + 1));
                    }
                    const double height = top - bottom;
                    if (subtype == "Highlight") {
                        if (FPart >= 2)
                            canvas->Rectangle(TpdfRect::Create(left, bottom, right, top), true, false);
                    } else {
                        // Thickness and position follow the height of the marked text: from 100 to
                        // 114 the line is 1 thick, at 101.4 for an underline and at 107 for a
                        // strikeout. A squiggly mark becomes a straight line.
                        canvas->SetLineWidth(std::max(0.5, height / 14));
                        const double y = subtype == "StrikeOut" ? (bottom + top) / 2 : bottom + height / 10;
                        canvas->Line(left, y, right, y);
                    }
                }
        } else if (subtype == "Text") {
            // The fill is /C if there is one, else yellow; the black outline replaces the stroke
            // colour set from /C.
            if (!stroke)
                canvas->SetFillColor(1, 0.9, 0.3);
            canvas->SetStrokeColor(0, 0, 0);
            canvas->SetLineWidth(0.5);
            canvas->Rectangle(box.Inflate(-0.5), true, true);
        } else if (subtype == "FreeText") {
            // Only collected here; the text is drawn after the branches, on top of the border.
            if (auto* contents = PdfAs<TpdfString>(FDoc->Resolve(AAnnotation->Get("Contents"))))
                text = contents->AsText();
            if (width > 0)
                canvas->Rectangle(inner, false, true);
        } else if (subtype == "Stamp") {
            text = "Stamp";
            if (AAnnotation->Has("Name"))
                text = FDoc->ResolveName(AAnnotation->Get("Name"), "Stamp");
            if (!stroke)
                canvas->SetStrokeColor(0.8, 0, 0);
            canvas->SetLineWidth(2);
            canvas->Rectangle(box.Inflate(-1), false, true);
        }
        if ((subtype == "FreeText" || subtype == "Stamp") && !text.empty()) {
            // Text is painted with the fill colour, which may still be /C from above, so it is set
            // to black.
            canvas->SetFillColor(0, 0, 0);
            // Six tenths of the box height, held between 6 and 12: a height of 15 gives 9, one of
            // 40 gives 12 and one of 8 gives 6.
            canvas->SetFont(WriterFonts()->System("Helvetica", false, false), std::min(12.0, std::max(6.0, 0.6 * box.Height())));
            canvas->TextBox(box.Inflate(-2), text, taLeft, 1.2);
        }
        const int32_t form = canvas->FinishForm();
        auto appearance = std::make_unique<TpdfDict>();
        appearance->PutRef("N", form, 0);
        AAnnotation->Put("AP", std::move(appearance));
        return true;
    } catch (const std::exception& e) {
        AddNote(std::string("Erscheinungsbild einer Anmerkung nicht erzeugbar: ") + e.what());
        return false;
    }
}

// Has an effect only after FixAnnotations has removed annotations, since a popup is judged by
// whether its parent is still listed.
void TConverter::RemoveOrphanPopups()
{
    const int pages = FDoc->PageCount();
    for (int p = 0; p < pages; ++p) {
        TpdfArray* annots = FDoc->GetPage(p)->Annotations(false);
        if (!annots)
            continue;
        // Collected in a pass of its own before anything is deleted, because a parent may stand
        // before or after its popup in the array. Annotations are compared by the identity of
        // their dictionaries.
        std::unordered_set<const TpdfDict*> present;
        for (int i = 0; i < annots->Count(); ++i)
            if (TpdfDict* annot = FDoc->ResolveDict(annots->Items(i)))
                present.insert(annot);
        for (int i = annots->Count() - 1; i >= 0; --i) {
            TpdfDict* annot = FDoc->ResolveDict(annots->Items(i));
            if (!annot || FDoc->ResolveName(annot->Get("Subtype")) != "Popup")
                continue;
            TpdfDict* parent = FDoc->DictDict(annot, "Parent");
            // A popup without a /Parent dictionary stays; one whose parent is not among the
            // annotations of the same page goes.
            if (parent && !present.count(parent))
                annots->Delete(i);
        }
    }
}

}
