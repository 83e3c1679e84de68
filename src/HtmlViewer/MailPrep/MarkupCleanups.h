#pragma once

// The fixed chain of text-level clean-ups run on every mail document before it is
// parsed: Office and VML leftovers, document wrappers, tracking images, image maps,
// misplaced anchor ends, template centring, stray table-body content, then the
// structural repairs of TagBalancer.h and a white-space collapse that leaves
// preformatted text alone. For the e-mail profile the chain also removes everything
// that could run code: script and embedding elements, event-handler attributes and
// script URLs.
//
// Every step is linear in its input: the regular expressions used are bounded by the
// limits of the expression layer, and the steps whose intent a backtracking pattern
// cannot express in linear time are token walks.

#include <functional>
#include <string>
#include <string_view>

namespace HtmlViewer {

// AGenericProfile: true for generic content, false for e-mail. The text of elements
// whose content is text only (script, style, title, textarea, xmp, iframe, noembed,
// noframes, plaintext) is read as the parser reads it and reaches no pass as markup;
// ABefore, when given, is a step run first on the text with those texts held out of it
// too.
std::string RepairHtmlMarkup(std::string_view AHtml, bool AGenericProfile,
    const std::function<std::string(std::string_view)>& ABefore = {});

// Removes XML islands, scripts, conditional comments, comments and Office namespaces.
std::string StripOfficeHtmlMarkup(std::string_view AHtml);

std::string RepairQuotedTagNames(std::string_view AHtml);
std::string StripStyleTypeAttributes(std::string_view AHtml);
std::string StripDocumentWrappers(std::string_view AHtml, bool AGenericProfile);
std::string RemoveEmptyContainerWrappers(std::string_view AHtml);
std::string RemoveTrackingImages(std::string_view AHtml);
std::string RepairStrayAnchorCloses(std::string_view AHtml);
std::string ExtendAnchorOverFollowingTable(std::string_view AHtml);
std::string FixZeroLineHeight(std::string_view AHtml);
std::string RemoveImageMaps(std::string_view AHtml);
std::string CenterTemplateTables(std::string_view AHtml);
std::string RemoveStrayCellCloseInRow(std::string_view AHtml);
// A span that holds nothing but tables is removed around them.
std::string UnwrapTableOnlySpans(std::string_view AHtml);
// Runs of two or more white-space characters become one space, except inside pre,
// textarea, listing, xmp and plaintext and elements styled white-space:pre*.
std::string CollapseWhiteSpaceOutsidePre(std::string_view AHtml);
// Drops script, iframe, frame, frameset, object, embed, applet and base elements,
// on* attributes, and javascript:, vbscript: and data:text/html URLs (also in styles).
std::string RemoveActiveContent(std::string_view AHtml);

// Whether AText holds ANeedle, ASCII letters compared ignoring case: the test that lets
// a pass skip a regular expression every match of which holds ANeedle. A caseless
// expression also takes the long s (U+017F) for "s" and the Kelvin sign for "k", so a
// needle for one must not hold those letters.
bool ContainsIgnoringAsciiCase(std::string_view AText, std::string_view ANeedle);

}
