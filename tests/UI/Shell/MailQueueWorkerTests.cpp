// The main window's two mail queue workers on a real encrypted profile in a temporary
// data root (keys in a private gnome-keyring). A gate in the context opener holds the
// worker thread at the start of a request, so the tests see the queue while a request
// is in progress without waiting for real time.

#include "ProgramRun.h"
#include "ShellStoreFixture.h"

#include "Application/Contracts.h"
#include "Core/Ids.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "UI/Shell/MailMutationWorker.h"
#include "UI/Shell/MailSubmissionWorker.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Shell/MainForm.h"
#include "UI/Notes/NoteDialog.h"
#include "UI/Modules/MailboxSidebar.h"
#include "UI/Notes/NotesFrame.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/MailNotificationStack.h"
#include "UI/Tasks/TasksFrame.h"
#include "UI/Shell/MainFormModules.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QStackedWidget>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <span>
#include <sys/stat.h>
#include "TestDeadline.h"

namespace fs = std::filesystem;

namespace Velmora::UI {

namespace {

// Holds the worker thread inside the context opener until the test releases it.
struct TOpenerGate {
    // Guards the state below, which the worker thread changes inside the opener while the test's
    // thread opens and closes the gate.
    std::mutex Lock;
    std::condition_variable Changed;
    // Starts open, so a test that never calls Close() uses the gate merely to count opens.
    bool Closed = false;
    // Above zero for another thread to see only if the worker really blocks: with the gate open,
    // the wait returns without giving up the lock, and the count is back down before anyone can
    // read it.
    int Waiting = 0;
    // Counts attempts, so an open that ends in the exception below is included.
    int Opens = 0;
    // How many of the coming opens throw. Each failing open uses up one, after which opens succeed
    // again.
    int FailNextOpens = 0;

    // The returned function keeps a pointer to this gate, so the gate must outlive the worker that
    // holds it. The tests declare the gate before the worker or the window for that reason.
    TVelWorkerContextOpener Opener()
    {
        return [this](const std::string& AFile) {
            {
                // The inner scope ends the lock before the real context is opened, so a slow open
                // does not block a test that calls Open() or Close() meanwhile.
                std::unique_lock<std::mutex> lock(Lock);
                ++Opens;
                ++Waiting;
                // WaitUntilHeld() and the held worker share one condition variable with different
                // predicates. Hence notify_all here and in Open(): waking one thread could pick
                // the one whose predicate is still false.
                Changed.notify_all();
                Changed.wait(lock, [this] { return !Closed; });
                --Waiting;
                // Looked at after the wait, so a failure requested while the worker is held still
                // applies to that open.
                if (FailNextOpens > 0) {
                    --FailNextOpens;
                    throw Core::Exception("Profil gesperrt");
                }
            }
            return OpenInteractiveWorkerContext(AFile);
        };
    }
    // Affects the next open only. A worker that still has its context from an earlier request does
    // not come through the opener and runs past a closed gate.
    void Close()
    {
        std::lock_guard<std::mutex> lock(Lock);
        Closed = true;
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(Lock);
        Closed = false;
        Changed.notify_all();
    }
    // Call it after Close() and after an accepted request that has to open a context. It has no
    // time limit, so without such a request it blocks the test.
    void WaitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(Lock);
        Changed.wait(lock, [this] { return Waiting > 0; });
    }
};

// Returns the content as the store's own reader gives it, not the raw bytes on disk, so it can be
// compared with the text that went in even when the file is an envelope.
std::string ReadBytes(const std::string& APath)
{
    auto bytes = Infrastructure::ReadAttachmentBytes(APath);
    return std::string(bytes.begin(), bytes.end());
}

// Writes plain bytes and replaces what was there. The temporary stream closes at the end of its
// statement, so the content is in the file when the function returns.
void WriteFile(const fs::path& APath, const std::string& AContent)
{
    fs::create_directories(APath.parent_path());
    std::ofstream(APath, std::ios::binary) << AContent;
}

// Prepares rows through the fixture's own FContext, while a worker is given only the database file
// and opens a context of its own. Reading back through the fixture therefore shows what the worker
// really stored.
class MailQueueWorkers : public ShellTesting::TShellStoreTest {
protected:
    // The message already lies in the outbox as "preparing" when the request is built, so a
    // request the worker never handles leaves exactly that state behind.
    TMailSubmissionRequest Submission()
    {
        TMailSubmissionRequest request;
        request.Message = Message(Folder(GAccount, Domain::mfkOutbox), Domain::mssPreparing);
        return request;
    }
    // The recorded size is separate from the content so that a test can make them disagree. A
    // recorded size of 0 is accepted for a file with content, as the unnamed attachment of the
    // first test shows; 1000 recorded against 1200 bytes on disk is refused.
    Domain::TMailAttachment Attachment(const Domain::TMailMessage& AMessage, const std::string& AFileName,
        const std::string& AContent, int64_t ARecordedSize)
    {
        Domain::TMailAttachment attachment;
        attachment.Id = Core::NewEntityId();
        attachment.MessageId = AMessage.Id;
        attachment.FileName = AFileName;
        attachment.SizeBytes = ARecordedSize;
        // The source is named after the attachment id, so attachments with equal or empty file
        // names do not overwrite each other's source file.
        attachment.LocalPath = GFolder + "/picked/" + attachment.Id + ".src";
        WriteFile(attachment.LocalPath, AContent);
        // The store first holds the picked path. A test that later reads another path from the
        // store knows that the worker wrote it.
        FContext->FMailRepository->SaveAttachment(attachment);
        return attachment;
    }
};

// A mutation request with the fields the test names (designated initialisers would
// leave the others to -Wmissing-field-initializers).
struct TReq {
    // Starts with the request type's defaults. A request for which no action is named acts as a
    // delete, which is why several tests set only Source() with Target() or Permanently().
    TMailMutationRequest R;
    TReq& Message(const Core::TEntityId& A) { R.MessageId = A; return *this; }
    TReq& Messages(std::vector<Core::TEntityId> A) { R.MessageIds = std::move(A); return *this; }
    TReq& Account(const Core::TEntityId& A) { R.AccountId = A; return *this; }
    TReq& Source(const Core::TEntityId& A) { R.SourceFolderId = A; return *this; }
    TReq& Target(const Core::TEntityId& A) { R.TargetFolderId = A; return *this; }
    TReq& Permanently() { R.DeletePermanently = true; return *this; }
    TReq& Action(TMailMutationAction A) { R.Action = A; return *this; }
    // Lets a finished chain be passed straight to Enqueue() or into a table row. It hands out a
    // copy, so the temporary builder may end with the statement.
    operator TMailMutationRequest() const { return R; }
};

// The completions a worker delivered, in order.
template <typename TRequest, typename TWorker>
struct TResults {
    // Runs in step with Errors: the same index belongs to the same completion, and an empty error
    // text means success.
    std::vector<TRequest> Requests;
    std::vector<std::string> Errors;
    // The completion runs on the test's thread while that thread processes events, so the vectors
    // need no lock, and they change only when a test calls ProcessUntil() or processEvents().
    void Attach(TWorker& AWorker)
    {
        AWorker.SetOnCompleted([this](const TRequest& ARequest, const std::string& AError) {
            Requests.push_back(ARequest);
            Errors.push_back(AError);
        });
    }
};
using TSubmissionResults = TResults<TMailSubmissionRequest, TMailSubmissionWorker>;
using TMutationResults = TResults<TMailMutationRequest, TMailMutationWorker>;
}

