#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <set>

#include "velPdf/Document.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Icc.h"
#include "velPdf/PdfA/Validator.h"
#include "../PdfTestSupport.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

const std::string GroupsId = "/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";
const char* const GroupsLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

std::string GroupsHex(const TBytes& AData)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(AData.size() * 2 + 1);
    for (uint8_t b : AData) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out + ">";
}

std::string GroupsStream(const std::string& AData, const std::string& AExtra = {})
{
    return "<< /Length " + std::to_string(AData.size()) + " " + AExtra + " >>\nstream\n" + AData + "\nendstream";
}

// An ICC profile stream, hex-encoded; AEdit changes bytes of the profile first.
std::string GroupsProfile(TBytes AProfile, int AComponents, const std::function<void(TBytes&)>& AEdit = {})
{
    if (AEdit)
        AEdit(AProfile);
    return GroupsStream(GroupsHex(AProfile), "/N " + std::to_string(AComponents) + " /Filter /ASCIIHexDecode");
}

// One page whose content is object 4; AObjects follow as objects 5 on.
struct TGroupsFixture {
    // Most fixtures add nothing to the page tree node.
    TGroupsFixture(std::string ACatalog, std::string APage, std::string AContent, std::vector<std::string> AObjects,
        std::string APagesExtra = {})
        : Catalog(std::move(ACatalog))
        , Page(std::move(APage))
        , Content(std::move(AContent))
        , Objects(std::move(AObjects))
        , PagesExtra(std::move(APagesExtra))
    {
    }
    std::string Catalog;
    std::string Page;
    std::string Content;
    std::vector<std::string> Objects;
    std::string PagesExtra;
};

std::string GroupsText(const TGroupsFixture& AFixture)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R " + AFixture.Catalog + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 " + AFixture.PagesExtra + " >>",
        "<< /Type /Page /Parent 2 0 R " + std::string(AFixture.PagesExtra.find("MediaBox") == std::string::npos ? "/MediaBox [0 0 200 200] " : "") +
            "/Contents 4 0 R " + AFixture.Page + " >>",
        GroupsStream(AFixture.Content)};
    objects.insert(objects.end(), AFixture.Objects.begin(), AFixture.Objects.end());
    return BuildPdf(objects, GroupsId);
}

// The findings of one flavour without those of the metadata group.
std::vector<TpdfAIssue> GroupsIssues(const std::string& AText, int APart, char16_t ALevel = u'B')
{
    TBytes bytes(AText.begin(), AText.end());
    // Part 4 wants a 2.n header, of the same length as the fixtures' 1.7 one.
    if (APart == 4 && bytes.size() > 8 && std::equal(bytes.begin(), bytes.begin() + 8, "%PDF-1.7"))
        std::copy_n("%PDF-2.0", 8, bytes.begin());
    auto doc = TpdfDocument::LoadFromBytes(bytes);
    std::vector<TpdfAIssue> issues = PdfAValidateFlavour(doc.get(), TpdfAFlavour::Make(APart, APart != 4 ? ALevel : ALevel == u'E' ? u'E' : char16_t(0)));
    std::set<std::string> metadata;
    for (int rule = 108; rule <= 126; ++rule)
        if (*PdfARuleRow(rule).Cells[APart - 1])
            metadata.insert(PdfARuleRow(rule).Cells[APart - 1]);
    issues.erase(std::remove_if(issues.begin(), issues.end(), [&](const TpdfAIssue& AIssue) { return metadata.count(AIssue.Rule()) > 0; }),
                 issues.end());
    return issues;
}

std::set<std::string> GroupsRules(const std::vector<TpdfAIssue>& AIssues)
{
    std::set<std::string> out;
    for (const TpdfAIssue& i : AIssues)
        out.insert(i.Rule());
    return out;
}

// The identifiers of the rule numbers in one part (a rule without a cell there drops out).
std::set<std::string> GroupsExpected(const std::vector<int>& ARules, int APart)
{
    std::set<std::string> out;
    for (int rule : ARules)
        if (rule >= 0 && *PdfARuleRow(rule).Cells[APart - 1])
            out.insert(PdfARuleRow(rule).Cells[APart - 1]);
    return out;
}

const TpdfAIssue* GroupsFind(const std::vector<TpdfAIssue>& AIssues, int ARule, int APart)
{
    for (const TpdfAIssue& i : AIssues)
        if (i.Rule() == PdfARuleRow(ARule).Cells[APart - 1])
            return &i;
    return nullptr;
}

// A case: its rules in parts 1 to 4 (one list for every part when the others are empty).
struct TGroupsCase {
    const char* Name;
    TGroupsFixture Fixture;
    std::vector<int> Rules[4];
};

void GroupsRunTable(const std::vector<TGroupsCase>& ACases)
{
    for (const TGroupsCase& c : ACases)
        for (int part = 1; part <= 4; ++part) {
            const bool perPart = !c.Rules[1].empty() || !c.Rules[2].empty() || !c.Rules[3].empty();
            const std::vector<int>& rules = perPart ? c.Rules[part - 1] : c.Rules[0];
            EXPECT_EQ(GroupsRules(GroupsIssues(GroupsText(c.Fixture), part)), GroupsExpected(rules, part)) << c.Name << ", part " << part;
        }
}

// The output intent as a catalog entry and the intent and profile as objects 5 and 6.
TGroupsFixture GroupsWithIntent(TGroupsFixture AFixture, const TBytes& AProfile, int AComponents)
{
    AFixture.Catalog += " /OutputIntents [5 0 R]";
    AFixture.Objects.insert(AFixture.Objects.begin(),
                            {"<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (x) /DestOutputProfile 6 0 R >>",
                             GroupsProfile(AProfile, AComponents)});
    return AFixture;
}

const std::vector<int> GroupsNone = {-1};

}

