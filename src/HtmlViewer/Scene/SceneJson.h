#pragma once

// Writers of the scene dump's records: each returns a new JSON value with its keys in the
// dump's fixed order. Lengths are rounded to 2 decimal places, opacity-like values to 3,
// halves going to the even neighbour; colours are "#AARRGGBB" strings; enumerations are
// written by name with a fallback for values the tables do not list. Text tokens are
// merged by style first, and of more than 4096 merged tokens only the first and the last
// 2048 are written.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "HtmlViewer/Scene/SceneProbes.h"
#include "HtmlViewer/Scene/TablePaintModel.h"

namespace HtmlViewer {

using TSceneJson = nlohmann::ordered_json;

inline constexpr int SceneDumpVersion = 14;
inline constexpr size_t SceneDumpMaxTextTokens = 4096;

// AValue rounded to ADecimals places, halves to even.
double RoundSceneNumber(double AValue, int ADecimals);
std::string ColorToHexString(TAlphaColor AColor);

std::string TextAlignName(THtmlTextAlign AValue);
std::string FloatKindName(THtmlFloatKind AValue);
std::string BackgroundSizeName(THtmlBackgroundSizeKind AValue);
std::string BackgroundRepeatName(THtmlBackgroundRepeatKind AValue);
std::string BackgroundPositionName(THtmlBackgroundPositionKind AValue);
std::string ObjectFitName(THtmlObjectFitKind AValue);
std::string SectionKindName(THtmlLayoutSectionKind AValue);
std::string TextDirectionName(THtmlTextDirectionKind AValue);

TSceneJson RectToJson(const TRectF& ARect);
TSceneJson IntegerArrayToJson(const std::vector<int32_t>& AValues);
TSceneJson FontStylesToJson(THtmlFontStyles AStyles, bool AStrikeThrough);
TSceneJson BreakTokenToJson(const THtmlTextLayoutBreakToken& AToken);
TSceneJson TextTokenToJson(const THtmlTextLayoutToken& AToken);
// "textTokenCount", "textTokensTruncated" and "textTokens" of an item, added to AObject.
void AddTextTokensToJson(TSceneJson& AObject, const std::vector<THtmlTextLayoutToken>& ATokens);
TSceneJson TableRowToJson(const THtmlPaintTableRow& ARow);
TSceneJson CellMetaToJson(const THtmlPaintTableCellMeta& AMeta);
TSceneJson SolverTraceToJson(const THtmlPaintTableSolverTrace& ATrace);
TSceneJson SceneProbesToJson(const THtmlSceneProbes& AProbes, bool AImageProbes);

// The table fields of a table paint item, in the item's key order: "cellRects",
// "tableRowRects", "tableColumnWidths", "tableCellSpacing", "tableBorderCollapse",
// "tableKey", "tableCells", "tableSolverTrace", "tableRows".
struct THtmlSceneTable {
    std::vector<TRectF> CellRects;
    std::vector<TRectF> TableRowRects;
    std::vector<float> TableColumnWidths;
    float TableCellSpacing = 0;
    bool TableBorderCollapse = false;
    std::string TableKey;
    std::vector<THtmlPaintTableCellMeta> TableCells;
    THtmlPaintTableSolverTrace TableSolverTrace;
    std::vector<THtmlPaintTableRow> TableRows;
};
void AddSceneTableToJson(TSceneJson& AObject, const THtmlSceneTable& ATable);

}
