#pragma once

// Layout blocks for kernel tests, built by hand: a container at a node path and its
// children below it, so that the kernel resolves the same parents the layout would give.

#include <string>

#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewerTests {

// A block of the kind at APath whose parent path is the path without its last segment.
inline HtmlViewer::THtmlLayoutBlock KernelBlock(HtmlViewer::THtmlLayoutBlockKind AKind, const std::string& APath)
{
    HtmlViewer::THtmlLayoutBlock block;
    block.Kind = AKind;
    block.SourceNodePath = APath;
    size_t slash = APath.rfind('/');
    block.ParentNodePath = slash == std::string::npos ? std::string() : APath.substr(0, slash);
    block.FormattingContextPath = block.ParentNodePath;
    return block;
}

// A text-free box of fixed border-box size (a container without nested content).
inline HtmlViewer::THtmlLayoutBlock KernelBox(const std::string& APath, float AWidth, float AHeight)
{
    HtmlViewer::THtmlLayoutBlock block = KernelBlock(HtmlViewer::mlbContainer, APath);
    block.WidthPx = AWidth;
    block.HeightPx = AHeight;
    return block;
}

}
