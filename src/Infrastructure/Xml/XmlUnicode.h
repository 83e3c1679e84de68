#pragma once

// Preparation of XML text received from servers before it reaches the DOM parser.
// Servers send characters above U+FFFF (as surrogate pairs, as numeric character
// references or in a six-byte CESU-8 form), stray surrogates and control characters
// that XML 1.0 §2.2 forbids. Characters above U+FFFF travel through the parser as ASCII
// placeholders ("__VELMORA_UTF32_" + six upper-case hex digits + "__"); readers turn
// them back with RestoreAstralPlaceholders.
//
// Text is UTF-8. A surrogate code unit inside a text is its three-byte form (ED A0..BF
// xx), as UTF-16 decoding of unpaired surrogates or CESU-8 input leaves it.

#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

inline constexpr std::string_view AstralPlaceholderPrefix = "__VELMORA_UTF32_";

// The response bytes as text, the encoding chosen from the byte-order mark, the UTF-16
// shape of "<?" or the encoding declaration in the first 512 bytes.
std::string DecodeXmlBytes(std::string_view ABytes);

// Six-byte surrogate-pair sequences turned into four-byte UTF-8, then decoded as UTF-8
// (invalid sequences become U+FFFD).
std::string RepairUtf8SurrogatePairs(std::string_view ABytes);

// Characters above U+FFFF (also as references) become placeholders, stray surrogates
// "&#xFFFD;", U+FFFE/U+FFFF and control characters other than tab, LF and CR a blank.
std::string PrepareXmlForParser(std::string_view AText);

// Placeholders for U+10000..U+10FFFF become the characters again; others stay.
std::string RestoreAstralPlaceholders(std::string_view AText);

}
