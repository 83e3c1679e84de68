#pragma once

#include <string_view>

namespace CostCheck {

// Empties the caches the program keeps between documents (prepared documents, layouts,
// cell flows, scenes): each measured run starts from none, and no run pays for evicting
// what an earlier one left.
void ClearProgramCaches();

// A received mail's HTML through the reading pane's worker: preparation, layout and the
// warmed scene.
void ReadingPaneRoad(std::string_view AHtml);
// The quoted original of a reply (forward and draft alike) and the editor's model of it.
void ReplyRoad(std::string_view AHtml);
// A scripted server's streamed answer to a UID FETCH through the IMAP session.
void ImapSessionRoad(std::string_view AAnswer);
// A fetched message through the import's preparation (MIME parse, bodies, names).
void ImapStreamRoad(std::string_view AAnswer);
void MimeImportRoad(std::string_view AMessage);

}