TEST(PdfAValidatorColour, DeviceColourIntentsAndDefaultSpaces)
{
    const TBytes rgb = PdfASrgbProfile(), cmyk = PdfACmykProfile();
    const TGroupsFixture fillRgb{"", "", "1 0 0 rg 0 0 10 10 re f", {}};
    TGroupsFixture defaultRgb{"", "/Resources << /ColorSpace << /DefaultRGB [/ICCBased 5 0 R] >> >>", "1 0 0 rg 0 0 10 10 re f",
                              {GroupsProfile(rgb, 3)}};
    TGroupsFixture brokenDefault = defaultRgb;
    brokenDefault.Page = "/Resources << /ColorSpace << /DefaultRGB /DeviceRGB >> >>";
    TGroupsFixture iccFill{"", "/Resources << /ColorSpace << /CS0 [/ICCBased 5 0 R] >> >>", "/CS0 cs 1 0 0 sc 0 0 10 10 re f",
                           {GroupsProfile(rgb, 3)}};
    std::vector<TGroupsCase> cases = {
        {"rg without intent", fillRgb, {{35}}},
        {"rg with an RGB intent", GroupsWithIntent(fillRgb, rgb, 3), {GroupsNone}},
        {"rg with a CMYK intent", GroupsWithIntent(fillRgb, cmyk, 4), {{35}}},
        {"rg with DefaultRGB", defaultRgb, {GroupsNone}},
        {"rg with an unusable DefaultRGB", brokenDefault, {{35}}},
        {"k without intent", {"", "", "0 0 0 1 k 0 0 10 10 re f", {}}, {{36}}},
        {"k with a CMYK intent", GroupsWithIntent({"", "", "0 0 0 1 K 0 0 10 10 re S", {}}, cmyk, 4), {GroupsNone}},
        {"g with a CMYK intent", GroupsWithIntent({"", "", "0.5 g 0 0 10 10 re f", {}}, cmyk, 4), {GroupsNone}},
        {"g without intent", {"", "", "0.5 g", {}}, {{37}}},
        {"fill of the initial colour", {"", "", "0 0 10 10 re f", {}}, {{37}}},
        {"stroke after a fill colour", {"", "", "/DeviceRGB cs 0 0 10 10 re S", {}}, {{35, 37}}},
        {"colour forgotten at Q", {"", "", "q 1 0 0 rg Q 0 0 10 10 re f", {}}, {{35, 37}}},
        {"ICCBased resource colour", iccFill, {GroupsNone}},
        {"text in mode 3 and 7", {"", "", "BT 3 Tr (a) Tj 7 Tr (b) Tj ET", {}}, {GroupsNone}},
        {"text in mode 1 strokes", {"", "", "BT 0 g 1 Tr (a) Tj ET", {}}, {{37}}},
        {"form drawn with Do", {"", "/Resources << /XObject << /X0 5 0 R >> >>", "/X0 Do",
                                {GroupsStream("0 0 10 10 re f", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << >>")}},
         {GroupsNone}},
        {"inherited page resources", {"", "", "/CS0 cs 1 sc /X0 Do", {GroupsStream("", "/Subtype /Form /Resources << >>")},
                                      "/Resources << /ColorSpace << /CS0 /DeviceCMYK >> /XObject << /X0 5 0 R >> >>"},
         {{36}}},
    };
    GroupsRunTable(cases);
}

TEST(PdfAValidatorColour, OutputIntentsAndIccProfiles)
{
    const TBytes rgb = PdfASrgbProfile(), cmyk = PdfACmykProfile(), gray = PdfAGrayProfile();
    const auto version4 = [](TBytes& P) { P[8] = 4; };
    const auto scanner = [](TBytes& P) { std::copy_n("scnr", 4, P.begin() + 12); };
    const std::string intentsTwo = "/OutputIntents [5 0 R 6 0 R]";
    const std::string intent = "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (x) /DestOutputProfile 7 0 R >>";
    const std::string intentOther = "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (x) /DestOutputProfile 8 0 R >>";
    std::vector<TGroupsCase> cases = {
        {"two intents, one profile object", {intentsTwo, "", "", {intent, intent, GroupsProfile(rgb, 3)}}, {GroupsNone}},
        {"two intents, equal bytes in two objects", {intentsTwo, "", "", {intent, intentOther, GroupsProfile(rgb, 3), GroupsProfile(rgb, 3)}},
         {{30}}},
        {"input-class intent profile", {"/OutputIntents [5 0 R]", "", "", {intent, "null", GroupsProfile(rgb, 3, scanner)}}, {{29}}},
        {"version-4 intent profile", {"/OutputIntents [5 0 R]", "", "", {intent, "null", GroupsProfile(rgb, 3, version4)}},
         {{29}, GroupsNone, GroupsNone, GroupsNone}},
        {"profile reference of a PDF/X intent",
         {"/OutputIntents [5 0 R]", "", "", {"<< /Type /OutputIntent /S /GTS_PDFX /DestOutputProfileRef << >> >>"}}, {{31}}},
        {"profile reference of a PDF/A intent",
         {"/OutputIntents [5 0 R]", "", "", {"<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfileRef << >> >>"}},
         {GroupsNone, GroupsNone, GroupsNone, {31}}},
        {"scanner profile in ICCBased", {"", "/Resources << /ColorSpace << /CS0 [/ICCBased 5 0 R] >> >>", "/CS0 cs", {GroupsProfile(rgb, 3, scanner)}},
         {GroupsNone}},
        {"version-4 profile in ICCBased", {"", "/Resources << /ColorSpace << /CS0 [/ICCBased 5 0 R] >> >>", "/CS0 cs", {GroupsProfile(rgb, 3, version4)}},
         {{32}, GroupsNone, GroupsNone, GroupsNone}},
        {"gray profile under /N 3", {"", "/Resources << /ColorSpace << /CS0 [/ICCBased 5 0 R] >> >>", "/CS0 cs", {GroupsProfile(gray, 3)}}, {{33}}},
        {"CMYK space with the intent's bytes",
         GroupsWithIntent({"", "/Resources << /ColorSpace << /CS0 [/ICCBased 7 0 R] >> >>", "/CS0 cs", {GroupsProfile(cmyk, 4)}}, cmyk, 4),
         {GroupsNone, GroupsNone, GroupsNone, {34}}},
    };
    GroupsRunTable(cases);
}

TEST(PdfAValidatorColour, DeviceNGraphicsStatesAndLoopingSpaces)
{
    const TBytes cmyk = PdfACmykProfile(), rgb = PdfASrgbProfile();
    const auto deviceN = [&](int ANames, const std::string& AFirst, const std::string& AAttributes) {
        std::string names = AFirst;
        for (int i = 0; i < ANames; ++i)
            names += " /Cyan";
        return GroupsWithIntent({"", "/Resources << /ColorSpace << /CS0 [/DeviceN [" + names + "] /DeviceCMYK 7 0 R " + AAttributes + "] >> >>",
                                 "/CS0 cs", {"<< /FunctionType 2 /Domain [0 1] /N 1 >>"}},
                                cmyk, 4);
    };
    // Graphics states, with an RGB intent so that transparency needs no group colour space.
    const auto state = [&](const std::string& AState) {
        return GroupsWithIntent({"", "/Resources << /ExtGState << /G0 " + AState + " >> >>", "/G0 gs", {"<< /FunctionType 2 /Domain [0 1] /N 1 >>"}},
                                rgb, 3);
    };
    std::vector<TGroupsCase> cases = {
        {"DeviceN with 9 colorants", deviceN(9, "", ""), {{21}, GroupsNone, GroupsNone, GroupsNone}},
        {"DeviceN with 33 colorants", deviceN(33, "", ""), {{21}, {21}, {21}, GroupsNone}},
        {"DeviceN spot without Colorants", deviceN(1, "/Gold /Silver", ""), {{38}}},
        {"DeviceN spot with Colorants", deviceN(1, "/Gold", "<< /Colorants << /Gold [/Separation /Gold /DeviceCMYK 7 0 R] >> >>"),
         {GroupsNone}},
        {"BM Multiply", state("<< /BM /Multiply >>"), {{58}, GroupsNone, GroupsNone, GroupsNone}},
        {"BM array judged by its first", state("<< /BM [/Multiply /Normal] >>"), {{58}, GroupsNone, GroupsNone, GroupsNone}},
        {"BM unknown", state("<< /BM /Foo >>"), {{58}}},
        {"TR", state("<< /TR /Identity >>"), {{52}}},
        {"TR2 Default", state("<< /TR2 /Default >>"), {GroupsNone}},
        {"TR2 function", state("<< /TR2 7 0 R >>"), {{53}}},
        {"HTP", state("<< /HTP [1] >>"), {GroupsNone, {54}, {54}, GroupsNone}},
        {"HTO", state("<< /HTO [1] >>"), {GroupsNone, GroupsNone, GroupsNone, {54}}},
        {"halftone type 6", state("<< /HT << /HalftoneType 6 >> >>"), {{55}}},
        {"named halftone type 5", state("<< /HT << /HalftoneType 5 /HalftoneName (x) >> >>"), {{56}}},
        // Transfer functions belong to the components of a type 5 halftone that screen other colorants than the process colours.
        {"halftone type 1 with a transfer function", state("<< /HT << /HalftoneType 1 /TransferFunction /Identity >> >>"), {{157}}},
        {"process colorant with a transfer function",
         state("<< /HT << /HalftoneType 5 /Default << /HalftoneType 1 >> /Cyan << /HalftoneType 1 /TransferFunction /Identity >> >> >>"), {{157}}},
        {"spot colorant without a transfer function", state("<< /HT << /HalftoneType 5 /Default << /HalftoneType 1 >> /Gold << /HalftoneType 1 >> >> >>"),
         {{157}}},
        {"transfer functions where they belong",
         state("<< /HT << /HalftoneType 5 /Default << /HalftoneType 1 /TransferFunction /Identity >> /Red << /HalftoneType 1 /TransferFunction "
               "/Identity >> /Black << /HalftoneType 1 >> >> >>"),
         {GroupsNone}},
        {"RI unknown", state("<< /RI /Foo >>"), {{57}}},
        {"CA 0.9999995", state("<< /CA 0.9999995 /ca 0.9999995 >>"), {GroupsNone}},
        {"CA 0.5", state("<< /CA 0.5 >>"), {{63}, GroupsNone, GroupsNone, GroupsNone}},
        {"ca 0.5", state("<< /ca 0.5 >>"), {{64}, GroupsNone, GroupsNone, GroupsNone}},
        {"SMask None", state("<< /SMask /None >>"), {GroupsNone}},
        {"SMask dictionary", state("<< /SMask << /S /Luminosity >> >>"), {{60}, GroupsNone, GroupsNone, GroupsNone}},
        // A base space that is the array itself ends at the second meeting.
        {"Indexed over itself", {"", "/Resources << /ColorSpace << /CS0 5 0 R >> >>", "/CS0 cs", {"[/Indexed 5 0 R 0 <00>]"}}, {GroupsNone}},
        {"Indexed over an Indexed over itself", {"", "/Resources << /ColorSpace << /CS0 5 0 R >> >>", "/CS0 cs", {"[/Indexed [/Indexed 5 0 R 0 <00>] 0 <00>]"}},
         {GroupsNone}},
        {"Indexed over DeviceRGB", {"", "/Resources << /ColorSpace << /CS0 [/Indexed /DeviceRGB 0 <000000>] >> >>", "/CS0 cs", {}}, {{35}}},
    };
    GroupsRunTable(cases);

    // The spot message names the first colorant without an entry.
    const auto issues = GroupsIssues(GroupsText(deviceN(1, "/Gold /Silver", "")), 2);
    ASSERT_NE(GroupsFind(issues, 38, 2), nullptr);
    EXPECT_EQ(GroupsFind(issues, 38, 2)->Message, "DeviceN: Schmuckfarbe ohne /Colorants-Eintrag: Gold");
    EXPECT_EQ(GroupsFind(GroupsIssues(GroupsText(state("<< /BM /Foo >>")), 3), 58, 3)->Message, "Unbekannte Füllmethode: Foo");
    EXPECT_EQ(GroupsFind(GroupsIssues(GroupsText(state("<< /BM /Multiply >>")), 1), 58, 1)->Message,
              "Füllmethode in PDF/A-1 nicht erlaubt: Multiply");
}

TEST(PdfAValidatorColour, ImagesAndTheirSoftMasks)
{
    const TBytes rgb = PdfASrgbProfile();
    const auto image = [&](const std::string& AEntries, const std::vector<std::string>& AMore = {}) {
        TGroupsFixture f{"", "/Resources << /XObject << /Im0 7 0 R >> >>", "/Im0 Do",
                         {GroupsStream("\x80", "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray " + AEntries)}};
        f.Objects.insert(f.Objects.end(), AMore.begin(), AMore.end());
        return GroupsWithIntent(f, rgb, 3);
    };
    std::vector<TGroupsCase> cases = {
        {"8-bit gray", image("/BitsPerComponent 8"), {GroupsNone}},
        {"16 bits", image("/BitsPerComponent 16"), {{47}, GroupsNone, GroupsNone, GroupsNone}},
        {"12 bits", image("/BitsPerComponent 12"), {{47}}},
        {"mask of 8 bits", image("/ImageMask true /BitsPerComponent 8"), {{48}}},
        {"Interpolate", image("/BitsPerComponent 8 /Interpolate true"), {{46}}},
        {"Interpolate false", image("/BitsPerComponent 8 /Interpolate false"), {GroupsNone}},
        {"Alternates", image("/BitsPerComponent 8 /Alternates []"), {{44}}},
        {"OPI", image("/BitsPerComponent 8 /OPI << >>"), {{45}}},
        {"Intent outside the four", image("/BitsPerComponent 8 /Intent /Custom"), {{57}}},
        {"Intent Perceptual", image("/BitsPerComponent 8 /Intent /Perceptual"), {GroupsNone}},
        {"soft mask", image("/BitsPerComponent 8 /SMask 8 0 R",
                            {GroupsStream("\x80", "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 12")}),
         {{61, 47}, {47}, {47}, {47}}},
    };
    GroupsRunTable(cases);

    // An image drawn on a page with DefaultRGB and on one without has its colour space
    // judged at both uses, its other rules once.
    const std::string text = BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Contents 5 0 R /Resources << /XObject << /I 6 0 R >> /ColorSpace << /DefaultRGB [/ICCBased 7 0 R] >> >> >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Contents 5 0 R /Resources << /XObject << /I 6 0 R >> >> >>", GroupsStream("/I Do"),
         GroupsStream("\x80\x80\x80", "/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Interpolate true"),
         GroupsProfile(rgb, 3)},
        GroupsId);
    const auto issues = GroupsIssues(text, 2);
    EXPECT_EQ(GroupsRules(issues), GroupsExpected({35, 46}, 2));
    EXPECT_EQ(GroupsFind(issues, 46, 2)->Count, 1);
}

TEST(PdfAValidatorContent, OperatorsNestingFormsAndInlineImages)
{
    const TBytes rgb = PdfASrgbProfile();
    const auto withIntent = [&](TGroupsFixture F) { return GroupsWithIntent(std::move(F), rgb, 3); };
    const auto form = [&](const std::string& AEntries, const std::string& AContent = "") {
        return withIntent({"", "/Resources << /XObject << /X0 7 0 R >> /Font << /F1 8 0 R >> >>", "/X0 Do",
                           {GroupsStream(AContent, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] " + AEntries),
                            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
    };
    std::string q29, q28;
    for (int i = 0; i < 29; ++i)
        q29 += "q ";
    q28 = q29.substr(2);
    std::vector<TGroupsCase> cases = {
        {"unknown operator", withIntent({"", "", "1 0 0 1 0 0 cm xyz", {}}), {{26}}},
        {"29 nested q", withIntent({"", "", q29, {}}), {{20}, {20}, {20}, GroupsNone}},
        {"28 nested q", withIntent({"", "", q28, {}}), {GroupsNone}},
        {"28 nested q in a form", form("/Resources << >>", q28), {{20}, {20}, {20}, GroupsNone}},
        {"ri unknown", withIntent({"", "", "/Foo ri", {}}), {{57}}},
        {"ri known", withIntent({"", "", "/Perceptual ri", {}}), {GroupsNone}},
        {"number beyond the real limit", withIntent({"", "", "40000.5 0 m", {}}), {{14}, GroupsNone, GroupsNone, GroupsNone}},
        {"form without resources uses the page's", form("", "BT /F1 1 Tf ET"), {{27}}},
        {"form with resources", form("/Resources << /Font << /F1 8 0 R >> >>", "BT /F1 1 Tf ET"), {GroupsNone}},
        {"missing resource", withIntent({"", "/Resources << >>", "BT /F9 1 Tf ET", {}}), {GroupsNone, GroupsNone, GroupsNone, {28}}},
        {"PostScript form", form("/Resources << >> /PS 8 0 R"), {{49}}},
        {"Subtype2 PS form", form("/Resources << >> /Subtype2 /PS"), {{49}}},
        {"OPI form", form("/Resources << >> /OPI << >>"), {{45}, {49}, {49}, {49}}},
        {"reference form", form("/Resources << >> /Ref << >>"), {{50}}},
        {"transparency group form", form("/Resources << >> /Group << /S /Transparency /CS /DeviceRGB >>"), {{62}, GroupsNone, GroupsNone, GroupsNone}},
        {"PostScript XObject", withIntent({"", "/Resources << /XObject << /P 7 0 R >> >>", "/P Do", {GroupsStream("", "/Subtype /PS")}}),
         {{51}, {51}, {51}, GroupsNone}},
        {"inline LZW", withIntent({"", "", "BI /W 1 /H 1 /BPC 8 /CS /G /F /LZW ID \x80 EI", {}}), {{10}}},
        {"inline Fl", withIntent({"", "", "BI /W 1 /H 1 /BPC 8 /CS /G /F /Fl ID \x80 EI", {}}), {GroupsNone}},
        {"inline JPX", withIntent({"", "", "BI /W 1 /H 1 /BPC 8 /CS /G /F [/JPX] ID \x80 EI", {}}), {{10}}},
        {"inline interpolated RGB", {"", "", "BI /W 1 /H 1 /BPC 8 /CS /RGB /I true ID \x80\x80\x80 EI", {}}, {{46, 35}}},
        {"tiling pattern content", withIntent({"", "/Resources << /Pattern << /P0 7 0 R >> >>", "",
                                               {GroupsStream("xyz", "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1")}}),
         {GroupsNone}},
        {"tiling pattern of a page with content", withIntent({"", "/Resources << /Pattern << /P0 7 0 R >> >>", "0 0 m",
                                                              {GroupsStream("xyz", "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources << >>")}}),
         {{26}}},
        {"shading pattern colour", withIntent({"", "/Resources << /Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceCMYK >> >> >> >>", "0 0 m", {}}),
         {{36}}},
    };
    GroupsRunTable(cases);

    // 29 nested q give one finding counted once, 30 count twice; the count is
    // read while the issues still live (0 when there is no finding).
    const auto nested = [&](int ACount) {
        std::string q;
        for (int i = 0; i < ACount; ++i)
            q += "q ";
        const auto issues = GroupsIssues(GroupsText(withIntent({"", "", q, {}})), 2);
        const TpdfAIssue* found = GroupsFind(issues, 20, 2);
        return found == nullptr ? 0 : found->Count;
    };
    EXPECT_EQ(nested(29), 1);
    EXPECT_EQ(nested(30), 2);
    const auto issues = GroupsIssues(GroupsText(withIntent({"", "/Resources << >>", "BT /F9 1 Tf ET", {}})), 4);
    EXPECT_EQ(GroupsFind(issues, 28, 4)->Message, "Ressource Font/F9 nicht definiert.");
    EXPECT_EQ(GroupsFind(GroupsIssues(GroupsText(withIntent({"", "", "xyz", {}})), 2), 26, 2)->Message, "Unbekannter Operator im Inhalt: xyz");
}

TEST(PdfAValidatorPages, BoxesTransparencyAndAnnotations)
{
    const TBytes rgb = PdfASrgbProfile();
    const auto page = [](const std::string& APage, const std::vector<std::string>& AObjects = {}) {
        return TGroupsFixture{"", APage, "0 0 m", AObjects};
    };
    const auto annot = [&](const std::string& AAnnot, const std::vector<std::string>& AMore = {}) {
        std::vector<std::string> objects = {AAnnot, GroupsStream("", "/Subtype /Form /BBox [0 0 1 1] /Resources << >>")};
        objects.insert(objects.end(), AMore.begin(), AMore.end());
        return GroupsWithIntent(page("/Annots [7 0 R]", objects), rgb, 3);
    };
    std::vector<TGroupsCase> cases = {
        {"MediaBox 14401 wide", {"", "", "", {}, "/MediaBox [0 0 14401 100]"}, {GroupsNone, {22}, {22}, GroupsNone}},
        {"reversed CropBox", page("/CropBox [100 100 0 0]"), {GroupsNone}},
        {"ArtBox of 2 units", page("/ArtBox [0 0 2 100]"), {GroupsNone, {22}, {22}, GroupsNone}},
        {"PresSteps", page("/PresSteps << >>"), {GroupsNone, {142}, {142}, {142}}},
        {"page actions", page("/AA << /O << /S /Launch >> >>"), {{97}, {103, 97}, {103, 97}, {97, 104}}},
        {"transparency group page", page("/Group << /S /Transparency /CS /DeviceRGB >>"), {{62}, GroupsNone, GroupsNone, GroupsNone}},
        {"ca 0.5 without intent", page("/Resources << /ExtGState << /G << /ca 0.5 >> >> >>"), {{64}, {59}, {59}, {59}}},
        {"ca 0.5 with group space", page("/Group << /S /Transparency /CS /DeviceRGB >> /Resources << /ExtGState << /G << /ca 0.5 >> >> >>"),
         {{62, 64}, GroupsNone, GroupsNone, GroupsNone}},
        {"image with SMaskInData", page("/Resources << /XObject << /I 5 0 R >> >>", {GroupsStream("", "/Subtype /Image /SMaskInData 1")}),
         {GroupsNone, {59}, {59}, {59}}},
        {"Text annotation with F 4", annot("<< /Subtype /Text /F 4 /Rect [0 0 0 0] >>"), {GroupsNone}},
        {"Text annotation without F", annot("<< /Subtype /Text /Rect [0 0 0 0] >>"), {{89}}},
        {"hidden Text annotation", annot("<< /Subtype /Text /F 6 /Rect [0 0 0 0] >>"), {{89}, {90}, {90}, {90}}},
        {"ToggleNoView", annot("<< /Subtype /Text /F 260 /Rect [0 0 0 0] >>"), {GroupsNone, {90}, {90}, {90}}},
        {"Popup without F", annot("<< /Subtype /Popup /Rect [0 0 0 0] >>"), {{89}, GroupsNone, GroupsNone, GroupsNone}},
        {"FileAttachment", annot("<< /Subtype /FileAttachment /F 4 /Rect [0 0 0 0] >>"), {{87}, GroupsNone, GroupsNone, {87}}},
        {"3D", annot("<< /Subtype /3D /F 4 /Rect [0 0 0 0] >>"), {{87}}},
        {"annotation opacity and colour", annot("<< /Subtype /Text /F 4 /CA 0.5 /C [1 0 0] /Rect [0 0 0 0] >>"), {{88}, GroupsNone, GroupsNone, GroupsNone}},
        {"Square without appearance", annot("<< /Subtype /Square /F 4 /Rect [0 0 10 10] >>"), {GroupsNone, {95}, {95}, {95}}},
        {"Square with appearance", annot("<< /Subtype /Square /F 4 /Rect [0 0 10 10] /AP << /N 8 0 R >> >>"), {GroupsNone}},
        {"appearance with D", annot("<< /Subtype /Square /F 4 /Rect [0 0 10 10] /AP << /N 8 0 R /D 8 0 R /R 8 0 R >> >>"), {{92}}},
        {"check box with a stream", annot("<< /Subtype /Widget /FT /Btn /F 4 /Rect [0 0 10 10] /AP << /N 8 0 R >> >>"), {{93}}},
        {"check box with states", annot("<< /Subtype /Widget /FT /Btn /F 4 /Rect [0 0 10 10] /AP << /N << /On 8 0 R /Off 8 0 R >> >> >>"),
         {GroupsNone}},
        {"text widget with states", annot("<< /Subtype /Widget /FT /Tx /F 4 /Rect [0 0 10 10] /AP << /N << /On 8 0 R >> >> >>"), {{94}}},
        {"kid of a button field", annot("<< /Subtype /Widget /Parent 9 0 R /F 4 /Rect [0 0 10 10] /AP << /N 8 0 R >> >>", {"<< /FT /Btn >>"}),
         {{93}}},
        // A /Parent chain that comes back to a dictionary already passed ends there.
        {"looping parent chain", annot("<< /Subtype /Widget /Parent 9 0 R /F 4 /Rect [0 0 10 10] /AP << /N 8 0 R >> >>",
                                       {"<< /Parent 10 0 R >>", "<< /Parent 9 0 R >>"}),
         {GroupsNone}},
        {"widget without appearance", annot("<< /Subtype /Widget /FT /Tx /F 4 /Rect [0 0 10 10] >>"), {{96}, {95}, {95}, {95}}},
        {"widget with an action", annot("<< /Subtype /Widget /FT /Tx /F 4 /Rect [0 0 0 0] /A << /S /URI /URI (x) >> /AP << /N 8 0 R >> >>"),
         {{99}}},
        {"widget with AA", annot("<< /Subtype /Widget /FT /Tx /F 4 /Rect [0 0 0 0] /AA << >> /AP << /N 8 0 R >> >>"),
         {{100}, {99}, {99}, GroupsNone}},
        {"merged field with AA", annot("<< /Subtype /Widget /FT /Tx /T (a) /F 4 /Rect [0 0 0 0] /AA << >> /AP << /N 8 0 R >> >>"),
         {{100, 101}, {99, 101}, {99, 101}, GroupsNone}},
        {"annotation colour without intent", page("/Annots [5 0 R]", {"<< /Subtype /Text /F 4 /C [1 0 0] /Rect [0 0 0 0] >>"}),
         {{91}, GroupsNone, GroupsNone, GroupsNone}},
        {"appearance content is scanned", annot("<< /Subtype /Square /F 4 /Rect [0 0 10 10] /AP << /N 9 0 R >> >>",
                                                {GroupsStream("xyz", "/Subtype /Form /BBox [0 0 1 1] /Resources << >>")}),
         {{26}}},
    };
    GroupsRunTable(cases);
    // 3D passes only at level E of part 4.
    EXPECT_TRUE(GroupsIssues(GroupsText(annot("<< /Subtype /3D /F 4 /Rect [0 0 0 0] >>")), 4, u'E').empty());
    // Its data is U3D or PRC, written so, directly or through a reference dictionary.
    const struct {
        const char* Name;
        std::vector<std::string> Objects;
        bool Refused;
    } threeD[] = {
        {"U3D", {GroupsStream("x", "/Type /3D /Subtype /U3D")}, false},
        {"PRC through a reference", {"<< /Type /3DRef /3DD 10 0 R >>", GroupsStream("x", "/Type /3D /Subtype /PRC")}, false},
        {"u3d", {GroupsStream("x", "/Type /3D /Subtype /u3d")}, true},
        {"OBJ through a reference", {"<< /Type /3DRef /3DD 10 0 R >>", GroupsStream("x", "/Type /3D /Subtype /OBJ")}, true},
    };
    for (const auto& c : threeD) {
        const auto found = GroupsIssues(GroupsText(annot("<< /Subtype /3D /F 4 /Rect [0 0 0 0] /3DD 9 0 R >>", c.Objects)), 4, u'E');
        EXPECT_EQ(GroupsFind(found, 158, 4) != nullptr, c.Refused) << c.Name;
        EXPECT_EQ(found.size(), c.Refused ? 1u : 0u) << c.Name;
    }
    const auto issues = GroupsIssues(GroupsText(annot("<< /Subtype /Square /F 4 /Rect [0 0 10 10] /AP << /N 8 0 R /D 8 0 R /R 8 0 R >> >>")), 2);
    EXPECT_EQ(GroupsFind(issues, 92, 2)->Message, "Seite 1: Erscheinungsbild mit /D.");
    EXPECT_EQ(GroupsFind(issues, 92, 2)->Count, 1);
    EXPECT_EQ(GroupsFind(GroupsIssues(GroupsText({"", "", "", {}, "/MediaBox [0 0 14401 100]"}), 2), 22, 2)->Message,
              "Seite 1: /MediaBox kleiner als 3 oder größer als 14400 Einheiten.");
}

// JP2 files of opj_compress, edited by hand: the box values read are those jpylyzer reports,
// and the problem bits follow them; in a PDF image they give rules 39 to 43.
TEST(PdfAValidatorColour, JpxProblemsAgreeWithJpylyzer)
{
    if (RunCommand("command -v opj_compress && command -v jpylyzer").ExitCode != 0)
        GTEST_SKIP() << "opj_compress or jpylyzer is not installed";
    TTempDir dir;
    // 64 by 64: opj_compress refuses images smaller than its six resolution levels.
    std::string ppm = "P6\n64 64\n255\n";
    for (int i = 0; i < 4096; ++i)
        ppm += std::string{static_cast<char>(i), static_cast<char>(255 - i / 16), static_cast<char>(i / 32)};
    WriteText(dir.File("in.ppm"), ppm);
    ASSERT_EQ(RunCommand("opj_compress -i " + Quote(dir.File("in.ppm")) + " -o " + Quote(dir.File("in.jp2"))).ExitCode, 0);
    ASSERT_EQ(RunCommand("opj_compress -i " + Quote(dir.File("in.ppm")) + " -o " + Quote(dir.File("bare.j2k"))).ExitCode, 0);
    const std::string script = std::string(VELMORA_SOURCE_DIR) + "/tests/velPdf/PdfA/jpx/jp2_variants.py";
    const TCommandResult made = RunCommand("/usr/bin/python3 " + Quote(script) + " " + Quote(dir.File("in.jp2")) + " " + Quote(dir.Path()));
    ASSERT_EQ(made.ExitCode, 0) << made.Output;
    const auto peer = nlohmann::json::parse(made.Output);

    struct TCase {
        const char* Name;
        uint32_t Bits;             // without /ColorSpace
        uint32_t BitsWithSpace;    // with /ColorSpace
    };
    const std::vector<TCase> cases = {{"plain", 0, 0},   {"nc2", 1, 1},    {"two-colr", 2, 0}, {"two-colr-approx", 0, 0},
                                      {"meth4", 4, 0},   {"enum19", 8, 0}, {"bpcc", 16, 16}};
    for (const TCase& c : cases) {
        const TBytes data = ReadBytes(dir.File(std::string(c.Name) + ".jp2"));
        const TpdfAJpxBoxes boxes = PdfAJpxReadBoxes(data);
        const auto& p = peer[c.Name];
        EXPECT_EQ(boxes.Components, p["components"].get<int>()) << c.Name;
        EXPECT_EQ(boxes.BitDepthByte, p["bitdepth"].get<int>()) << c.Name;
        EXPECT_EQ(boxes.ColrBoxes, p["colr"].get<int>()) << c.Name;
        EXPECT_EQ(boxes.ColrApprox1, p["approx1"].get<int>()) << c.Name;
        EXPECT_EQ(boxes.Meth, p["meth"].get<int>()) << c.Name;
        EXPECT_EQ(boxes.EnumCS, p["enumcs"].get<int64_t>()) << c.Name;
        EXPECT_EQ(boxes.Bpcc, p["bpcc"].get<bool>()) << c.Name;
        EXPECT_EQ(PdfAJpxProblems(data, false), c.Bits) << c.Name;
        EXPECT_EQ(PdfAJpxProblems(data, true), c.BitsWithSpace) << c.Name;
        const TCommandResult shown = RunCommand(VelPdf() + " jpx-problems " + Quote(dir.File(std::string(c.Name) + ".jp2")));
        EXPECT_EQ(shown.ExitCode, 0);
        EXPECT_EQ(shown.Output.substr(0, shown.Output.find('\n')), "problems=" + std::to_string(c.Bits)) << c.Name;
    }
    // A bare codestream has no boxes: no components, no colour box, no depth.
    const TBytes bare = ReadBytes(dir.File("bare.j2k"));
    EXPECT_EQ(PdfAJpxProblems(bare, false), 1u | 2u | 4u | 16u);
    EXPECT_EQ(PdfAJpxProblems(bare, true), 1u | 16u);
    EXPECT_EQ(RunCommand(VelPdf() + " jpx-problems --colorspace " + Quote(dir.File("bare.j2k"))).Output.substr(0, 12), "problems=17\n");
    EXPECT_EQ(PdfAJpxProblems(TBytes(bare.begin(), bare.begin() + 11), false), 0u);

    // The rules in an image: none in part 1 (its JPEG 2000 images are the converter's),
    // each bit its rule in the others, judged once per image.
    const TBytes rgb = PdfASrgbProfile();
    const auto imageOf = [&](const std::string& AName, const std::string& ASpace) {
        const TBytes data = ReadBytes(dir.File(AName));
        return GroupsWithIntent({"", "/Resources << /XObject << /Im0 7 0 R /Im1 7 0 R >> >>", "/Im0 Do /Im1 Do",
                                 {GroupsStream(std::string(data.begin(), data.end()),
                                               "/Subtype /Image /Width 64 /Height 64 /BitsPerComponent 8 /Filter /JPXDecode " + ASpace)}},
                                rgb, 3);
    };
    GroupsRunTable({
        {"nc2", imageOf("nc2.jp2", ""), {GroupsNone, {39}, {39}, {39}}},
        {"two colr boxes", imageOf("two-colr.jp2", ""), {GroupsNone, {40}, {40}, {40}}},
        {"two colr boxes under /ColorSpace", imageOf("two-colr.jp2", "/ColorSpace /DeviceRGB"), {GroupsNone}},
        {"bare codestream", imageOf("bare.j2k", ""), {GroupsNone, {39, 40, 41, 43}, {39, 40, 41, 43}, {39, 40, 41, 43}}},
        {"CIEJab", imageOf("enum19.jp2", ""), {GroupsNone, {42}, {42}, {42}}},
    });
}

namespace {

// A page with text in Liberation Sans (embedded as a simple TrueType font), a Flate RGB
// image and vector graphics, made by pikepdf.
const char* const GroupsPikepdfInput = R"(
import sys, zlib, pikepdf
from fontTools.ttLib import TTFont
path = sys.argv[1]
f = TTFont(path); cmap = f.getBestCmap(); upem = f['head'].unitsPerEm
widths = [int(round(f['hmtx'][cmap[c]][0] * 1000 / upem)) if c in cmap else 0 for c in range(32, 127)]
pdf = pikepdf.new()
data = open(path, 'rb').read()
ff = pdf.make_stream(data); ff.Length1 = len(data)
desc = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.FontDescriptor, FontName=pikepdf.Name.LiberationSans, Flags=32,
    FontBBox=[-200, -300, 1200, 1000], ItalicAngle=0, Ascent=905, Descent=-212, CapHeight=700, StemV=80, FontFile2=ff))
font = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.TrueType, BaseFont=pikepdf.Name.LiberationSans,
    FirstChar=32, LastChar=126, Widths=widths, Encoding=pikepdf.Name.WinAnsiEncoding, FontDescriptor=desc))
img = pdf.make_stream(zlib.compress(bytes([(i * 7) % 256 for i in range(8 * 8 * 3)])), Type=pikepdf.Name.XObject,
    Subtype=pikepdf.Name.Image, Width=8, Height=8, ColorSpace=pikepdf.Name.DeviceRGB, BitsPerComponent=8, Filter=pikepdf.Name.FlateDecode)
content = (b"BT /F1 18 Tf 72 700 Td (Liberation Sans im Bericht) Tj ET 0.2 0.4 0.6 rg 72 600 200 40 re f "
           b"q 100 0 0 100 72 400 cm /Im0 Do Q 1 0 0 RG 72 300 m 300 380 l S")
page = pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=[0, 0, 595, 842], Contents=pdf.make_stream(content),
    Resources=pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=font), XObject=pikepdf.Dictionary(Im0=img)))
