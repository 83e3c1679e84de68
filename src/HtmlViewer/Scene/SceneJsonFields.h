#pragma once

// Field groups that several records of the scene dump write alike, each in the dump's key
// order: a record's writer calls the group where its keys stand. Only for the writers in
// Scene/*Json.cpp.

#include <nlohmann/json.hpp>

#include "HtmlViewer/Scene/SceneJson.h"

namespace HtmlViewer::SceneJsonFields {

// "fontSize", "fontFamily", "fontColor".
template <typename TRecord>
void AddFontFields(TSceneJson& AObject, const TRecord& ARecord)
{
    AObject["fontSize"] = RoundSceneNumber(ARecord.FontSize, 2);
    AObject["fontFamily"] = ARecord.FontFamily;
    AObject["fontColor"] = ColorToHexString(ARecord.FontColor);
}

// "backgroundSize", "backgroundRepeat", "backgroundPositionX", "backgroundPositionY".
template <typename TRecord>
void AddBackgroundLayoutFields(TSceneJson& AObject, const TRecord& ARecord)
{
    AObject["backgroundSize"] = BackgroundSizeName(EffectsOf(ARecord).BackgroundSize);
    AObject["backgroundRepeat"] = BackgroundRepeatName(EffectsOf(ARecord).BackgroundRepeat);
    AObject["backgroundPositionX"] = BackgroundPositionName(EffectsOf(ARecord).BackgroundPositionX);
    AObject["backgroundPositionY"] = BackgroundPositionName(EffectsOf(ARecord).BackgroundPositionY);
}

// "hasTextBreakToken", and "textBreakToken" only when there is one.
template <typename TRecord>
void AddTextBreakTokenFields(TSceneJson& AObject, const TRecord& ARecord)
{
    AObject["hasTextBreakToken"] = ARecord.HasTextBreakToken;
    if (ARecord.HasTextBreakToken)
        AObject["textBreakToken"] = BreakTokenToJson(ARecord.TextBreakToken);
}

// "paintOrder", "zIndex", "positionKind" (as its number), "overflowHidden".
template <typename TRecord>
void AddStackingFields(TSceneJson& AObject, const TRecord& ARecord)
{
    AObject["paintOrder"] = ARecord.PaintOrder;
    AObject["zIndex"] = ARecord.ZIndex;
    AObject["positionKind"] = static_cast<int>(ARecord.PositionKind);
    AObject["overflowHidden"] = ARecord.OverflowHidden;
}

}