// Covers the two ways a target name arises, from the recorded file name and from the id when there
// is none, then checks the stored rows, the completed request and the files themselves.
TEST_F(MailQueueWorkers, SubmissionCopiesAttachmentsEncryptedIntoTheMessageFolderAndQueuesTheMessage)
{
    TMailSubmissionRequest request = Submission();
    request.Attachments.push_back(Attachment(request.Message, "Unterlagen/Bericht.pdf", std::string(1000, 'a'), 1000));
    request.Attachments.push_back(Attachment(request.Message, "", "ohne Namen", 0));
    // Without an opener argument the worker opens its context itself; the gate is used only where
    // a test has to hold or count opens.
    TMailSubmissionWorker worker(DatabaseFile());
    TSubmissionResults results;
    results.Attach(worker);
    ASSERT_TRUE(worker.Enqueue(request));
    ASSERT_TRUE(ProcessUntil([&] { return results.Errors.size() == 1; }));
    EXPECT_EQ(results.Errors[0], "");

    Domain::TMailMessage stored = Stored(request.Message.Id);
    EXPECT_EQ(stored.SendState, Domain::mssQueued);
    EXPECT_FALSE(stored.InternetMessageId.empty());
    fs::path folder = fs::path(AttachmentRoot()) / request.Message.Id;
    const Domain::TMailAttachment& named = request.Attachments[0];
    const Domain::TMailAttachment& unnamed = request.Attachments[1];
    std::map<std::string, std::string> paths;
    for (const Domain::TMailAttachment& attachment : FContext->FMailRepository->GetAttachments(request.Message.Id))
        paths[attachment.Id] = attachment.LocalPath;
    // The file-name part only: a folder in the name never leads anywhere.
    EXPECT_EQ(paths[named.Id], (folder / (named.Id + "-Bericht.pdf")).string());
    // With no file name the id takes its place and gets ".bin", so the id occurs twice:
    // folder/ID-ID.bin.
    EXPECT_EQ(paths[unnamed.Id], (folder / (unnamed.Id + "-" + unnamed.Id + ".bin")).string());
    // The request handed to the completion carries the new path too, so a receiver need not read
    // the store again to find the copy.
    EXPECT_EQ(results.Requests[0].Attachments[1].LocalPath, paths[unnamed.Id]);
    // Both checks are needed: this one shows that the file on disk is an envelope, the ReadBytes()
    // comparisons below that the content survived being put into it.
    for (const auto& [id, path] : paths)
        EXPECT_TRUE(Infrastructure::IsAttachmentEnvelope(path)) << path;
    EXPECT_EQ(ReadBytes(paths[named.Id]), std::string(1000, 'a'));
    EXPECT_EQ(ReadBytes(paths[unnamed.Id]), "ohne Namen");
}

// Each case must leave the same reason in three places: the completion's error, the stored
// message's LastError and, through the failed state, the request handed back.
TEST_F(MailQueueWorkers, SubmissionFailuresLeaveTheMessageFailedWithTheReasonAndTheNextRequestRuns)
{
    struct TCase {
        const char* Name;
        // Runs after the attachment was saved and copied into the request. It alters the file on
        // disk or the request's copy, never the stored row. The "no local path" case thus shows
        // that the worker goes by the request: the stored row still names an existing file. Three
        // blanks count as no path.
        std::function<void(Domain::TMailAttachment&)> Damage;
        std::string Expected;
    } cases[] = {
        { "changed since added", [](Domain::TMailAttachment& A) { WriteFile(A.LocalPath, std::string(1200, 'b')); },
            "Der Anhang „Angebot.pdf“ wurde seit dem Hinzufügen verändert." },
        { "no local path", [](Domain::TMailAttachment& A) { A.LocalPath = "   "; },
            "Der Anhang „Angebot.pdf“ besitzt keinen lokalen Dateipfad." },
        { "file gone", [](Domain::TMailAttachment& A) { fs::remove(A.LocalPath); },
            "Der Anhang „Angebot.pdf“ wurde nicht gefunden." },
    };
    TOpenerGate gate;
    TMailSubmissionWorker worker(DatabaseFile(), gate.Opener());
    TSubmissionResults results;
    results.Attach(worker);
    for (TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TMailSubmissionRequest request = Submission();
        request.Attachments.push_back(Attachment(request.Message, "Angebot.pdf", std::string(1000, 'a'), 1000));
        test.Damage(request.Attachments[0]);
        // The results collect over all cases with one worker, so each round waits for one more
        // than it found: 0 to 1, then 1 to 2, then 2 to 3.
        size_t before = results.Errors.size();
        ASSERT_TRUE(worker.Enqueue(request));
        ASSERT_TRUE(ProcessUntil([&] { return results.Errors.size() == before + 1; }));
        EXPECT_EQ(results.Errors.back(), test.Expected);
        Domain::TMailMessage stored = Stored(request.Message.Id);
        EXPECT_EQ(stored.SendState, Domain::mssPreparationFailed);
        EXPECT_EQ(stored.LastError, test.Expected);
        EXPECT_EQ(results.Requests.back().Message.SendState, Domain::mssPreparationFailed);
    }
    // Each failure freed the context; each request opened a fresh one.
    EXPECT_EQ(gate.Opens, 3);

    // A context that cannot be opened fails that request only (nothing could be saved).
    {
        // Taken because the worker thread reads this field in the opener.
        std::lock_guard<std::mutex> lock(gate.Lock);
        gate.FailNextOpens = 1;
    }
    TMailSubmissionRequest blocked = Submission();
    TMailSubmissionRequest next = Submission();
    // Both are queued at once. The first open uses up the single failure (1 to 0), so the second
    // request opens normally. With the three cases above that makes five completions.
    ASSERT_TRUE(worker.Enqueue(blocked));
    ASSERT_TRUE(worker.Enqueue(next));
    ASSERT_TRUE(ProcessUntil([&] { return results.Errors.size() == 5; }));
    EXPECT_EQ(results.Errors[3], "Profil gesperrt");
    EXPECT_EQ(Stored(blocked.Message.Id).SendState, Domain::mssPreparing);
    EXPECT_EQ(results.Errors[4], "");
    EXPECT_EQ(Stored(next.Message.Id).SendState, Domain::mssQueued);
}

