// Remote-image consents at scale: a consent file of 200,000 messages (each with two
// cached image URLs, as the viewer writes them), then the first look-up (which reads the
// file), further look-ups, grants of new consents, re-grants and revocations (all
// appended), and a whole rewrite of the file in one pass (a policy change; the same
// rewrite leaves the stale lines out once they outnumber the live ones). Prints the
// medians beside the goal of 50 ms per grant, revocation and look-up.
//
//   RemoteImageConsentBench [--consents=N] [--rounds=N]

#include "Core/Base64.h"
#include "Core/DateTime.h"
#include "HtmlViewer/MailPrep/RemoteImageConsent.h"
#include "HtmlViewer/Resources/PersistentImageCache.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Velmora::Core::TDateTime;

namespace {

// Builds a consent file and an image cache in a private temporary folder, then times the consent
// functions against them one phase at a time. The phases share that file, so their order matters:
// the first look-up runs before the loops, and the later phases work on what the earlier ones
// left. Each timed call adds one sample in milliseconds to its phase's list, and the medians are
// printed at the end. A failed check ends the run with exit code 1.
constexpr double GoalMs = 50.0;

// The index appears in hex and again in decimal, so different indexes give different ids: 255
// becomes 000000ff-0000-4000-8000-000000000255. The 36 characters and the terminator fit the
// buffer.
std::string MessageId(int AIndex)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012d", AIndex, AIndex);
    return text;
}

// A floating-point duration keeps the fractions of a millisecond that an integer one would cut
// off.
double Ms(std::chrono::steady_clock::duration ADuration)
{
    return std::chrono::duration<double, std::milli>(ADuration).count();
}

// Sorts its own copy, so the caller's samples keep their order. 21 samples give the one at index
// 10; an even count gives the upper of the two middle ones, and an empty list gives 0.
double Median(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues.empty() ? 0 : AValues[AValues.size() / 2];
}

void Print(const char* AName, double AMs)
{
    std::printf("%-44s %10.3f ms   goal < %.0f ms   %s\n", AName, AMs, GoalMs, AMs < GoalMs ? "met" : "MISSED");
}

}

