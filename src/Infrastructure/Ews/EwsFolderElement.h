#pragma once

// One folder element of a GetFolder or FindFolder answer as a summary.

#include "Infrastructure/Ews/EwsTypes.h"

#include <pugixml.hpp>

namespace Velmora::Infrastructure {

// AHierarchyFields: also the hidden flag (extended property 0x10F4).
TEwsFolderSummary ReadEwsFolderElement(pugi::xml_node AFolder, bool AHierarchyFields);

}
