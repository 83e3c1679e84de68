/*
 * Turns drawing calls into PDF content operators collected in one builder, while a resource
 * dictionary gains the names those operators refer to. Drawing goes to a page or, when there is no
 * page, to a form with a dictionary of its own. Fonts and XObjects are first noted in lists and
 * reach the dictionary only when the content is finished; opacity states are put there at once.
 * The constructor opens a graphics state that finishing closes, after which the builder is set up
 * again for the next round. Text boxes pass through wrapping, measuring and placing, and these
 * must agree on widths for alignment to come out right.
 */
#include "velPdf/Draw/Canvas.h"

#include <algorithm>
#include <cmath>

#include "Core/Utf8.h"
#include "velPdf/Document.h"
#include "velPdf/Draw/WriterFonts.h"
#include "velPdf/Filters.h"
#include "velPdf/StructTree.h"
#include "velPdf/TrueType.h"

namespace velPdf {

namespace {

// Takes the half-open range from AFrom up to but not including ATo, so equal bounds give an empty
// string.
std::string CanvasUtf8(const std::vector<uint32_t>& ACodePoints, size_t AFrom, size_t ATo)
{
    std::string out;
    for (size_t i = AFrom; i < ATo; ++i)
        Velmora::Core::AppendUtf8(out, ACodePoints[i]);
    return out;
}

TBytes CanvasBytes(const std::string& AText) { return TBytes(AText.begin(), AText.end()); }

}

TpdfCanvas::TpdfCanvas(TpdfWriterFonts* AFonts, TpdfDocument* ADocument, TpdfPage* APage)
    : FPage(APage), FDocument(ADocument), FFonts(AFonts)
{
    // This outer state is closed by Finish or FinishForm, which keeps colours, dashes and opacity
    // set here from reaching content that follows on the page.
    FBuilder.SaveState();
}

// The document is taken from the page, so APage must not be null here.
TpdfCanvas::TpdfCanvas(TpdfWriterFonts* AFonts, TpdfPage* APage) : TpdfCanvas(AFonts, APage->Document(), APage) {}

std::unique_ptr<TpdfCanvas> TpdfCanvas::CreateForm(TpdfWriterFonts* AFonts, TpdfDocument* ADocument, const TpdfRect& ABBox)
{
    // The constructor that accepts a null page is private, so std::make_unique could not call it.
    std::unique_ptr<TpdfCanvas> c(new TpdfCanvas(AFonts, ADocument, nullptr));
    c->FFormResources = std::make_unique<TpdfDict>();
    c->FFormBBox = ABBox;
    return c;
}

// Writes nothing: whatever was drawn since the last Finish or FinishForm is lost with the canvas.
TpdfCanvas::~TpdfCanvas() = default;

TpdfDict* TpdfCanvas::Resources() { return FPage ? FPage->ResourcesForWrite() : FFormResources.get(); }

// Finds the sub-dictionary for one kind of resource, such as "Font". An existing one is used as it
// is, so new names join those already there. With ACreate false a missing one gives null and
// nothing is added, which lets UniqueName look without leaving empty dictionaries behind.
TpdfDict* TpdfCanvas::CategoryDict(std::string_view ACategory, bool ACreate)
{
    TpdfDict* resources = Resources();
    if (TpdfDict* d = FDocument->ResolveDict(resources->Get(ACategory)))
        return d;
    if (!ACreate)
        return nullptr;
    return static_cast<TpdfDict*>(resources->Put(ACategory, std::make_unique<TpdfDict>()));
}

// Counts up from 1 until the name is free: with NF1 in the dictionary and NF2 given out but not
// yet written, the result is NF3. The two lists must be searched as well because their names enter
// the dictionary only in WriteResources. Opacity names need no such search, as SetOpacity stores
// them right away.
std::string TpdfCanvas::UniqueName(std::string_view ACategory, std::string_view APrefix)
{
    TpdfDict* existing = CategoryDict(ACategory, false);
    for (int n = 1;; ++n) {
        const std::string name = std::string(APrefix) + std::to_string(n);
        if (existing && existing->Has(name))
            continue;
        auto same = [&name](const auto& AEntry) { return AEntry.second == name; };
        if (std::any_of(FFontNames.begin(), FFontNames.end(), same) || std::any_of(FXObjects.begin(), FXObjects.end(), same))
            continue;
        return name;
    }
}

// One font keeps one name for the life of the canvas, even across several Finish calls, so content
// written earlier and later refers to the same entry.
std::string TpdfCanvas::FontResourceName(TpdfWriterFont* AFont)
{
    for (const auto& [font, name] : FFontNames)
        if (font == AFont)
            return name;
    FFontNames.emplace_back(AFont, UniqueName("Font", "NF"));
    return FFontNames.back().second;
}

std::string TpdfCanvas::XObjectResourceName(int32_t ANum)
{
    for (const auto& [num, name] : FXObjects)
        if (num == ANum)
            return name;
    FXObjects.emplace_back(ANum, UniqueName("XObject", "NI"));
    return FXObjects.back().second;
}

// Only remembers the font; the operator is written with each text. The canvas does not own AFont,
// which must stay alive until the content is finished, since WriteResources asks it for its object
// number.
void TpdfCanvas::SetFont(TpdfWriterFont* AFont, double ASize)
{
    FFont = AFont;
    FFontSize = ASize;
}

// Unlike colours and line width, the dash is not kept in a field but goes straight into the
// content. RestoreState therefore undoes it, and it has to be set again after Finish.
void TpdfCanvas::SetDash(const std::vector<double>& APattern) { FBuilder.Dash(APattern, 0); }

void TpdfCanvas::SetOpacity(double AAlpha)
{
    // The formatted number is the key, so two values that print alike share one graphics state.
    const std::string key = PdfFormatReal(AAlpha);
    auto it = FGStates.find(key);
    if (it == FGStates.end()) {
        const std::string name = UniqueName("ExtGState", "NG");
        auto gs = std::make_unique<TpdfDict>();
        gs->PutName("Type", "ExtGState");
        // "ca" governs fills and "CA" strokes; both are set so that one call covers every kind of
        // painting.
        gs->PutReal("ca", AAlpha);
        gs->PutReal("CA", AAlpha);
        CategoryDict("ExtGState", true)->Put(name, std::move(gs));
        it = FGStates.emplace(key, name).first;
    }
    FBuilder.GState(it->second);
}

void TpdfCanvas::SaveState() { FBuilder.SaveState(); }

void TpdfCanvas::RestoreState() { FBuilder.RestoreState(); }

void TpdfCanvas::SetHorizontalScaling(double APercent) { FHScale = std::clamp(APercent, 10.0, 1000.0); }

// The number of components selects the colour model: four values are CMYK, three are RGB.
void TpdfCanvas::ApplyFill()
{
    if (FFill.size() == 4)
        FBuilder.FillCMYK(FFill[0], FFill[1], FFill[2], FFill[3]);
    else
        FBuilder.FillRGB(FFill[0], FFill[1], FFill[2]);
}

void TpdfCanvas::ApplyStroke()
{
    if (FStroke.size() == 4)
        FBuilder.StrokeCMYK(FStroke[0], FStroke[1], FStroke[2], FStroke[3]);
    else
        FBuilder.StrokeRGB(FStroke[0], FStroke[1], FStroke[2]);
    FBuilder.LineWidth(FLineWidth);
}

// Draws one line with AGap added after every blank. With no gap the whole text is shown in one go;
// otherwise each word gets a position of its own. Without a font or text nothing is written, not
// even the colour.
void TpdfCanvas::DrawText(double X, double Y, std::string_view AText, double AGap)
{
    if (!FFont || AText.empty())
        return;
    ApplyFill();
    FBuilder.BeginText();
    FBuilder.Font(FontResourceName(FFont), FFontSize);
    if (std::fabs(FHScale - 100) > 1e-12 * 100)
        FBuilder.HorizontalScaling(FHScale);
    if (AGap == 0) {
        FBuilder.TextPos(X, Y);
        FBuilder.ShowBytes(FFont->Encode(AText));
    } else {
        double x = X;
        size_t start = 0;
        while (true) {
            // Two blanks in a row give an empty word between them, which still moves x by a blank
            // and a gap. TextBox relies on this, as it counts every blank when it shares out the
            // space.
            const size_t blank = AText.find(' ', start);
            const std::string_view word = AText.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start);
            FBuilder.TextMatrix(TpdfMatrix::Create(1, 0, 0, 1, x, Y));
            FBuilder.ShowBytes(FFont->Encode(word));
            // The word is measured with its blank. At X = 100, with "ab " 15 wide and a gap of 4,
            // the next word starts at 119. The gap is not scaled, because it is already a distance
            // on the page.
            x += FFont->TextWidth(std::string(word) + " ", FFontSize) * FHScale / 100 + AGap;
            if (blank == std::string_view::npos)
                break;
            start = blank + 1;
        }
    }
    FBuilder.EndText();
}