// The attachment's path is set to the very place the worker would copy to. The worker must then
// accept the file as it stands instead of writing it onto itself.
TEST_F(MailQueueWorkers, SubmissionOfAFileAlreadyAtItsTargetOnlyChecksIt)
{
    TMailSubmissionRequest request = Submission();
    Domain::TMailAttachment attachment = Attachment(request.Message, "Plan.txt", "", 0);
    // Uses the program's own naming function, so the path stays equal to the worker's target if
    // the naming rule changes.
    attachment.LocalPath = SubmissionAttachmentTarget((fs::path(AttachmentRoot()) / request.Message.Id).string(), attachment);
    // Stored as the store keeps it (an envelope), so nothing but a copy would replace it.
    std::string content = "schon vorbereitet";
    fs::create_directories(fs::path(attachment.LocalPath).parent_path());
    Infrastructure::WriteAttachmentBytes(
        attachment.LocalPath, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(content.data()), content.size()), true);
    ASSERT_TRUE(Infrastructure::IsAttachmentEnvelope(attachment.LocalPath));
    struct stat before {};
    ASSERT_EQ(::stat(attachment.LocalPath.c_str(), &before), 0);
    request.Attachments.push_back(attachment);

    TMailSubmissionWorker worker(DatabaseFile());
    TSubmissionResults results;
    results.Attach(worker);
    ASSERT_TRUE(worker.Enqueue(request));
    ASSERT_TRUE(ProcessUntil([&] { return results.Errors.size() == 1; }));
    EXPECT_EQ(results.Errors[0], "");
    struct stat after {};
    ASSERT_EQ(::stat(attachment.LocalPath.c_str(), &after), 0);
    // The inode would change if a new file had been renamed over the old one, the modification
    // time if the same file had been rewritten. Comparing the nanosecond part is enough, since a
    // rewrite would hardly hit the same value.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(ReadBytes(attachment.LocalPath), "schon vorbereitet");
    EXPECT_EQ(Stored(request.Message.Id).SendState, Domain::mssQueued);
}

