// The validator's colour rules: output intents, ICC profiles, the colour-space tree, device
// colour against intents and default spaces, graphics states, images and their JPEG 2000
// data.

#include <cmath>

#include "velPdf/Document.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Validator.h"

namespace velPdf {

namespace {

constexpr std::string_view ColourIntents = ",RelativeColorimetric,AbsoluteColorimetric,Perceptual,Saturation,";
constexpr std::string_view ColourBlendModes =
    ",Normal,Compatible,Multiply,Screen,Overlay,Darken,Lighten,ColorDodge,ColorBurn,HardLight,SoftLight,Difference,Exclusion,"
    "Hue,Saturation,Color,Luminosity,";
constexpr size_t ColourSpaceDepth = 32;
constexpr std::string_view ColourProcessColorants = ",Cyan,Magenta,Yellow,Black,None,";
// The components of a type 5 halftone that take no transfer function.
constexpr std::string_view ColourHalftoneProcess = ",Cyan,Magenta,Yellow,Black,";

uint32_t ColourBe32(const TBytes& AData, size_t AAt)
{
    return (uint32_t(AData[AAt]) << 24) | (uint32_t(AData[AAt + 1]) << 16) | (uint32_t(AData[AAt + 2]) << 8) | AData[AAt + 3];
}

void ColourWalkBoxes(const TBytes& AData, uint64_t AFrom, uint64_t ATo, int ADepth, TpdfAJpxBoxes& ABoxes)
{
    while (AFrom + 8 <= ATo && ADepth < 4) {
        uint64_t length = ColourBe32(AData, AFrom);
        const std::string type(AData.begin() + AFrom + 4, AData.begin() + AFrom + 8);
        uint64_t header = 8;
        if (length == 1) {
            if (AFrom + 16 > ATo)
                return;
            length = ColourBe32(AData, AFrom + 12);
            header = 16;
        } else if (length == 0) {
            length = ATo - AFrom;
        }
        if (length < header || AFrom + length > ATo)
            return;
        const uint64_t content = AFrom + header;
        if (type == "jp2h") {
            ColourWalkBoxes(AData, content, AFrom + length, ADepth + 1, ABoxes);
        } else if (type == "ihdr" && length >= header + 14) {
            ABoxes.Components = (AData[content + 8] << 8) | AData[content + 9];
            ABoxes.BitDepthByte = AData[content + 10];
        } else if (type == "bpcc") {
            ABoxes.Bpcc = true;
        } else if (type == "colr") {
            ++ABoxes.ColrBoxes;
            if (length >= header + 3) {
                if (AData[content + 2] == 1)
                    ++ABoxes.ColrApprox1;
                if (ABoxes.ColrBoxes == 1) {
                    ABoxes.Meth = AData[content];
                    if (ABoxes.Meth == 1 && length >= header + 7)
                        ABoxes.EnumCS = ColourBe32(AData, content + 3);
                }
            }
        }
        AFrom += length;
    }
}

}

TpdfAJpxBoxes PdfAJpxReadBoxes(const TBytes& AData)
{
    TpdfAJpxBoxes boxes;
    if (AData.size() >= 12 && ColourBe32(AData, 0) == 12 && AData[4] == 'j' && AData[5] == 'P' && AData[6] == ' ' && AData[7] == ' ')
        ColourWalkBoxes(AData, 0, AData.size(), 0, boxes);
    return boxes;
}

uint32_t PdfAJpxProblems(const TBytes& AData, bool AHasColorSpace)
{
    if (AData.size() <= 11)
        return 0;
    const TpdfAJpxBoxes b = PdfAJpxReadBoxes(AData);
    uint32_t problems = 0;
    if (b.Components != 1 && b.Components != 3 && b.Components != 4)
        problems |= 1;
    if (!AHasColorSpace) {
        if (b.ColrBoxes != 1 && b.ColrApprox1 != 1)
            problems |= 2;
        if (b.Meth != 1 && b.Meth != 2 && b.Meth != 3)
            problems |= 4;
        if (b.EnumCS == 19)
            problems |= 8;
    }
    if (b.Bpcc || b.BitDepthByte == -1 || b.BitDepthByte == 255 || (b.BitDepthByte & 0x7F) > 37)
        problems |= 16;
    return problems;
}

void TValidator::CheckOutputIntents()
{
    FOutputCS.clear();
    FOutputProfile.clear();
    TpdfDict* catalog = FDoc->Catalog();
    TpdfArray* intents = catalog ? FDoc->ResolveArray(catalog->Get("OutputIntents")) : nullptr;
    FHasIntents = false;
    if (!intents)
        return;
    TpdfStream* first = nullptr;
    for (int i = 0; i < intents->Count(); ++i) {
        TpdfDict* intent = FDoc->ResolveDict(intents->Items(i));
        if (!intent)
            continue;
        FHasIntents = true;
        const std::string s = FDoc->ResolveName(intent->Get("S"));
        if (intent->Has("DestOutputProfileRef") && (FPart == 4 || s == "GTS_PDFX"))
            AddIssue(31, PdfARuleRow(31).Message);
        TpdfStream* profile = FDoc->ResolveStream(intent->Get("DestOutputProfile"));
        if (!profile)
            continue;
        if (!first)
            first = profile;
        else if (profile != first)
            AddIssue(30, PdfARuleRow(30).Message);
        if (s != "GTS_PDFA1")
            continue;
        TBytes data = FDoc->StreamData(profile);
        std::string space;
        if (!PdfAProfileUsable(data, FPart, true, space))
            AddIssue(29, PdfARuleRow(29).Message);
        FOutputCS = space;
        FOutputProfile = std::move(data);
    }
}

void TValidator::CheckIccProfile(TpdfStream* AProfile, int64_t AComponents)
{
    if (!AProfile || !FChecked.insert(AProfile).second)
        return;
    const TBytes data = FDoc->StreamData(AProfile);
    // The blending space of the innermost group with an ICC-based one counts like the intent.
    TpdfStream* group = nullptr;
    for (auto it = FGroupProfiles.rbegin(); it != FGroupProfiles.rend() && !group; ++it)
        group = *it;
    const bool groupProfile = FPart == 4 && AComponents == 4 && group && (group == AProfile || FDoc->StreamData(group) == data);
    if (groupProfile)
        AddIssue(34, PdfARuleRow(34).Message);
    if (FPart == 4 && AComponents == 4 && !FOutputProfile.empty() && data == FOutputProfile) {
        if (FAlternate > 0)
            AddIssue(144, std::string(PdfARuleRow(144).Message) + "ICCBased mit dem Profil des OutputIntents");
        else
            AddIssue(34, PdfARuleRow(34).Message);
    }
    std::string space;
    if (!PdfAProfileUsable(data, FPart, false, space))
        AddIssue(32, PdfARuleRow(32).Message);
    const bool fits = (AComponents == 1 && space == "GRAY") || (AComponents == 3 && (space == "RGB " || space == "Lab ")) ||
                      (AComponents == 4 && space == "CMYK");
    if (!fits)
        AddIssue(33, PdfARuleRow(33).Message);
}

TpdfADefaultSpaces TValidator::DefaultSpaces(TpdfDict* AResources, const TpdfADefaultSpaces& AInherited)
{
    TpdfADefaultSpaces out = AInherited;
    TpdfDict* spaces = AResources ? DictOf(AResources->Get("ColorSpace")) : nullptr;
    if (!spaces)
        return out;
    auto usable = [&](const char* AKey) {
        TpdfArray* a = FDoc->ResolveArray(spaces->Get(AKey));
        return a && a->Count() > 1 && FDoc->ResolveName(a->Items(0)) == "ICCBased";
    };
    if (spaces->Has("DefaultRGB"))
        out.Rgb = usable("DefaultRGB");
    if (spaces->Has("DefaultCMYK"))
        out.Cmyk = usable("DefaultCMYK");
    if (spaces->Has("DefaultGray"))
        out.Gray = usable("DefaultGray");
    return out;
}

std::string TValidator::OutputSpace(bool AWithGroups) const
{
    if (AWithGroups)
        for (auto it = FGroupSpaces.rbegin(); it != FGroupSpaces.rend(); ++it)
            if (!it->empty())
                return *it;
    return FPageOutputCS.empty() ? FOutputCS : FPageOutputCS;
}

std::string TValidator::GroupSpaceOf(TpdfDict* AGroup, bool APage, TpdfStream** AProfile)
{
    if (AProfile)
        *AProfile = nullptr;
    if (FPart == 1 || !AGroup || FDoc->ResolveName(AGroup->Get("S")) != "Transparency")
        return {};
    // A form's group blends into its backdrop unless it is isolated.
    if (!APage) {
        auto* isolated = PdfAs<TpdfBool>(FDoc->Resolve(AGroup->Get("I")));
        if (!isolated || !isolated->Value())
            return {};
    }
    TpdfArray* space = FDoc->ResolveArray(AGroup->Get("CS"));
    if (!space || space->Count() < 1)
        return {};
    const std::string family = FDoc->ResolveName(space->Items(0));
    if (family == "CalRGB")
        return "RGB ";
    if (family == "CalGray")
        return "GRAY";
    if (family != "ICCBased" || space->Count() < 2)
        return {};
    TpdfStream* profile = FDoc->ResolveStream(space->Items(1));
    const int64_t n = profile ? PdfARoundNumber(FDoc->ResolveNumber(profile->Dict()->Get("N"), 0)) : 0;
    if (AProfile)
        *AProfile = profile;
    return n == 1 ? "GRAY" : n == 3 ? "RGB " : n == 4 ? "CMYK" : std::string();
}

std::string TValidator::GroupDeviceMismatch(TpdfDict* AGroup, bool AWithGroups)
{
    if (FPart == 1 || !AGroup || FDoc->ResolveName(AGroup->Get("S")) != "Transparency")
        return {};
    TpdfObject* space = FDoc->Resolve(AGroup->Get("CS"));
    if (auto* a = PdfAs<TpdfArray>(space); a && a->Count() == 1)
        space = FDoc->Resolve(a->Items(0));
    auto* name = PdfAs<TpdfName>(space);
    if (!name)
        return {};
    // Without an intent the device space is the blending space (the page needs only one).
    const std::string output = OutputSpace(AWithGroups);
    if (output.empty())
        return {};
    if ((name->Value() == "DeviceRGB" || name->Value() == "RGB") && output != "RGB ")
        return "DeviceRGB";
    if ((name->Value() == "DeviceCMYK" || name->Value() == "CMYK") && output != "CMYK")
        return "DeviceCMYK";
    return {};
}

void TValidator::EnterPage(TpdfDict* APage)
{
    CollectActualMcids(APage);
    FPageOutputCS.clear();
    FPageHasIntents = false;
    TpdfStream* profile = nullptr;
    FGroupSpaces.assign(1, GroupSpaceOf(DictOf(APage->Get("Group")), true, &profile));
    FGroupProfiles.assign(1, profile);
    FTransparent = false;
    if (FPart != 4)
        return;
    // PDF/A-4 lets a page carry its own output intent.
    if (TpdfArray* intents = FDoc->ResolveArray(APage->Get("OutputIntents")))
        for (int i = 0; i < intents->Count(); ++i) {
            TpdfDict* intent = FDoc->ResolveDict(intents->Items(i));
            TpdfStream* profile = intent ? FDoc->ResolveStream(intent->Get("DestOutputProfile")) : nullptr;
            FPageHasIntents = FPageHasIntents || intent;
            std::string space;
            if (profile && FDoc->ResolveName(intent->Get("S")) == "GTS_PDFA1" && PdfAProfileUsable(FDoc->StreamData(profile), FPart, true, space))
                FPageOutputCS = space;
        }
}

void TValidator::LeavePage()
{
    FPageOutputCS.clear();
    FPageHasIntents = false;
    FGroupSpaces.clear();
    FGroupProfiles.clear();
    FTransparent = false;
}

bool TValidator::StateTransparent(TpdfDict* AState)
{
    if (!AState)
        return false;
    TpdfObject* mask = FDoc->Resolve(AState->Get("SMask"));
    auto* maskName = PdfAs<TpdfName>(mask);
    const std::string blend = FDoc->ResolveName(AState->Get("BM"));
    return (mask && !(maskName && maskName->Value() == "None")) || (AState->Has("ca") && FDoc->ResolveNumber(AState->Get("ca"), 1) < 1) ||
           (AState->Has("CA") && FDoc->ResolveNumber(AState->Get("CA"), 1) < 1) ||
           (AState->Has("BM") && blend != "Normal" && blend != "Compatible");
}

void TValidator::MarkTransparency(TpdfDict* AResources)
{
    if (!AResources || FTransparent)
        return;
    if (TpdfDict* states = DictOf(AResources->Get("ExtGState")))
        for (int k = 0; k < states->Count() && !FTransparent; ++k)
            FTransparent = StateTransparent(DictOf(states->Values(k)));
    if (TpdfDict* xobjects = DictOf(AResources->Get("XObject")))
        for (int k = 0; k < xobjects->Count() && !FTransparent; ++k)
            if (auto* s = FDoc->ResolveStream(xobjects->Values(k))) {
                TpdfDict* group = DictOf(s->Dict()->Get("Group"));
                FTransparent = s->Dict()->Has("SMask") || FDoc->ResolveNumber(s->Dict()->Get("SMaskInData"), 0) > 0 ||
                               (group && FDoc->ResolveName(group->Get("S")) == "Transparency");
            }
}

void TValidator::CheckDeviceSpace(TDeviceKind AKind, const TpdfADefaultSpaces& ADefaults)
{
    const std::string output = OutputSpace();
    // The alternate space of a spot colour has a rule of its own from part 2 on.
    const bool alternate = FAlternate > 0 && !RuleCell(144).empty();
    // With output intents of which none is a PDF/A one, the intents are what is wrong.
    const bool noPdfAIntent = (FHasIntents || FPageHasIntents) && OutputSpace(false).empty() && !RuleCell(153).empty();
    auto report = [&](int ARule, const char* ASpace) {
        if (noPdfAIntent)
            AddIssue(153, PdfARuleRow(153).Message);
        else if (alternate)
            AddIssue(144, PdfARuleRow(144).Message + std::string(ASpace));
        else
            AddIssue(ARule, PdfARuleRow(ARule).Message);
    };
    switch (AKind) {
    case TDeviceKind::Rgb:
        if (!ADefaults.Rgb && output != "RGB ")
            report(35, "DeviceRGB");
        break;
    case TDeviceKind::Cmyk:
        if (!ADefaults.Cmyk && output != "CMYK")
            report(36, "DeviceCMYK");
        break;
    case TDeviceKind::Gray:
        // An output intent of any colour space allows DeviceGray; a group's space does not.
        if (!ADefaults.Gray && OutputSpace(false).empty())
            report(37, "DeviceGray");
        break;
    }
}

bool PdfASameContent(TpdfDocument* ADocument, TpdfObject* AFirst, TpdfObject* ASecond, int ADepth)
{
    TpdfObject* a = ADocument->Resolve(AFirst);
    TpdfObject* b = ADocument->Resolve(ASecond);
    if (a == b)
        return true;
    if (!a || !b || a->Kind() != b->Kind() || ADepth > 16)
        return false;
    switch (a->Kind()) {
    case okNull:
        return true;
    case okBool:
        return static_cast<TpdfBool*>(a)->Value() == static_cast<TpdfBool*>(b)->Value();
    case okNumber:
        return std::fabs(static_cast<TpdfNumber*>(a)->Value() - static_cast<TpdfNumber*>(b)->Value()) < 1e-9;
    case okString:
        return static_cast<TpdfString*>(a)->Bytes() == static_cast<TpdfString*>(b)->Bytes();
    case okName:
        return static_cast<TpdfName*>(a)->Value() == static_cast<TpdfName*>(b)->Value();
    case okArray: {
        auto* x = static_cast<TpdfArray*>(a);
        auto* y = static_cast<TpdfArray*>(b);
        if (x->Count() != y->Count())
            return false;
        for (int i = 0; i < x->Count(); ++i)
            if (!PdfASameContent(ADocument, x->Items(i), y->Items(i), ADepth + 1))
                return false;
        return true;
    }
    case okDict:
    case okStream: {
        TpdfDict* x = a->Kind() == okStream ? static_cast<TpdfStream*>(a)->Dict() : static_cast<TpdfDict*>(a);
        TpdfDict* y = b->Kind() == okStream ? static_cast<TpdfStream*>(b)->Dict() : static_cast<TpdfDict*>(b);
        // The stored length and filters may differ where the decoded data agree.
        auto counted = [](const std::string& AKey) { return AKey != "Length" && AKey != "Filter" && AKey != "DecodeParms"; };
        int xCount = 0, yCount = 0;
        for (int i = 0; i < x->Count(); ++i)
            if (counted(x->Keys(i))) {
                ++xCount;
                if (!y->Has(x->Keys(i)) || !PdfASameContent(ADocument, x->Values(i), y->Get(x->Keys(i)), ADepth + 1))
                    return false;
            }
        for (int i = 0; i < y->Count(); ++i)
            yCount += counted(y->Keys(i));
        if (xCount != yCount)
            return false;
        return a->Kind() != okStream ||
               ADocument->StreamData(static_cast<TpdfStream*>(a)) == ADocument->StreamData(static_cast<TpdfStream*>(b));
    }
    default:
        return false;
    }
}

void TValidator::RecordSeparation(TpdfArray* ASeparation)
{
    if (!ASeparation || ASeparation->Count() < 4)
        return;
    const std::string colorant = FDoc->ResolveName(ASeparation->Items(1));
    if (colorant.empty() || colorant == "None" || colorant == "All")
        return;
    auto [it, fresh] = FSeparations.emplace(colorant, ASeparation);
    if (fresh || it->second == ASeparation)
        return;
    if (!PdfASameContent(FDoc, it->second->Items(2), ASeparation->Items(2)) || !PdfASameContent(FDoc, it->second->Items(3), ASeparation->Items(3)))
        AddIssue(145, PdfARuleRow(145).Message + colorant);
}

void TValidator::CheckColorSpace(TpdfObject* ASpace, TpdfDict* AResources, const TpdfADefaultSpaces& ADefaults)
{
    std::unordered_set<const TpdfObject*> entered;
    CheckColorSpaceIn(ASpace, AResources, ADefaults, entered);
}

// AEntered holds the arrays of the current descent: an Indexed, Pattern, Separation or
// DeviceN space whose base refers back to an array on the way adds nothing more.
void TValidator::CheckColorSpaceIn(TpdfObject* ASpace, TpdfDict* AResources, const TpdfADefaultSpaces& ADefaults,
                                   std::unordered_set<const TpdfObject*>& AEntered)
{
    TpdfObject* space = FDoc->Resolve(ASpace);
    if (!space)
        return;
    if (auto* name = PdfAs<TpdfName>(space)) {
        const std::string& n = name->Value();
        if (n == "DeviceRGB" || n == "RGB")
            CheckDeviceSpace(TDeviceKind::Rgb, ADefaults);
        else if (n == "DeviceCMYK" || n == "CMYK")
            CheckDeviceSpace(TDeviceKind::Cmyk, ADefaults);
        else if (n == "DeviceGray" || n == "G")
            CheckDeviceSpace(TDeviceKind::Gray, ADefaults);
        else if (n != "Pattern" && AResources)
            if (TpdfDict* spaces = DictOf(AResources->Get("ColorSpace")); spaces && spaces->Has(n))
                CheckColorSpaceIn(spaces->Get(n), nullptr, ADefaults, AEntered);
        return;
    }
    // A descent deeper than any real colour space (a chain of distinct Indexed arrays, say)
    // is not followed further.
    auto* a = PdfAs<TpdfArray>(space);
    if (!a || a->Count() < 1 || AEntered.size() >= ColourSpaceDepth || !AEntered.insert(a).second)
        return;
    const std::string family = FDoc->ResolveName(a->Items(0));
    if (family == "ICCBased") {
        if (a->Count() >= 2)
            if (TpdfStream* profile = FDoc->ResolveStream(a->Items(1)))
                CheckIccProfile(profile, PdfARoundNumber(FDoc->ResolveNumber(profile->Dict()->Get("N"), 0)));
    } else if (family == "Indexed" || family == "I" || family == "Pattern") {
        if (a->Count() >= 2)
            CheckColorSpaceIn(a->Items(1), AResources, ADefaults, AEntered);
    } else if (family == "Separation") {
        RecordSeparation(a);
        if (a->Count() >= 3) {
            const std::string colorant = FDoc->ResolveName(a->Items(1));
            if (colorant != "None" && colorant != "All") {
                ++FAlternate;
                CheckColorSpaceIn(a->Items(2), AResources, ADefaults, AEntered);
                --FAlternate;
            }
        }
    } else if (family == "DeviceN") {
        if (TpdfArray* names = a->Count() >= 2 ? FDoc->ResolveArray(a->Items(1)) : nullptr) {
            if ((FPart == 1 && names->Count() > 8) || ((FPart == 2 || FPart == 3) && names->Count() > 32))
                AddIssue(21, PdfARuleRow(21).Message);
            TpdfDict* attributes = a->Count() >= 5 ? DictOf(a->Items(4)) : nullptr;
            TpdfDict* colorants = attributes ? DictOf(attributes->Get("Colorants")) : nullptr;
            for (int i = 0; colorants && i < colorants->Count(); ++i)
                if (TpdfArray* separation = FDoc->ResolveArray(colorants->Values(i));
                    separation && separation->Count() > 0 && FDoc->ResolveName(separation->Items(0)) == "Separation")
                    RecordSeparation(separation);
            for (int i = 0; i < names->Count(); ++i) {
                const std::string colorant = FDoc->ResolveName(names->Items(i));
                if (!PdfAListHas(ColourProcessColorants, colorant) && !(colorants && colorants->Has(colorant))) {
                    AddIssue(38, PdfARuleRow(38).Message + colorant);
                    break;
                }
            }
        }
        if (a->Count() >= 3) {
            ++FAlternate;
            CheckColorSpaceIn(a->Items(2), AResources, ADefaults, AEntered);
            --FAlternate;
        }
    } else if (family == "DeviceRGB" || family == "DeviceCMYK" || family == "DeviceGray") {
        CheckColorSpaceIn(a->Items(0), AResources, ADefaults, AEntered);
    }
    AEntered.erase(a);
}

void TValidator::CheckExtGState(TpdfDict* AState)
{
    if (!AState || !FChecked.insert(AState).second)
        return;
    if (AState->Has("TR"))
        AddIssue(52, PdfARuleRow(52).Message);
    if (AState->Has("TR2") && FDoc->ResolveName(AState->Get("TR2")) != "Default")
        AddIssue(53, PdfARuleRow(53).Message);
    if (((FPart == 2 || FPart == 3) && AState->Has("HTP")) || (FPart == 4 && AState->Has("HTO")))
        AddIssue(54, PdfARuleRow(54).Message);
    if (TpdfDict* halftone = DictOf(AState->Get("HT"))) {
        const auto type = PdfARoundNumber(FDoc->ResolveNumber(halftone->Get("HalftoneType"), 0));
        if (type != 1 && type != 5)
            AddIssue(55, PdfARuleRow(55).Message);
        if (halftone->Has("HalftoneName"))
            AddIssue(56, PdfARuleRow(56).Message);
        // A transfer function belongs to the components of a type 5 halftone that screen a
        // colorant other than the four process colours, and to nothing else but the default:
        // a halftone on its own and the process colours' components carry none.
        bool transfer = type != 5 && halftone->Has("TransferFunction");
        std::string lacking;
        if (type == 5)
            for (int i = 0; i < halftone->Count(); ++i) {
                const std::string& key = halftone->Keys(i);
                TpdfDict* component = key == "Type" || key == "HalftoneType" || key == "HalftoneName" || key == "Default"
                                          ? nullptr
                                          : DictOf(halftone->Values(i));
                if (!component)
                    continue;
                const bool process = PdfAListHas(ColourHalftoneProcess, key);
                transfer = transfer || (process && component->Has("TransferFunction"));
                if (!process && !component->Has("TransferFunction") && lacking.empty())
                    lacking = key;
            }
        if (transfer)
            AddIssue(157, PdfARuleRow(157).Message);
        if (!lacking.empty())
            AddIssue(157, "Rasterkomponente " + lacking + " ohne /TransferFunction.");
    }
    if (AState->Has("RI")) {
        const std::string intent = FDoc->ResolveName(AState->Get("RI"));
        if (!PdfAListHas(ColourIntents, intent))
            AddIssue(57, PdfARuleRow(57).Message + intent);
    }
    TpdfObject* blend = FDoc->Resolve(AState->Get("BM"));
    if (auto* list = PdfAs<TpdfArray>(blend))
        blend = list->Count() > 0 ? FDoc->Resolve(list->Items(0)) : nullptr;
    if (auto* mode = PdfAs<TpdfName>(blend)) {
        if (FPart == 1) {
            if (mode->Value() != "Normal" && mode->Value() != "Compatible")
                AddIssue(58, PdfARuleRow(58).Message + mode->Value());
        } else if (!PdfAListHas(ColourBlendModes, mode->Value())) {
            AddIssue(58, "Unbekannte Füllmethode: " + mode->Value());
        }
    }
    if (FPart == 1) {
        TpdfObject* mask = FDoc->Resolve(AState->Get("SMask"));
        auto* none = PdfAs<TpdfName>(mask);
        if (mask && !(none && none->Value() == "None"))
            AddIssue(60, PdfARuleRow(60).Message);
        if (AState->Has("CA") && std::fabs(FDoc->ResolveNumber(AState->Get("CA"), 1) - 1) > 0.000001)
            AddIssue(63, PdfARuleRow(63).Message);
        if (AState->Has("ca") && std::fabs(FDoc->ResolveNumber(AState->Get("ca"), 1) - 1) > 0.000001)
            AddIssue(64, PdfARuleRow(64).Message);
    }
}

void TValidator::CheckImage(TpdfStream* AImage, TpdfDict* AResources, const TpdfADefaultSpaces& ADefaults, bool ASoftMask)
{
    if (!AImage)
        return;
    TpdfDict* d = AImage->Dict();
    auto* maskFlag = PdfAs<TpdfBool>(FDoc->Resolve(d->Get("ImageMask")));
    const bool mask = maskFlag && maskFlag->Value();
    if (FChecked.insert(AImage).second) {
        if (d->Has("Alternates"))
            AddIssue(44, PdfARuleRow(44).Message);
        if (d->Has("OPI"))
            AddIssue(45, PdfARuleRow(45).Message);
        if (auto* b = PdfAs<TpdfBool>(FDoc->Resolve(d->Get("Interpolate"))); b && b->Value())
            AddIssue(46, PdfARuleRow(46).Message);
        if (d->Has("Intent"))
            if (const std::string intent = FDoc->ResolveName(d->Get("Intent")); !PdfAListHas(ColourIntents, intent))
                AddIssue(57, PdfARuleRow(57).Message + intent);
        if (d->Has("BitsPerComponent")) {
            const int64_t bits = PdfARoundNumber(FDoc->ResolveNumber(d->Get("BitsPerComponent"), 0));
            if (mask) {
                if (bits != 1)
                    AddIssue(48, PdfARuleRow(48).Message);
            } else if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && !(bits == 16 && FPart >= 2)) {
                AddIssue(47, "Bild mit BitsPerComponent " + std::to_string(bits) + ".");
            }
        }
        if (FPart == 1 && d->Has("SMask"))
            AddIssue(61, PdfARuleRow(61).Message);
        TpdfObject* filter = FDoc->Resolve(d->Get("Filter"));
        if (auto* list = PdfAs<TpdfArray>(filter))
            filter = list->Count() > 0 ? FDoc->Resolve(list->Items(list->Count() - 1)) : nullptr;
        if (auto* name = PdfAs<TpdfName>(filter); FPart >= 2 && name && name->Value() == "JPXDecode")
            CheckJpx(AImage);
        if (TpdfStream* softMask = FDoc->ResolveStream(d->Get("SMask")); softMask && softMask != AImage)
            CheckImage(softMask, AResources, ADefaults, true);
    }
    // The colour space is judged at every use: the default spaces may differ between uses.
    if (!mask && !ASoftMask && d->Has("ColorSpace"))
        CheckColorSpace(d->Get("ColorSpace"), AResources, ADefaults);
}

void TValidator::CheckJpx(TpdfStream* AImage)
{
    if (!FChecked.insert(AImage->Dict()).second || AImage->Data().size() < 12)
        return;
    const uint32_t problems = PdfAJpxProblems(AImage->Data(), AImage->Dict()->Has("ColorSpace"));
    for (int bit = 0; bit < 5; ++bit)
        if (problems & (1u << bit))
            AddIssue(39 + bit, PdfARuleRow(39 + bit).Message);
}

}
