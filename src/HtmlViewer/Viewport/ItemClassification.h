#pragma once

// The single-item decisions of the scene model: fragment kind, stacking context,
// containment, own layout object, chunk kind and stacking phase; how an item depends on
// one image; the names of lifecycle phases and dirty flags in diagnostics.

#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Scene/PaintItem.h"
#include "HtmlViewer/Scene/SceneModel.h"
#include "HtmlViewer/Viewport/ViewportState.h"

#include <string>
#include <vector>

namespace HtmlViewer {

THtmlLayoutFragmentKind PaintItemFragmentKind(const THtmlPaintItem& AItem);
bool PaintItemNeedsStackingContext(const THtmlPaintItem& AItem);
bool PaintItemNeedsContainment(const THtmlPaintItem& AItem);
bool PaintItemFormsLayoutObject(const THtmlPaintItem& AItem);
THtmlPaintChunkKind GetPaintItemChunkKind(const THtmlPaintItem& AItem);
THtmlStackingContextPhase GetChunkStackingPhase(THtmlPaintChunkKind AKind, int32_t AZIndex, THtmlPositionKind APosition);
THtmlImageDependency GetPaintItemImageDependency(const THtmlPaintItem& AItem, std::string_view AUrl);
std::string LifecyclePhaseName(THtmlDocumentLifecyclePhase APhase);
std::string DirtyFlagsToText(THtmlDocumentDirtyFlags AFlags);
// 0 for a negative z-index, 1 for a static box, 2 for a positioned box with z-index 0,
// 3 for a positioned box with a positive z-index.
int32_t ComputeZOrderLayer(THtmlPositionKind APosition, int32_t AZIndex);

}