// One worker runs through the whole life of the queue, so the indexes into the results run on: 0
// and 1 are the ordered pair, 2 the failing request, 3 the one aborted by the stop.
TEST_F(MailQueueWorkers, SubmissionRunsInOrderAndAStopDiscardsWhatWaitsAndAbortsTheRunningRequest)
{
    TOpenerGate gate;
    TMailSubmissionWorker worker(DatabaseFile(), gate.Opener());
    TSubmissionResults results;
    results.Attach(worker);

    TMailSubmissionRequest invalid = Submission();
    invalid.Message.Id = "not-an-id";
    // A refused request is answered by the return value alone. It brings no completion, which is
    // why the count below reaches 2 with just the two valid requests.
    EXPECT_FALSE(worker.Enqueue(invalid));
    // Built anew so that the missing account is the only thing wrong with it; the bad id from
    // above would have been refused in any case.
    invalid = Submission();
    invalid.Message.AccountId.clear();
    EXPECT_FALSE(worker.Enqueue(invalid));

    // Two in order, while the first is held in progress.
    gate.Close();
    TMailSubmissionRequest first = Submission(), second = Submission();
    ASSERT_TRUE(worker.Enqueue(first));
    // Without this wait the worker might not have taken the first request yet, and the test would
    // not know that one is in progress while the other waits.
    gate.WaitUntilHeld();
    ASSERT_TRUE(worker.Enqueue(second));
    // The request in progress counts as pending until it is finished: one running plus one
    // waiting.
    EXPECT_EQ(worker.PendingCount(), 2);
    gate.Open();
    ASSERT_TRUE(ProcessUntil([&] { return results.Errors.size() == 2; }));
    EXPECT_EQ(results.Requests[0].Message.Id, first.Message.Id);
    EXPECT_EQ(results.Requests[1].Message.Id, second.Message.Id);
    EXPECT_EQ(worker.PendingCount(), 0);

    // The context stays open between requests; a failing one frees it, so the next
    // request passes the gate again.
    TMailSubmissionRequest failing = Submission();
    // Enqueue() accepts a message without recipients, since it checks only the form of the
    // request; the failure comes while the worker prepares it.
    failing.Message.ToAddresses.clear();
    ASSERT_TRUE(worker.Enqueue(failing));
    ASSERT_TRUE(ProcessUntil([&] { return results.Errors.size() == 3; }));
    EXPECT_FALSE(results.Errors[2].empty());

    // Three requests: the first is held at its start, two wait.
    gate.Close();
    TMailSubmissionRequest running = Submission(), waiting1 = Submission(), waiting2 = Submission();
    ASSERT_TRUE(worker.Enqueue(running));
    gate.WaitUntilHeld();
    ASSERT_TRUE(worker.Enqueue(waiting1));
    ASSERT_TRUE(worker.Enqueue(waiting2));
    EXPECT_EQ(worker.PendingCount(), 3);
    worker.RequestStop();
    // Down from 3 at once: the two waiting requests are dropped by the call itself, and the
    // running one counts until it ends.
    EXPECT_EQ(worker.PendingCount(), 1);
    EXPECT_FALSE(worker.Enqueue(Submission()));
    // The gate has to open before the wait below, because the thread cannot end while it is held
    // in the opener.
    gate.Open();
    ASSERT_TRUE(ProcessUntil([&] { return worker.IsStopped(); }));
    // The thread may have ended with its last completion posted but not yet run. One more round of
    // events delivers it.
    QCoreApplication::processEvents();
    // Two ordered, one failed and one aborted. The discarded requests report nothing, so whoever
    // queued them hears of them only through the stored state.
    ASSERT_EQ(results.Errors.size(), 4u);
    EXPECT_EQ(results.Requests[3].Message.Id, running.Message.Id);
    EXPECT_EQ(results.Errors[3], "Operation abgebrochen");
    EXPECT_EQ(worker.PendingCount(), 0);
    Domain::TMailMessage aborted = Stored(running.Message.Id);
    // The stop takes effect after the context was opened, so the abort can still be written to the
    // message. A context that fails to open leaves the message at "preparing" instead.
    EXPECT_EQ(aborted.SendState, Domain::mssPreparationFailed);
    EXPECT_EQ(aborted.LastError, "Operation abgebrochen");
    // The discarded ones stay "preparing" for the next start to fail.
    EXPECT_EQ(Stored(waiting1.Message.Id).SendState, Domain::mssPreparing);
    EXPECT_EQ(Stored(waiting2.Message.Id).SendState, Domain::mssPreparing);
}

