// The compose window's three heavy roads, each against a peer in the same run:
//
// - Autosave of a draft with a 5 MB HTML body (the window's session saving the records
//   only, as the timed autosave does) against the mail repository saving the same
//   message alone (goal: at most 1.5; the aim while typing is under about 30 ms). The
//   autosave hands the draft to its writer thread: timed is what the window's thread
//   spends; the write behind it is shown beside it (waited for before the peer runs).
// - Opening a reply to a 2 MB HTML message (BeginReply, show, the first layout) against
//   loading the same HTML into a bare HTML editor surface of the same size (goal: at
//   most 1.5), with the longest turn of the window's thread from BeginReply to the body
//   shown (BeginReply's own turn among them) and how often BeginReply parsed the body.
// - StoreAttachmentFiles of 20 attachments of 10 MB each into a protected attachment
//   folder (AES-256-GCM envelopes) against two peers: `openssl speed -evp aes-256-gcm` for
//   the same number of bytes (the encryption alone; goal: at most 3, which no copy that
//   writes its files durably reaches on a disk slower than AES), and the floor: OpenSSL's
//   AES-256-GCM (libcrypto's EVP, 1 MiB blocks) encrypting the same files into the same
//   kind of folder written as the copy must write them to survive a crash - each to a
//   temporary file, that file fsynced, renamed into place, the folder fsynced once at the
//   end - with as many files side by side as the copy takes (goal: at most 1.5). Beside
//   them the disk's share: the same bytes written plainly with an fsync per file, one
//   after the other and side by side as the copy writes them.
//
// The store lives in a temporary data root with its keys in a private gnome-keyring.
// Each pair is timed in alternating rounds; medians are printed with their ratio.
//
//   cmake --preset release && cmake --build build-release -j5 --target ComposeBench
//   QT_QPA_PLATFORM=offscreen taskset -c 2,3 build-release/bin/ComposeBench [--rounds=N]
//       [--only=autosave,reply,attachments]

#include "../tests/Infrastructure/Storage/SecretServiceSession.h"

#include "Application/Compose/ComposeService.h"
#include "Core/Ids.h"
#include "Domain/MailEntities.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Compose/ComposeSession.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "velRichEditor/Surface/HtmlSearchText.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Velmora;
namespace fs = std::filesystem;
using TBenchClock = std::chrono::steady_clock;

