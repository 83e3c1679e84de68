#pragma once

// The serializer for parts of a document that the layout keeps as nested HTML: it
// follows the style cascade, drops every element whose display is none, and writes a
// run of inline-block children as a presentation table whose cells carry the boxes'
// widths, paddings and alignment, so that the table layout puts the columns side by
// side and wraps them into further rows where they do not fit. Also: the children
// serializer that repairs an empty link followed by the block it was meant to wrap,
// the reset-scope wrapper of containers that paint their own box, and the test whether
// a whole fragment is one such inline-block row. Numbers are written with a full stop
// whatever the locale. (SerializeChildrenMergingEmptyLinks, IsEmptyLink and
// BuildInlineBlockFallbackHtml are declared with the walk's rules.)

#include <cstdint>
#include <string>
#include <string_view>

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

class THtmlNode;
class THtmlCssStylesheet;

// Outer HTML of the node with hidden elements left out; AWidthLimit (0: none) bounds
// the width the inline-block rows may use.
std::string SerializeNodeWithInlineBlockFallback(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet, float AWidthLimit);
std::string SerializeChildrenWithInlineBlockFallback(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet);
// The table for the container's inline-block children; empty when they are no such
// row. ATrace writes the decisions about template column containers to the trace.
std::string BuildInlineBlockFallbackTable(const THtmlNode* AContainer, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet, bool ATrace, float AWidth);
// The children wrapped in a neutral copy of the element (its box reset), marked as a
// scope wrapper. With ALengthLimit, as SerializeChildrenMergingEmptyLinks.
std::string SerializeChildrenInResetScope(const THtmlNode* AElement, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet, size_t ALengthLimit = SIZE_MAX);
// True and the table when the whole fragment is one inline-block row.
bool TryBuildInlineBlockFallbackHtml(std::string_view AHtml, float AWidth, std::string_view AStyleHtml,
    std::string& AResult);
bool IsBlankTextNode(const THtmlNode* ANode);

}