void TpdfCanvas::Text(double X, double Y, std::string_view AText) { DrawText(X, Y, AText, 0); }

void TpdfCanvas::TextInBox(const TpdfPoint& AOrigin, const TpdfPoint& AXEnd, const TpdfPoint& AYEnd, std::string_view AText, bool AInvisible)
{
    if (!FFont || AText.empty())
        return;
    // Measured at size 1, since the matrix below does all the sizing. A width of zero has to be
    // turned away because the matrix divides by it.
    const double w = FFont->TextWidth(AText, 1);
    if (w <= 0)
        return;
    ApplyFill();
    FBuilder.BeginText();
    FBuilder.Font(FontResourceName(FFont), 1);
    if (AInvisible)
        FBuilder.RenderMode(3);
    const double c = AYEnd.X - AOrigin.X, d = AYEnd.Y - AOrigin.Y;
    // Dividing by w makes the text end at AXEnd. With the origin at (100, 200), AXEnd (300, 200),
    // AYEnd (100, 220) and w = 5, the horizontal scale is 40, the vertical 20, and the baseline
    // starts at (100, 204), a fifth of the height up. Slanted or rotated boxes work the same way
    // through the other matrix entries.
    FBuilder.TextMatrix(TpdfMatrix::Create((AXEnd.X - AOrigin.X) / w, (AXEnd.Y - AOrigin.Y) / w, c, d, AOrigin.X + 0.2 * c, AOrigin.Y + 0.2 * d));
    FBuilder.ShowBytes(FFont->Encode(AText));
    FBuilder.EndText();
}

