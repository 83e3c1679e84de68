#pragma once

// The start's upkeep of the files the program keeps in its data root, before any of them
// is read:
// - the root and everything below it that belongs to the user become 0700 (folders) and
//   0600 (files), also for a root made before the program (an older release, a
//   VELMORA_DATA_DIR made beforehand);
// - a link, FIFO, socket or device in the place of one of the program's own files (the
//   settings, the start-up trace, the remote-image consents, a dock layout) is removed,
//   never followed, and a folder there is set aside with the date;
// - temporary files that a killed write left (of processes that are gone) are removed
//   from the root and from "Layouts", and temporary attachment envelopes that no writer
//   holds from every account's attachment folder ("mailboxes/<id>/attachments");
// - a link, FIFO, socket or device in the image cache ("cache/remote-images") is removed,
//   and so is a temporary file there of a writer that is gone;
// - the set-aside copies in the root, "Layouts", "Reports" and "Learning" are bounded
//   (the newest few, bounded in size: Core::PruneSetAsideCopies).
// What is set aside or removed goes to the file diagnostics (Core/SafeFiles.h), which the
// program routes to its start-up trace.

#include <string>

namespace Velmora::Infrastructure {

struct TDataRootUpkeepResult {
    int ModesNarrowed = 0;
    int Cleared = 0; // entries removed or set aside
    int TemporariesRemoved = 0;
    int SetAsideRemoved = 0;
};

TDataRootUpkeepResult UpkeepDataRoot(const std::string& ARoot);

}
