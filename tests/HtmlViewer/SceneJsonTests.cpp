// The scene dump's record writers: key order, rounding (halves to even), colours, names
// and the truncation of long token lists; and velhtml's table dump, validated against a
// JSON schema (tests/HtmlViewer/scene/table-dump.schema.json) with python3-jsonschema.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "HtmlViewer/Scene/SceneJson.h"
#include "HtmlViewer/Scene/SceneModelJson.h"
#include "HtmlViewer/Text/TextPainting.h"
#include "TextTestSupport.h"

namespace {

using namespace HtmlViewer;
using HtmlViewerTests::RunCommand;

// Lists the keys in the order the object yields them, because the order is part of the format.
// Comparing with a literal list therefore catches a moved key as well as a missing or extra one.
std::vector<std::string> Keys(const TSceneJson& AObject)
{
    std::vector<std::string> keys;
    for (auto it = AObject.begin(); it != AObject.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

TEST(SceneJson, NumbersAndColours)
{
    // Alpha comes first and is written even when it is 00, so the text has eight digits in each
    // case.
    EXPECT_EQ(ColorToHexString(0x80FF0000), "#80FF0000");
    EXPECT_EQ(ColorToHexString(0x00FFFFFF), "#00FFFFFF");
    EXPECT_EQ(ColorToHexString(0xFF336699), "#FF336699");
    EXPECT_DOUBLE_EQ(RoundSceneNumber(0.33333, 3), 0.333);
    // 0.125 and 0.375 are exact in binary, so these are true ties: 12.5 goes to the even 12 and
    // 37.5 to the even 38.
    EXPECT_DOUBLE_EQ(RoundSceneNumber(0.125, 2), 0.12); // half to even
    EXPECT_DOUBLE_EQ(RoundSceneNumber(0.375, 2), 0.38);
    EXPECT_DOUBLE_EQ(RoundSceneNumber(2.5, 0), 2);
    EXPECT_DOUBLE_EQ(RoundSceneNumber(12, 2), 12);
    // Rounding -0.001 could leave a negative zero, which would print as -0.0; the text is compared
    // because the two zeros are equal as numbers.
    EXPECT_EQ(TSceneJson(RoundSceneNumber(-0.001, 2)).dump(), "0.0");
    // The width comes from the unrounded edges: 13.25 - 1.005 is just under 12.245 in float
    // arithmetic and gives 12.24, where the rounded left edge of 1.0 would give 12.25. The height
    // of 7.125 is a tie and goes to the even 7.12.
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
    // Strikeout is not in the style set passed here; it comes from the separate flag and is added
    // last.
    EXPECT_EQ(FontStylesToJson(hfsBold | hfsUnderline, true).dump(), R"(["bold","underline","strikeout"])");
}

TEST(SceneJson, RecordKeyOrder)
{
    THtmlPaintTableCellMeta meta;
    // A default cell has no break token, so the key is left out rather than written as null.
    EXPECT_EQ(Keys(CellMetaToJson(meta)),
        std::vector<std::string>({ "rowIndex", "lastRowIndex", "columnIndex", "cellIndex", "colSpan", "rowSpan", "rect",
            "textSnippet", "nestedHtmlLength", "imageUrl", "isSpanContinuation", "hasClippedText",
            "contentResumeSignature", "hasTextBreakToken" }));
    // Setting the flag makes the token appear as the last key, with its direction written as a
    // name.
    meta.HasTextBreakToken = true;
    meta.TextBreakToken.TextDirection = mtdLtr;
    const TSceneJson withToken = CellMetaToJson(meta);
    EXPECT_EQ(Keys(withToken).back(), "textBreakToken");
    EXPECT_EQ(withToken["textBreakToken"]["textDirection"], "ltr");

    THtmlPaintTableSolverTrace trace;
    trace.RowHeights = { 10.005f, 20 };
    // A cell over rows 0 and 1 wants 50 where the rows give 22, so 50 - 22 = 28 is added. Only the
    // keys of this record are checked, not its numbers.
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

    // The flag chooses between two forms of one probe: as text it has rect, text and url; as an
    // image the alt, caption and key take the place of the text.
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
    // 48 counts all keys of a token, so a field added to the writer needs a change here too; the
    // first and last key pin the ends of the record.
    EXPECT_EQ(Keys(token).size(), 48u);
    EXPECT_EQ(Keys(token).front(), "kind");
    EXPECT_EQ(Keys(token).back(), "formControlMarginBottom");

    // Tokens of alternating sizes never merge.
    auto tokens = [](size_t ACount) {
        std::vector<THtmlTextLayoutToken> list(ACount);
        for (size_t i = 0; i < ACount; ++i) {
            list[i].Text = std::to_string(i);
            // Sizes switch between 12 and 13 so that no two neighbours share a style. The text is
            // the token's index, which lets the checks below read off which tokens survived.
            list[i].FontSize = i % 2 == 0 ? 12.0f : 13.0f;
            list[i].Rect = { float(i), 0, float(i) + 1, 10 };
        }
        return list;
    };
    TSceneJson item = TSceneJson::object();
    AddTextTokensToJson(item, tokens(5000));
    EXPECT_EQ(item["textTokenCount"], 5000);
    EXPECT_EQ(item["textTokensTruncated"], true);
    // 4096 are kept, the first 2048 and the last 2048. Entry 2048 is therefore token 5000 - 2048 =
    // 2952, and the gap of 904 tokens shows only in the total count and the truncated flag.
    ASSERT_EQ(item["textTokens"].size(), 4096u);
    EXPECT_EQ(item["textTokens"][2047]["text"], "2047");
    EXPECT_EQ(item["textTokens"][2048]["text"], "2952");
    EXPECT_EQ(item["textTokens"][4095]["text"], "4999");
    TSceneJson exact = TSceneJson::object();
    // Exactly 4096 is still within the limit: the flag must stay false and nothing may be dropped.
    AddTextTokensToJson(exact, tokens(4096));
    EXPECT_EQ(exact["textTokensTruncated"], false);
    EXPECT_EQ(exact["textTokens"].size(), 4096u);
    // neighbours of one style are merged before counting
    TSceneJson merged = TSceneJson::object();
    std::vector<THtmlTextLayoutToken> same(3);
    for (size_t i = 0; i < same.size(); ++i) {
        same[i].Text = "w" + std::to_string(i);
        same[i].FontSize = 12;
        // The rectangles touch (0 to 10, 10 to 20, 20 to 30) and the style is the same, so the
        // tokens can be joined.
        same[i].Rect = { 10.0f * i, 0, 10.0f * i + 10, 10 };
    }
    AddTextTokensToJson(merged, same);
    // The expected count comes from the merging function itself; the test fixes only that it is
    // less than 3 and that the writer counts after merging.
    const size_t expected = CoalesceTextTokens(same).size();
    EXPECT_LT(expected, 3u);
    EXPECT_EQ(merged["textTokenCount"], expected);
    EXPECT_EQ(merged["textTokens"][0]["text"], CoalesceTextTokens(same)[0].Text);
}

// Every number in the dump has at most two decimal places.
void ExpectTwoPlaces(const nlohmann::json& AValue, const std::string& APath)
{
    // Scaled by 100, a value with two places is a whole number: 12.24 gives 1224, but 0.333 gives
    // 33.3 and fails. The tolerance takes up the binary error of the product. Integers, strings
    // and the like pass unchecked, and the path tells where a failure lies.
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
    // Error output is thrown away so that only the dump reaches the parser, and the fixed width of
    // 700 keeps layout-dependent values repeatable.
    const std::string dump = RunCommand("QT_QPA_PLATFORM=offscreen '" + tool + "' tables --width 700 '" + fixture + "' 2>/dev/null", status);
    ASSERT_EQ(status, 0) << dump;
    // ordered_json keeps the keys in the order written; plain json would sort them and make the
    // check for the leading index key meaningless.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(dump);
    ASSERT_EQ(json["tableCount"], 3);
    ExpectTwoPlaces(json, "");
    // the first table is fixed: its columns are its col widths
    EXPECT_EQ(json["tables"][0]["tableColumnWidths"], nlohmann::ordered_json::parse("[100.0,200.0,300.0]"));
    // the second has a cell spanning three rows
    const auto& cells = json["tables"][1]["tableCells"];
    bool spanning = false;
    // A span of three that ends at row index 3 begins at row 1 (1 + 3 - 1 = 3). One such cell is
    // enough.
    for (const auto& cell : cells)
        spanning |= cell["rowSpan"] == 3 && cell["lastRowIndex"] == 3;
    EXPECT_TRUE(spanning) << json["tables"][1].dump();
    EXPECT_EQ(Keys(TSceneJson::parse(json["tables"][0].dump())).front(), "index");

    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    const std::filesystem::path folder
        = std::filesystem::path(::testing::TempDir()) / ("velmora-scene-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string instance = (folder / "tables.json").string();
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Python opens it.
    std::ofstream(instance, std::ios::binary) << dump;
    // Error output is joined to standard output, since a missing module is recognised by Python's
    // message there.
    const std::string check = RunCommand("/usr/bin/python3 -c \"import json, sys, jsonschema; "
                                         "jsonschema.validate(json.load(open(sys.argv[1])), json.load(open(sys.argv[2]))); "
                                         "print('valid')\" '"
            + instance + "' '" + schema + "' 2>&1",
        status);
    // This must come before the broken dump is tried: without the module Python also exits with an
    // error, which would look like a refusal by the schema.
    if (check.find("No module named 'jsonschema'") != std::string::npos)
        GTEST_SKIP() << "python3-jsonschema is not installed (scripts/install-deps.sh installs it)";
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(check, "valid\n");

    // A broken dump is refused: the schema is not vacuous.
    nlohmann::ordered_json broken = json;
    // One value is changed in an otherwise valid copy, so a refusal can only come from the section
    // name.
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

// The key lists below are the dump format's, written out independently of the writers.
TEST(SceneJson, SceneModelRecordsInTheirKeyOrder)
{
    // Holds the full key list of a paint item, including the two keys that appear only when their
    // flags are set; the checks for default items take those out again.
    const std::vector<std::string> itemKeys = { "index", "kind", "paintOrder", "sourceBlockIndex", "sourceBlockCount", "rect", "text", "nestedHtmlLength", "cellCount", "rowCount", "fillColor", "strokeColor", "strokeThickness", "fontSize", "fontFamily", "fontColor", "fontStyles", "strikeThrough", "paddingLeft", "paddingTop", "paddingRight", "paddingBottom", "textAlign", "url", "sourceNodeId", "formControlKind", "formControlKey", "imageKey", "imageWidthHint", "imageHeightHint", "imageAlt", "imageCaption", "objectFit", "objectPositionX", "objectPositionY", "cornerRadius", "hasShadow", "textIndent", "overflowHidden", "visibilityHidden", "hasTextBreakToken", "textBreakToken", "opacity", "hasLocalClipRect", "localClipRect", "isolationIsolate", "hasTransform", "transformTranslateX", "transformTranslateY", "transformScaleX", "transformScaleY", "transformRotationDeg", "transformOriginX", "transformOriginY", "transformOriginXIsPercent", "transformOriginYIsPercent", "transformSkewXDeg", "transformSkewYDeg", "hasFilter", "filterBlurPx", "filterBrightness", "filterGrayscale", "backgroundImageKey", "backgroundSize", "backgroundRepeat", "backgroundPositionX", "backgroundPositionY", "floatKind", "zIndex", "textTokenCount", "textTokensTruncated", "textTokens", "cellRects", "tableRowRects", "tableColumnWidths", "tableCellSpacing", "tableBorderCollapse", "tableKey", "tableCells", "tableSolverTrace", "tableRows" };
    const std::vector<std::string> fragmentKeys = { "index", "kind", "parentIndex", "itemIndex", "bounds", "sourceParagraphIndex", "sourceFragmentIndex", "sourceTextOffset", "sourceTextLength", "paintOrder", "zIndex", "positionKind", "overflowHidden", "opacity", "cornerRadius", "hasLocalClipRect", "localClipRect", "isolationIsolate", "hasTransform", "transformTranslateX", "transformTranslateY", "transformScaleX", "transformScaleY", "transformRotationDeg", "transformOriginX", "transformOriginY", "transformOriginXIsPercent", "transformOriginYIsPercent", "transformSkewXDeg", "transformSkewYDeg", "hasFilter", "filterBlurPx", "filterBrightness", "filterGrayscale", "hasTextBreakToken", "textBreakToken", "resumeSignature", "text", "url" };
    const std::vector<std::string> objectKeys = { "index", "kind", "parentIndex", "itemIndex", "rootFragmentIndex", "fragmentTreeNodeIndex", "bounds", "paintOrder", "zIndex", "positionKind", "overflowHidden", "opacity", "cornerRadius", "hasLocalClipRect", "localClipRect", "isolationIsolate", "hasTransform", "transformTranslateX", "transformTranslateY", "transformScaleX", "transformScaleY", "transformRotationDeg", "transformOriginX", "transformOriginY", "transformOriginXIsPercent", "transformOriginYIsPercent", "transformSkewXDeg", "transformSkewYDeg", "hasFilter", "filterBlurPx", "filterBrightness", "filterGrayscale", "childObjectIndexes" };
    const std::vector<std::string> nodeKeys = { "index", "parentIndex", "layoutObjectIndex", "sourceFragmentIndex", "bounds", "kind", "isLayoutObjectRoot", "childNodeIndexes" };
    const std::vector<std::string> chunkKeys = { "index", "kind", "bounds", "paintOrder", "zIndex", "positionKind", "overflowHidden", "isStackingContext", "contextIndex", "itemIndexes", "fragmentIndexes" };
    const std::vector<std::string> contextKeys = { "index", "parentIndex", "chunkIndex", "ownerFragmentIndex", "ownerLayoutObjectIndex", "ownerFragmentTreeNodeIndex", "clipNodeIndex", "effectNodeIndex", "transformNodeIndex", "bounds", "paintOrder", "zIndex", "positionKind", "phase", "isRoot", "hasClipRect", "clipRect", "clipFragmentIndexes", "chunkIndexes", "childContextIndexes" };
    const std::vector<std::string> clipKeys = { "index", "parentIndex", "fragmentIndex", "isRoot", "hasClipRect", "clipRect", "hasCombinedClipRect", "combinedClipRect" };
    const std::vector<std::string> effectKeys = { "index", "parentIndex", "fragmentIndex", "localOpacity", "combinedOpacity", "localBlurPx", "combinedBlurPx", "localBrightness", "combinedBrightness", "localGrayscale", "combinedGrayscale", "isRoot" };
    const std::vector<std::string> transformKeys = { "index", "parentIndex", "fragmentIndex", "translateX", "translateY", "scaleX", "scaleY", "rotationDeg", "originX", "originY", "originXIsPercent", "originYIsPercent", "skewXDeg", "skewYDeg", "localMatrix", "combinedMatrix", "isIdentity", "isRoot" };
    // Takes the list by value so the full lists stay intact. Each name passed must be in the list,
    // as erase needs an existing element.
    auto without = [](std::vector<std::string> AKeys, std::initializer_list<const char*> AOptional) {
        for (const char* key : AOptional)
            AKeys.erase(std::find(AKeys.begin(), AKeys.end(), key));
        return AKeys;
    };

    THtmlPaintItem item;
    // The index comes from the argument, not from the item: 3 here for an item that stands in no
    // list.
    EXPECT_EQ(Keys(PaintItemToJson(3, item)), without(itemKeys, { "textBreakToken", "localClipRect" }));
    item.HasTextBreakToken = true;
    item.HasLocalClipRect = true;
    // Opacity is rounded to three places (0.33333 to 0.333), while rectangle sides use two and
    // print as 12.0 even when whole.
    item.Opacity = 0.33333f;
    item.FillColor = 0x80FF0000;
    item.Rect = { 0, 0, 12, 4 };
    item.MutableTable().Cells = { "a", "b" };
    const TSceneJson full = PaintItemToJson(3, item);
    EXPECT_EQ(Keys(full), itemKeys);
    EXPECT_EQ(full["index"], 3);
    EXPECT_EQ(full["kind"], "text");
    EXPECT_EQ(full["opacity"], 0.333);
    EXPECT_EQ(full["fillColor"], "#80FF0000");
    EXPECT_EQ(full["rect"]["width"].dump(), "12.0");
    EXPECT_EQ(full["cellCount"], 2);

    THtmlLayoutFragment fragment;
    EXPECT_EQ(Keys(LayoutFragmentsToJson({ fragment })[0]), without(fragmentKeys, { "localClipRect", "textBreakToken" }));
    fragment.HasLocalClipRect = fragment.HasTextBreakToken = true;
    fragment.Kind = mlfTableCell;
    const TSceneJson fragments = LayoutFragmentsToJson({ THtmlLayoutFragment(), fragment });
    EXPECT_EQ(Keys(fragments[1]), fragmentKeys);
    EXPECT_EQ(fragments[1]["index"], 1);
    EXPECT_EQ(fragments[1]["kind"], "tableCell");

    THtmlLayoutObject object;
    // For an object kind outside the enumeration the fallback is unknown, which tells a bad value
    // from a real kind.
    object.Kind = static_cast<THtmlLayoutObjectKind>(9);
    const TSceneJson objects = LayoutObjectsToJson({ object });
    EXPECT_EQ(Keys(objects[0]), without(objectKeys, { "localClipRect" }));
    EXPECT_EQ(objects[0]["kind"], "unknown");
    EXPECT_EQ(Keys(FragmentTreeNodesToJson({ THtmlFragmentTreeNode() })[0]), nodeKeys);
    EXPECT_EQ(Keys(PaintChunksToJson({ THtmlPaintChunk() })[0]), chunkKeys);

    THtmlStackingContext context;
    context.Phase = mscpPositionedAuto;
    // Unlike paint items, which drop an unset clip rectangle, a context writes the key with null.
    const TSceneJson contexts = StackingContextsToJson({ context });
    EXPECT_EQ(Keys(contexts[0]), contextKeys);
    EXPECT_TRUE(contexts[0]["clipRect"].is_null());
    EXPECT_EQ(contexts[0]["phase"], "positioned-auto");

    THtmlClipPropertyNode clip;
    // Only the node's own rectangle is flagged. The combined one has a flag of its own, so it
    // stays null.
    clip.HasClipRect = true;
    const TSceneJson clips = ClipPropertyNodesToJson({ clip });
    EXPECT_EQ(Keys(clips[0]), clipKeys);
    EXPECT_TRUE(clips[0]["clipRect"].is_object());
    EXPECT_TRUE(clips[0]["combinedClipRect"].is_null());
    EXPECT_EQ(Keys(EffectPropertyNodesToJson({ THtmlEffectPropertyNode() })[0]), effectKeys);
    THtmlTransformPropertyNode transform;
    // Matrix entries keep four places, 0.123456 becoming 0.1235, finer than the two used for
    // rectangles.
    transform.LocalMatrix.m11 = 0.123456f;
    transform.LocalMatrix.m31 = 1.005f;
    const TSceneJson transforms = TransformPropertyNodesToJson({ transform });
    EXPECT_EQ(Keys(transforms[0]), transformKeys);
    EXPECT_EQ(transforms[0]["localMatrix"]["m11"], 0.1235);
    EXPECT_EQ(Keys(transforms[0]["localMatrix"]), std::vector<std::string>({ "m11", "m12", "m21", "m22", "m31", "m32" }));
    // An empty list must give an empty array, not null, so readers can loop over it without a
    // special case.
    EXPECT_TRUE(LayoutFragmentsToJson({}).is_array());
    EXPECT_STREQ(PaintItemKindName(mpiTableGroup), "tableGroup");
}

// velhtml dump: the whole scene dump of a viewer showing a mail, validated against the
// format's schema; a dump with a name outside its table is refused.
TEST(SceneJson, VelhtmlSceneDumpPassesTheSchema)
{
    const std::string tool = std::string(VELMORA_BIN_DIR) + "/velhtml";
    const std::string fixture = std::string(VELMORA_TEST_DATA_DIR) + "/scene/tables.html";
    const std::string schema = std::string(VELMORA_TEST_DATA_DIR) + "/scene/scene-dump.schema.json";
    int status = 0;
    const std::string dump
        = RunCommand("QT_QPA_PLATFORM=offscreen '" + tool + "' dump --width 700 '" + fixture + "' 2>/dev/null", status);
    ASSERT_EQ(status, 0) << dump;
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(dump);
    // The version is fixed here, so raising it in the writer needs this number raised too.
    EXPECT_EQ(json["sceneVersion"], 14);
    EXPECT_EQ(json["items"].size(), json["itemCount"].get<size_t>());
    ASSERT_GT(json["layoutFragments"].size(), 0u);
    // The list of contexts holds one entry more than the count states, unlike the items, whose
    // count equals the length.
    EXPECT_EQ(json["stackingContexts"].size(), json["stackingContextCount"].get<size_t>() + 1);

    const std::filesystem::path folder
        = std::filesystem::path(::testing::TempDir()) / ("velmora-scene-dump-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string instance = (folder / "dump.json").string();
    // Overwrites one file for each text and returns the exit code with the output, so the valid
    // and the broken dump go through the same command.
    const auto validate = [&](const std::string& AText) {
        std::ofstream(instance, std::ios::binary | std::ios::trunc) << AText;
        int code = 0;
        const std::string output = RunCommand("/usr/bin/python3 -c \"import json, sys, jsonschema; "
                                              "jsonschema.validate(json.load(open(sys.argv[1])), json.load(open(sys.argv[2]))); "
                                              "print('valid')\" '"
                + instance + "' '" + schema + "' 2>&1",
            code);
        return std::make_pair(code, output);
    };
    const auto [code, output] = validate(dump);
    if (output.find("No module named 'jsonschema'") != std::string::npos)
        GTEST_SKIP() << "python3-jsonschema is not installed (scripts/install-deps.sh installs it)";
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(output, "valid\n");

    nlohmann::ordered_json broken = json;
    // Fragment 0 exists, as the size was asserted above; a made-up kind must be refused though the
    // rest is valid.
    broken["layoutFragments"][0]["kind"] = "banner";
    EXPECT_NE(validate(broken.dump()).first, 0);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}