namespace {

int GComposeBenchRounds = 7;
// The parts to run (--only=autosave,reply,attachments); all when empty.
std::string GComposeBenchOnly;

bool ComposeBenchRuns(const char* APart)
{
    return GComposeBenchOnly.empty() || ("," + GComposeBenchOnly + ",").find(std::string(",") + APart + ",") != std::string::npos;
}

double ComposeBenchMs(const std::function<void()>& AWork)
{
    const auto start = TBenchClock::now();
    AWork();
    return std::chrono::duration<double, std::milli>(TBenchClock::now() - start).count();
}

double ComposeBenchMedian(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

void ComposeBenchReport(const char* AName, const std::vector<double>& AOurs, const std::vector<double>& APeer, double AGoal)
{
    const double ours = ComposeBenchMedian(AOurs);
    const double peer = ComposeBenchMedian(APeer);
    std::printf("%-44s %10.2f ms  peer %10.2f ms  ratio %5.2f  (goal <= %.1f)\n", AName, ours, peer, ours / peer, AGoal);
    std::fflush(stdout);
}

// Paragraphs of German words up to ABytes of HTML.
std::string ComposeBenchHtml(size_t ABytes)
{
    static const char* words[] = { "Angebot", "Lieferung", "Rechnung", "Termin", "Besprechung", "Freitag", "Kunde", "Preis",
        "Vertrag", "Anlage", "Übersicht", "Zusammenfassung" };
    std::string html;
    html.reserve(ABytes + 256);
    size_t i = 0;
    while (html.size() < ABytes) {
        html += "<p style=\"margin:0\">";
        for (int w = 0; w < 14; ++w) {
            html += words[(i * 7 + static_cast<size_t>(w)) % std::size(words)];
            html += w == 5 ? " <b>wichtig</b> " : " ";
        }
        html += "</p>\n";
        ++i;
    }
    return html;
}

void ComposeBenchProcessEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The main thread's longest turn of the event loop while it runs: a thread posts one call
// at a time to it (a queued call, as a worker's completion comes) and notes how long each
// waited until it ran; the next is posted 1 ms after the last ran.
class TComposeBenchTurnProbe {
public:
    TComposeBenchTurnProbe()
        : FState(std::make_shared<TState>())
        , FThread([state = FState] { Run(state); })
    {
    }
    ~TComposeBenchTurnProbe()
    {
        FState->Stop = true;
        FThread.join();
    }
    double LongestMs() const { return static_cast<double>(FState->LongestUs.load()) / 1000.0; }

private:
    struct TState {
        std::atomic<bool> Stop { false };
        std::atomic<int64_t> LongestUs { 0 };
    };
    static void Run(const std::shared_ptr<TState>& AState)
    {
        while (!AState->Stop) {
            auto ran = std::make_shared<std::atomic<bool>>(false);
            const auto posted = TBenchClock::now();
            QMetaObject::invokeMethod(
                qApp,
                [AState, ran, posted] {
                    const int64_t waited
                        = std::chrono::duration_cast<std::chrono::microseconds>(TBenchClock::now() - posted).count();
                    if (!AState->Stop && waited > AState->LongestUs)
                        AState->LongestUs = waited;
                    *ran = true;
                },
                Qt::QueuedConnection);
            // The call that is still waiting when the probe stops is not counted.
            while (!*ran && !AState->Stop)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::shared_ptr<TState> FState;
    std::thread FThread;
};

// Turns of the event loop until ADone holds, then one more for the paint it asked for.
void ComposeBenchProcessUntil(const std::function<bool()>& ADone)
{
    while (!ADone())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// kB/s of AES-256-GCM on 16 KiB blocks as `openssl speed` measures it.
double OpenSslGcmBytesPerSecond()
{
    FILE* pipe = ::popen("openssl speed -evp aes-256-gcm -bytes 16384 -seconds 2 2>/dev/null", "r");
    if (pipe == nullptr)
        return 0;
    char line[512];
    double kilobytes = 0;
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        if (std::string_view(line).rfind("AES-256-GCM", 0) == 0) {
            const char* number = line + 11;
            kilobytes = std::strtod(number, nullptr);
        }
    }
    ::pclose(pipe);
    return kilobytes * 1000.0;
}

// The floor of the protected copy: libcrypto's AES-256-GCM of each file into a temporary
// file in AFolder, that file fsynced and renamed, AFolder fsynced once at the end; as many
// files side by side as CopyAttachmentFiles takes (two per usable processor, at most 8).
// False when a step failed.
bool OpenSslDurableCopy(const std::vector<std::string>& AFiles, const std::string& AFolder)
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int usable = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    const size_t workers = std::min<size_t>({ AFiles.size(), static_cast<size_t>(std::max(usable, 1)) * 2, 8 });
    unsigned char key[32];
    RAND_bytes(key, sizeof key);
    std::atomic<size_t> next { 0 };
    std::atomic<bool> ok { true };
    auto work = [&] {
        std::vector<unsigned char> buffer(1 << 20);
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        for (size_t i = next++; i < AFiles.size(); i = next++) {
            unsigned char nonce[12];
            RAND_bytes(nonce, sizeof nonce);
            const std::string temporary = AFolder + "/" + std::to_string(i) + ".partial";
            const std::string target = AFolder + "/" + std::to_string(i) + ".bin";
            const int in = ::open(AFiles[i].c_str(), O_RDONLY | O_CLOEXEC);
            const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            bool done = in >= 0 && out >= 0 && EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key, nonce) == 1
                && ::write(out, nonce, sizeof nonce) == static_cast<ssize_t>(sizeof nonce);
            for (ssize_t got; done && (got = ::read(in, buffer.data(), buffer.size())) > 0;) {
                int length = 0;
                done = EVP_EncryptUpdate(context, buffer.data(), &length, buffer.data(), static_cast<int>(got)) == 1
                    && ::write(out, buffer.data(), static_cast<size_t>(length)) == length;
            }
            unsigned char tag[16];
            int length = 0;
            done = done && EVP_EncryptFinal_ex(context, buffer.data(), &length) == 1
                && EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, sizeof tag, tag) == 1
                && ::write(out, tag, sizeof tag) == static_cast<ssize_t>(sizeof tag) && ::fsync(out) == 0;
            if (in >= 0)
                ::close(in);
            if (out >= 0)
                done = ::close(out) == 0 && done;
            done = done && ::rename(temporary.c_str(), target.c_str()) == 0;
            if (!done)
                ok = false;
        }
        EVP_CIPHER_CTX_free(context);
    };
    std::vector<std::thread> threads;
    for (size_t i = 1; i < workers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    const int folder = ::open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::fsync(folder) != 0)
        ok = false;
    if (folder >= 0)
        ::close(folder);
    return ok;
}

}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--rounds=", 0) == 0)
            GComposeBenchRounds = std::max(1, std::atoi(argument.c_str() + 9));
        else if (argument.rfind("--only=", 0) == 0)
            GComposeBenchOnly = argument.substr(7);
    }
    QApplication app(argc, argv);
    const std::string folder = (fs::temp_directory_path() / ("velmora-compose-bench-" + Core::NewEntityId())).string();
    fs::create_directories(folder + "/bus");
    ::chmod((folder + "/bus").c_str(), 0700);
    int result = 0;
    {
        Infrastructure::StorageTesting::TSecretServiceSession session(folder + "/bus");
        session.StartKeyring(Infrastructure::StorageTesting::kuUnlocked);
        ::setenv("VELMORA_DATA_DIR", (folder + "/root").c_str(), 1);
        Infrastructure::TVelmoraContext context(
            Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(), true, Infrastructure::vwpAutomatic, nullptr);
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = "Kim";
        account.EmailAddress = "kim@example.test";
        account.Provider = "imap";
        account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        context.FAccountRepository->SaveAccount(account, settings);
        context.FAccountRepository->EnsureStandardFolders(account.Id);
        std::printf("ComposeBench: %d rounds each, medians\n", GComposeBenchRounds);

        // 1. Autosave of a 5 MB draft against saving the same message alone.
        if (ComposeBenchRuns("autosave")) {
            UI::TVelComposeSession compose;
            compose.Bind(&context);
            compose.BeginNew(account.Id);
            UI::TComposeEditorContent content;
            content.To = "eva@example.test";
            content.Subject = "Großer Entwurf";
            content.BodyHtml = ComposeBenchHtml(5 * 1024 * 1024);
            content.BodyText = "Text";
            compose.StoreDraft(content, true);
            Domain::TMailMessage alone = compose.Message();
            alone.Id = Core::NewEntityId();
            context.FMailRepository->SaveMessage(alone);
            std::vector<double> ours, peer, written;
            for (int round = 0; round < GComposeBenchRounds; ++round) {
                content.BodyHtml[100] = static_cast<char>('a' + round % 26);
                alone.BodyHtml = content.BodyHtml;
                auto saveOurs = [&] {
                    const auto start = TBenchClock::now();
                    ours.push_back(ComposeBenchMs([&] { compose.MarkDraftDirty(0); compose.StoreDraft(content, false); }));
                    compose.WaitForDraftWrites();
                    written.push_back(std::chrono::duration<double, std::milli>(TBenchClock::now() - start).count());
                };
                auto savePeer = [&] { peer.push_back(ComposeBenchMs([&] { context.FMailRepository->SaveMessage(alone); })); };
                if (round % 2 == 0) {
                    saveOurs();
                    savePeer();
                } else {
                    savePeer();
                    saveOurs();
                }
            }
            ComposeBenchReport("autosave of a 5 MB HTML draft", ours, peer, 1.5);
            std::printf("  the window's thread %.2f ms (aim about 30 ms); written on the draft writer after %.2f ms\n",
                ComposeBenchMedian(ours), ComposeBenchMedian(written));
            // The window's whole tick on the same draft opened in it: the editor's body taken
            // as it holds it, then handed over (the writer writes its HTML and text out; the
            // two are timed apart as the window's thread would take them).
            compose.WaitForDraftWrites();
            UI::TVelComposeForm form;
            form.FRestorePlacementOnShow = false;
            form.Bind(&context);
            form.resize(1120, 820);
            form.BeginEditDraft(compose.Message());
            form.show();
            ComposeBenchProcessEvents();
            std::vector<double> tick;
            for (int round = 0; round < 3; ++round) {
                tick.push_back(ComposeBenchMs([&] { form.StoreDraft("Entwurf automatisch gespeichert"); }));
                form.Session().WaitForDraftWrites();
            }
            std::vector<double> html, text;
            for (int round = 0; round < 3; ++round) {
                html.push_back(ComposeBenchMs([&] { (void)form.BodyHtmlEditor()->EditedHtml().toStdString(); }));
                text.push_back(ComposeBenchMs([&] {
                    std::string plain;
                    ::velRichEditor::BuildDocumentText(form.BodyHtmlEditor()->DocumentModel().Document(), plain);
                }));
            }
            std::printf("  the window's whole autosave tick (the editor's content taken, then handed over) %.2f ms\n"
                        "    the editor's HTML written out %.2f ms, its text %.2f ms (both on the draft writer's thread)\n",
                ComposeBenchMedian(tick), ComposeBenchMedian(html), ComposeBenchMedian(text));
            form.Session().ClearDirty();
            form.hide();
        }

        // 2. A reply to a 2 MB HTML message against the same HTML in a bare surface.
        if (ComposeBenchRuns("reply")) {
            Domain::TMailFolder inbox;
            context.FMailRepository->TryGetFolderByKind(account.Id, Domain::mfkInbox, inbox);
            Domain::TMailMessage original;
            original.Id = Core::NewEntityId();
            original.AccountId = account.Id;
            original.FolderId = inbox.Id;
            original.ConversationId = Core::NewEntityId();
            original.FromName = "Max";
            original.FromAddress = "max@example.test";
            original.ToAddresses = "kim@example.test";
            original.Subject = "Großer Bericht";
            original.BodyKind = Domain::mbkHtml;
            original.BodyHtml = ComposeBenchHtml(2 * 1024 * 1024);
            original.BodyText = "Bericht";
            context.FMailRepository->SaveMessage(original);
            UI::TVelComposeForm form;
            form.FRestorePlacementOnShow = false;
            form.Bind(&context);
            form.resize(1120, 820);
            ::velRichEditor::TVelHtmlEditorSurface bare;
            bare.SetDocumentProfile(::velRichEditor::TVelEditorDocumentProfile::vedpEmail);
            bare.resize(1100, 560);
            const QString html = QString::fromStdString(original.BodyHtml);
            std::vector<double> ours, peer, begin, shown, bodyShown, longestTurn, wholeTurn, sizing, format, refresh;
            std::vector<double> parsesInBegin;
            ::velRichEditor::TVelHtmlEditorSurface* body = form.BodyHtmlEditor();
            for (int round = 0; round < GComposeBenchRounds; ++round) {
                auto openOurs = [&] {
                    const auto start = TBenchClock::now();
                    // The longest turn from the reply asked for to its body shown: BeginReply
                    // runs in one turn of the window's thread, before the window can show.
                    std::optional<TComposeBenchTurnProbe> whole;
                    whole.emplace();
                    ours.push_back(ComposeBenchMs([&] {
                        const uint64_t parses = body->DocumentModel().ParseCount();
                        begin.push_back(ComposeBenchMs([&] { form.BeginReply(original, false, true); }));
                        parsesInBegin.push_back(static_cast<double>(body->DocumentModel().ParseCount() - parses));
                        shown.push_back(ComposeBenchMs([&] {
                            form.show();
                            ComposeBenchProcessEvents();
                        }));
                    }));
                    // From the window shown to its body laid out and painted, with the
                    // longest turn of the event loop meanwhile.
                    {
                        TComposeBenchTurnProbe probe;
                        ComposeBenchProcessUntil([&] { return !body->BackgroundLayoutRunning() && !body->HoldsKeys(); });
                        longestTurn.push_back(probe.LongestMs());
                    }
                    bodyShown.push_back(std::chrono::duration<double, std::milli>(TBenchClock::now() - start).count());
                    wholeTurn.push_back(whole->LongestMs());
                    whole.reset();
                    sizing.push_back(static_cast<double>(form.FLastFormShowSizingMs));
                    format.push_back(static_cast<double>(form.FLastFormShowFormatMs));
                    refresh.push_back(static_cast<double>(form.FLastFormShowRefreshMs));
                    form.Session().ClearDirty();
                    form.hide();
                };
                auto openPeer = [&] {
                    peer.push_back(ComposeBenchMs([&] {
                        bare.LoadHtmlDocument(html);
                        bare.show();
                        ComposeBenchProcessEvents();
                    }));
                    bare.hide();
                };
                if (round % 2 == 0) {
                    openOurs();
                    openPeer();
                } else {
                    openPeer();
                    openOurs();
                }
            }
            ComposeBenchReport("opening a reply to a 2 MB HTML message", ours, peer, 1.5);
            std::printf("  of which BeginReply %.2f ms, showing %.2f ms\n", ComposeBenchMedian(begin), ComposeBenchMedian(shown));
            ComposeBenchReport("  to its body laid out and shown", bodyShown, peer, 1.5);
            std::printf("  the longest turn of the event loop from the window shown to its body shown %.1f ms (max %.1f ms;"
                        " goal under 16 ms; the bare load is one turn); by round:",
                ComposeBenchMedian(longestTurn), *std::max_element(longestTurn.begin(), longestTurn.end()));
            for (const double turn : longestTurn)
                std::printf(" %.1f", turn);
            std::printf("\n");
            std::printf("  the longest turn of the window's thread from BeginReply to its body shown %.1f ms (max %.1f ms;"
                        " goal under 16 ms); BeginReply's own turn %.1f ms (max %.1f ms), the body parsed %.0f times in it;"
                        " by round:",
                ComposeBenchMedian(wholeTurn), *std::max_element(wholeTurn.begin(), wholeTurn.end()), ComposeBenchMedian(begin),
                *std::max_element(begin.begin(), begin.end()), ComposeBenchMedian(parsesInBegin));
            for (const double turn : wholeTurn)
                std::printf(" %.1f", turn);
            std::printf("\n");
            std::printf("  the show's phases: placing %.0f ms, formatting lists %.0f ms, editor state %.0f ms\n",
                ComposeBenchMedian(sizing), ComposeBenchMedian(format), ComposeBenchMedian(refresh));

            // The autosave's tick while typing in a reply to a 1 MB message, saved once by
            // hand: a few keys typed at the body's start, the events they left run, then
            // the whole tick on the window's thread (the editor's content taken, the draft
            // handed to its writer) against the mail repository saving the same message.
            original.BodyHtml = ComposeBenchHtml(1024 * 1024);
            context.FMailRepository->SaveMessage(original);
            uint64_t now = 1'000'000;
            form.FNowMs = [&now] { return now; };
            form.BeginReply(original, false, true);
            form.show();
            ComposeBenchProcessUntil([&] { return !body->BackgroundLayoutRunning() && !body->HoldsKeys(); });
            body->Viewport()->EnsureCanvas();
            QWidget* canvas = body->Viewport()->Canvas();
            form.StoreDraft("Entwurf gespeichert");
            std::vector<double> tick, tickPeer, handed;
            for (int round = 0; round < GComposeBenchRounds; ++round) {
                for (const char key : std::string("Dank ")) {
                    const QString text = QString(QLatin1Char(key));
                    QKeyEvent press(QEvent::KeyPress, key == ' ' ? Qt::Key_Space : Qt::Key_A + (key | 0x20) - 'a', Qt::NoModifier, text);
                    QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, text);
                    QCoreApplication::sendEvent(canvas, &press);
                    QCoreApplication::sendEvent(canvas, &release);
                    ComposeBenchProcessEvents();
                }
                now += UI::kComposeAutoSaveDelayMs;
                auto tickOurs = [&] {
                    const bool armed = form.DraftAutoSaveTimer()->isActive();
                    tick.push_back(ComposeBenchMs([&] { form.DraftAutoSaveTimerTimer(); }));
                    handed.push_back(armed && !form.Session().DraftDirty() ? 1 : 0);
                    form.Session().WaitForDraftWrites();
                };
                auto tickAlone = [&] {
                    Domain::TMailMessage alone = form.Session().Message();
                    alone.Id = Core::NewEntityId();
                    tickPeer.push_back(ComposeBenchMs([&] { context.FMailRepository->SaveMessage(alone); }));
                    context.FMailRepository->DeleteMessage(alone.Id);
                };
                if (round % 2 == 0) {
                    tickOurs();
                    tickAlone();
                } else {
                    tickAlone();
                    tickOurs();
                }
            }
            ComposeBenchReport("autosave tick typing in a 1 MB reply", tick, tickPeer, 1.5);
            std::printf("  the window's thread: median %.2f ms, longest %.2f ms (goal: none over 16 ms); %d of %zu ticks handed a"
                        " draft over\n",
                ComposeBenchMedian(tick), *std::max_element(tick.begin(), tick.end()),
                static_cast<int>(std::count(handed.begin(), handed.end(), 1.0)), handed.size());
            form.Session().ClearDirty();
            form.hide();
        }

        // 3. Twenty 10 MB files into the protected attachment folder against openssl.
        if (ComposeBenchRuns("attachments")) {
            UI::TVelComposeSession compose;
            compose.Bind(&context);
            compose.BeginNew(account.Id);
            const std::string root = compose.AttachmentRoot();
            Infrastructure::EnableAttachmentProtection(root, "compose-bench-secret");
            const std::string picked = folder + "/picked";
            fs::create_directories(picked);
            std::string block(10 * 1024 * 1024, '\0');
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<char>((i * 2654435761u) >> 13);
            std::vector<std::string> files;
            for (int i = 0; i < 20; ++i) {
                files.push_back(picked + "/anlage-" + std::to_string(i) + ".bin");
                std::ofstream(files.back(), std::ios::binary).write(block.data(), static_cast<std::streamsize>(block.size()));
            }
            const double bytes = 20.0 * static_cast<double>(block.size());
            // openssl speed runs in every round, next to both copies: on a shared machine its
            // figure moves as much as theirs.
            bool gcmOk = true;
            std::vector<double> ours, peer, durable;
            const std::string durableFolder = folder + "/durable";
            bool durableOk = true;
            for (int round = 0; round < std::min(GComposeBenchRounds, 3); ++round) {
                compose.BeginNew(account.Id);
                context.FComposeService->SaveDraft(compose.Message());
                compose.AddAttachmentFiles(files);
                auto copyOurs = [&] {
                    ours.push_back(ComposeBenchMs([&] { compose.StoreAttachmentFiles(); }));
                    fs::remove_all(compose.MessageAttachmentFolder());
                };
                auto copyPeer = [&] {
                    fs::create_directories(durableFolder);
                    durable.push_back(ComposeBenchMs([&] { durableOk = OpenSslDurableCopy(files, durableFolder) && durableOk; }));
                    fs::remove_all(durableFolder);
                };
                if (round % 2 == 0) {
                    copyOurs();
                    copyPeer();
                } else {
                    copyPeer();
                    copyOurs();
                }
                const double gcm = OpenSslGcmBytesPerSecond();
                gcmOk = gcmOk && gcm > 0;
                peer.push_back(gcm > 0 ? bytes / gcm * 1000.0 : 1.0);
            }
            ComposeBenchReport("StoreAttachmentFiles, 20 x 10 MB, protected", ours, peer, 3.0);
            std::printf("  peer: openssl speed, encryption alone, nothing written\n");
            ComposeBenchReport("  against the floor (OpenSSL GCM, fsynced)", ours, durable, 1.5);
            std::printf("  the floor: libcrypto's AES-256-GCM of the same files written durably as the copy writes them%s\n",
                durableOk ? "" : " (A STEP FAILED)");
            if (!durableOk)
                result = 1;
            // The disk's share: the same bytes written plainly, each file flushed (fsync) as
            // the protected copy flushes it, one after the other and side by side as the copy
            // writes them (the disk's own floor for a durable copy).
            std::vector<double> flushed, flushedSideBySide;
            const std::string plain = folder + "/plain";
            fs::create_directories(plain);
            auto writePlain = [&](size_t AWorkers) {
                std::atomic<size_t> next { 0 };
                auto work = [&] {
                    for (size_t i = next++; i < 20; i = next++) {
                        const std::string name = plain + "/" + std::to_string(i) + ".bin";
                        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                        if (fd < 0)
                            continue;
                        for (size_t at = 0; at < block.size();) {
                            const ssize_t done = ::write(fd, block.data() + at, block.size() - at);
                            if (done <= 0)
                                break;
                            at += static_cast<size_t>(done);
                        }
                        ::fsync(fd);
                        ::close(fd);
                    }
                };
                std::vector<std::thread> threads;
                for (size_t i = 1; i < AWorkers; ++i)
                    threads.emplace_back(work);
                work();
                for (std::thread& thread : threads)
                    thread.join();
            };
            cpu_set_t cpus;
            CPU_ZERO(&cpus);
            const int usable = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
            const size_t workers = std::min<size_t>(static_cast<size_t>(std::max(usable, 1)) * 2, 8);
            for (int round = 0; round < std::min(GComposeBenchRounds, 3); ++round) {
                for (int pass = 0; pass < 2; ++pass) {
                    const bool sideBySide = (round + pass) % 2 == 1;
                    (sideBySide ? flushedSideBySide : flushed).push_back(ComposeBenchMs([&] { writePlain(sideBySide ? workers : 1); }));
                    fs::remove_all(plain);
                    fs::create_directories(plain);
                }
            }
            std::printf("  the disk alone: the same bytes written plainly, one file after the other, each fsynced %.2f ms (%.2f x openssl speed)\n",
                ComposeBenchMedian(flushed), ComposeBenchMedian(flushed) / ComposeBenchMedian(peer));
            std::printf("    and %zu side by side as the copy writes them, each fsynced %.2f ms (%.2f x openssl speed; ours %.2f x this)\n",
                workers, ComposeBenchMedian(flushedSideBySide), ComposeBenchMedian(flushedSideBySide) / ComposeBenchMedian(peer),
                ComposeBenchMedian(ours) / ComposeBenchMedian(flushedSideBySide));
            if (!gcmOk) {
                std::printf("openssl speed gave no figure\n");
                result = 1;
            }
        }
        context.CancelBackgroundWork();
    }
    std::error_code error;
    fs::remove_all(folder, error);
    return result;
}