// The worker is destroyed between the posting of a completion and the next round of events. A
// completion run after that would call into an owner that may be gone.
TEST_F(MailQueueWorkers, CompletionsThatHaveNotRunAreDroppedWithTheWorker)
{
    // Lives outside the worker's block, so a completion that did slip through would be counted
    // here rather than touch a dead variable.
    int completions = 0;
    {
        TMailSubmissionWorker worker(DatabaseFile());
        worker.SetOnCompleted([&](const TMailSubmissionRequest&, const std::string&) { ++completions; });
        // The wait that follows sleeps instead of using ProcessUntil(), because processing events
        // would deliver the very completion that has to stay undelivered.
        ASSERT_TRUE(worker.Enqueue(Submission()));
        // Processed and posted, but the main thread has not run the step yet.
        Velmora::TestWait::WaitUntil("the worker to process the submission", [&] { return worker.PendingCount() == 0; },
            [] { QThread::usleep(500); });
        ASSERT_EQ(worker.PendingCount(), 0);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(completions, 0);
}

// Needs no profile: the ids are freshly made and belong to nothing stored, so what is checked is
// whether the ids an action needs are present and well formed, not whether they exist.
TEST(MailMutationRequest, ValidationByAction)
{
    const std::string a = Core::NewEntityId(), b = Core::NewEntityId(), folder = Core::NewEntityId(), account = Core::NewEntityId();
    struct TCase {
        const char* Name;
        // Not const, because the validation may change the request it is given, as the check after
        // the loop shows.
        TMailMutationRequest Request;
        bool Accepted;
    } cases[] = {
        { "delete with one message id", TReq().Message(a).Source(folder).Target(folder), true },
        { "move without a target", TReq().Messages({ a }).Source(folder).Action(mmaMove), false },
        { "permanent delete needs no target", TReq().Messages({ a }).Source(folder).Permanently(), true },
        { "one bad id among many", TReq().Messages({ a, "x", b }).Source(folder).Permanently(), false },
        { "no messages", TReq().Source(folder).Permanently(), false },
        { "delete without a source", TReq().Messages({ a }).Target(folder).Permanently(), false },
        { "delete folder", TReq().Account(account).Source(folder).Action(mmaDeleteFolder), true },
        { "delete folder without account", TReq().Source(folder).Action(mmaDeleteFolder), false },
        { "delete folder without source", TReq().Account(account).Action(mmaDeleteFolder), false },
        { "empty trash", TReq().Account(account).Source(folder).Action(mmaEmptyTrash), true },
        { "empty trash without account", TReq().Source(folder).Action(mmaEmptyTrash), false },
        { "move all", TReq().Account(account).Source(folder).Target(b).Action(mmaMoveAll), true },
        { "move all without target", TReq().Account(account).Source(folder).Action(mmaMoveAll), false },
        { "move all without account", TReq().Source(folder).Target(b).Action(mmaMoveAll), false },
    };
    for (TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(ValidateMailMutationRequest(test.Request), test.Accepted);
    }
    TMailMutationRequest single = TReq().Message(a).Source(folder).Permanently();
    ASSERT_TRUE(ValidateMailMutationRequest(single));
    // A single MessageId is moved into the list form: MessageId a with an empty MessageIds gives
    // MessageIds { a }. Code behind the validation can then rely on the list alone.
    EXPECT_EQ(single.MessageIds, std::vector<Core::TEntityId> { a });
}

// The ids become part of a path that is deleted recursively, so whatever is not a real message
// folder directly below the root must be left alone.
TEST(MailAttachmentFolders, CleanupStaysInsideTheRoot)
{
    fs::path base = ShellTesting::MakeTempFolder("attachmentfolders");
    fs::path root = base / "attachments";
    const std::string kept = Core::NewEntityId(), removed = Core::NewEntityId(), linked = Core::NewEntityId(),
                      nested = Core::NewEntityId(), missing = Core::NewEntityId();
    WriteFile(root / removed / "a.bin", "a");
    WriteFile(root / removed / "sub" / "b.bin", "b");
    WriteFile(root / kept / "c.bin", "c");
    // Stands beside the root, where both links and the "../outside" id lead. It must survive every
    // call.
    WriteFile(base / "outside" / "private.txt", "not ours");
    WriteFile(root / nested / "d.bin", "d");
    // A link out of the root in place of a message folder, and one inside a folder.
    fs::create_directory_symlink(base / "outside", root / linked);
    fs::create_directory_symlink(base / "outside", root / nested / "escape");

    // The empty id matters as much as the one with "..": joined to the root it would name the root
    // itself, and every message's folder with it.
    std::vector<Core::TEntityId> ids { missing, removed, linked, "../outside", "", nested };
    // Two of six: "removed" and "nested" go. The missing folder is not counted, and the linked
    // folder, the "../outside" id and the empty id are passed over. The trailing slash on the root
    // must make no difference.
    EXPECT_EQ(DeleteMailAttachmentFolders(root.string() + "/", ids, [] { return false; }), 2);
    EXPECT_FALSE(fs::exists(root / removed));
    // The folder goes together with the link inside it, but the deletion does not follow that
    // link; the check on private.txt below proves it.
    EXPECT_FALSE(fs::exists(root / nested));
    EXPECT_TRUE(fs::exists(root / kept / "c.bin"));
    // Asks for the link itself, since exists() would follow it and say nothing about whether the
    // link was kept.
    EXPECT_TRUE(fs::is_symlink(root / linked));
    EXPECT_TRUE(fs::exists(base / "outside" / "private.txt"));

    // A stop ends the clean-up before the next folder.
    WriteFile(root / removed / "a.bin", "a");
    // The folder was created again above, so the 0 comes from the stop callback and not from there
    // being nothing to delete.
    EXPECT_EQ(DeleteMailAttachmentFolders(root.string(), { removed }, [] { return true; }), 0);
    EXPECT_TRUE(fs::exists(root / removed / "a.bin"));
    fs::remove_all(base);
}

// The messages are spread unevenly over three nested folders, so a level that is left out shows in
// the count.
TEST_F(MailQueueWorkers, DeletingAFolderTreeCountsEveryLevelAndRemovesTheirAttachmentFolders)
{
    Core::TEntityId top = CustomFolder("Projekte", Folder(GAccount, Domain::mfkInbox));
    Core::TEntityId middle = CustomFolder("2024", top);
    Core::TEntityId bottom = CustomFolder("Q1", middle);
    // Has the same parent as the deleted tree and serves as the control: its message and
    // attachment folder must remain.
    Core::TEntityId sibling = CustomFolder("Privat", Folder(GAccount, Domain::mfkInbox));
    std::vector<Core::TEntityId> tree;
    // Two messages in top, one in middle and three in bottom, six in all. Any missing level gives
    // a different sum.
    for (const Core::TEntityId& folder : { top, top, middle, bottom, bottom, bottom }) {
        tree.push_back(Message(folder).Id);
        WriteFile(fs::path(AttachmentRoot()) / tree.back() / "anhang.bin", "x");
    }
    Core::TEntityId other = Message(sibling).Id;
    WriteFile(fs::path(AttachmentRoot()) / other / "anhang.bin", "y");

    TMailMutationWorker worker(DatabaseFile());
    TMutationResults results;
    results.Attach(worker);
    ASSERT_TRUE(worker.Enqueue(TReq().Account(GAccount).Source(top).Action(mmaDeleteFolder)));
    ASSERT_TRUE(ProcessUntil([&] { return results.Errors.size() == 1; }));
    EXPECT_EQ(results.Errors[0], "");
    EXPECT_EQ(results.Requests[0].AffectedMessageCount, 6);
    // Stays at 1 although the messages came from three levels: the request names one folder.
    EXPECT_EQ(results.Requests[0].AffectedFolderCount, 1);
    for (const Core::TEntityId& id : tree)
        EXPECT_FALSE(Exists(id));
    // The clean-up runs after the completion.
    ASSERT_TRUE(ProcessUntil([&] {
        return std::none_of(tree.begin(), tree.end(), [&](const auto& A) { return fs::exists(fs::path(AttachmentRoot()) / A); });
    }));
    EXPECT_TRUE(Exists(other));
    EXPECT_TRUE(fs::exists(fs::path(AttachmentRoot()) / other / "anhang.bin"));

    // A permanent delete of a message that has no attachment folder, and a plain move.
    Domain::TMailMessage plain = Message(sibling), moved = Message(sibling);
    ASSERT_TRUE(worker.Enqueue(TReq().Message(plain.Id).Source(sibling).Permanently()));
    ASSERT_TRUE(worker.Enqueue(TReq().Message(moved.Id).Source(sibling).Target(Folder(GAccount, Domain::mfkArchive)).Action(mmaMove)));
    ASSERT_TRUE(ProcessUntil([&] { return results.Errors.size() == 3; }));
    EXPECT_EQ(results.Errors[1], "");
    EXPECT_EQ(results.Requests[1].AffectedMessageCount, 1);
    // That this message never had an attachment folder is no error; the request completes with an
    // empty error text.
    EXPECT_FALSE(Exists(plain.Id));
    EXPECT_EQ(results.Errors[2], "");
    EXPECT_EQ(Stored(moved.Id).FolderId, Folder(GAccount, Domain::mfkArchive));
}

// The opposite of the submission worker's stop: queued deletions were already asked for, so they
// are carried out, and only the removal of attachment folders is skipped.
TEST_F(MailQueueWorkers, AStopStillCarriesOutWhatIsQueuedButRemovesNoAttachmentFolder)
{
    Core::TEntityId inbox = Folder(GAccount, Domain::mfkInbox);
    std::vector<Core::TEntityId> ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(Message(inbox).Id);
        WriteFile(fs::path(AttachmentRoot()) / ids.back() / "anhang.bin", "x");
    }
    TOpenerGate gate;
    TMailMutationWorker worker(DatabaseFile(), gate.Opener());
    TMutationResults results;
    results.Attach(worker);
    gate.Close();
    for (const Core::TEntityId& id : ids)
        ASSERT_TRUE(worker.Enqueue(TReq().Message(id).Source(inbox).Permanently()));
    gate.WaitUntilHeld();
    EXPECT_EQ(worker.PendingCount(), 3);
    worker.RequestStop();
    // Still 3, where the submission worker would have dropped to 1. The stop refuses new requests
    // but keeps those accepted before it.
    EXPECT_EQ(worker.PendingCount(), 3);
    EXPECT_FALSE(worker.Enqueue(TReq().Message(ids[0]).Source(inbox).Permanently()));
    gate.Open();
    ASSERT_TRUE(ProcessUntil([&] { return worker.IsStopped(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(results.Errors.size(), 3u);
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(results.Errors[i], "");
        // The request was built with MessageId alone; the completed one carries it in the list.
        // The order of the completions is that of the queue.
        EXPECT_EQ(results.Requests[i].MessageIds[0], ids[i]);
        EXPECT_FALSE(Exists(ids[i]));
        EXPECT_TRUE(fs::exists(fs::path(AttachmentRoot()) / ids[i] / "anhang.bin"));
    }
    EXPECT_EQ(worker.PendingCount(), 0);
}

// Both requests name the same source folder. The second can move a message only if the failed
// first one left it where it was.
TEST_F(MailQueueWorkers, MovingAllMessagesBetweenMailboxFilesFailsAndMovesNothing)
{
    Core::TEntityId source = CustomFolder("Ablage", Folder(GAccount, Domain::mfkInbox));
    Core::TEntityId kept = Message(source).Id;
    // An inbox of the other account, which lies in a different mailbox file than the source.
    Core::TEntityId target = Folder(GOtherAccount, Domain::mfkInbox);
    TOpenerGate gate;
    TMailMutationWorker worker(DatabaseFile(), gate.Opener());
    TMutationResults results;
    results.Attach(worker);
    ASSERT_TRUE(worker.Enqueue(TReq().Account(GAccount).Source(source).Target(target).Action(mmaMoveAll)));
    ASSERT_TRUE(worker.Enqueue(TReq().Account(GAccount).Source(source).Target(Folder(GAccount, Domain::mfkArchive)).Action(mmaMoveAll)));
    ASSERT_TRUE(ProcessUntil([&] { return results.Errors.size() == 2; }));
    EXPECT_EQ(results.Errors[0], "Nachrichten koennen nicht direkt zwischen Postfachdateien verschoben werden.");
    // A failed request must not report a partial count, as the window builds its status text from
    // such numbers only on the strength of what was done.
    EXPECT_EQ(results.Requests[0].AffectedMessageCount, 0);
    // The failure freed the context; the next request opened a fresh one and moved.
    EXPECT_EQ(results.Errors[1], "");
    // The one message is still in the source folder after the failure, so this request finds and
    // moves it.
    EXPECT_EQ(results.Requests[1].AffectedMessageCount, 1);
    EXPECT_EQ(gate.Opens, 2);
    EXPECT_EQ(Stored(kept).FolderId, Folder(GAccount, Domain::mfkArchive));
}

namespace {

// A contacts frame as the main window drives it.
struct TContactsFrameProbe : IVelPimModuleFrame {
    std::vector<std::string> Names;
    // Counts the deliveries, which lets the test tell the preloaded data (1) from the data of a
    // later load (2).
    int32_t Applied = 0;
    void ApplyModuleData(TVelmoraModuleSnapshot& ASnapshot) override
    {
        // Each snapshot replaces the list as a whole; adding to it would show the first contact
        // twice after the second load.
        Names.clear();
        for (const Domain::TContact& contact : ASnapshot.Contacts)
            Names.push_back(contact.DisplayName);
        ++Applied;
    }
    void SaveDockLayout() override {}
    int32_t ItemCount() const override { return static_cast<int32_t>(Names.size()); }
    void RestoreSidebarWidth(int32_t) override {}
};

}

// The window's own road: its mutation worker deletes and the completion reports; module
// switching preloads the joined frames from the store and shows them at once: the tasks
// and notes frames show what the store holds.
TEST_F(MailQueueWorkers, TheMainWindowRunsItsWorkersAndSwitchesModules)
{
    // The shared dialogs the program creates at start (the note dialog among them).
    CreateApplicationDialogs();
    // The records are saved before the window exists, so its preload finds them without any load
    // being requested.
    Domain::TContact contact;
    contact.Id = Core::NewEntityId();
    contact.DisplayName = "Meike Brandt";
    FContext->FContactRepository->SaveContact(contact);
    Domain::TMailTask task;
    task.Id = Core::NewEntityId();
    task.Subject = "Steuererklärung abgeben";
    FContext->FTaskRepository->SaveTask(task);
    Domain::TNote note;
    note.Id = Core::NewEntityId();
    note.Subject = "Einkaufsliste";
    note.Body = "Milch, Brot";
    // A fixed time, because the notes frame's status label is compared word for word below and
    // contains it.
    note.UpdatedUtc = Core::TDateTime::Encode(2024, 2, 1, 9, 5);
    FContext->FNoteRepository->SaveNote(note);
    Core::TEntityId doomed = Message(Folder(GAccount, Domain::mfkInbox)).Id;

    TContactsFrameProbe contacts;
    {
        TVelmoraMainForm form;
        // Replaces the forced exit, which would otherwise end the whole test program.
        form.FForceExit = [](int) {};
        form.FormCreate();
        // The timer's send-and-receive runs would write their own status texts meanwhile.
        form.SyncTimer->stop();
        // FormCreate() must have made both workers; the lines below use them without asking again.
        ASSERT_NE(form.FMailMutationWorker, nullptr);
        ASSERT_NE(form.FMailSubmissionWorker, nullptr);
        // Joined before the window is shown, since the preload reads for the frames present at the
        // first show.
        form.FModuleHost->SetPimFrame(vmmContacts, &contacts);
        form.show();
        // Offline after the first show read the stored state: the completion's
        // synchronisation would write its status over the completion text as well.
        form.FWorkOffline = true;

        ASSERT_TRUE(form.FMailMutationWorker->Enqueue(
            TReq().Message(doomed).Source(Folder(GAccount, Domain::mfkInbox)).Permanently()));
        // The window's language is the user's; the text is the one of its key with the count.
        QString deleted = QString::fromStdString(
            LocalizedFormat("mailDelete.completedPermanent", "%d Nachricht(en) wurden endgültig gelöscht.", { 1 }));
        ASSERT_TRUE(ProcessUntil([&] { return form.StatusText() == deleted; }))
            << form.StatusText().toStdString();
        EXPECT_FALSE(Exists(doomed));

        // The preload waits for the mail module's first list, then reads the store once.
        TVelModuleSwitcher& switcher = *form.FModuleSwitcher;
        // The empty thread pointer alone would also hold before the preload begins. Only together
        // with the start count does it mean that the one preload has finished.
        ASSERT_TRUE(ProcessUntil([&] { return switcher.FPimPreloadsStarted == 1 && switcher.FPimPreloadThread == nullptr; }));
        EXPECT_TRUE(switcher.FPimPreloadReady[vmmContacts]);
        // The frames joined at the first show are read for.
        EXPECT_TRUE(switcher.FPimPreloadReady[vmmCalendar]);
        EXPECT_TRUE(switcher.FPimPreloadReady[vmmTasks]);
        EXPECT_TRUE(switcher.FPimPreloadReady[vmmNotes]);

        // The names are checked without processing events in between, so the activation itself has
        // to hand over the preloaded data.
        form.ActivateModule(vmmContacts);
        EXPECT_EQ(contacts.Names, std::vector<std::string> { "Meike Brandt" });
        EXPECT_EQ(form.StatusCountsText(), LocalizedQText("mailFrame.oneItem", "1 Element"));
        EXPECT_EQ(static_cast<QStackedWidget*>(form.ModuleFrame(vmmContacts)->parentWidget())->currentWidget(),
            form.ModuleFrame(vmmContacts));

        // A load request of the frame reads again on a worker thread.
        contact.Id = Core::NewEntityId();
        contact.DisplayName = "Ines Albers";
        // Saved under a new id, so it joins the first contact instead of replacing it. The window
        // learns of it only through the load requested next.
        FContext->FContactRepository->SaveContact(contact);
        switcher.ModuleDataLoadRequested(vmmContacts);
        EXPECT_EQ(form.ModuleSwitchTimer->interval(), 250);
        // The activation made the first delivery, the load makes the second.
        ASSERT_TRUE(ProcessUntil([&] { return contacts.Applied == 2; }));
        EXPECT_EQ(contacts.Names.size(), 2u);
        // Counts loads requested after the start. The preload has its own counter and does not
        // appear here.
        EXPECT_EQ(switcher.FModuleLoadsStarted, 1);
        EXPECT_EQ(form.StatusText(), QStringLiteral("Ansicht ist aktuell."));

        form.ActivateModule(vmmCalendar);
        EXPECT_TRUE(form.ModuleFrame(vmmCalendar)->isVisible());
        EXPECT_NE(dynamic_cast<TVelCalendarFrame*>(form.ModuleFrame(vmmCalendar)), nullptr);
        form.ActivateModule(vmmTasks);
        auto* tasks = dynamic_cast<TVelTasksFrame*>(form.ModuleFrame(vmmTasks));
        ASSERT_NE(tasks, nullptr);
        EXPECT_TRUE(tasks->isVisible());
        ASSERT_EQ(tasks->ItemCount(), 1);
        EXPECT_EQ(tasks->Tasks()[0].Subject, "Steuererklärung abgeben");
        EXPECT_EQ(form.StatusCountsText(), LocalizedQText("mailFrame.oneItem", "1 Element"));
        ASSERT_TRUE(ProcessUntil([&] { return !form.ModuleSwitchTimer->isActive(); }));
        // Still the one load from the contacts: once the switch timer has run out, neither the
        // calendar nor the tasks have started another, as their preloaded data was enough.
        EXPECT_EQ(switcher.FModuleLoadsStarted, 1);

        form.ActivateModule(vmmNotes);
        auto* notes = dynamic_cast<TVelNotesFrame*>(form.ModuleFrame(vmmNotes));
        ASSERT_NE(notes, nullptr);
        EXPECT_TRUE(notes->isVisible());
        ASSERT_EQ(notes->ItemCount(), 1);
        // With the fallback texts this reads "Einkaufsliste  ·  Geändert 01.02.2024 09:05  ·
        // Doppelklick zum Öffnen".
        EXPECT_EQ(notes->StatusLabel()->text().toStdString(),
            "Einkaufsliste  \u00B7  " + LocalizedFormat("notes.changedAt", "Geändert %s", { "01.02.2024 09:05" }) + "  \u00B7  "
                + LocalizedText("notes.doubleClickToOpen", "Doppelklick zum Öffnen"));
        // A colour change writes through the frame's repository, then the frame asks the
        // window to load again, which reads on a worker.
        notes->SetSelectedColor(0xFFBFE3FF);
        Domain::TNote stored;
        // Read through the fixture's context rather than the frame, which shows that the colour
        // reached the store and not merely the frame's own list.
        ASSERT_TRUE(FContext->FNoteRepository->TryGetNote(note.Id, stored));
        EXPECT_EQ(stored.Color, 0xFFBFE3FFu);
        ASSERT_TRUE(ProcessUntil([&] { return switcher.FModuleLoadsStarted == 2 && !form.ModuleSwitchTimer->isActive(); }));
        // A separate wait, because the count rises when the load starts, while the new list
        // arrives only when its data is applied.
        ASSERT_TRUE(ProcessUntil([&] { return notes->Notes().size() == 1 && notes->Notes()[0].Color == 0xFFBFE3FFu; }));
        // The notes frame opens the shared note dialog; what it stores reaches the frame
        // again, the status bar and a green "saved" card. The profile's only account is the
        // local one, whose "Lokal" row names no account: a new note is refused.
        auto* dialog = SharedDialogAs<TVelNoteDialog>("TVelNoteDialog");
        ASSERT_NE(dialog, nullptr);
        notes->NewNote();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(form.StatusText(), LocalizedQText("pim.readOnly", "Schreibgeschützt"));
        // Despite its name this call opens the dialog, filled with the stored note, as the next
        // two checks show.
        notes->SaveCurrent();
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->SubjectEdit()->text(), QStringLiteral("Einkaufsliste"));
        dialog->SubjectEdit()->setText(QStringLiteral("Rückruf"));
        // Saves directly what the new subject changed, so the test need not wait for the editor to
        // save by itself.
        dialog->Editor().SaveIfDirty();
        EXPECT_EQ(form.StatusText(), LocalizedQText("notes.autoSaved", "Notiz automatisch gespeichert."));
        ASSERT_EQ(form.NotificationStack()->ActiveCount(), 1);
        EXPECT_EQ(form.NotificationStack()->Items()[0].Kind, mnkSaved);
        // The list still has one note: the edit changed the existing record and did not add a
        // second one.
        ASSERT_TRUE(ProcessUntil([&] { return notes->Notes().size() == 1 && notes->Notes()[0].Subject == "Rückruf"; }));
        dialog->close();
        EXPECT_FALSE(dialog->isVisible());

        // Leaves the other modules before the contacts frame is taken out, so that the probe is
        // not the frame on show when it is removed.
        form.ActivateModule(vmmMail);
        form.FModuleHost->SetPimFrame(vmmContacts, nullptr);
    }
    FinalizeLocalization();
}

}

namespace Velmora::UI {

// Closing the window while a delete waits in the mutation queue: the shutdown waits for
// the queue (one trace line for the stage), then for the thread, and the delete is done.
TEST_F(MailQueueWorkers, TheShutdownWaitsUntilTheMutationQueueIsCarriedOut)
{
    Core::TEntityId inbox = Folder(GAccount, Domain::mfkInbox);
    Core::TEntityId doomed = Message(inbox).Id;
    std::string trace = GFolder + "/trace.log";
    // A trace left by an earlier run would spoil the count of stage lines at the end.
    std::filesystem::remove(trace);
    // Declared outside the window's block, because the worker owned by the window calls the gate's
    // opener until the window is destroyed.
    TOpenerGate gate;
    {
        TVelmoraMainForm form;
        // The shutdown's clock. It moves only where the test advances it, so a slow machine cannot
        // push the shutdown into a time limit.
        std::chrono::steady_clock::time_point now(std::chrono::seconds(50));
        // Stands for "not called"; a forced exit would put its code here.
        int forcedExit = -1;
        form.FShutdownNow = [&now] { return now; };
        form.FForceExit = [&forcedExit](int ACode) { forcedExit = ACode; };
        form.FormCreate();
        // A send-and-receive run started by the timer would hold the shutdown's sync stage
        // for the ticks this case gives the mutation queue.
        form.SyncTimer->stop();
        form.show();
        QCoreApplication::processEvents();
        // The window's worker, with a gate in its opener.
        form.FMailMutationWorker = std::make_unique<TMailMutationWorker>(DatabaseFile(), gate.Opener());
        // The replaced worker took its completion handler with it, so the new one has to be
        // connected to the window again.
        form.FMailMutationWorker->SetOnCompleted([&form](const TMailMutationRequest& ARequest, const std::string& AError) {
            form.HandleMailMutationCompleted(ARequest, AError);
        });
        gate.Close();
        ASSERT_TRUE(form.FMailMutationWorker->Enqueue(TReq().Message(doomed).Source(inbox).Permanently()));
        // The delete is now in progress and stays so, which keeps the mutation queue busy through
        // the whole first part of the shutdown.
        gate.WaitUntilHeld();

        form.close();
        // Closing only begins the shutdown: the window object lives on, and the queue takes no
        // more requests from here.
        ASSERT_TRUE(form.FShuttingDown);
        EXPECT_FALSE(form.FMailMutationWorker->Enqueue(TReq().Message(doomed).Source(inbox).Permanently()));
        // The submission worker's stages come first: its thread has ended before the ticks,
        // so that they reach the mutation queue however slowly that thread stopped.
        if (form.FMailSubmissionWorker) {
            ASSERT_TRUE(ProcessUntil([&] { return form.FMailSubmissionWorker->IsStopped(); }));
        }
        // Calls the timer's handler directly, one fake second apart, from 50 to 53. However many
        // ticks pass, the window must not become ready while the delete is held.
        for (int tick = 0; tick < 3; ++tick) {
            now += std::chrono::seconds(1);
            form.ShutdownTimerTimer();
        }
        EXPECT_FALSE(form.FShutdownReadyToClose);
        gate.Open();
        // The thread is awaited in real time before the next tick, so that a single tick is enough
        // to find it ended.
        ASSERT_TRUE(ProcessUntil([&] { return form.FMailMutationWorker->IsStopped(); }));
        now += std::chrono::seconds(1);
        form.ShutdownTimerTimer();
        EXPECT_TRUE(form.FShutdownReadyToClose);
        // After four fake seconds in all, the shutdown has ended by itself and the forced exit was
        // not used.
        EXPECT_EQ(forcedExit, -1);
    }
    EXPECT_FALSE(Exists(doomed));
    std::vector<std::string> steps = ShellTesting::TraceSteps(trace);
    // The stage lasted over several ticks but is written once, on being entered and not on each
    // tick.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "SHUTDOWN_WAIT_MAIL_MUTATION"), 1);
    EXPECT_NE(std::find(steps.begin(), steps.end(), "FORM_DESTROY_MUTATIONS_READY"), steps.end());
    FinalizeLocalization();
}

}