pdf.pages.append(pikepdf.Page(page))
pdf.save(sys.argv[2])
)";

}

// Ghostscript's PDF/A-1b, -2b and -3b output of pages with text in URW fonts (CFF) and in
// Liberation Sans (a CID TrueType subset), images and vector graphics passes every group.
TEST(PdfAValidatorPeer, GhostscriptFilesWithFontsImagesAndGraphicsPass)
{
    const std::string profile = "/usr/share/color/icc/ghostscript/srgb.icc";
    if (RunCommand("command -v gs").ExitCode != 0 || RunCommand("test -r " + Quote(profile)).ExitCode != 0)
        GTEST_SKIP() << "ghostscript or its srgb.icc is not installed";
    TTempDir dir;
    WriteText(dir.File("def.ps"),
              "/ICCProfile (" + profile + ") def\n"
              "[/_objdef {icc_PDFA} /type /stream /OBJ pdfmark\n[{icc_PDFA} << /N 3 >> /PUT pdfmark\n"
              "[{icc_PDFA} ICCProfile (r) file /PUT pdfmark\n[/_objdef {OutputIntent_PDFA} /type /dict /OBJ pdfmark\n"
              "[{OutputIntent_PDFA} << /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile {icc_PDFA} "
              "/OutputConditionIdentifier (sRGB) >> /PUT pdfmark\n[{Catalog} << /OutputIntents [ {OutputIntent_PDFA} ] >> /PUT pdfmark\n");
    std::string image;
    for (int i = 0; i < 64; ++i)
        image += i % 3 == 0 ? "FF0000" : i % 3 == 1 ? "00FF80" : "2040C0";
    WriteText(dir.File("urw.ps"), "%!PS\n/NimbusSans-Regular findfont 24 scalefont setfont 72 700 moveto (Bericht 2026) show\n"
                                  "/NimbusRoman-Bold findfont 14 scalefont setfont 72 670 moveto (Umsatz nach Region) show\n"
                                  "/C059-Italic findfont 12 scalefont setfont 72 650 moveto (Seite eins) show\n"
                                  "0 0 1 setrgbcolor 72 600 100 50 rectfill\n"
                                  "1 0 0 setrgbcolor 2 setlinewidth 72 500 moveto 150 580 200 420 300 500 curveto stroke\n"
                                  "gsave 300 300 translate 64 64 scale 8 8 8 [8 0 0 -8 0 8] {<" + image + ">} false 3 colorimage grestore\n"
                                  "showpage\n/NimbusSans-Regular findfont 12 scalefont setfont 72 700 moveto (Seite 2) show showpage\n");
    WriteText(dir.File("input.py"), GroupsPikepdfInput);
    const TCommandResult made = RunCommand("/usr/bin/python3 " + Quote(dir.File("input.py")) + " " + Quote(GroupsLiberation) + " " +
                                           Quote(dir.File("liberation.pdf")));
    ASSERT_EQ(made.ExitCode, 0) << made.Output;
    // The pikepdf input itself paints device colour without an intent.
    {
        auto raw = TpdfDocument::LoadFromBytes(ReadBytes(dir.File("liberation.pdf")));
        EXPECT_EQ(GroupsRules(GroupsIssues(std::string(raw->OriginalData().begin(), raw->OriginalData().end()), 2)),
                  GroupsExpected({35, 37}, 2));
    }
    for (const std::string input : {"urw.ps", "liberation.pdf"})
        for (int part : {1, 2, 3}) {
            const std::string out = dir.File(input + std::to_string(part) + ".pdf");
            const TCommandResult run = RunCommand("gs -q -dNOPAUSE -dBATCH --permit-file-read=" + Quote(profile) + " -dPDFA=" + std::to_string(part) +
                                                  " -dPDFACompatibilityPolicy=1 -sColorConversionStrategy=RGB -sDEVICE=pdfwrite -o " + Quote(out) +
                                                  " " + Quote(dir.File("def.ps")) + " " + Quote(dir.File(input)));
            ASSERT_EQ(run.ExitCode, 0) << run.Output;
            auto doc = TpdfDocument::LoadFromBytes(ReadBytes(out));
            std::vector<std::string> found;
            for (const TpdfAIssue& issue : PdfAValidate(doc.get(), part))
                found.push_back(issue.Rule() + " " + issue.Message);
            EXPECT_EQ(found, std::vector<std::string>{}) << input << ", part " << part;
            // The fonts were scanned: every embedded face showed text.
            TValidator validator(doc.get(), TpdfAFlavour::Make(part, u'B'));
            validator.Run();
            EXPECT_EQ(validator.FontUses().size(), input == "urw.ps" ? 3u : 1u) << input << ", part " << part;
        }
}