double TpdfCanvas::WidthOf(const std::vector<uint32_t>& ACodePoints) const
{
    return FFont ? FFont->TextWidth(ACodePoints, FFontSize) * FHScale / 100 : 0;
}

double TpdfCanvas::TextWidth(std::string_view AText) const { return FFont ? FFont->TextWidth(AText, FFontSize) * FHScale / 100 : 0; }

std::vector<std::string> TpdfCanvas::WrapText(std::string_view AText, double AWidth) const
{
    std::vector<bool> ends;
    return WrapText(AText, AWidth, ends);
}

// Breaks each paragraph at blanks, filling a line until the next word no longer fits. AParaEnd
// runs parallel to the result and is true for the last line of a paragraph. Empty text gives no
// lines, but "a" followed by a line feed gives two, the second empty. Without a font all widths
// are zero, so with a non-negative AWidth only paragraph ends break lines.
std::vector<std::string> TpdfCanvas::WrapText(std::string_view AText, double AWidth, std::vector<bool>& AParaEnd) const
{
    std::vector<std::string> lines;
    AParaEnd.clear();
    if (AText.empty())
        return lines;
    // CR LF, then any other CR, end a paragraph as LF does.
    std::vector<uint32_t> all = PdfCodePoints(AText);
    std::vector<std::vector<uint32_t>> paragraphs(1);
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == '\r' || all[i] == '\n') {
            if (all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n')
                ++i;
            paragraphs.emplace_back();
        } else {
            paragraphs.back().push_back(all[i]);
        }
    }
    auto emit = [&](const std::vector<uint32_t>& ALine, size_t AFrom, size_t ATo, bool AEnd) {
        lines.push_back(CanvasUtf8(ALine, AFrom, ATo));
        AParaEnd.push_back(AEnd);
    };
    // Widths add up without kerning: a line's width is a running sum of advances, in the
    // order and with the scaling TextWidth uses, so each character is measured once when
    // it joins a line, and never again while the line grows.
    const TpdfTrueType* face = FFont ? &FFont->Font() : nullptr;
    auto advance = [face](uint32_t ACode) { return face ? face->Advance1000(face->GlyphIndex(ACode)) : 0.0; };
    auto scaled = [this, face](double ASum) { return face ? ASum * FFontSize / 1000 * FHScale / 100 : 0.0; };
    for (const auto& para : paragraphs) {
        std::vector<uint32_t> line;
        double lineSum = 0;
        size_t start = 0;
        while (true) {
            size_t blank = start;
            while (blank < para.size() && para[blank] != ' ')
                ++blank;
            // The blank counts only if the line already holds something, matching the push_back
            // below. Blanks at the start of a paragraph therefore vanish, while doubled ones
            // inside a line stay.
            double candidate = line.empty() ? 0 : lineSum + advance(' ');
            for (size_t i = start; i < blank; ++i)
                candidate += advance(para[i]);
            // With 10 per character and a width of 50, "abc def" would need 70, so "abc" is
            // emitted and "def" starts the next line. A word too wide on an empty line takes the
            // other branch and is cut further down.
            if (!line.empty() && scaled(candidate) > AWidth) {
                emit(line, 0, line.size(), false);
                line.assign(para.begin() + static_cast<long>(start), para.begin() + static_cast<long>(blank));
                lineSum = 0;
                for (uint32_t c : line)
                    lineSum += advance(c);
            } else {
                if (!line.empty())
                    line.push_back(' ');
                line.insert(line.end(), para.begin() + static_cast<long>(start), para.begin() + static_cast<long>(blank));
                lineSum = candidate;
            }
            // A line still too wide is cut into pieces that fit, one character at least.
            // Widths never shrink as characters are added, so the longest fitting piece
            // comes from one running sum from the piece's start.
            if (line.size() > 1 && scaled(lineSum) > AWidth) {
                // Twelve characters of 10 each at a width of 50 are emitted as five and five; the
                // last two stay in the line with a sum of 20, so the next word can still join
                // them.
                size_t from = 0;
                double rest = 0;
                while (true) {
                    double sum = 0;
                    size_t fits = from;
                    for (size_t i = from; i < line.size(); ++i) {
                        sum += advance(line[i]);
                        if (scaled(sum) > AWidth)
                            break;
                        fits = i + 1;
                    }
                    // On either exit sum covers exactly the characters left over, even a single
                    // one that is too wide, so it can serve as the new lineSum.
                    if (fits == line.size() || line.size() - from <= 1) {
                        rest = sum;
                        break;
                    }
                    // If not even one character fits, one is taken anyway; otherwise from would
                    // stand still and the loop never end.
                    const size_t keep = std::max(fits, from + 1);
                    emit(line, from, keep, false);
                    from = keep;
                }
                line.erase(line.begin(), line.begin() + static_cast<long>(from));
                lineSum = rest;
            }
            if (blank >= para.size())
                break;
            start = blank + 1;
        }
        // Runs for empty paragraphs too, which keeps blank lines in the result and their height in
        // TextBox.
        emit(line, 0, line.size(), true);
    }
    return lines;
}

