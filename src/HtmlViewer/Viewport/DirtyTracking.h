#pragma once

// The document's lifecycle phase and the work it still owes, as dirty-flag sets: one for
// the whole document and one per element of the scene model (fragment, tree node, layout
// object, paint chunk, stacking context, paint layer). Flags added to fragments are
// carried up to the layers that paint them; the layers' Dirty marks say which cached
// bitmaps must be repainted. An operation given an invalid index or an empty set does
// nothing; every operation that writes an element's flags first makes the arrays as long
// as their element arrays.

#include "HtmlViewer/Viewport/ViewportState.h"

#include <nlohmann/json_fwd.hpp>

#include <vector>

namespace HtmlViewer {

inline constexpr THtmlDocumentDirtyFlags DirtyStyle = 1u << hddfStyle;
inline constexpr THtmlDocumentDirtyFlags DirtyLayout = 1u << hddfLayout;
inline constexpr THtmlDocumentDirtyFlags DirtyPrePaint = 1u << hddfPrePaint;
inline constexpr THtmlDocumentDirtyFlags DirtyPaint = 1u << hddfPaint;
inline constexpr THtmlDocumentDirtyFlags DirtyComposite = 1u << hddfComposite;
// Layout, pre-paint, paint and composite (30); pre-paint, paint and composite (28); paint
// and composite (24).
inline constexpr THtmlDocumentDirtyFlags DirtyLayoutAndPaint = 30;
inline constexpr THtmlDocumentDirtyFlags DirtyPrePaintAndPaint = 28;
inline constexpr THtmlDocumentDirtyFlags DirtyPaintAndComposite = 24;

void SetDocumentLifecyclePhase(THtmlViewerViewportState& AState, THtmlDocumentLifecyclePhase APhase);
void AddDocumentDirtyFlags(THtmlViewerViewportState& AState, THtmlDocumentDirtyFlags AFlags);
void EnsureFragmentDirtyFlags(THtmlViewerViewportState& AState);
void ClearFragmentDirtyFlags(THtmlViewerViewportState& AState);
void EnsureSceneDirtyFlags(THtmlViewerViewportState& AState);
void ClearSceneDirtyFlags(THtmlViewerViewportState& AState);
bool HasDirtyFragment(const THtmlViewerViewportState& AState, THtmlDocumentDirtyFlags AFlags);
bool CanUpdateSceneIncrementally(const THtmlViewerViewportState& AState);
void AddFragmentSubtreeDirtyFlags(THtmlViewerViewportState& AState, int32_t AFragment, THtmlDocumentDirtyFlags AFlags);
void PropagateFragmentDirtyFlags(THtmlViewerViewportState& AState);
void AddTreeNodeDirtyFlags(THtmlViewerViewportState& AState, int32_t ANode, THtmlDocumentDirtyFlags AFlags);
void AddLayoutObjectDirtyFlags(THtmlViewerViewportState& AState, int32_t AObject, THtmlDocumentDirtyFlags AFlags);
void AddPaintChunkDirtyFlags(THtmlViewerViewportState& AState, int32_t AChunk, THtmlDocumentDirtyFlags AFlags);
void AddPaintLayerDirtyFlags(THtmlViewerViewportState& AState, int32_t ALayer, THtmlDocumentDirtyFlags AFlags);
int32_t FindPaintChunkOfLayoutObject(const THtmlViewerViewportState& AState, int32_t AObject);
// Idle, nothing owed, every flag array cleared and every paint layer dirty.
void ResetDocumentLifecycle(THtmlViewerViewportState& AState);
void SetDocumentPreloadHints(THtmlViewerViewportState& AState, const std::vector<THtmlBrowserPreloadHint>& AHints);
// The non-empty sets of AFlags: [{"fragmentIndex": i, "flags": "layout,paint"}, ...].
nlohmann::ordered_json DirtyFlagsToJson(const std::vector<THtmlDocumentDirtyFlags>& AFlags);

}
