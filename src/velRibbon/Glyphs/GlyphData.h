#pragma once

// The glyph catalogue: the SVG text of every ribbon, menu and view glyph, filed under its glyph
// identifier "VRSVG_" + set + "__" + name, and the list of glyph names. Built on first use from
// the packed catalogue compiled into the program, kept until the program ends, used from the
// user-interface thread only (no lock).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velRibbon {

// The SVG text filed under exactly this identifier (letter case counts), or the empty text.
// The empty identifier returns at once and builds nothing; any other first builds the
// catalogue. A failed build raises, leaves nothing behind, and the next call builds again.
std::string GetGlyphSvg(std::string_view AId);
// The name used elsewhere in the program for the same look-up.
inline std::string GlyphSvgText(std::string_view AId) { return GetGlyphSvg(AId); }

// Appends every glyph name (each once, in the letter case registered first, in ascending
// order ignoring case) to ATarget without clearing it. Without a target: nothing, no build.
void ListGlyphNames(std::vector<std::string>* ATarget);

// "VRSVG_" + collection + "__" + name.
std::string ComposeGlyphId(std::string_view ACollection, std::string_view AName);

// The identifier that ACollection files for AName in whatever letter case the collection
// spells it (RibbonIconsWhite files "mail_add" for "MAIL_ADD"), or the empty text when the
// collection lacks the name. Builds the catalogue like GetGlyphSvg.
std::string FindGlyphId(std::string_view ACollection, std::string_view AName);

// --- for tests: the packed source, the build state and the registrations done so far.
bool IsGlyphCatalogBuilt();
std::size_t GlyphRegistrationCount();
// Replaces the source of the packed catalogue (nothing: the compiled-in one) and forgets the
// catalogue built so far.
void SetGlyphCatalogSourceForTesting(std::function<std::string()> ASource);

}