// Lines are drawn while their baseline lies within the box, so descenders of the last one may
// reach below it; the rest are dropped. With Top 100, Bottom 60, ascent 8, size 10 and spacing
// 1.2, the baselines are 92, 80 and 68, then 56 is too low, and the result is 36. The 0.01 absorbs
// rounding when a baseline falls right on the edge.
double TpdfCanvas::TextBox(const TpdfRect& R, std::string_view AText, TpdfTextAlign AAlign, double ALineSpacing)
{
    if (!FFont)
        return 0;
    std::vector<bool> ends;
    const std::vector<std::string> lines = WrapText(AText, R.Right - R.Left, ends);
    double baseline = R.Top - FFont->Ascent(FFontSize);
    const double pitch = FFontSize * ALineSpacing;
    int drawn = 0;
    for (size_t i = 0; i < lines.size() && !(baseline < R.Bottom - 0.01); ++i) {
        const double lw = TextWidth(lines[i]);
        double x = R.Left, gap = 0;
        if (AAlign == taCenter)
            x = R.Left + (R.Right - R.Left - lw) / 2;
        else if (AAlign == taRight)
            x = R.Right - lw;
        else if (AAlign == taJustify && !ends[i]) {
            // A box 300 wide with a line of 280 and four blanks gives a gap of 5, which brings the
            // last word to the right edge. The last line of a paragraph and lines without a blank
            // stay at the left.
            const auto blanks = std::count(lines[i].begin(), lines[i].end(), ' ');
            if (blanks > 0)
                gap = (R.Right - R.Left - lw) / static_cast<double>(blanks);
        }
        DrawText(x, baseline, lines[i], gap);
        baseline -= pitch;
        ++drawn;
    }
    return drawn * pitch;
}

