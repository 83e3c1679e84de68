// The mail frame's sender photos: after every applied list result a loader of the
// lowest priority matches the loaded messages' senders against the contact photo index
// (read from the store at most every five minutes, a copy in between) and the rows get
// their photo path and version. Only the newest loader's results for the folder still
// shown are applied; a freshly read index is kept even when the rest is stale.

#include "UI/Mail/MailFrame.h"
#include "UI/Mail/ReadingPaneController.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Views/MessageList.h"

#include <chrono>
#include <map>

namespace Velmora::UI {

int64_t TVelmoraFrame::Tick() const
{
    if (FTickClock)
        return FTickClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void TVelmoraFrame::QueueSenderAvatarLoad()
{
    if (FDestroying || Core::TrimCopy(FDatabaseFile).empty() || !Core::IsEntityId(FFolderId) || Messages().empty())
        return;
    const bool refresh = FAvatarIndexLoadedAtTick == 0 || Tick() - FAvatarIndexLoadedAtTick >= AvatarIndexLifetimeMs;
    if (!refresh && FAvatarIndex.empty())
        return;
    const int32_t generation = ++FAvatarLoadGeneration;
    for (auto& job : FAvatarLoadThreads)
        job->Terminate();
    const std::string file = FDatabaseFile;
    const Core::TEntityId folderId = FFolderId;
    struct TState {
        std::vector<Domain::TMailMessage> Messages;
        std::vector<Domain::TContactAvatar> Index;
        bool Refreshed = false;
        std::vector<TVelmoraSenderAvatarResult> Results;
    };
    auto state = std::make_shared<TState>();
    state->Messages = Messages();
    state->Index = FAvatarIndex;
    TContactAvatarReader reader = FContactAvatarReader;
    auto job = std::make_unique<TVelWorkerJob>(this,
        [state, file, refresh, reader](TVelWorkerJob& AJob) {
            try {
                if (refresh && !AJob.Terminated()) {
                    if (reader) {
                        state->Index = reader(file);
                    } else {
                        Infrastructure::TVelmoraContext context(file, false, Infrastructure::vwpAutomatic, nullptr);
                        state->Index = context.FContactRepository->GetContactAvatars();
                    }
                    state->Refreshed = true;
                }
                if (!AJob.Terminated())
                    state->Results = FindSenderAvatars(
                        state->Messages, state->Index, DefaultAvatarFileProbe(), [&AJob] { return AJob.Terminated(); });
            } catch (...) {
                // Any other failure hands back no results (an index read before it is kept).
                state->Results.clear();
            }
        },
        [this, state, generation, folderId](TVelWorkerJob* AJob) {
            ApplySenderAvatarResults(AJob, generation, folderId, state->Index, state->Refreshed, state->Results);
        });
    TVelWorkerJob* raw = job.get();
    FAvatarLoadThreads.push_back(std::move(job));
    raw->Start(QThread::LowestPriority);
}

void TVelmoraFrame::ApplySenderAvatarResults(TVelWorkerJob* AJob, int32_t AGeneration, const Core::TEntityId& AFolderId,
    std::vector<Domain::TContactAvatar>& AIndex, bool AIndexRefreshed, const std::vector<TVelmoraSenderAvatarResult>& AResults)
{
    std::vector<Domain::TContactAvatar> index = std::move(AIndex);
    const std::vector<TVelmoraSenderAvatarResult> results = AResults;
    ReleaseJob(FAvatarLoadThreads, AJob);
    if (FDestroying)
        return;
    if (AIndexRefreshed) {
        FAvatarIndex = std::move(index);
        FAvatarIndexLoadedAtTick = std::max<int64_t>(1, Tick());
        ++FAvatarIndexLoads;
    }
    if (AGeneration != FAvatarLoadGeneration || AFolderId != FFolderId)
        return;
    ++FAppliedAvatarResults;
    // The changed rows as edited copies of the list's records, which the list then takes
    // over in place.
    const std::vector<Domain::TMailMessage>& messages = Messages();
    std::map<int32_t, Domain::TMailMessage> edited;
    for (const TVelmoraSenderAvatarResult& result : results)
        for (size_t i = 0; i < messages.size(); ++i) {
            if (messages[i].Id != result.MessageId)
                continue;
            auto found = edited.find(static_cast<int32_t>(i));
            const Domain::TMailMessage& message = found != edited.end() ? found->second : messages[i];
            if (message.SummarySenderPhotoPath == result.PhotoPath && message.SummarySenderPhotoVersion == result.PhotoVersion)
                continue;
            if (found == edited.end())
                found = edited.emplace(static_cast<int32_t>(i), messages[i]).first;
            found->second.SummarySenderPhotoPath = result.PhotoPath;
            found->second.SummarySenderPhotoVersion = result.PhotoVersion;
            FReadingPaneController->ApplySenderPhoto(result.MessageId, result.PhotoPath, result.PhotoVersion);
        }
    if (edited.empty())
        return;
    std::vector<std::pair<int32_t, Domain::TMailMessage>> updates;
    updates.reserve(edited.size());
    for (auto& [index, message] : edited)
        updates.emplace_back(index, std::move(message));
    Domain::TMailMessage selected;
    const Core::TEntityId keep = FMessageList->Model().TryGetSelectedMessage(selected) ? selected.Id : Core::TEntityId {};
    FMessageList->Model().UpdateMessages(std::move(updates), false, keep);
    FReadingPaneController->RefreshSenderIdentity();
    StoreFolderViewCache();
}

}
