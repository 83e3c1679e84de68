// The scene dump's record writers: key order, rounding (halves to even), colours, names
// and the truncation of long token lists; and velhtml's table dump, validated against a
// JSON schema (tests/HtmlViewer/scene/table-dump.schema.json) with python3-jsonschema.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "HtmlViewer/Scene/SceneJson.h"
#include "HtmlViewer/Text/TextPainting.h"
#include "TextTestSupport.h"

namespace {

using namespace HtmlViewer;
using HtmlViewerTests::RunCommand;

std::vector<std::string> Keys(const TSceneJson& AObject)
{
    std::vector<std::string> keys;
    for (auto it = AObject.begin(); it != AObject.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

TEST(SceneJson, NumbersAndColours)
{
    EXPECT_EQ(ColorToHexString(0x80FF0000), "#80FF0000");
    EXPECT_EQ(ColorToHexString(0x00FFFFFF), "#00FFFFFF");
    EXPECT_EQ(ColorToHexString(0xFF336699), "#FF336699");
    EXPECT_DOUBLE_EQ(RoundSceneNumber(0.33333, 3), 0.333);
    EXPECT_DOUBLE_EQ(RoundSceneNumber(0.125, 2), 0.12); // half to even
    EXPECT_DOUBLE_EQ(RoundSceneNumber(0.375, 2), 0.38);
    EXPECT_DOUBLE_EQ(RoundSceneNumber(2.5, 0), 2);
    EXPECT_DOUBLE_EQ(RoundSceneNumber(12, 2), 12);
    EXPECT_EQ(TSceneJson(RoundSceneNumber(-0.001, 2)).dump(), "0.0");
    EXPECT_EQ(RectToJson({ 1.005f, 0, 13.25f, 7.125f }).dump(),
        R"({"left":1.0,"top":0.0,"right":13.25,"bottom":7.12,"width":12.24,"height":7.12})"); // width 12.2449...
}

TEST(SceneJson, NamesFallBack)
{
    EXPECT_EQ(TextAlignName(mtaAuto), "auto");
    EXPECT_EQ(TextAlignName(mtaJustify), "justify");
    EXPECT_EQ(BackgroundRepeatName(mbrRepeatY), "repeat-y");
    EXPECT_EQ(BackgroundPositionName(static_cast<THtmlBackgroundPositionKind>(9)), "auto");
    EXPECT_EQ(SectionKindName(mlsCard), "card");
    EXPECT_EQ(ObjectFitName(mofScaleDown), "scale-down");
    EXPECT_EQ(TextDirectionName(mtdRtl), "rtl");
    EXPECT_EQ(FontStylesToJson(hfsBold | hfsUnderline, true).dump(), R"(["bold","underline","strikeout"])");
}

TEST(SceneJson, RecordKeyOrder)
{
    THtmlPaintTableCellMeta meta;
    EXPECT_EQ(Keys(CellMetaToJson(meta)),
        std::vector<std::string>({ "rowIndex", "lastRowIndex", "columnIndex", "cellIndex", "colSpan", "rowSpan", "rect",
            "textSnippet", "nestedHtmlLength", "imageUrl", "isSpanContinuation", "hasClippedText",
            "contentResumeSignature", "hasTextBreakToken" }));
    meta.HasTextBreakToken = true;
    meta.TextBreakToken.TextDirection = mtdLtr;
    const TSceneJson withToken = CellMetaToJson(meta);
    EXPECT_EQ(Keys(withToken).back(), "textBreakToken");
    EXPECT_EQ(withToken["textBreakToken"]["textDirection"], "ltr");

    THtmlPaintTableSolverTrace trace;
    trace.RowHeights = { 10.005f, 20 };
    trace.RowSpanAdjustments.push_back({ 0, 2, 50, 22, 28, "proportional-nonempty" });
    const TSceneJson json = SolverTraceToJson(trace);
    EXPECT_EQ(Keys(json),
        std::vector<std::string>({ "tableKey", "widthSource", "availableWidth", "effectiveBlockWidth",
            "tableAvailableWidth", "preferredWidth", "gridMinWidth", "intrinsicPreferredWidth", "softPreferredWidth",
            "contentPreferredWidth", "usedWidth", "usedMeasuredHeights", "rowHeights", "rowSpanAdjustments" }));
    EXPECT_EQ(Keys(json["rowSpanAdjustments"][0]),
        std::vector<std::string>({ "startRow", "spanRows", "desiredHeight", "currentSpanHeight", "addedHeight",
            "distributionMode" }));
    EXPECT_EQ(Keys(TableRowToJson({})).size(), 13u);
    EXPECT_EQ(Keys(TableRowToJson({}))[7], "sectionKind");

    THtmlSceneProbes probes = { { { 0, 0, 4, 4 }, "t", "a", "c", "k", "u" } };
    EXPECT_EQ(Keys(SceneProbesToJson(probes, false)[0]), std::vector<std::string>({ "rect", "text", "url" }));
    EXPECT_EQ(Keys(SceneProbesToJson(probes, true)[0]),
        std::vector<std::string>({ "rect", "imageAlt", "imageCaption", "imageKey", "url" }));
}

TEST(SceneJson, TextTokensAndTheirTruncation)
{
    THtmlTextLayoutToken control;
    control.Kind = mlrFormControl;
    const TSceneJson token = TextTokenToJson(control);
    EXPECT_EQ(token["kind"], "formControl");
    EXPECT_EQ(token["tabAlignment"], "0");
    EXPECT_EQ(Keys(token).size(), 48u);
    EXPECT_EQ(Keys(token).front(), "kind");
    EXPECT_EQ(Keys(token).back(), "formControlMarginBottom");

    // Tokens of alternating sizes never merge.
    auto tokens = [](size_t ACount) {
        std::vector<THtmlTextLayoutToken> list(ACount);
        for (size_t i = 0; i < ACount; ++i) {
            list[i].Text = std::to_string(i);
            list[i].FontSize = i % 2 == 0 ? 12.0f : 13.0f;
            list[i].Rect = { float(i), 0, float(i) + 1, 10 };
        }
        return list;
    };
    TSceneJson item = TSceneJson::object();
    AddTextTokensToJson(item, tokens(5000));
    EXPECT_EQ(item["textTokenCount"], 5000);
    EXPECT_EQ(item["textTokensTruncated"], true);
    ASSERT_EQ(item["textTokens"].size(), 4096u);
    EXPECT_EQ(item["textTokens"][2047]["text"], "2047");
    EXPECT_EQ(item["textTokens"][2048]["text"], "2952");
    EXPECT_EQ(item["textTokens"][4095]["text"], "4999");
    TSceneJson exact = TSceneJson::object();
    AddTextTokensToJson(exact, tokens(4096));
    EXPECT_EQ(exact["textTokensTruncated"], false);
    EXPECT_EQ(exact["textTokens"].size(), 4096u);
    // neighbours of one style are merged before counting
    TSceneJson merged = TSceneJson::object();
    std::vector<THtmlTextLayoutToken> same(3);
    for (size_t i = 0; i < same.size(); ++i) {
        same[i].Text = "w" + std::to_string(i);
        same[i].FontSize = 12;
        same[i].Rect = { 10.0f * i, 0, 10.0f * i + 10, 10 };
    }
    AddTextTokensToJson(merged, same);
    const size_t expected = CoalesceTextTokens(same).size();
    EXPECT_LT(expected, 3u);
    EXPECT_EQ(merged["textTokenCount"], expected);
    EXPECT_EQ(merged["textTokens"][0]["text"], CoalesceTextTokens(same)[0].Text);
}

// Every number in the dump has at most two decimal places.
void ExpectTwoPlaces(const nlohmann::json& AValue, const std::string& APath)
{
    if (AValue.is_number_float()) {
        const double scaled = AValue.get<double>() * 100;
        EXPECT_NEAR(scaled, std::round(scaled), 1e-6) << APath;
    } else if (AValue.is_object()) {
        for (auto it = AValue.begin(); it != AValue.end(); ++it)
            ExpectTwoPlaces(it.value(), APath + "/" + it.key());
    } else if (AValue.is_array()) {
        for (size_t i = 0; i < AValue.size(); ++i)
            ExpectTwoPlaces(AValue[i], APath + "/" + std::to_string(i));
    }
}

TEST(SceneJson, VelhtmlTableDumpPassesTheSchema)
{
    const std::string tool = std::string(VELMORA_BIN_DIR) + "/velhtml";
    const std::string fixture = std::string(VELMORA_TEST_DATA_DIR) + "/scene/tables.html";
    const std::string schema = std::string(VELMORA_TEST_DATA_DIR) + "/scene/table-dump.schema.json";
    int status = 0;
    const std::string dump = RunCommand("QT_QPA_PLATFORM=offscreen '" + tool + "' tables --width 700 '" + fixture + "' 2>/dev/null", status);
    ASSERT_EQ(status, 0) << dump;
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(dump);
    ASSERT_EQ(json["tableCount"], 3);
    ExpectTwoPlaces(json, "");
    // the first table is fixed: its columns are its col widths
    EXPECT_EQ(json["tables"][0]["tableColumnWidths"], nlohmann::ordered_json::parse("[100.0,200.0,300.0]"));
    // the second has a cell spanning three rows
    const auto& cells = json["tables"][1]["tableCells"];
    bool spanning = false;
    for (const auto& cell : cells)
        spanning |= cell["rowSpan"] == 3 && cell["lastRowIndex"] == 3;
    EXPECT_TRUE(spanning) << json["tables"][1].dump();
    EXPECT_EQ(Keys(TSceneJson::parse(json["tables"][0].dump())).front(), "index");

    const std::filesystem::path folder
        = std::filesystem::path(::testing::TempDir()) / ("velmora-scene-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string instance = (folder / "tables.json").string();
    std::ofstream(instance, std::ios::binary) << dump;
    const std::string check = RunCommand("/usr/bin/python3 -c \"import json, sys, jsonschema; "
                                         "jsonschema.validate(json.load(open(sys.argv[1])), json.load(open(sys.argv[2]))); "
                                         "print('valid')\" '"
            + instance + "' '" + schema + "' 2>&1",
        status);
    if (check.find("No module named 'jsonschema'") != std::string::npos)
        GTEST_SKIP() << "python3-jsonschema is not installed (scripts/install-deps.sh installs it)";
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(check, "valid\n");

    // A broken dump is refused: the schema is not vacuous.
    nlohmann::ordered_json broken = json;
    broken["tables"][0]["tableRows"][0]["sectionKind"] = "banner";
    std::ofstream(instance, std::ios::binary) << broken.dump();
    RunCommand("/usr/bin/python3 -c \"import json, sys, jsonschema; "
               "jsonschema.validate(json.load(open(sys.argv[1])), json.load(open(sys.argv[2])))\" '"
            + instance + "' '" + schema + "' 2>&1",
        status);
    EXPECT_NE(status, 0);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}
