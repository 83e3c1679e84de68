/*
 * Keeps the event listeners a script registers in one vector and finds them through hash maps that
 * store positions in that vector. AddListener builds an identity key from its arguments, and
 * RemoveListener builds the same key to find the entry, while AbortSignal reaches its entries
 * through the signal map. Both end in MarkRemoved, which flags the entry and leaves it in place.
 * Because the maps hold positions, the reordering in SortBySourceIndex must be followed by
 * RebuildIndexes.
 */
#include "HtmlViewer/Script/ListenerRegistry.h"

#include "HtmlViewer/Script/ScriptScanning.h"
#include "HtmlViewer/Text/ComponentLog.h"

#include <algorithm>

namespace HtmlViewer {

namespace {

// Changes A to Z only, so UTF-8 sequences pass through untouched whatever the locale.
std::string RegistryLowerAscii(std::string_view AText)
{
    std::string out(AText);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// A "$" next to an option name counts as a word boundary, not as part of the word.
bool RegistryWordChar(char AChar) { return IsScriptIdentifierPart(AChar) && AChar != '$'; }

bool RegistryRegexSpace(char AChar)
{
    return AChar == ' ' || AChar == '\t' || AChar == '\n' || AChar == '\r' || AChar == '\f' || AChar == '\v';
}

// Whether AText holds, anywhere, the word AName (any case), optional white space, ":",
// optional white space and the word "true" (any case).
bool RegistryOptionIsTrue(std::string_view AText, std::string_view AName)
{
    // Only the text is lowered, so AName must be passed in lower case.
    const std::string lower = RegistryLowerAscii(AText);
    for (size_t at = lower.find(AName); at != std::string::npos; at = lower.find(AName, at + 1)) {
        // Skips a hit inside a longer word: in "{nocapture:true}" the "o" before "capture" rules
        // it out, while in "{capture:true}" the "{" lets it through and the value is read from
        // position 9.
        if (at > 0 && RegistryWordChar(lower[at - 1]))
            continue;
        size_t p = at + AName.size();
        if (p < lower.size() && RegistryWordChar(lower[p]))
            continue;
        while (p < lower.size() && RegistryRegexSpace(lower[p]))
            ++p;
        if (p >= lower.size() || lower[p] != ':')
            continue;
        ++p;
        while (p < lower.size() && RegistryRegexSpace(lower[p]))
            ++p;
        // p may equal the length here; compare then sees an empty rest and reports no match
        // instead of throwing.
        if (lower.compare(p, 4, "true") == 0 && (p + 4 >= lower.size() || !RegistryWordChar(lower[p + 4])))
            return true;
    }
    return false;
}

} // namespace

// Accepts both forms of the third argument: a bare "true" and an options object with capture set
// to true.
bool TScriptListenerRegistry::OptionsCapture(std::string_view AOptionsText)
{
    const std::string_view trimmed = TrimScriptText(AOptionsText);
    return RegistryLowerAscii(trimmed) == "true" || RegistryOptionIsTrue(trimmed, "capture");
}

// A bare "true" means capture only, so once has to be named in the text, and so does passive.
bool TScriptListenerRegistry::OptionsOnce(std::string_view AOptionsText)
{
    return RegistryOptionIsTrue(TrimScriptText(AOptionsText), "once");
}

bool TScriptListenerRegistry::OptionsPassive(std::string_view AOptionsText)
{
    return RegistryOptionIsTrue(TrimScriptText(AOptionsText), "passive");
}

std::string TScriptListenerRegistry::IdentityKey(
    uint64_t ATarget, std::string_view AType, std::string_view ACallback, bool ACapture)
{
    // The type is compared trimmed, as it is stored.
    std::string key = std::to_string(ATarget);
    // Capture and bubble registrations get different keys, so the same callback can be live once
    // in each phase. Target 7, type " Click", callback "onSave" with capture gives "7|c|click", a
    // zero byte, then "onsave".
    key += ACapture ? "|c|" : "|b|";
    key += RegistryLowerAscii(TrimScriptText(AType));
    // The zero byte marks where the type ends, so type "ab" with callback "c" cannot share a key
    // with type "a" and callback "bc".
    key += '\0';
    key += RegistryLowerAscii(ACallback);
    return key;
}

// Forgets the aborted signals too, so a signal identity aborted before can be used again
// afterwards.
void TScriptListenerRegistry::Clear()
{
    FAbortedSignals.clear();
    FListeners.clear();
    FByTarget.clear();
    FLiveByIdentity.clear();
    FLiveBySignal.clear();
    FLiveCount = 0;
}

bool TScriptListenerRegistry::IsSignalAborted(std::string_view ASignalIdentity) const
{
    return FAbortedSignals.count(std::string(ASignalIdentity)) != 0;
}

void TScriptListenerRegistry::AddListener(uint64_t ATargetNodeId, std::string_view AEventType,
    std::string_view ACallbackIdentity, std::string_view AEventObjectName, std::string_view ABodyText,
    std::string_view AOptionsText, std::string_view ASignalIdentity, int32_t ASourceIndex)
{
    const std::string_view type = TrimScriptText(AEventType);
    if (ATargetNodeId == 0 || type.empty() || TrimScriptText(ACallbackIdentity).empty())
        return;
    if (!ASignalIdentity.empty() && IsSignalAborted(ASignalIdentity))
        return;
    const bool capture = OptionsCapture(AOptionsText);
    std::string key = IdentityKey(ATargetNodeId, type, ACallbackIdentity, capture);
    // Tested before the limit, so repeating a live registration in a full registry is ignored
    // without a log entry.
    if (FLiveByIdentity.count(key))
        return;
    if (FLiveCount >= MaxLiveListeners) {
        WriteComponentLog(MailHtmlLogChannel,
            "script listener dropped: the document already has " + std::to_string(MaxLiveListeners) + " listeners");
        return;
    }
    TListener listener;
    listener.TargetNodeId = ATargetNodeId;
    listener.EventType = RegistryLowerAscii(type);
    listener.CallbackIdentity = std::string(ACallbackIdentity);
    const std::string_view objectName = TrimScriptText(AEventObjectName);
    listener.EventObjectName = objectName.empty() ? "event" : std::string(objectName);
    listener.BodyText = std::string(ABodyText);
    listener.SourceIndex = ASourceIndex;
    listener.Sequence = static_cast<int32_t>(FListeners.size());
    listener.SignalIdentity = std::string(ASignalIdentity);
    listener.Capture = capture;
    listener.Once = OptionsOnce(AOptionsText);
    listener.Passive = OptionsPassive(AOptionsText);
    // The maps record the position the listener is about to take, so the size is read before
    // push_back.
    const size_t index = FListeners.size();
    FByTarget[listener.TargetNodeId].push_back(FListeners.size());
    FListeners.push_back(std::move(listener));
    FLiveByIdentity.emplace(std::move(key), index);
    if (!ASignalIdentity.empty())
        FLiveBySignal[RegistryLowerAscii(ASignalIdentity)].push_back(index);
    ++FLiveCount;
}

void TScriptListenerRegistry::MarkRemoved(size_t AIndex)
{
    // The test for an entry that is already dead keeps FLiveCount from dropping twice. It also
    // protects a successor: after add, remove and add of one identity, entry 0 is dead and entry 1
    // owns the key, which a second pass over entry 0 would erase.
    if (AIndex >= FListeners.size() || FListeners[AIndex].Removed)
        return;
    TListener& listener = FListeners[AIndex];
    listener.Removed = true;
    --FLiveCount;
    FLiveByIdentity.erase(IdentityKey(listener.TargetNodeId, listener.EventType, listener.CallbackIdentity, listener.Capture));
}

void TScriptListenerRegistry::RemoveListener(
    uint64_t ATargetNodeId, std::string_view AEventType, std::string_view ACallbackIdentity, std::string_view AOptionsText)
{
    // Of the options only the capture flag takes part in the match; once and passive are ignored.
    const auto found
        = FLiveByIdentity.find(IdentityKey(ATargetNodeId, AEventType, ACallbackIdentity, OptionsCapture(AOptionsText)));
    if (found != FLiveByIdentity.end())
        MarkRemoved(found->second);
}

void TScriptListenerRegistry::AbortSignal(std::string_view ASignalIdentity)
{
    if (ASignalIdentity.empty())
        return;
    // Remembered even when no listener uses the signal yet, because AddListener refuses
    // registrations on an aborted signal.
    FAbortedSignals.insert(std::string(ASignalIdentity));
    const auto found = FLiveBySignal.find(RegistryLowerAscii(ASignalIdentity));
    if (found == FLiveBySignal.end())
        return;
    // The positions are moved out first, since erasing the map entry destroys its vector. Some may
    // belong to listeners removed earlier; MarkRemoved skips those.
    const std::vector<size_t> indexes = std::move(found->second);
    FLiveBySignal.erase(found);
    for (const size_t index : indexes)
        MarkRemoved(index);
}

void TScriptListenerRegistry::SortBySourceIndex()
{
    std::stable_sort(FListeners.begin(), FListeners.end(),
        [](const TListener& ALeft, const TListener& ARight) { return ALeft.SourceIndex < ARight.SourceIndex; });
    // Sequence follows the new position: source indexes 30, 10, 30 end up as old entries 1, 0, 2
    // with sequences 0, 1, 2.
    for (size_t i = 0; i < FListeners.size(); ++i)
        FListeners[i].Sequence = static_cast<int32_t>(i);
    RebuildIndexes();
}

// FLiveCount is not touched, because sorting moves entries without changing which of them are
// dead.
void TScriptListenerRegistry::RebuildIndexes()
{
    FLiveByIdentity.clear();
    FLiveBySignal.clear();
    FByTarget.clear();
    for (size_t i = 0; i < FListeners.size(); ++i) {
        const TListener& listener = FListeners[i];
        // Dead listeners stay in the per-target list but are kept out of the two live maps filled
        // below.
        FByTarget[listener.TargetNodeId].push_back(i);
        if (listener.Removed)
            continue;
        FLiveByIdentity.emplace(
            IdentityKey(listener.TargetNodeId, listener.EventType, listener.CallbackIdentity, listener.Capture), i);
        if (!listener.SignalIdentity.empty())
            FLiveBySignal[RegistryLowerAscii(listener.SignalIdentity)].push_back(i);
    }
}

const std::vector<size_t>& TScriptListenerRegistry::ListenersOf(uint64_t ATargetNodeId) const
{
    // A shared empty vector lets the method return a reference for a target without listeners.
    static const std::vector<size_t> none;
    const auto found = FByTarget.find(ATargetNodeId);
    return found == FByTarget.end() ? none : found->second;
}

}
