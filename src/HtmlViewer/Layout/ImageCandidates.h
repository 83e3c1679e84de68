#pragma once

// Which single address an image element shows. Mail markup names an image several
// ways at once: picture sources, srcset with width or density descriptors and a sizes
// list, lazy-loading attributes holding the real address while src holds a
// placeholder. The attributes are read in a fixed order; a source set is scored
// against the wanted width (CSS px, 0 when unknown). Numbers use the full stop
// whatever the locale. URLs come back as found, not resolved against a base.

#include <string>
#include <string_view>

namespace HtmlViewer {

class THtmlNode;

// Trimmed, CR, LF and tab removed, one pair of enclosing quotes removed, trimmed again.
std::string CleanImageCandidateUrl(std::string_view AText);
// The leading run of digits and full stops.
std::string_view ReadLeadingNumber(std::string_view AText);
// The width the last entry of a sizes list asks for (its media condition dropped):
// vw and % of max(320, viewport), px and other unit-less-of-space lengths as pixels;
// 0 when it cannot be used (blank, calc(), no leading number).
float ResolveSizesWidth(std::string_view ASizes, float AViewportWidth);
// The smallest width candidate at least as wide as wanted (else the widest narrower
// one; without a wanted width the narrowest), or the density closest to 1; among equal
// scores the first. Empty when no candidate has a URL.
std::string ChooseSrcsetCandidate(std::string_view ASrcset, float AWantedWidth);
// The first usable source child of a picture (srcset, data-srcset, lazy attributes).
std::string ReadPictureSourceUrl(const THtmlNode* APicture, float AWantedWidth);

}
