#pragma once

// How the live viewers follow image arrivals. An image that arrives matters to a viewer
// in one of two ways: used at a size fixed without it, a repaint of the layers that show
// it suffices; when the layout follows its natural size, the viewer lays out again, 48 ms
// later, coalesced with further arrivals. The class operations that act on every live
// viewer are THtmlViewerViewport::RefreshLiveViewersForLoadedImages and
// THtmlViewerViewport::RebuildLiveViewers; these are their building blocks.

#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Viewport/ViewportState.h"

#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace HtmlViewer {

class THtmlViewerViewport;

// 0 while the skeleton shows, without HTML or URL; else the strongest dependency of the
// scene's items, and of the HTML not yet in the scene (remote URLs only when allowed).
THtmlImageDependency GetViewportImageDependency(const THtmlViewerViewport& AViewport, std::string_view AUrl);
// The widget and every parent shown, up to its window.
bool IsControlEffectivelyVisible(const QWidget* AControl);

inline constexpr THtmlDocumentDirtyFlags DirtyFlagsOf(std::initializer_list<THtmlDocumentDirtyFlag> AFlags)
{
    THtmlDocumentDirtyFlags flags = 0;
    for (const THtmlDocumentDirtyFlag flag : AFlags)
        flags = static_cast<THtmlDocumentDirtyFlags>(flags | (1u << flag));
    return flags;
}

}
