// The message list with 100,000 messages against a bare QListView over the same rows, in
// one run and in turns: painting after scrolling one page; taking over a snapshot with one
// changed message, an unchanged one, one with a new message on top and one with a message
// removed, each against handing the QListView's model the same records (a model reset);
// new mail on top and a removal again from a host that hands over the digests it made when
// it made or changed each record; the mail window's own road, whose records are the list's:
// a reload with new mail on top (with the digests its loading thread makes), a row removed
// and a read mark, against a host that keeps its records for a QListView and edits them
// itself; and the memory per row. Both sides get the same input the same
// way: the host's records, moved in or read in place, and both leave freeing the replaced
// records out of the time.
// Goals: a page repaint under 8 ms, a snapshot under 50 ms, at most twice the peer. Run it
// on two cores: taskset -c 2,3 build-release/bin/MessageListBench

#include "HtmlViewer/Text/QtTextBackend.h"
#include "UI/Views/DeferredRelease.h"
#include "UI/Views/MessageList.h"

#include <QtCore/QAbstractListModel>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VELMORA_BENCH_CALLGRIND 1
#endif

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

// Under callgrind (valgrind --tool=callgrind --collect-atstart=no) the timed work of the
// mail window's cases is counted alone and dumped under the side's and case's name, so both
// sides' instructions can be compared: CountBegin where the clock starts, CountEnd where it
// stops. Without valgrind both cost nothing.
void CountBegin()
{
#ifdef VELMORA_BENCH_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
#endif
}

void CountEnd([[maybe_unused]] const char* AName)
{
#ifdef VELMORA_BENCH_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(AName);
#endif
}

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

