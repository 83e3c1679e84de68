#pragma once

// What the random models of the offline queue share, whatever the account's server: the
// program's own lists of kinds (read from the headers, so that a kind added there fails a
// model that never draws it), and the comparison of what the model asked for each message,
// by the test's own mark, with what one side (the server, the store) has.

#include "../Net/TestPeers.h"

#include "Core/SyncSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace Velmora::Infrastructure::Testing {

// The enumerators of the enumeration that ADeclaration opens ("enum TMailOperationKind")
// in the header AHeader of the sources, as it lists them.
inline std::vector<std::string> EnumeratorsOf(const char* AHeader, const char* ADeclaration)
{
    const std::string header = ReadFile(std::string(VELMORA_SOURCE_DIR) + "/" + AHeader);
    const size_t start = header.find(ADeclaration);
    const size_t open = header.find('{', start);
    const size_t close = header.find("};", open);
    std::vector<std::string> kinds;
    if (start == std::string::npos || open == std::string::npos || close == std::string::npos)
        return kinds;
    std::string body = header.substr(open + 1, close - open - 1);
    std::string word;
    bool comment = false;
    for (size_t i = 0; i <= body.size(); ++i) {
        const char c = i < body.size() ? body[i] : '\n';
        if (comment) {
            comment = c != '\n';
            continue;
        }
        if (c == '/' && i + 1 < body.size() && body[i + 1] == '/') {
            comment = true;
            continue;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            word += c;
            continue;
        }
        if (!word.empty() && !std::isdigit(static_cast<unsigned char>(word[0])))
            kinds.push_back(word);
        word.clear();
        // "= value" parts: the value is no enumerator.
        if (c == '=')
            while (i + 1 < body.size() && body[i + 1] != ',' && body[i + 1] != '\n')
                ++i;
    }
    return kinds;
}

// The user's actions a model draws, each with the queued kind it makes. Every kind of
// TMailOperationKind is among them: a model's test reads the enumeration from its header and
// fails for a kind that its table does not draw.
namespace QueueActions {
enum TUserAction {
    uaRead,
    uaFlag,
    uaMove,
    uaMoveAll,
    uaDeleteToTrash,
    uaDeleteForGood,
    uaCategories,
    uaCreateFolder,
    uaRenameFolder,
    uaMoveFolder,
    uaCopyFolder,
    uaDeleteFolder,
    uaEmptyTrash,
    uaActionCount
};
}

struct TDrawnAction {
    QueueActions::TUserAction Action;
    const char* Kind; // the TMailOperationKind it queues
    int Weight;
};

// A run a model draws: one of the program's phases (TVelmoraSyncPhase, named as its header
// names it, so that a phase no table draws fails the model's check), a full mail sync or not.
struct TDrawnRun {
    const char* Phase;
    Core::TVelmoraSyncPhase Value;
    bool Full;
    const char* Text;
    int Weight;
};

// The user's actions a model draws, with their weights.
inline constexpr TDrawnAction QueueDrawnActions[] = {
    {QueueActions::uaRead, "mokSetRead", 12},
    {QueueActions::uaFlag, "mokSetFlag", 12},
    {QueueActions::uaMove, "mokMove", 16},
    {QueueActions::uaDeleteToTrash, "mokMove", 7},
    {QueueActions::uaDeleteForGood, "mokDelete", 6},
    {QueueActions::uaCategories, "mokSetCategories", 3},
    {QueueActions::uaMoveAll, "mokMove", 2},
    {QueueActions::uaCreateFolder, "mokCreateFolder", 3},
    {QueueActions::uaRenameFolder, "mokRenameFolder", 4},
    {QueueActions::uaMoveFolder, "mokMoveFolder", 3},
    {QueueActions::uaCopyFolder, "mokCopyFolder", 2},
    {QueueActions::uaDeleteFolder, "mokDeleteFolder", 2},
    {QueueActions::uaEmptyTrash, "mokEmptyTrash", 2},
};

