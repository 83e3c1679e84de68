// Fuzz target of the dock layout reader (the JSON form of the docking model that the
// layout profiles hold). Contract: no sanitizer report, only our Exception types escape;
// a layout it reads is written again, reads back and writes the same text (the promise
// that saving what was read changes nothing).

#include "FuzzSupport.h"

#include "Core/Exceptions.h"
#include "velDockManager/Layout.h"

using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    velDockManager::TvelDockLayout layout;
    try {
        layout.LoadFromString(VelmoraFuzz::Text(data, size));
    } catch (const Velmora::Core::Exception&) {
        return 0;
    }
    // The panels a manager would keep: a few registered ids, the rest dropped.
    layout.RetainPanels({"nav", "mail-list", "preview", "a", "b", "c"});
    for (bool indent : {false, true}) {
        const std::string written = layout.SaveToString(indent);
        velDockManager::TvelDockLayout again;
        again.LoadFromString(written);
        Check(again.SaveToString(indent) == written);
        Check(again.PanelIds() == layout.PanelIds());
    }
    return 0;
}