// Medians of two measurements taken in turns, so both see the same load.
template <typename TOurs, typename TPeer>
std::pair<double, double> Alternate(int ARuns, TOurs AOurs, TPeer APeer)
{
    AOurs();
    APeer();
    std::vector<double> ours;
    std::vector<double> peer;
    for (int i = 0; i < ARuns; ++i) {
        ours.push_back(AOurs());
        peer.push_back(APeer());
    }
    std::sort(ours.begin(), ours.end());
    std::sort(peer.begin(), peer.end());
    return { ours[ours.size() / 2], peer[peer.size() / 2] };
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

// The peer's model: a bare list model over the host's records, as a host of a QListView
// would write one. Each snapshot replaces the records whole (a model reset); a row's text
// is made when the view asks for it.
class TPeerModel : public QAbstractListModel {
public:
    // Takes the records over; the replaced ones are handed back to be freed later.
    std::vector<Domain::TMailMessage> TakeRecords(std::vector<Domain::TMailMessage>&& ARecords)
    {
        beginResetModel();
        std::swap(FOwned, ARecords);
        FRecords = &FOwned;
        endResetModel();
        return std::move(ARecords);
    }
    // Reads the host's records in place.
    std::vector<Domain::TMailMessage> ShowRecords(const std::vector<Domain::TMailMessage>& ARecords)
    {
        beginResetModel();
        std::vector<Domain::TMailMessage> replaced = std::move(FOwned);
        FOwned.clear();
        FRecords = &ARecords;
        endResetModel();
        return replaced;
    }
    const std::vector<Domain::TMailMessage>& Records() const { return *FRecords; }
    // The host changed one record in place.
    void RecordChanged(int ARow) { emit dataChanged(index(ARow), index(ARow)); }
    int rowCount(const QModelIndex& AParent) const override
    {
        return AParent.isValid() ? 0 : static_cast<int>(FRecords->size());
    }
    QVariant data(const QModelIndex& AIndex, int ARole) const override
    {
        if (ARole != Qt::DisplayRole || !AIndex.isValid())
            return {};
        const auto& message = (*FRecords)[static_cast<size_t>(AIndex.row())];
        return QString::fromStdString(message.FromName + " — " + message.Subject);
    }

private:
    std::vector<Domain::TMailMessage> FOwned;
    const std::vector<Domain::TMailMessage>* FRecords = &FOwned;
};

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

    // The peer: a QListView over a bare model of the same records, given each snapshot the
    // way the list is given it.
    TPeerModel model;
    model.TakeRecords(std::vector<Domain::TMailMessage>(messages));
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(900, 700);
    view.doItemsLayout();
    auto peerTake = [&](std::vector<Domain::TMailMessage> ASnapshot) {
        const auto start = Clock::now();
        std::vector<Domain::TMailMessage> replaced = model.TakeRecords(std::move(ASnapshot));
        view.doItemsLayout();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return ms;
    };
    auto peerShow = [&](const std::vector<Domain::TMailMessage>& ARecords) {
        const auto start = Clock::now();
        std::vector<Domain::TMailMessage> replaced = model.ShowRecords(ARecords);
        view.doItemsLayout();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return ms;
    };
    // Both sides hold the same rows after each case.
    int mismatches = 0;
    auto check = [&](const char* ACase) {
        const auto& ours = list.Model().Messages();
        const auto& theirs = model.Records();
        bool same = ours.size() == theirs.size() && model.rowCount({}) == static_cast<int>(ours.size());
        for (size_t i = 0; same && i < ours.size(); ++i)
            same = ours[i].Id == theirs[i].Id && ours[i].Subject == theirs[i].Subject;
        if (!same) {
            std::printf("  %s: the list and the peer hold different rows\n", ACase);
            ++mismatches;
        }
    };

    // Each measurement alternates one run of the list with one of the peer.
    QImage ourImage(900, 700, QImage::Format_ARGB32_Premultiplied);
    QImage peerImage(900, 700, QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = view.verticalScrollBar();
    const float page = list.Model().ViewportContentHeight();
    float offset = 0;
    const auto [ourPage, peerPage] = Alternate(
        60,
        [&] {
            offset += page;
            if (offset > list.Model().MaxScrollOffset())
                offset = 0;
            const auto start = Clock::now();
            list.Model().ScrollTo(offset);
            list.render(&ourImage);
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        },
        [&] {
            int value = bar->value() + bar->pageStep();
            if (value > bar->maximum())
                value = 0;
            const auto start = Clock::now();
            bar->setValue(value);
            view.render(&peerImage);
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        });

    // The copy the host hands over is made before the clock starts; the old snapshot is
    // freed on the release thread, which finishes before the next run.
    std::vector<Domain::TMailMessage> current = messages;
    auto ourTake = [&](std::vector<Domain::TMailMessage> ASnapshot) {
        const auto start = Clock::now();
        list.ApplySnapshot(std::move(ASnapshot), {}, true, {});
        list.Model().EnsureRows();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        UI::WaitForBackgroundReleases();
        return ms;
    };
    // A changed snapshot: one subject differs.
    int flip = 0;
    const auto [ourChanged, peerChanged] = Alternate(
        9,
        [&] {
            current[RowCount / 2].Subject = ++flip % 2 == 0 ? "geändert" : "wieder geändert";
            return ourTake(current);
        },
        [&] { return peerTake(current); });
    check("changed snapshot");
    // An unchanged snapshot: the same records again.
    const size_t buildsBefore = list.Model().RowBuildCount();
    const auto [ourEqual, peerEqual] = Alternate(9, [&] { return ourTake(current); }, [&] { return peerTake(current); });
    check("equal snapshot");
    // The same from the host's own records, which the list copies only as far as it takes
    // them over (the mail frame keeps its copy of the folder view).
    auto ourTakeShared = [&] {
        const auto start = Clock::now();
        list.ApplySnapshot(current, {}, true, {});
        list.Model().EnsureRows();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        UI::WaitForBackgroundReleases();
        return ms;
    };
    const auto [ourEqualShared, peerEqualShared] = Alternate(9, ourTakeShared, [&] { return peerShow(current); });
    check("equal, host's copy");
    const auto [ourChangedShared, peerChangedShared] = Alternate(
        9,
        [&] {
            current[RowCount / 3].Subject = ++flip % 2 == 0 ? "geändert" : "wieder geändert";
            return ourTakeShared();
        },
        [&] { return peerShow(current); });
    check("changed, host's copy");
    // New mail: one message more on top shifts every position.
    int arrivedCount = 0;
    const auto arrive = [&] {
        Domain::TMailMessage arrived = current.front();
        arrived.Id = "6a1f0c2e-0000-4000-9000-" + std::to_string(100000000000 + ++arrivedCount);
        arrived.Subject = "Neu " + std::to_string(arrivedCount);
        arrived.ReceivedUtc = arrived.ReceivedUtc.AddMinutes(1);
        current.insert(current.begin(), arrived);
    };
    const auto [ourInsert, peerInsert] = Alternate(
        7,
        [&] {
            arrive();
            return ourTake(current);
        },
        [&] { return peerTake(current); });
    check("new message on top");
    // Messages moved away: the one on top is removed again.
    const auto [ourRemove, peerRemove] = Alternate(
        7,
        [&] {
            current.erase(current.begin());
            return ourTake(current);
        },
        [&] { return peerTake(current); });
    check("message removed");
    // The same from a host that makes a record's digest when it makes or changes the record
    // and hands the digests over with the records (the mail window's loading thread does):
    // the list compares the digests and does not read the records.
    std::vector<uint64_t> currentDigests;
    for (const auto& message : current)
        currentDigests.push_back(UI::MessageListDigest(message, message.SummaryCategoryText));
    auto ourTakeDigested = [&](std::vector<Domain::TMailMessage> ASnapshot, std::vector<uint64_t> ADigests) {
        const auto start = Clock::now();
        list.ApplyDigestedSnapshot(std::move(ASnapshot), std::move(ADigests), true, {});
        list.Model().EnsureRows();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        UI::WaitForBackgroundReleases();
        return ms;
    };
    const size_t digestedBefore = list.Model().DigestedRecordCount();
    const auto [ourInsertDigested, peerInsertDigested] = Alternate(
        7,
        [&] {
            arrive();
            currentDigests.insert(currentDigests.begin(), UI::MessageListDigest(current.front(), current.front().SummaryCategoryText));
            return ourTakeDigested(current, currentDigests);
        },
        [&] { return peerTake(current); });
    check("new on top, digests");
    const auto [ourRemoveDigested, peerRemoveDigested] = Alternate(
        7,
        [&] {
            current.erase(current.begin());
            currentDigests.erase(currentDigests.begin());
            return ourTakeDigested(current, currentDigests);
        },
        [&] { return peerTake(current); });
    check("removed, digests");
    const size_t digestedRecords = list.Model().DigestedRecordCount() - digestedBefore;
    // The mail window's road: it keeps no copy of the folder view, the list's records are
    // its own. A reload hands the loaded records over with their digests (both are made
    // before the clock starts, as the loader's thread makes them); a removal and a read mark
    // find the row by id in the window's records and edit them through the list. The peer's
    // host keeps its records for the QListView, takes the loaded ones over, finds the row the
    // same way and edits its vector itself, then resets the model or reports the changed row.
    std::vector<Domain::TMailMessage> peerHost = current;
    model.ShowRecords(peerHost);
    view.doItemsLayout();
    const auto findRows = [](const std::vector<Domain::TMailMessage>& ARecords, const std::string& AId) {
        std::vector<int32_t> rows;
        for (size_t i = 0; i < ARecords.size(); ++i)
            if (ARecords[i].Id == AId)
                rows.push_back(static_cast<int32_t>(i));
        return rows;
    };
    const auto [ourInsertWindow, peerInsertWindow] = Alternate(
        7,
        [&] {
            arrive();
            std::vector<Domain::TMailMessage> loaded = current;
            std::vector<uint64_t> loadedDigests;
            loadedDigests.reserve(loaded.size());
            for (const auto& message : loaded)
                loadedDigests.push_back(UI::MessageListDigest(message, message.SummaryCategoryText));
            const auto start = Clock::now();
            CountBegin();
            list.ApplyDigestedSnapshot(std::move(loaded), std::move(loadedDigests), false, {});
            list.Model().EnsureRows();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            CountEnd("reload list");
            UI::WaitForBackgroundReleases();
            return ms;
        },
        [&] {
            std::vector<Domain::TMailMessage> loaded = current;
            const auto start = Clock::now();
            CountBegin();
            std::swap(peerHost, loaded);
            model.ShowRecords(peerHost);
            view.doItemsLayout();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            CountEnd("reload peer");
            return ms;
        });
    check("new on top, window's road");
    const auto [ourRemoveWindow, peerRemoveWindow] = Alternate(
        7,
        [&] {
            const std::string id = current.front().Id;
            current.erase(current.begin());
            const auto start = Clock::now();
            CountBegin();
            std::vector<int32_t> rows = findRows(list.Model().Messages(), id);
            Domain::TMailMessage selected;
            const Core::TEntityId keep = list.Model().TryGetSelectedMessage(selected) ? selected.Id : Core::TEntityId {};
            list.Model().RemoveMessages(std::move(rows), false, keep);
            list.Model().EnsureRows();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            CountEnd("remove list");
            UI::WaitForBackgroundReleases();
            return ms;
        },
        [&] {
            const std::string id = peerHost.front().Id;
            const auto start = Clock::now();
            CountBegin();
            const std::vector<int32_t> rows = findRows(peerHost, id);
            for (auto row = rows.rbegin(); row != rows.rend(); ++row)
                peerHost.erase(peerHost.begin() + *row);
            model.ShowRecords(peerHost);
            view.doItemsLayout();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            CountEnd("remove peer");
            return ms;
        });
    check("removed, window's road");
    const std::string markedId = current[RowCount / 2].Id;
    const auto [ourReadWindow, peerReadWindow] = Alternate(
        9,
        [&] {
            const auto start = Clock::now();
            CountBegin();
            for (int32_t row : findRows(list.Model().Messages(), markedId))
                list.Model().SetMessageRead(row, !list.Model().Messages()[static_cast<size_t>(row)].IsRead);
            list.Model().EnsureRows();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            CountEnd("read list");
            return ms;
        },
        [&] {
            const auto start = Clock::now();
            CountBegin();
            for (int32_t row : findRows(peerHost, markedId)) {
                peerHost[static_cast<size_t>(row)].IsRead = !peerHost[static_cast<size_t>(row)].IsRead;
                model.RecordChanged(row);
            }
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            CountEnd("read peer");
            return ms;
        });
    {
        // Both marked the message as often.
        const auto& ours = list.Model().Messages();
        const auto& theirs = model.Records();
        bool same = ours.size() == theirs.size();
        for (size_t i = 0; same && i < ours.size(); ++i)
            same = ours[i].Id == theirs[i].Id && ours[i].IsRead == theirs[i].IsRead;
        if (!same) {
            std::printf("  read mark, window's road: the list and the peer hold different read states\n");
            ++mismatches;
        }
    }
    const size_t fullBuilds = list.Model().RowBuildCount() - buildsBefore;
    // Where a snapshot's time goes.
    const double digests = MedianMs(5, [&] {
        uint64_t sum = 0;
        for (const auto& message : current)
            sum += UI::MessageListDigest(message, {});
        if (sum == 42)
            std::printf(" ");
    });
    const double rowBuild = MedianMs(5, [&] {
        list.Model().MarkRowsDirty();
        list.Model().EnsureRows();
    });

    std::printf("MessageListBench: %d messages, 900 x 700 px, list and QListView alternating\n", RowCount);
    auto line = [](const char* AName, double AOurs, double APeer, const char* AGoal) {
        std::printf("  %-18s list %8.2f ms   QListView %8.2f ms   ratio %6.2f x   %s\n", AName, AOurs, APeer,
            AOurs / APeer, AGoal);
    };
    line("page repaint", ourPage, peerPage, "(goal < 8 ms, <= 2 x)");
    line("changed snapshot", ourChanged, peerChanged, "(goal < 50 ms, <= 2 x)");
    line("equal snapshot", ourEqual, peerEqual, "(goal < 20 ms, no repaint)");
    line("equal, host's copy", ourEqualShared, peerEqualShared, "(nothing copied)");
    line("changed, host's copy", ourChangedShared, peerChangedShared, "(one record copied)");
    line("new message on top", ourInsert, peerInsert, "(goal < 50 ms, <= 2 x)");
    line("message removed", ourRemove, peerRemove, "(goal < 50 ms, <= 2 x)");
    line("new on top, digests", ourInsertDigested, peerInsertDigested, "(host's digests, <= 2 x)");
    line("removed, digests", ourRemoveDigested, peerRemoveDigested, "(host's digests, <= 2 x)");
    line("new on top, window", ourInsertWindow, peerInsertWindow, "(records handed over, <= 2 x)");
    line("removed, window", ourRemoveWindow, peerRemoveWindow, "(edited in the list, <= 2 x)");
    line("read mark, window", ourReadWindow, peerReadWindow, "(one record changed)");
    std::printf("  full row builds during the equal, insert and remove runs: %zu\n", fullBuilds);
    std::printf("  records the list digested in the runs with the host's digests: %zu\n", digestedRecords);
    std::printf("  of a snapshot     digests %.2f ms, a full row build %.2f ms\n", digests, rowBuild);
    std::printf("  memory            records %ld KiB, list %ld KiB (%.0f bytes per row)\n", withRecords - before,
        withList - withRecords, (withList - withRecords) * 1024.0 / RowCount);
    return mismatches == 0 ? 0 : 1;
}
