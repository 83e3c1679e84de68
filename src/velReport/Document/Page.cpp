// Pages: paper, size and orientation kept consistent, margins that leave a printable area,
// the watermark, and the bands in kind order.
//
// The watermark image takes a "file:" value only from the designer's entry
// (SetPropertyInteractive) and then reads only a regular file up to the image size cap:
// report files, pastes, base reports and scripts reach SetProperty, and a report from
// elsewhere must not pull this user's files into itself or hang on a FIFO or device.

#include "velReport/Document/Report.h"
#include "velReport/Document/OwnedList.h"

#include "Core/Base64.h"
#include "Core/Utf8.h"

#include <algorithm>
#include <cmath>

namespace velReport {

namespace {

// Keeps a page's size, orientation, paper key and margins in step and owns its bands in ascending
// order of kind. Size and margin changes are tested against each other before they are stored, so
// neither can squeeze the printable area below its minimum. SetProperty turns text into values and
// sends geometry through the same setters that code uses. Bands enter the list through PlaceBand,
// which AddBand and ResortBand share, and MoveBand stays within a kind, so the order by kind
// holds.
constexpr std::string_view VrWatermarkFilePrefix = "file:";
// Lengths count thousandths of a millimetre, so this is the 10 mm named in the margin error.
constexpr TvrLength VrPageMinPrintable = 10000;
// Equals the minimum in Band.cpp that later height changes use; the two should be changed
// together, or a new band could start at a height its own setter would not keep.
constexpr TvrLength VrPageMinBandHeight = 2000;

// Millimetres with at most one decimal ("0.#"), rounded half away from zero.
std::string VrPageMmText(TvrLength ALength)
{
    // Subtracting in unsigned arithmetic gives the magnitude even for the smallest 64-bit value,
    // which cannot be negated as a signed number.
    uint64_t magnitude = ALength < 0 ? 0 - static_cast<uint64_t>(ALength) : static_cast<uint64_t>(ALength);
    // 12350 gives 123 tenths with 50 left over, which rounds up to 124 and prints as 12.4 with the
    // current decimal separator; 12340 stays at 12.3.
    uint64_t tenths = magnitude / 100 + (magnitude % 100 >= 50 ? 1 : 0);
    // The sign depends on the rounded value, so -40 prints as "0" and not "-0", while -50 becomes
    // -0.1.
    std::string text = ALength < 0 && tenths != 0 ? "-" : "";
    text += std::to_string(tenths / 10);
    if (tenths % 10 != 0)
        text += VrCurrentNumberSettings().DecimalSeparator + std::to_string(tenths % 10);
    return text;
}

// Sums in 128 bits: margins read from text may be anywhere in the 64-bit range.
bool VrPageMarginsFit(TvrLength AFirst, TvrLength ASecond, TvrLength ASize)
{
    // The limit is inclusive: on a width of 210000, two margins of 100000 leave exactly 10000 and
    // fit, one unit more does not.
    return static_cast<__int128>(AFirst) + ASecond <= static_cast<__int128>(ASize) - VrPageMinPrintable;
}

}

TvrPage::~TvrPage() = default;

// Null when Report() is null or of another type. AddBand refuses such a page, and RemoveBand then
// skips the detaching.
TvrReport* TvrPage::OwnerReport() const { return dynamic_cast<TvrReport*>(Report()); }

std::vector<std::string> TvrPage::StoredExtKeys() const
{
    return {"subreport",      "watermarkText",  "watermarkFontSize", "watermarkColor",
            "watermarkAngle", "watermarkImage", "watermarkOpacity",  "watermarkFront"};
}

bool TvrPage::HasWatermark() const
{
    // Text of nothing but blanks does not count as a watermark, although SetProperty stores the
    // text as given.
    return !Velmora::Core::Trim(WatermarkText).empty() || !WatermarkImage.empty();
}

std::string TvrPage::DisplayText() const
{
    // A subreport is labelled by name alone, without paper or orientation.
    if (Subreport)
        return "Unterbericht (" + Name() + ")";
    std::string paper;
    if (FPaper == "custom")
        paper = VrPageMmText(FWidth) + " × " + VrPageMmText(FHeight) + " mm";
    else {
        paper = VrPaperCaption(FPaper);
        // Cuts a bracketed addition off the paper caption, since the label already stands in
        // brackets of its own. A caption without one is used whole.
        size_t cut = paper.find(" (");
        if (cut != std::string::npos)
            paper.resize(cut);
    }
    return "Seite (" + Name() + ", " + paper + " " + VrOrientationCaption(FOrientation) + ")";
}

void TvrPage::GetProperties(TvrPropertyList& AList) const
{
    TvrElement::GetProperties(AList);
    std::vector<std::string> keys, captions;
    for (int i = 0; i < VrPaperSizeCount(); ++i) {
        TvrPaperSize paper = VrPaperSizeAt(i);
        keys.push_back(paper.Key);
        captions.push_back(paper.Caption);
    }
    // "custom" is no entry of the paper table, so it is added by hand for pages whose size matches
    // no known paper.
    keys.push_back("custom");
    captions.push_back("Benutzerdefiniert");
    AList.push_back(TvrProperty::CreateEnum("Papier", "paper", "Format", FPaper, keys, captions));
    AList.push_back(TvrProperty::CreateEnum("Papier", "orientation", "Ausrichtung", VrOrientationKey(FOrientation),
                                            {VrOrientationKey(orPortrait), VrOrientationKey(orLandscape)},
                                            {VrOrientationCaption(orPortrait), VrOrientationCaption(orLandscape)}));
    AList.push_back(TvrProperty::CreateLength("Papier", "width", "Breite", FWidth, VrMinPageSize, VrMaxLength));
    AList.push_back(TvrProperty::CreateLength("Papier", "height", "Höhe", FHeight, VrMinPageSize, VrMaxLength));
    // The upper limits of the margins look at one field at a time. The joint rule, that opposite
    // margins leave 10 mm between them, is applied in CheckMargins, so a value within these limits
    // can still be refused.
    AList.push_back(TvrProperty::CreateLength("Ränder", "marginLeft", "Links", MarginLeft, 0, FWidth));
    AList.push_back(TvrProperty::CreateLength("Ränder", "marginTop", "Oben", MarginTop, 0, FHeight));
    AList.push_back(TvrProperty::CreateLength("Ränder", "marginRight", "Rechts", MarginRight, 0, FWidth));
    AList.push_back(TvrProperty::CreateLength("Ränder", "marginBottom", "Unten", MarginBottom, 0, FHeight));
    AList.push_back(TvrProperty::CreateBool("Allgemein", "subreport", "Unterbericht (nur eingebettet)", Subreport));
    AList.push_back(TvrProperty::CreateText("Wasserzeichen", "watermarkText", "Text", WatermarkText));
    AList.push_back(
        TvrProperty::CreateNumber("Wasserzeichen", "watermarkFontSize", "Schriftgröße", WatermarkFontSize, 4, 400, "pt"));
    AList.push_back(TvrProperty::CreateColor("Wasserzeichen", "watermarkColor", "Farbe", WatermarkColor));
    AList.push_back(
        TvrProperty::CreateNumber("Wasserzeichen", "watermarkAngle", "Winkel", WatermarkAngle, -90, 90, "°"));
    std::string display = "(keines)";
    // The size is rounded up to whole KB: 1 byte shows as 1 KB and 1025 bytes as 2 KB.
    if (!WatermarkImage.empty())
        display = Velmora::Core::AsciiUpperCase(VrDetectImageFormat(WatermarkImage)) + ", " +
                  std::to_string((WatermarkImage.size() + 1023) / 1024) + " KB";
    // The value travels as Base64 text, the form SetProperty decodes. A missing image gives an
    // empty text, which SetProperty takes as the order to clear it.
    AList.push_back(TvrProperty::CreateImage("Wasserzeichen", "watermarkImage", "Bild",
                                             Velmora::Core::Base64Encode(WatermarkImage), display));
    AList.push_back(
        TvrProperty::CreateNumber("Wasserzeichen", "watermarkOpacity", "Deckkraft Bild", WatermarkOpacity, 0, 100, "%"));
    AList.push_back(TvrProperty::CreateBool("Wasserzeichen", "watermarkFront", "Vor dem Inhalt", WatermarkFront));
    AList.push_back(TvrProperty::Create("Info", "contentSize", "Druckbereich",
                                        VrPageMmText(ContentWidth()) + " × " + VrPageMmText(ContentHeight()) + " mm"));
    AList.push_back(TvrProperty::Create("Info", "bands", "Bänder", std::to_string(FBands.size())));
}

void TvrPage::SetWatermarkImage(std::string_view AData)
{
    // Empty data passes and clears the image. Anything else must be a recognised format, tested
    // before the store so that a refused image leaves the old one in place.
    if (!AData.empty() && VrDetectImageFormat(AData).empty())
        throw EvrError("Wasserzeichen: unbekanntes Bildformat (PNG, JPEG, GIF, BMP, WebP, SVG).");
    WatermarkImage.assign(AData.begin(), AData.end());
}

// Each geometry key is checked against the page as it stands at that moment, so the order of
// several keys matters: a large margin may be refused until the larger page size has been set. A
// margin key passes the other three margins on unchanged.
bool TvrPage::SetProperty(const std::string& AKey, const std::string& AValue)
{
    if (AKey == "subreport")
        Subreport = VrParseBool(AValue, "Unterbericht");
    else if (AKey == "watermarkText")
        WatermarkText = AValue;
    else if (AKey == "watermarkFontSize") {
        double size = VrParseNumber(AValue, "Wasserzeichen, Schriftgröße");
        if (!(size >= 4 && size <= 400)) {
            if (!std::isnan(size))
                WatermarkFontSize = std::clamp(size, 4.0, 400.0);
            throw EvrError("Wasserzeichen, Schriftgröße: erlaubt sind 4 bis 400 pt.");
        }
        WatermarkFontSize = size;
    } else if (AKey == "watermarkColor")
        WatermarkColor = VrParseColor(AValue, "Wasserzeichen, Farbe");
    else if (AKey == "watermarkAngle") {
        double angle = VrParseNumber(AValue, "Wasserzeichen, Winkel");
        // Written as a negated range so that NaN, which fails every comparison, is refused too;
        // the opacity test below works the same way.
        if (!(angle >= -90 && angle <= 90))
            throw EvrError("Wasserzeichen, Winkel: erlaubt sind -90 bis 90 Grad.");
        WatermarkAngle = angle;
    } else if (AKey == "watermarkOpacity") {
        double opacity = VrParseNumber(AValue, "Wasserzeichen, Deckkraft");
        if (!(opacity >= 0 && opacity <= 100))
            throw EvrError("Wasserzeichen, Deckkraft: erlaubt sind 0 bis 100 %.");
        WatermarkOpacity = opacity;
    } else if (AKey == "watermarkFront")
        WatermarkFront = VrParseBool(AValue, "Wasserzeichen vor dem Inhalt");
    else if (AKey == "watermarkImage") {
        std::string_view text = Velmora::Core::Trim(AValue);
        // A blank value removes the image before any decoding is tried.
        if (text.empty()) {
            WatermarkImage.clear();
            return true;
        }
        if (AValue.compare(0, VrWatermarkFilePrefix.size(), VrWatermarkFilePrefix) == 0)
            throw EvrError("Wasserzeichen: Dateiverweise (file:) werden nur bei der Eingabe im Designer gelesen.");
        // Decoded into a local first, so unreadable data leaves the stored image untouched.
        std::string bytes;
        if (!VrTryDecodeBase64(text, bytes))
            throw EvrError("Wasserzeichen: Bilddaten nicht lesbar.");
        SetWatermarkImage(bytes);
    } else if (AKey == "paper")
        SetPaper(AValue);
    else if (AKey == "orientation") {
        TvrOrientation orientation = orPortrait;
        if (!VrTryParseOrientation(AValue, orientation))
            throw EvrError("Ausrichtung: unbekannter Wert \"" + AValue + "\".");
        SetOrientation(orientation);
    } else if (AKey == "width")
        SetWidth(VrParseLength(AValue, "Seitenbreite"));
    else if (AKey == "height")
        SetHeight(VrParseLength(AValue, "Seitenhöhe"));
    else if (AKey == "marginLeft")
        SetMargins(VrParseLength(AValue, "Rand links"), MarginTop, MarginRight, MarginBottom);
    else if (AKey == "marginTop")
        SetMargins(MarginLeft, VrParseLength(AValue, "Rand oben"), MarginRight, MarginBottom);
    else if (AKey == "marginRight")
        SetMargins(MarginLeft, MarginTop, VrParseLength(AValue, "Rand rechts"), MarginBottom);
    else if (AKey == "marginBottom")
        SetMargins(MarginLeft, MarginTop, MarginRight, VrParseLength(AValue, "Rand unten"));
    else
        return TvrElement::SetProperty(AKey, AValue);
    return true;
}

// Differs from SetProperty for one case, a watermark image given as a file reference; all other
// input takes the ordinary path.
bool TvrPage::SetPropertyInteractive(const std::string& AKey, const std::string& AValue)
{
    if (AKey == "watermarkImage" && AValue.compare(0, VrWatermarkFilePrefix.size(), VrWatermarkFilePrefix) == 0) {
        // The rest after the prefix is taken literally as the path: "file:/a/b.png" reads
        // /a/b.png, with no trimming or unescaping here.
        std::string path = AValue.substr(VrWatermarkFilePrefix.size());
        std::string bytes;
        if (!VrReadRegularFile(path, VrMaxImageFileSize, bytes))
            throw EvrError("Bilddatei nicht gefunden: " + path);
        // File contents go through the same format test as decoded data, so a readable file that
        // holds no known image is still refused.
        SetWatermarkImage(bytes);
        return true;
    }
    return SetProperty(AKey, AValue);
}

void TvrPage::CheckMargins(TvrLength ALeft, TvrLength ATop, TvrLength ARight, TvrLength ABottom) const
{
    // Has to precede the sum test, where a negative margin could hide an oversized one: on a width
    // of 210000, -50000 and 250000 add up to 200000 and would fit.
    if (ALeft < 0 || ATop < 0 || ARight < 0 || ABottom < 0)
        throw EvrError("Ränder dürfen nicht negativ sein.");
    if (!VrPageMarginsFit(ALeft, ARight, FWidth) || !VrPageMarginsFit(ATop, ABottom, FHeight))
        throw EvrError("Ränder zu groß: der Druckbereich muss mindestens 10 mm breit und hoch bleiben.");
}

void TvrPage::SetMargins(TvrLength ALeft, TvrLength ATop, TvrLength ARight, TvrLength ABottom)
{
    // All four values are checked together before the first is stored, so a refusal changes none
    // of them.
    CheckMargins(ALeft, ATop, ARight, ABottom);
    MarginLeft = ALeft;
    MarginTop = ATop;
    MarginRight = ARight;
    MarginBottom = ABottom;
    Changed();
}

namespace {

// The checks and stores of a size change without its notification.
void VrPageCheckSize(TvrLength AWidth, TvrLength AHeight, const TvrPage& APage)
{
    // Only tests the proposed size against the limits and the page's present margins and writes
    // nothing, so callers run it first and store afterwards.
    if (AWidth < VrMinPageSize || AWidth > VrMaxLength || AHeight < VrMinPageSize || AHeight > VrMaxLength)
        throw EvrError("Seitengröße: erlaubt sind " + VrLengthToText(VrMinPageSize) + " bis " +
                       VrLengthToText(VrMaxLength) + ".");
    if (!VrPageMarginsFit(APage.MarginLeft, APage.MarginRight, AWidth) ||
        !VrPageMarginsFit(APage.MarginTop, APage.MarginBottom, AHeight))
        throw EvrError("Seitengröße zu klein für die eingestellten Ränder.");
}

}

// The paper key and orientation follow from the two sides: a size that matches a known paper takes
// its key, and 297000 by 210000 becomes landscape.
void TvrPage::SetSize(TvrLength AWidth, TvrLength AHeight)
{
    VrPageCheckSize(AWidth, AHeight, *this);
    FWidth = AWidth;
    FHeight = AHeight;
    bool landscape = false;
    FPaper = VrMatchPaperSize(FWidth, FHeight, landscape);
    // A square page has no orientation of its own to derive, so it keeps the one it had.
    if (FWidth != FHeight)
        FOrientation = FHeight < FWidth ? orLandscape : orPortrait;
    Changed();
}

void TvrPage::SetPaperSize(const std::string& APaper, TvrOrientation AOrientation)
{
    // "custom" names no size, so the present one stays and at most gets turned. The key is matched
    // in any case but stored in lower case, because DisplayText compares it exactly.
    if (Velmora::Core::AsciiEqualsIgnoreCase(APaper, "custom")) {
        FPaper = "custom";
        SetOrientation(AOrientation);
        return;
    }
    TvrPaperSize paper;
    if (!VrTryFindPaperSize(APaper, paper))
        throw EvrError("Unbekanntes Papierformat \"" + APaper + "\".");
    // The table's width and height are taken as the upright ones: a paper of 210000 by 297000
    // asked for in landscape becomes 297000 wide and 210000 high.
    TvrLength width = AOrientation == orLandscape ? paper.Height : paper.Width;
    TvrLength height = AOrientation == orLandscape ? paper.Width : paper.Height;
    VrPageCheckSize(width, height, *this);
    FWidth = width;
    FHeight = height;
    // Takes the table's key rather than the caller's text, so the stored spelling is that of the
    // table.
    FPaper = paper.Key;
    FOrientation = AOrientation;
    Changed();
}

void TvrPage::SetOrientation(TvrOrientation AOrientation)
{
    if (AOrientation == FOrientation)
        return;
    // The sides are swapped only where they contradict the wanted orientation. A square page, or
    // one already lying the right way, just changes its flag.
    bool turn = (AOrientation == orLandscape && FWidth < FHeight) || (AOrientation == orPortrait && FHeight < FWidth);
    if (turn) {
        // The margins do not turn with the page, so the turned size has to be tested anew. Top and
        // bottom margins of 205000 together fit a height of 297000, but turning a 210000 wide page
        // makes that the height, and the change is refused.
        VrPageCheckSize(FHeight, FWidth, *this);
        std::swap(FWidth, FHeight);
    }
    // The paper key stays: a custom size stays custom even where the turned size matches.
    FOrientation = AOrientation;
    Changed();
}

TvrBand* TvrPage::GetBand(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw Velmora::Core::EArgumentOutOfRangeException("Bandindex außerhalb des Bereichs: " +
                                                          std::to_string(AIndex));
    return FBands[static_cast<size_t>(AIndex)].get();
}

// Inserts before the first band of a higher kind, hence behind the bands of its own kind: a new
// master data band follows the existing ones. The order is that of the enum values, so rearranging
// the enum would rearrange pages. Notifying is left to the callers.
void TvrPage::PlaceBand(std::unique_ptr<TvrBand> ABand)
{
    TvrBandKind kind = ABand->Kind();
    auto at = std::find_if(FBands.begin(), FBands.end(),
                           [kind](const std::unique_ptr<TvrBand>& AOther) { return AOther->Kind() > kind; });
    FBands.insert(at, std::move(ABand));
}

// Called once the band's kind has changed. It lands behind the others of its new kind, and a band
// that is not on this page is ignored.
void TvrPage::ResortBand(TvrBand* ABand)
{
    int index = IndexOf(ABand);
    if (index < 0)
        return;
    // Ownership is taken out first so that the erase does not destroy the band. The emptied slot
    // must be gone before PlaceBand runs, since that reads the kind of the entries and would meet
    // a null pointer.
    std::unique_ptr<TvrBand> band = std::move(FBands[static_cast<size_t>(index)]);
    FBands.erase(FBands.begin() + index);
    PlaceBand(std::move(band));
}

TvrBand* TvrPage::AddBand(TvrBandKind AKind, TvrLength AHeight, const std::string& AName)
{
    TvrReport* report = OwnerReport();
    if (report == nullptr)
        throw EvrError("Die Seite gehört zu keinem Report.");
    auto band = std::make_unique<TvrBand>();
    // Kind and height go straight into the fields, because the setters would notify before the
    // band is on the page. The kind must be set before PlaceBand, which sorts by it; the height is
    // raised to the minimum as SetHeight would do.
    band->FKind = AKind;
    band->FHeight = std::max(AHeight, VrPageMinBandHeight);
    report->AttachElement(*band, AName);
    band->FPage = this;
    // Taken before the move, after which the local pointer is empty.
    TvrBand* result = band.get();
    PlaceBand(std::move(band));
    Changed();
    return result;
}

void TvrPage::RemoveBand(TvrBand* ABand)
{
    int index = IndexOf(ABand);
    if (index < 0)
        return;
    if (TvrReport* report = OwnerReport()) {
        // Objects are attached to the report one by one, so each must be detached as well;
        // detaching the band alone would leave the report referring to objects that the erase
        // below destroys. The loop does not shorten the band's list, so its indexes stay valid.
        for (int i = 0; i < ABand->Count(); ++i)
            report->DetachElement(*ABand->GetObject(i));
        report->DetachElement(*ABand);
    }
    FBands.erase(FBands.begin() + index);
    Changed();
}

int TvrPage::IndexOf(const TvrBand* ABand) const { return VrIndexOfOwned(FBands, ABand); }

bool TvrPage::MoveBand(TvrBand* ABand, int ADelta)
{
    int index = IndexOf(ABand);
    if (index < 0)
        return false;
    // Widened to 64 bits against overflow, as for objects in a band.
    int64_t target = static_cast<int64_t>(index) + ADelta;
    // A band moves only among its own kind. Equal kinds stand side by side, so a target of the
    // same kind means that all bands passed are of that kind too. With a title, two master data
    // bands and a summary, the first data band can move by 1 but not by 2. The range tests come
    // first because the kind test uses the target as an index.
    if (target < 0 || target >= Count() || FBands[static_cast<size_t>(target)]->Kind() != ABand->Kind())
        return false;
    VrMoveOwned(FBands, static_cast<size_t>(index), static_cast<size_t>(target));
    Changed();
    return true;
}

}