// A chain of distinct base spaces is followed 32 arrays deep: a short chain reaches its
// DeviceRGB, a chain of 10,000 ends without reaching it (and without exhausting the stack).
TEST(PdfAValidatorColour, ColourSpaceChainsAreBounded)
{
    const auto chain = [](int ALength) {
        TGroupsFixture f{"", "/Resources << /ColorSpace << /CS0 5 0 R >> >>", "/CS0 cs", {}};
        for (int i = 0; i < ALength; ++i)
            f.Objects.push_back(i + 1 < ALength ? "[/Indexed " + std::to_string(6 + i) + " 0 R 0 <00>]" : "[/Indexed /DeviceRGB 0 <000000>]");
        return f;
    };
    GroupsRunTable({{"chain of 5", chain(5), {{35}}}, {"chain of 10000", chain(10000), {GroupsNone}}});
}

TEST(PdfAValidatorColour, SpotColoursBlendingSpacesAndOverprint)
{
    const TBytes rgb = PdfASrgbProfile(), cmyk = PdfACmykProfile();
    const std::string tint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>";
    const std::string otherTint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>";
    // Objects 5 and 6 hold the intent and its profile where there is one, the tint transforms follow.
    const TGroupsFixture spotCmyk{"", "/Resources << /ColorSpace << /CS0 [/Separation /Spot /DeviceCMYK 5 0 R] >> >>",
                                  "/CS0 cs 1 scn 0 0 10 10 re f", {tint}};
    const auto twoSpots = [&](const std::string& ASecond) {
        return GroupsWithIntent({"", "/Resources << /ColorSpace << /CS0 [/Separation /Spot /DeviceCMYK 7 0 R] /CS1 [/Separation /Spot /DeviceCMYK 8 0 R] >> >>",
                                 "/CS0 cs 1 scn /CS1 CS 1 SCN 0 0 10 10 re B", {tint, ASecond}},
                                cmyk, 4);
    };
    const TGroupsFixture colorants = GroupsWithIntent(
        {"",
         "/Resources << /ColorSpace << /CS0 [/DeviceN [/Spot] /DeviceCMYK 7 0 R << /Colorants << /Spot [/Separation /Spot /DeviceCMYK 7 0 R] >> >>]"
         " /CS1 [/DeviceN [/Spot] /DeviceCMYK 7 0 R << /Colorants << /Spot [/Separation /Spot /DeviceRGB 8 0 R] >> >>] >> >>",
         "/CS0 cs 1 scn /CS1 CS 1 SCN 0 0 10 10 re B", {tint, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1 >>"}},
        cmyk, 4);
    const std::string transparent = "/Group << /S /Transparency /CS /DeviceCMYK >> /Resources << /ExtGState << /G << /ca 0.5 >> >> >>";
    const TGroupsFixture form{"", "/Resources << /XObject << /X0 7 0 R >> >>", "/X0 Do",
                              {GroupsStream("", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << >> /Group << /S /Transparency /CS /DeviceCMYK >>")}};
    const auto overprint = [&](const std::string& AState, const std::string& APaint) {
        return TGroupsFixture{"", "/Resources << /ColorSpace << /CS0 [/ICCBased 5 0 R] >> /ExtGState << /G << " + AState + " >> >> >>",
                              "/G gs /CS0 cs /CS0 CS 0 0 0 1 scn 0 0 0 1 SCN 0 0 10 10 re " + APaint, {GroupsProfile(cmyk, 4)}};
    };
    std::vector<TGroupsCase> cases = {
        // A device alternate is judged like device colour; from part 2 on under the spot colour's own rule.
        {"CMYK alternate without intent", spotCmyk, {{36}, {144}, {144}, {144}}},
        {"CMYK alternate with an RGB intent",
         GroupsWithIntent({"", "/Resources << /ColorSpace << /CS0 [/Separation /Spot /DeviceCMYK 7 0 R] >> >>", "/CS0 cs 1 scn 0 0 10 10 re f", {tint}},
                          rgb, 3),
         {{36}, {144}, {144}, {144}}},
        {"CMYK alternate with a CMYK intent",
         GroupsWithIntent({"", "/Resources << /ColorSpace << /CS0 [/Separation /Spot /DeviceCMYK 7 0 R] >> >>", "/CS0 cs 1 scn 0 0 10 10 re f", {tint}},
                          cmyk, 4),
         {GroupsNone}},
        // Same-named spot colours are compared by content, not by object.
        {"same spot, equal tint transforms in two objects", twoSpots(tint), {GroupsNone}},
        {"same spot, different tint transforms", twoSpots(otherTint), {GroupsNone, {145}, {145}, {145}}},
        {"same spot in two Colorants dictionaries, different alternates", colorants, {GroupsNone, {145}, {145}, {145}}},
        // A device blending space that the intent does not match, where the page is transparent.
        {"transparent page, CMYK group, RGB intent", GroupsWithIntent({"", transparent, "/G gs", {}}, rgb, 3), {{62, 64}, {146}, {146}, {146}}},
        {"transparent page, CMYK group, CMYK intent", GroupsWithIntent({"", transparent, "/G gs", {}}, cmyk, 4), {{62, 64}, GroupsNone, GroupsNone, GroupsNone}},
        {"opaque page, CMYK group, RGB intent", GroupsWithIntent({"", "/Group << /S /Transparency /CS /DeviceCMYK >>", "", {}}, rgb, 3),
         {{62}, GroupsNone, GroupsNone, GroupsNone}},
        {"form group in CMYK, RGB intent", GroupsWithIntent(form, rgb, 3), {{62}, {146}, {146}, {146}}},
        // Overprint mode 1 with an ICC-based CMYK space, for what is painted.
        {"OPM 1, OP true, fill", overprint("/OPM 1 /OP true", "f"), {GroupsNone, {147}, {147}, {147}}},
        {"OPM 1, OP true, op false, fill", overprint("/OPM 1 /OP true /op false", "f"), {GroupsNone}},
        {"OPM 1, OP true, op false, stroke", overprint("/OPM 1 /OP true /op false", "S"), {GroupsNone, {147}, {147}, {147}}},
        {"OPM 0, OP true", overprint("/OPM 0 /OP true", "B"), {GroupsNone}},
    };
    GroupsRunTable(cases);
}

TEST(PdfAValidatorColour, IntentsOfAnotherKindRenderingIntentsAndSignatureReferences)
{
    const TBytes rgb = PdfASrgbProfile();
    const std::string pdfx = "<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (x) /DestOutputProfile 6 0 R >>";
    const std::string pdfa = "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (x) /DestOutputProfile 6 0 R >>";
    const std::string docMdp = "/Perms << /DocMDP 5 0 R >>";
    std::vector<TGroupsCase> cases = {
        // Device colour where the only intent is no PDF/A one: the intents are at fault.
        {"rg with a PDF/X intent only", {"/OutputIntents [5 0 R]", "", "1 0 0 rg 0 0 10 10 re f", {pdfx, GroupsProfile(rgb, 3)}}, {{35}, {153}, {153}, {153}}},
        {"rg with a PDF/X and a PDF/A intent", {"/OutputIntents [5 0 R 7 0 R]", "", "1 0 0 rg 0 0 10 10 re f", {pdfx, GroupsProfile(rgb, 3), pdfa}},
         {GroupsNone}},
        {"rg with a PDF/X page intent", {"", "/OutputIntents [5 0 R]", "1 0 0 rg 0 0 10 10 re f", {pdfx, GroupsProfile(rgb, 3)}},
         {{35}, {35}, {35}, {153}}},
        // An unknown rendering intent: the operator, an inline image and a graphics state.
        {"ri Custom", {"", "", "/Custom ri", {}}, {{57}, {57}, {57}, GroupsNone}},
        {"ri Perceptual", {"", "", "/Perceptual ri", {}}, {GroupsNone}},
        {"inline image with Intent Custom", {"", "", "BI /W 1 /H 1 /BPC 8 /CS /G /Intent /Custom ID \x01 EI", {}}, {{37, 57}, {37, 57}, {37, 57}, {37}}},
        {"graphics state with RI Custom", {"", "/Resources << /ExtGState << /G << /RI /Custom >> >> >>", "/G gs", {}}, {{57}, {57}, {57}, GroupsNone}},
        // A certifying signature's references without digest entries.
        {"DocMDP reference with DigestMethod",
         {docMdp, "", "", {"<< /Type /Sig /Reference [<< /Type /SigRef /TransformMethod /DocMDP /DigestMethod /MD5 >>] >>"}},
         {GroupsNone, {152}, {152}, {152}}},
        {"DocMDP reference without digest entries", {docMdp, "", "", {"<< /Type /Sig /Reference [<< /Type /SigRef /TransformMethod /DocMDP >>] >>"}},
         {GroupsNone}},
        // The catalog's version is 2 and a digit; strings in content count against the limits too.
        {"Version 2.x", {"/Version /2.x", "", "", {}}, {GroupsNone, GroupsNone, GroupsNone, {25}}},
        {"Version 2.0", {"/Version /2.0", "", "", {}}, {GroupsNone}},
        {"string of 32768 bytes in content", {"", "", "BT 3 Tr (" + std::string(32768, 'a') + ") Tj ET", {}}, {GroupsNone, {15}, {15}, GroupsNone}},
    };
    GroupsRunTable(cases);
}

// PDF/A-4: a replacement text (/ActualText) of marked content or of a structure element
// holds no private-use character.
TEST(PdfAValidatorContent, ActualTextWithoutPrivateUse)
{
    const struct {
        const char* Name;
        TGroupsFixture Fixture;
        bool Refused;
    } cases[] = {
        {"inline properties", {"", "", "/Span << /ActualText <FEFFE000> >> BDC EMC", {}}, true},
        {"named properties", {"", "/Resources << /Properties << /P0 5 0 R >> >>", "/Span /P0 BDC EMC", {"<< /ActualText <FEFF0041F8FF> >>"}}, true},
        {"ordinary text", {"", "", "/Span << /ActualText <FEFF0041> >> BDC EMC", {}}, false},
        {"structure element", {"/StructTreeRoot 5 0 R", "", "", {"<< /Type /StructTreeRoot /K [6 0 R] >>", "<< /Type /StructElem /S /P /ActualText <FEFFE000> >>"}},
         true},
        {"structure element of ordinary text",
         {"/StructTreeRoot 5 0 R", "", "", {"<< /Type /StructTreeRoot /K [6 0 R] >>", "<< /Type /StructElem /S /P /ActualText (x) /K [6 0 R] >>"}}, false},
    };
    for (const auto& c : cases) {
        const std::string text = GroupsText(c.Fixture);
        EXPECT_EQ(GroupsFind(GroupsIssues(text, 4), 160, 4) != nullptr, c.Refused) << c.Name;
        EXPECT_TRUE(GroupsIssues(text, 2).empty()) << c.Name;
    }
}

// Level A of PDF/A-2: a character that maps to a private-use code stands inside a replacement
// text, of its marked content or of the structure element its MCID belongs to.
TEST(PdfAValidatorContent, PrivateUseCharactersNeedAReplacementText)
{
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> endcodespacerange "
                             "2 beginbfchar <01> <E000> <02> <0041> endbfchar endcmap end end";
    const auto fixture = [&](const std::string& AContent, const std::string& AActualOfElement) {
        return TGroupsFixture{"/StructTreeRoot 7 0 R /MarkInfo << /Marked true >>", "/StructParents 0 /Resources << /Font << /F1 5 0 R >> >>",
                              "BT /F1 10 Tf 10 10 Td " + AContent + " ET",
                              {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>", GroupsStream(cmap),
                               "<< /Type /StructTreeRoot /K [8 0 R] /ParentTree << /Nums [0 [8 0 R]] >> >>",
                               "<< /Type /StructElem /S /P /P 7 0 R /K 0 " + AActualOfElement + " >>"}};
    };
    const struct {
        const char* Name;
        TGroupsFixture Fixture;
        bool Refused;
    } cases[] = {
        {"no replacement text", fixture("(\x01) Tj", ""), true},
        {"ordinary character", fixture("(\x02) Tj", ""), false},
        {"in a span with ActualText", fixture("/Span << /ActualText (x) >> BDC (\x01) Tj EMC", ""), false},
        {"after that span", fixture("/Span << /ActualText (x) >> BDC (\x02) Tj EMC (\x01) Tj", ""), true},
        {"MCID of an element with ActualText", fixture("/P << /MCID 0 >> BDC (\x01) Tj EMC", "/ActualText (x)"), false},
        {"MCID of an element without", fixture("/P << /MCID 0 >> BDC (\x01) Tj EMC", ""), true},
    };
    for (const auto& c : cases) {
        const std::string text = GroupsText(c.Fixture);
        EXPECT_EQ(GroupsFind(GroupsIssues(text, 2, u'A'), 161, 2) != nullptr, c.Refused) << c.Name;
        EXPECT_EQ(GroupsFind(GroupsIssues(text, 2, u'B'), 161, 2), nullptr) << c.Name;
    }
}