void TpdfCanvas::Line(double X1, double Y1, double X2, double Y2)
{
    ApplyStroke();
    FBuilder.MoveTo(X1, Y1);
    FBuilder.LineTo(X2, Y2);
    FBuilder.Stroke();
}

namespace {

// A path must be closed off by a painting operator even when nothing is to be seen, hence EndPath
// if neither flag is set.
void CanvasPaint(TpdfContentBuilder& ABuilder, bool AFill, bool AStroke)
{
    if (AFill && AStroke)
        ABuilder.FillStroke();
    else if (AFill)
        ABuilder.Fill();
    else if (AStroke)
        ABuilder.Stroke();
    else
        ABuilder.EndPath();
}

}

void TpdfCanvas::Rectangle(const TpdfRect& R, bool AFill, bool AStroke)
{
    // Colours and line width have to come before the path: PDF does not allow such operators
    // between building a path and painting it.
    if (AFill)
        ApplyFill();
    if (AStroke)
        ApplyStroke();
    FBuilder.Rect(R.Left, R.Bottom, R.Right - R.Left, R.Top - R.Bottom);
    CanvasPaint(FBuilder, AFill, AStroke);
}

void TpdfCanvas::Ellipse(const TpdfRect& R, bool AFill, bool AStroke)
{
    if (AFill)
        ApplyFill();
    if (AStroke)
        ApplyStroke();
    FBuilder.Ellipse(R.Left, R.Bottom, R.Right - R.Left, R.Top - R.Bottom);
    CanvasPaint(FBuilder, AFill, AStroke);
}

void TpdfCanvas::Image(int32_t AXObjectNum, const TpdfRect& R)
{
    FBuilder.SaveState();
    // An image fills the unit square, so the matrix stretches that square onto R: 50 to 250 across
    // and 100 to 200 up gives 200, 0, 0, 100, 50, 100. The saved state around it confines the
    // matrix to this one XObject.
    FBuilder.Transform(TpdfMatrix::Create(R.Right - R.Left, 0, 0, R.Top - R.Bottom, R.Left, R.Bottom));
    FBuilder.DrawXObject(XObjectResourceName(AXObjectNum));
    FBuilder.RestoreState();
}

void TpdfCanvas::Image(const TpdfImage& AImage, const TpdfRect& R) { Image(PdfAddImage(FDocument, AImage), R); }