int main(int argc, char** argv)
{
    int consents = 200000;
    int rounds = 21;
    for (int i = 1; i < argc; ++i) {
        // 11 and 9 are the lengths of the two prefixes, so atoi starts right at the number.
        if (std::strncmp(argv[i], "--consents=", 11) == 0)
            consents = std::atoi(argv[i] + 11);
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::atoi(argv[i] + 9);
    }
    // The process id keeps parallel runs apart, and a folder left under the same id is cleared
    // first.
    const fs::path folder = fs::temp_directory_path() / ("velmora-consent-bench-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "profile");
    // The cache must point into the bench folder before the images below are stored.
    HtmlViewer::ConfigurePersistentImageCache((folder / "images").string(), 30);
    const std::vector<std::string> urls = { "https://img.bench.test/logo.png", "https://img.bench.test/banner.png" };
    for (const std::string& url : urls)
        HtmlViewer::StorePersistentImage(url, url, "image/png", "png");
    const std::string store = (folder / "profile" / "profile.vmp").string();

    // The file as the viewer leaves it after that many grants.
    const TDateTime granted = TDateTime::Now().AddHours(-1);
    const std::string stamp = granted.ToIso8601();
    // Encoding hides the line break between the two URLs, so the value stays on one line of the
    // file.
    const std::string resources = Velmora::Core::Base64Encode(urls[0] + "\n" + urls[1]);
    {
        std::string text = "[RemoteImagePolicy]\nBlockAutomaticDownloads=1\n[RemoteImageConsent]\n";
        for (int i = 0; i < consents; ++i) {
            const std::string id = MessageId(i);
            text += id + ".resources=" + resources + "\n" + id + "=" + stamp + "\n";
        }
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the first look-up.
        std::ofstream(folder / "profile" / HtmlViewer::RemoteImageConsentFileName, std::ios::binary) << text;
        std::printf("consent file: %d consents, %.1f MB\n", consents, static_cast<double>(text.size()) / 1e6);
    }

    // One fixed time serves all look-ups and grants; it is about an hour after the stamp in the
    // file.
    const TDateTime now = TDateTime::Now();
    auto start = std::chrono::steady_clock::now();
    const bool first = HtmlViewer::HasRemoteImageConsentAt(store, MessageId(consents / 2), now);
    std::printf("%-44s %10.3f ms   (on the render worker, never the UI thread)\n", "first look-up (reads the file)",
        Ms(std::chrono::steady_clock::now() - start));

    std::vector<double> lookups, grants, regrants;
    for (int round = 0; round < rounds; ++round) {
        start = std::chrono::steady_clock::now();
        // The prime step scatters the look-ups over the file: round 1 asks for 7919, round 20 for
        // 158380, and with 200,000 consents round 26 wraps to 5894.
        const bool found = HtmlViewer::HasRemoteImageConsentAt(store, MessageId((round * 7919) % consents), now);
        lookups.push_back(Ms(std::chrono::steady_clock::now() - start));
        start = std::chrono::steady_clock::now();
        // Indexes from consents upwards are not in the generated file, so each of these grants is
        // new.
        const bool appended = HtmlViewer::GrantRemoteImageConsentAt(store, MessageId(consents + round), urls, now);
        grants.push_back(Ms(std::chrono::steady_clock::now() - start));
        if (!found || !appended || !first) {
            std::fprintf(stderr, "a look-up or grant failed in round %d\n", round);
            return 1;
        }
    }
    std::vector<double> revocations;
    for (int round = 0; round < rounds; ++round) {
        start = std::chrono::steady_clock::now();
        // Indexes from 0 upwards are already in the file, which makes this a re-grant.
        HtmlViewer::GrantRemoteImageConsentAt(store, MessageId(round), urls, now);
        regrants.push_back(Ms(std::chrono::steady_clock::now() - start));
    }
    for (int round = 0; round < rounds; ++round) {
        start = std::chrono::steady_clock::now();
        // Revokes from the last generated consent backwards. With the default sizes that is 199999
        // down to 199979, clear of both the re-granted and the newly granted ids.
        HtmlViewer::RevokeRemoteImageConsent(store, MessageId(consents - 1 - round));
        revocations.push_back(Ms(std::chrono::steady_clock::now() - start));
        // Checked after the clock has stopped, so the look-up does not count towards the
        // revocation.
        if (HtmlViewer::HasRemoteImageConsentAt(store, MessageId(consents - 1 - round), now)) {
            std::fprintf(stderr, "a revocation failed in round %d\n", round);
            return 1;
        }
    }
    // A whole rewrite, rare: fewer rounds.
    std::vector<double> rewrites;
    // The default 21 rounds give 4 rewrites, and there are never fewer than 3.
    for (int round = 0; round < std::max(3, rounds / 5); ++round) {
        HtmlViewer::TRemoteImagePolicyFlags flags;
        // The flag flips each round, so every pass writes a policy different from the one before.
        flags.PermitTrustedSenders = round % 2 == 0;
        start = std::chrono::steady_clock::now();
        HtmlViewer::WriteRemoteImagePolicyFlags(store, flags);
        rewrites.push_back(Ms(std::chrono::steady_clock::now() - start));
    }
    Print("look-up, median", Median(lookups));
    Print("grant of a new consent (appended), median", Median(grants));
    Print("re-grant of a consent (appended), median", Median(regrants));
    Print("revocation (appended), median", Median(revocations));
    std::printf("%-44s %10.3f ms   (rare: a policy change, or once stale lines outnumber live ones)\n",
        "whole rewrite of the file, median", Median(rewrites));

    // The cache is pointed away from the bench folder before that folder is deleted.
    HtmlViewer::ConfigurePersistentImageCache("", 21);
    fs::remove_all(folder);
    return 0;
}
