#pragma once

// The folder commands the mail frame raises and the main window's folder commands carry out.

#include <cstdint>

namespace Velmora::UI {

enum TVelmoraFolderCommand : uint8_t {
    mfcOpenWindow,
    mfcNewSubfolder,
    mfcRename,
    mfcCopy,
    mfcMove,
    mfcDelete,
    mfcMarkAllRead,
    mfcCleanUp,
    mfcDeleteAll,
    mfcProperties
};

}
