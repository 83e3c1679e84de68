// The compose window's reply self-test as a performance job: a reply to the synthetic
// 147,000-character message opened, 292 characters typed, Enter, the character after it
// and two more Enters, every limit of the self-test checked; in the same run the same
// 292 characters typed into a plain QTextEdit holding the same quote (the peer). Goal:
// every limit holds and the 95th percentile of our dispatch time is at most 4 times the
// peer's. Each round prints the self-test's figures and the two percentiles.
//
// The store lives in a temporary data root with its keys in a private gnome-keyring.
//
//   cmake --preset release && cmake --build build-release -j5 --target ReplySmokeBench
//   QT_QPA_PLATFORM=offscreen taskset -c 2,3 build-release/bin/ReplySmokeBench [--rounds=N]

#include "../tests/Infrastructure/Storage/SecretServiceSession.h"

#include "Core/Ids.h"
#include "Domain/MailEntities.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Compose/ReplySelfTestRules.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextCursor>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTextEdit>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace Velmora;
namespace fs = std::filesystem;

namespace {

int GReplyBenchRounds = 3;

constexpr const char* ReplyBenchText =
    "Reply Performance Smoke mit vielen Leerzeichen fuer einen langen Antworttext. Dieser Text prueft mehrere automatische "
    "Zeilenumbrueche im echten Verfassenfenster. Die Eingabe muss vom ersten bis zum letzten Zeichen direkt sichtbar bleiben "
    "und darf mit wachsendem Absatz nicht langsamer werden.";

std::string ReplyBenchQuote()
{
    std::string html;
    for (int i = 0; i < 1500; ++i)
        html += "<p><span>Quoted message content for performance regression testing and normal wrapping.</span></p>";
    return html;
}

// The peer: each character as a key press into a QTextEdit, then the events it queued.
std::vector<int64_t> ReplyBenchPeerDispatchUs(const QString& AQuote)
{
    QTextEdit edit;
    edit.resize(760, 420);
    edit.setHtml(AQuote);
    edit.show();
    edit.setFocus();
    QCoreApplication::processEvents();
    edit.moveCursor(QTextCursor::Start);
    std::vector<int64_t> samples;
    for (const QChar character : QString::fromUtf8(ReplyBenchText)) {
        const int key = character == QLatin1Char(' ') ? Qt::Key_Space : character.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(character));
        const auto start = std::chrono::steady_clock::now();
        QApplication::sendEvent(edit.viewport(), &press);
        samples.push_back(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
    return samples;
}

}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--rounds=", 0) == 0)
            GReplyBenchRounds = std::max(1, std::atoi(argument.c_str() + 9));
    }
    QApplication app(argc, argv);
    const std::string folder = (fs::temp_directory_path() / ("velmora-reply-bench-" + Core::NewEntityId())).string();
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
        account.DisplayName = "Reply smoke account";
        account.EmailAddress = "reply.smoke@smoke.example.test";
        account.Provider = "imap";
        account.IsDefault = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        context.FAccountRepository->SaveAccount(account, settings);
        context.FAccountRepository->EnsureStandardFolders(account.Id);
        Domain::TMailMessage original;
        original.AccountId = account.Id;
        original.ConversationId = Core::NewEntityId();
        original.FromName = "Reply Performance Smoke";
        original.FromAddress = "reply.performance@smoke.example.test";
        original.ToAddresses = account.EmailAddress;
        original.Subject = "Large native editor reply";
        original.BodyKind = Domain::mbkHtml;
        original.SentUtc = Core::TDateTime::Now();
        original.BodyHtml = ReplyBenchQuote();
        original.BodyText = std::string(original.BodyHtml.size(), 'x');
        std::printf("ReplySmokeBench: %d rounds\n", GReplyBenchRounds);
        for (int round = 0; round < GReplyBenchRounds; ++round) {
            UI::TVelComposeForm form;
            form.FRestorePlacementOnShow = false;
            form.Bind(&context);
            std::string details;
            const bool passed = form.RunReplyPerformanceSmoke(original, UI::ReplyLoadLimitMs, details);
            const int64_t ours = UI::NearestRankPercentile95(form.FLastReplySmokeDispatchUs);
            const int64_t peer = UI::NearestRankPercentile95(ReplyBenchPeerDispatchUs(QString::fromStdString(original.BodyHtml)));
            const double ratio = peer > 0 ? static_cast<double>(ours) / static_cast<double>(peer) : 0.0;
            std::printf("round %d: %s: %s\n", round + 1, passed ? "PASS" : "FAIL", details.substr(0, 700).c_str());
            std::printf("round %d: dispatch p95 %lld us  peer QTextEdit p95 %lld us  ratio %.2f  (goal <= 4)\n", round + 1,
                static_cast<long long>(ours), static_cast<long long>(peer), ratio);
            std::fflush(stdout);
            if (!passed)
                result = 1;
            form.Unbind();
        }
    }
    fs::remove_all(folder);
    return result;
}