// The runs a model draws, with their weights; the first is a full sync.
inline constexpr TDrawnRun QueueDrawnRuns[] = {
    {"vmspNormal", Core::vmspNormal, true, "full sync", 4},
    {"vmspNormal", Core::vmspNormal, false, "sync", 3},
    {"vmspInboxPriority", Core::vmspInboxPriority, false, "inbox sync", 2},
    {"vmspSelectedPriority", Core::vmspSelectedPriority, false, "folder sync", 2},
    {"vmspBackground", Core::vmspBackground, false, "background sync", 1},
};

// The kinds of change the queue holds (TMailOperationKind).
inline std::vector<std::string> QueuedKinds() { return EnumeratorsOf("src/Domain/Types.h", "enum TMailOperationKind"); }

// Fails for a kind the queue holds (TMailOperationKind), a user's action or a phase of a run
// (TVelmoraSyncPhase) that the tables do not draw; AWho names the model.
inline void ExpectEveryKindAndPhaseDrawn(const char* AWho)
{
    const std::vector<std::string> kinds = QueuedKinds();
    EXPECT_FALSE(kinds.empty());
    for (const std::string& kind : kinds)
        EXPECT_TRUE(std::any_of(std::begin(QueueDrawnActions), std::end(QueueDrawnActions), [&](const TDrawnAction& A) { return kind == A.Kind; }))
            << kind << " is queued by the program and never drawn by the " << AWho << " sequences";
    for (int action = 0; action < QueueActions::uaActionCount; ++action)
        EXPECT_TRUE(std::any_of(std::begin(QueueDrawnActions), std::end(QueueDrawnActions), [&](const TDrawnAction& A) { return A.Action == action; }));
    const std::vector<std::string> phases = EnumeratorsOf("src/Core/SyncSchedule.h", "enum TVelmoraSyncPhase");
    EXPECT_FALSE(phases.empty());
    for (const std::string& phase : phases)
        EXPECT_TRUE(std::any_of(std::begin(QueueDrawnRuns), std::end(QueueDrawnRuns), [&](const TDrawnRun& A) { return phase == A.Phase; }))
            << phase << " is a phase of a run and never drawn by the " << AWho << " sequences";
}

// Places of one message ("folder seen flagged"), as a line: " [a] [b]", or " nothing".
inline std::string JoinedPlaces(const std::vector<std::string>& APlaces)
{
    std::string text;
    for (const std::string& place : APlaces)
        text += " [" + place + "]";
    return text.empty() ? std::string(" nothing") : text;
}

// Each message's places, by mark, on one side against what the model asked: a fault line
// ("<side>: <mark> asked [...], has [...]") for each mark whose sorted places differ. Marks
// in ASkipped are left out (the model cannot tell their outcome).
inline std::vector<std::string> ComparePlaces(const std::string& ASide, std::map<std::string, std::vector<std::string>> AAsked,
    std::map<std::string, std::vector<std::string>> AHas, const std::vector<std::string>& ASkipped = {})
{
    std::vector<std::string> faults;
    for (auto* side : {&AAsked, &AHas})
        for (auto& [mark, places] : *side)
            std::sort(places.begin(), places.end());
    std::vector<std::string> marks;
    for (auto* side : {&AAsked, &AHas})
        for (const auto& [mark, places] : *side)
            if (std::find(marks.begin(), marks.end(), mark) == marks.end())
                marks.push_back(mark);
    std::sort(marks.begin(), marks.end());
    for (const std::string& mark : marks) {
        if (std::find(ASkipped.begin(), ASkipped.end(), mark) != ASkipped.end())
            continue;
        if (AAsked[mark] != AHas[mark])
            faults.push_back(ASide + ": " + mark + " asked" + JoinedPlaces(AAsked[mark]) + ", has" + JoinedPlaces(AHas[mark]));
    }
    return faults;
}

}
