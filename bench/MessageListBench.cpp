// The message list with 100,000 messages against a bare QListView over the same rows, in
// one run: painting after scrolling one page, taking a changed snapshot over (sort,
// groups, display texts) against resetting a QStringListModel, and the memory per row.
// Goals: a page repaint under 8 ms, a snapshot under 50 ms, at most twice the peer.

#include "HtmlViewer/Text/QtTextBackend.h"
#include "UI/Views/DeferredRelease.h"
#include "UI/Views/MessageList.h"

#include <QtCore/QStringListModel>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace Velmora;
using Clock = std::chrono::steady_clock;

constexpr int RowCount = 100'000;

template <typename TWork>
double MedianMs(int ARuns, TWork AWork)
{
    AWork();
    std::vector<double> times;
    for (int i = 0; i < ARuns; ++i) {
        const auto start = Clock::now();
        AWork();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

std::vector<Domain::TMailMessage> Messages(int ACount)
{
    static const char* const senders[] = { "Katrin Müller", "Jörg Weißenborn", "Deutsche Bahn", "Team-Support",
        "Anna Łukasiewicz", "Björn Østergaard", "Finanzamt Köln-Altstadt", "Sabine Größer" };
    static const char* const subjects[] = { "Abschlagszahlung für Dezember", "Re: Grundriss Obergeschoss – Änderungen",
        "Ihre Reiseverbindung Köln Hbf → München Hbf", "Ihr Ticket wurde beantwortet", "Protokoll der Sitzung",
        "Übergabe Projekt „Kühlhaus Nord“" };
    std::vector<Domain::TMailMessage> messages;
    messages.reserve(static_cast<size_t>(ACount));
    const Core::TDateTime now = Core::TDateTime::Now();
    for (int i = 0; i < ACount; ++i) {
        Domain::TMailMessage message;
        char id[40];
        std::snprintf(id, sizeof id, "6a1f0c2e-0000-4000-8000-%012d", i);
        message.Id = id;
        message.ConversationId = message.Id;
        message.FromName = senders[i % 8];
        message.FromAddress = "absender" + std::to_string(i % 97) + "@example.org";
        message.Subject = std::string(subjects[i % 6]) + " " + std::to_string(i);
        message.Preview = "Sehr geehrte Damen und Herren, anbei erhalten Sie die Unterlagen zu Vorgang "
            + std::to_string(i) + ". Mit freundlichen Grüßen";
        message.ReceivedUtc = now.AddMinutes(-7 * i);
        message.IsRead = i % 5 != 0;
        message.HasAttachments = i % 3 == 0;
        message.SummarySizeBytes = 2048 + (i % 1000) * 997;
        messages.push_back(std::move(message));
    }
    return messages;
}

}

int main(int argc, char** argv)
{
    HtmlViewer::UsePinnedFontConfiguration();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    HtmlViewer::InstallQtTextBackend();

    const long before = ResidentKiB();
    const std::vector<Domain::TMailMessage> messages = Messages(RowCount);
    const long withRecords = ResidentKiB();

    UI::TVelmoraMessageList list;
    list.resize(900, 700);
    list.SetViewMode(UI::mvmSingle);
    list.ApplySnapshot(messages, {}, true, {});
    list.Model().EnsureRows();
    const long withList = ResidentKiB();

    QImage ourImage(900, 700, QImage::Format_ARGB32_Premultiplied);
    const float page = list.Model().ViewportContentHeight();
    float offset = 0;
    const double ourPage = MedianMs(60, [&] {
        offset += page;
        if (offset > list.Model().MaxScrollOffset())
            offset = 0;
        list.Model().ScrollTo(offset);
        list.render(&ourImage);
    });

    // A changed snapshot (one subject differs) is taken over whole: sort, groups, texts.
    // The copy the host hands over is made before the clock starts.
    std::vector<Domain::TMailMessage> changed = messages;
    std::vector<double> snapshotTimes;
    for (int run = 0; run < 9; ++run) {
        changed[RowCount / 2].Subject = run % 2 == 0 ? "geändert" : "wieder geändert";
        std::vector<Domain::TMailMessage> snapshot = changed;
        const auto start = Clock::now();
        list.ApplySnapshot(std::move(snapshot), {}, true, {});
        list.Model().EnsureRows();
        snapshotTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // The old snapshot is freed on the release thread; let it finish before the next run.
        UI::WaitForBackgroundReleases();
    }
    std::sort(snapshotTimes.begin(), snapshotTimes.end());
    const double ourSnapshot = snapshotTimes[snapshotTimes.size() / 2];
    // Where a snapshot's time goes.
    const double displayTexts = MedianMs(5, [&] { list.Model().RebuildDisplayTexts(); });
    const double rowBuild = MedianMs(5, [&] {
        list.Model().MarkRowsDirty();
        list.Model().EnsureRows();
    });
    std::vector<double> equalTimes;
    for (int run = 0; run < 5; ++run) {
        std::vector<Domain::TMailMessage> snapshot = changed;
        const auto start = Clock::now();
        list.ApplySnapshot(std::move(snapshot), {}, true, {});
        equalTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(equalTimes.begin(), equalTimes.end());
    const double ourEqual = equalTimes[equalTimes.size() / 2];
    UI::WaitForBackgroundReleases();
    // New mail: one message more at the top moves every index, so the rows are built anew.
    std::vector<double> insertTimes;
    for (int run = 0; run < 5; ++run) {
        std::vector<Domain::TMailMessage> snapshot;
        snapshot.reserve(changed.size() + 1);
        Domain::TMailMessage arrived = changed.front();
        arrived.Id = "6a1f0c2e-0000-4000-9000-" + std::to_string(100000000000 + run);
        arrived.ReceivedUtc = arrived.ReceivedUtc.AddMinutes(1 + run);
        snapshot.push_back(arrived);
        snapshot.insert(snapshot.end(), changed.begin(), changed.end());
        const auto start = Clock::now();
        list.ApplySnapshot(std::move(snapshot), {}, true, {});
        list.Model().EnsureRows();
        insertTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        UI::WaitForBackgroundReleases();
    }
    std::sort(insertTimes.begin(), insertTimes.end());
    const double ourInsert = insertTimes[insertTimes.size() / 2];

    // The peer: a QListView over a QStringListModel of the same rows.
    QStringList rows;
    rows.reserve(RowCount);
    for (const auto& message : messages)
        rows << QString::fromStdString(message.FromName + " — " + message.Subject);
    QStringListModel model;
    model.setStringList(rows);
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(900, 700);
    view.doItemsLayout();
    QImage peerImage(900, 700, QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = view.verticalScrollBar();
    const double peerPage = MedianMs(60, [&] {
        int value = bar->value() + bar->pageStep();
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        view.render(&peerImage);
    });
    bool peerFlip = false;
    const double peerSnapshot = MedianMs(8, [&] {
        peerFlip = !peerFlip;
        rows[RowCount / 2] = peerFlip ? "geändert" : "wieder geändert";
        model.setStringList(rows);
        view.doItemsLayout();
    });

    std::printf("MessageListBench: %d messages, 900 x 700 px\n", RowCount);
    std::printf("  page repaint      list %8.2f ms   QListView %8.2f ms   ratio %6.2f x (goal < 8 ms)\n", ourPage,
        peerPage, ourPage / peerPage);
    std::printf("  changed snapshot  list %8.2f ms   QListView %8.2f ms   ratio %6.2f x (goal < 50 ms)\n",
        ourSnapshot, peerSnapshot, ourSnapshot / peerSnapshot);
    std::printf("  equal snapshot    list %8.2f ms (goal < 20 ms)\n", ourEqual);
    std::printf("  new message on top list %8.2f ms   QListView %8.2f ms   ratio %6.2f x (rows built anew)\n", ourInsert,
        peerSnapshot, ourInsert / peerSnapshot);
    std::printf("  of a snapshot     display texts %.2f ms, row build %.2f ms\n", displayTexts, rowBuild);
    std::printf("  memory            records %ld KiB, list %ld KiB (%.0f bytes per row)\n", withRecords - before,
        withList - withRecords, (withList - withRecords) * 1024.0 / RowCount);
    return 0;
}
