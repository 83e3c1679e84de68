#pragma once

// Character references of the parser: the program's decoder of HTML references
// (Core/HtmlReferences.h) under the engine's names.

#include "Core/HtmlReferences.h"

#include <string>
#include <string_view>

namespace HtmlViewer {

using Velmora::Core::DecodeHtmlReferences;
using Velmora::Core::hrcAttribute;
using Velmora::Core::hrcText;
using Velmora::Core::HtmlNamedReferenceCount;
using Velmora::Core::HtmlNamedReferences;
using Velmora::Core::THtmlNamedReference;
using Velmora::Core::THtmlReferenceContext;

// Text runs of a full-fidelity parse.
inline std::string DecodeHtmlText(std::string_view AText) { return DecodeHtmlReferences(AText, hrcText); }
// Attribute values.
inline std::string DecodeHtmlAttributeValue(std::string_view AText)
{
    return DecodeHtmlReferences(AText, hrcAttribute);
}

}
