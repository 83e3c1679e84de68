#pragma once

// JSON writers of the layout kernel's records, as the scene dump writes them under
// "layoutKernelConstraintSpaces", "layoutKernelFragments" and
// "layoutKernelBlockToFragment": one object per record with its index and the fields in
// a fixed key order, lengths rounded to 2 decimal places (halves to even), enumerations
// by name. Each writer returns a new value that the caller adds to its parent.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

const char* NgConstraintSpaceKindName(THtmlNgConstraintSpaceKind AKind);
const char* NgFragmentKindName(THtmlNgFragmentKind AKind);
const char* NgFragmentFlowKindName(THtmlNgFragmentFlowKind AKind);

// A length rounded to ADecimals places with halves going to the even neighbour; an
// integral result is written as a JSON integer.
nlohmann::ordered_json RoundedJsonNumber(double AValue, int ADecimals);
nlohmann::ordered_json NgConstraintSpacesToJson(const std::vector<THtmlNgConstraintSpace>& ASpaces);
nlohmann::ordered_json NgFragmentsToJson(const std::vector<THtmlNgFragment>& AFragments);

// The kernel's part of a scene dump, for developer tools: "layoutKernelConstraintSpaceCount",
// "layoutKernelFragmentCount", "layoutKernelConstraintSpaces", "layoutKernelFragments",
// "layoutKernelBlockToFragment", "layoutKernelRootFragmentIndex" and
// "layoutKernelEstimatedContentHeight", in that order, as JSON text.
std::string LayoutKernelToJsonText(const THtmlLayoutKernel& AKernel, int AIndent = -1);

}