// Opens marked content that belongs to AElement. The same number goes into the structure element
// and into the content operator, and this pair is what links the two. The tree is remembered so
// that Finish can notify it.
void TpdfCanvas::BeginTag(TpdfStructElement* AElement)
{
    if (!FPage)
        throw EpdfError("Tags nur auf Seiten, nicht in Form-XObjects.");
    if (!AElement || AElement->IsRoot())
        throw EpdfError("BeginTag braucht ein Strukturelement.");
    FTagTree = AElement->Tree();
    const int32_t page = FPage->Index();
    const int32_t mcid = FTagTree->NextMcid(page, 0);
    AElement->AddContent(page, mcid, 0, -1);
    FBuilder.Append(CanvasBytes("/" + PdfEncodeName(AElement->StructType()) + " <</MCID " + std::to_string(mcid) + ">> BDC"));
    ++FTagDepth;
}

// Marks content that stands outside the document structure, so no number is drawn and forms may
// use it too. It shares the depth counter with BeginTag.
void TpdfCanvas::BeginArtifact(std::string_view AType)
{
    if (!AType.empty())
        FBuilder.Append(CanvasBytes("/Artifact <</Type /" + PdfEncodeName(AType) + ">> BDC"));
    else
        FBuilder.BeginMarked("Artifact");
    ++FTagDepth;
}

void TpdfCanvas::EndTag()
{
    if (FTagDepth <= 0)
        throw EpdfError("EndTag ohne BeginTag.");
    // The closing operator carries no name and ends whichever tag or artifact was opened last.
    FBuilder.EndMarked();
    --FTagDepth;
}

// The lists are kept afterwards, so a later call writes the same names with the same targets again
// along with any new ones. A category is created only if there is something to put in it.
void TpdfCanvas::WriteResources()
{
    if (!FFontNames.empty()) {
        TpdfDict* fonts = CategoryDict("Font", true);
        for (const auto& [font, name] : FFontNames)
            fonts->PutRef(name, font->ObjectNumber(FDocument), 0);
    }
    if (!FXObjects.empty()) {
        TpdfDict* xobjects = CategoryDict("XObject", true);
        for (const auto& [num, name] : FXObjects)
            xobjects->PutRef(name, num, 0);
    }
}

void TpdfCanvas::Finish()
{
    // Both checks come before any change, so after an exception the canvas still holds its content
    // and can be finished once the cause is removed.
    if (!FPage)
        throw EpdfError("Zeichenfläche ohne Seite: FinishForm verwenden.");
    if (FTagDepth != 0)
        throw EpdfError("BeginTag/BeginArtifact ohne EndTag/EndArtifact.");
    FBuilder.RestoreState();
    WriteResources();
    FPage->AddContent(FBuilder.Bytes(), false);
    // Puts the builder back to where the constructor left it. Font, colours and line width live in
    // fields and carry over to the next round.
    FBuilder.Clear();
    FBuilder.SaveState();
    if (FTagTree)
        FTagTree->InvalidateContent(FPage->Index());
}

int32_t TpdfCanvas::FinishForm()
{
    FBuilder.RestoreState();
    // Must run before the resources are moved into the form below, since it writes into that very
    // dictionary.
    WriteResources();
    auto form = std::make_unique<TpdfStream>(std::make_unique<TpdfDict>());
    TpdfDict* d = form->Dict();
    d->PutName("Type", "XObject");
    d->PutName("Subtype", "Form");
    d->Put("BBox", FFormBBox.ToArray());
    d->Put("Resources", FFormResources ? std::move(FFormResources) : std::make_unique<TpdfDict>());
    PdfSetStreamData(form.get(), FBuilder.Bytes(), true);
    const int32_t num = FDocument->AddObject(std::move(form));
    FBuilder.Clear();
    FBuilder.SaveState();
    // The old dictionary now belongs to the finished form. Without a new one Resources would
    // return null at the next drawing call that looks up a name.
    FFormResources = std::make_unique<TpdfDict>();
    // The next form has resources of its own: its graphics states are put there anew
    // when they are used (fonts and XObjects are written with every form).
    FGStates.clear();
    return num;
}

}
