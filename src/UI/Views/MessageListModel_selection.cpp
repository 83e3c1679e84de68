// The message list model's columns, selection, keyboard navigation, wheel and snapshots.

#include "UI/Views/MessageListModel.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/MessageSorting.h"
#include "UI/Views/DeferredRelease.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include <sched.h>

namespace Velmora::UI {

namespace {

// The source of a snapshot whose records all move in (TakeSnapshot reads its source only
// when none do): the moved records themselves would be read through it after the move.
const std::vector<Domain::TMailMessage>& NoSnapshotSource()
{
    static const std::vector<Domain::TMailMessage> none;
    return none;
}

float SelectionClamp(float AValue, float ALow, float AHigh) { return std::min(std::max(AValue, ALow), AHigh); }

bool SetWidth(float& AField, float AValue)
{
    if (std::fabs(AValue - AField) < 0.01f)
        return false;
    AField = SelectionClamp(AValue, 0, 2000);
    return true;
}

std::string Folded(const std::string& AId) { return Core::AsciiLowerCase(AId); }

// The fields a snapshot is compared by; the platform-specific ones do not change what the
// list shows.
bool SameListMessage(const Domain::TMailMessage& A, const Domain::TMailMessage& B)
{
    return A.Id == B.Id && A.AccountId == B.AccountId && A.FolderId == B.FolderId && A.ConversationId == B.ConversationId
        && A.InternetMessageId == B.InternetMessageId && A.ServerId == B.ServerId && A.FromName == B.FromName
        && A.FromAddress == B.FromAddress && A.ToAddresses == B.ToAddresses && A.CcAddresses == B.CcAddresses
        && A.BccAddresses == B.BccAddresses && A.Subject == B.Subject && A.Preview == B.Preview
        && A.BodyText == B.BodyText && A.BodyHtml == B.BodyHtml && A.BodyKind == B.BodyKind
        && A.ReceivedUtc == B.ReceivedUtc && A.SentUtc == B.SentUtc && A.IsRead == B.IsRead
        && A.IsFlagged == B.IsFlagged && A.HasReminder == B.HasReminder && A.HasAttachments == B.HasAttachments
        && A.Priority == B.Priority && A.SendState == B.SendState && A.LastError == B.LastError
        && A.RequestDeliveryReceipt == B.RequestDeliveryReceipt && A.RequestReadReceipt == B.RequestReadReceipt
        && A.ReplyToAddress == B.ReplyToAddress && A.DeferredUntilUtc == B.DeferredUntilUtc
        && A.SummarySizeBytes == B.SummarySizeBytes && A.SummaryCategoryColor == B.SummaryCategoryColor
        && A.SummaryEffectiveDateUtc == B.SummaryEffectiveDateUtc
        && A.SummarySenderPhotoPath == B.SummarySenderPhotoPath
        && A.SummarySenderPhotoVersion == B.SummarySenderPhotoVersion;
}

}

size_t TAsciiCaseHash::operator()(std::string_view AText) const
{
    size_t hash = 1469598103934665603ull;
    for (char c : AText)
        hash = (hash ^ static_cast<unsigned char>(Core::AsciiToLower(c))) * 1099511628211ull;
    return hash;
}

bool TAsciiCaseEqual::operator()(std::string_view A, std::string_view B) const { return Core::AsciiEqualsIgnoreCase(A, B); }

// Columns ---------------------------------------------------------------------------------

TColumnLayout TMessageListModel::ColumnLayout() const
{
    TColumnLayout layout;
    const float width = ViewportWidth();
    layout.Wide = width >= 760;
    layout.FlagLeft = width - 34;
    const float category = FCategoryColumnWidth > 0 ? SelectionClamp(FCategoryColumnWidth, 70, 320) : 98;
    const float size = FSizeColumnWidth > 0 ? SelectionClamp(FSizeColumnWidth, 50, 180) : 76;
    const float date = FReceivedColumnWidth > 0 ? SelectionClamp(FReceivedColumnWidth, 70, 280) : (layout.Wide ? 126 : 98);
    if (layout.Wide) {
        layout.CategoryLeft = layout.FlagLeft - category;
        layout.SizeLeft = layout.CategoryLeft - size;
        layout.ReceivedLeft = layout.SizeLeft - date;
    } else {
        layout.CategoryLeft = layout.SizeLeft = layout.FlagLeft;
        layout.ReceivedLeft = layout.FlagLeft - date;
    }
    if (FSenderColumnWidth > 0)
        layout.SenderRight = 34 + SelectionClamp(FSenderColumnWidth, 162, 420);
    else
        layout.SenderRight = layout.Wide ? std::min(270.0f, std::max(185.0f, 0.2f * width))
                                         : std::min(170.0f, std::max(112.0f, 0.3f * width));
    layout.ReceivedLeft = std::max(236.0f, layout.ReceivedLeft);
    layout.SenderRight = std::min(layout.SenderRight, layout.ReceivedLeft - 100);
    layout.SenderRight = std::max(196.0f, layout.SenderRight);
    return layout;
}

float TMessageListModel::SubjectLeft(const TColumnLayout& ALayout) const
{
    return SenderColumnShown() ? ALayout.SenderRight + 6 : 116;
}

bool TMessageListModel::SetSenderColumnWidth(float AValue) { return SetWidth(FSenderColumnWidth, AValue); }
bool TMessageListModel::SetReceivedColumnWidth(float AValue) { return SetWidth(FReceivedColumnWidth, AValue); }
bool TMessageListModel::SetSizeColumnWidth(float AValue) { return SetWidth(FSizeColumnWidth, AValue); }
bool TMessageListModel::SetCategoryColumnWidth(float AValue) { return SetWidth(FCategoryColumnWidth, AValue); }

void TMessageListModel::ApplyColumnWidths(float ASender, float AReceived, float ASize, float ACategory)
{
    FSenderColumnWidth = SelectionClamp(ASender, 0, 2000);
    FReceivedColumnWidth = SelectionClamp(AReceived, 0, 2000);
    FSizeColumnWidth = SelectionClamp(ASize, 0, 2000);
    FCategoryColumnWidth = SelectionClamp(ACategory, 0, 2000);
}

bool TMessageListModel::ToggleColumn(TVelmoraMessageColumn AColumn)
{
    if (AColumn == mmcSubject || AColumn > 7)
        return false;
    return SetColumns(static_cast<TVelmoraMessageColumns>(FColumns ^ ColumnBit(AColumn)));
}

TColumnResizeTarget TMessageListModel::ColumnResizeTargetAt(float AX, float AY) const
{
    const float header = HeaderHeight();
    if (header <= 0 || AY < 0 || AY >= header)
        return crtNone;
    const TColumnLayout layout = ColumnLayout();
    if (SenderColumnShown() && std::fabs(AX - layout.SenderRight) <= 5)
        return crtSender;
    if ((FColumns & ColumnBit(mmcReceived)) != 0 && std::fabs(AX - layout.ReceivedLeft) <= 5)
        return crtReceived;
    if (layout.Wide && (FColumns & ColumnBit(mmcSize)) != 0 && std::fabs(AX - layout.SizeLeft) <= 5)
        return crtSize;
    if (layout.Wide && (FColumns & ColumnBit(mmcCategories)) != 0 && std::fabs(AX - layout.CategoryLeft) <= 5)
        return crtCategory;
    return crtNone;
}

void TMessageListModel::ResizeColumn(TColumnResizeTarget ATarget, float AX)
{
    const TColumnLayout layout = ColumnLayout();
    switch (ATarget) {
    case crtSender:
        SetSenderColumnWidth(SelectionClamp(AX - 34, 162, std::max(162.0f, layout.ReceivedLeft - 134)));
        break;
    case crtReceived:
        SetReceivedColumnWidth(SelectionClamp(layout.SizeLeft - AX, 70, std::max(70.0f, layout.SizeLeft - 236)));
        break;
    case crtSize:
        SetSizeColumnWidth(SelectionClamp(layout.CategoryLeft - AX, 50, 180));
        break;
    case crtCategory:
        SetCategoryColumnWidth(SelectionClamp(layout.FlagLeft - AX, 70, 320));
        break;
    case crtNone:
        break;
    }
}

// Selection -------------------------------------------------------------------------------

bool TMessageListModel::IsMessageSelected(int32_t AMessageIndex) const
{
    return AMessageIndex >= 0 && static_cast<size_t>(AMessageIndex) < FMessages.size()
        && FSelectedIds.count(Folded(FMessages[static_cast<size_t>(AMessageIndex)].Id)) != 0;
}

bool TMessageListModel::TryGetSelectedMessage(Domain::TMailMessage& AMessage) const
{
    if (FSelectedIndex < 0 || static_cast<size_t>(FSelectedIndex) >= FMessages.size()) {
        AMessage = {};
        return false;
    }
    AMessage = FMessages[static_cast<size_t>(FSelectedIndex)];
    return true;
}

std::vector<Domain::TMailMessage> TMessageListModel::GetSelectedMessages() const
{
    std::vector<Domain::TMailMessage> selected;
    for (size_t i = 0; i < FMessages.size(); ++i)
        if (IsMessageSelected(static_cast<int32_t>(i)))
            selected.push_back(FMessages[i]);
    return selected;
}

void TMessageListModel::NotifySelectionChanged(bool AScroll)
{
    if (FSelectedIndex >= 0) {
        FAfterLeftId.clear();
        FBeforeLeftId.clear();
    }
    if (AScroll)
        ScrollSelectionIntoView();
    Repaint();
    if (OnSelectionChanged)
        OnSelectionChanged();
}

void TMessageListModel::SelectSingle(int32_t AIndex)
{
    const int32_t count = static_cast<int32_t>(FMessages.size());
    const int32_t index = count == 0 ? -1 : std::min(std::max(AIndex, -1), count - 1);
    if (index == FSelectedIndex
        && ((index == -1 && FSelectedIds.empty()) || (index >= 0 && FSelectedIds.size() == 1 && IsMessageSelected(index))))
        return;
    FSelectedIds.clear();
    FSelectedIndex = index;
    FSelectionAnchorIndex = index;
    FSelectionChosen = true;
    if (index >= 0)
        FSelectedIds.insert(Folded(FMessages[static_cast<size_t>(index)].Id));
    NotifySelectionChanged(true);
}

void TMessageListModel::SelectRange(int32_t AIndex)
{
    FSelectionChosen = true;
    const int32_t count = static_cast<int32_t>(FMessages.size());
    if (count == 0)
        return;
    const int32_t index = std::min(std::max(AIndex, 0), count - 1);
    if (FSelectionAnchorIndex < 0 || FSelectionAnchorIndex >= count)
        FSelectionAnchorIndex = FSelectedIndex >= 0 ? FSelectedIndex : 0;
    const int32_t a = RowOfMessage(FSelectionAnchorIndex);
    const int32_t b = RowOfMessage(index);
    if (a < 0 || b < 0) {
        SelectSingle(index);
        return;
    }
    FSelectedIds.clear();
    for (int32_t r = std::min(a, b); r <= std::max(a, b); ++r) {
        const auto& row = FRows[static_cast<size_t>(r)];
        if (row.Kind == rkMessage)
            FSelectedIds.insert(Folded(FMessages[static_cast<size_t>(row.MessageIndex)].Id));
    }
    FSelectedIndex = index;
    NotifySelectionChanged(true);
}

void TMessageListModel::ToggleMessageSelection(int32_t AIndex)
{
    FSelectionChosen = true;
    if (AIndex < 0 || static_cast<size_t>(AIndex) >= FMessages.size())
        return;
    const std::string id = Folded(FMessages[static_cast<size_t>(AIndex)].Id);
    if (FSelectedIds.count(id) == 0) {
        FSelectedIds.insert(id);
        FSelectedIndex = AIndex;
    } else {
        // The last selected message stays selected.
        if (FSelectedIds.size() == 1)
            return;
        FSelectedIds.erase(id);
        if (FSelectedIndex == AIndex) {
            FSelectedIndex = -1;
            for (size_t i = 0; i < FMessages.size(); ++i)
                if (IsMessageSelected(static_cast<int32_t>(i))) {
                    FSelectedIndex = static_cast<int32_t>(i);
                    break;
                }
        }
    }
    FSelectionAnchorIndex = AIndex;
    NotifySelectionChanged(true);
}

void TMessageListModel::SelectAll()
{
    FSelectionChosen = true;
    EnsureRows();
    FSelectedIds.clear();
    int32_t first = -1;
    for (const auto& row : FRows) {
        if (row.Kind != rkMessage)
            continue;
        if (first < 0)
            first = row.MessageIndex;
        FSelectedIds.insert(Folded(FMessages[static_cast<size_t>(row.MessageIndex)].Id));
    }
    if (FSelectedIds.empty())
        FSelectedIndex = -1;
    else if (!IsMessageSelected(FSelectedIndex))
        FSelectedIndex = first;
    FSelectionAnchorIndex = FSelectedIndex;
    NotifySelectionChanged(true);
}

void TMessageListModel::ScrollSelectionIntoView()
{
    EnsureRows();
    const int32_t r = RowOfMessage(FSelectedIndex);
    if (r < 0)
        return;
    const auto& row = FRows[static_cast<size_t>(r)];
    const float viewport = ViewportContentHeight();
    if (row.Top < FScrollOffset)
        ScrollTo(row.Top);
    else if (row.Top + row.Height > FScrollOffset + viewport)
        ScrollTo(row.Top + row.Height - viewport);
}

int32_t TMessageListModel::RowIndexAtY(float AY)
{
    EnsureRows();
    if (AY < HeaderHeight())
        return -1;
    const float y = AY - HeaderHeight() + FScrollOffset;
    const auto found = std::upper_bound(
        FRows.begin(), FRows.end(), y, [](float value, const TRenderRow& row) { return value < row.Top; });
    if (found == FRows.begin())
        return -1;
    const auto& row = *(found - 1);
    return y < row.Top + row.Height ? static_cast<int32_t>(found - 1 - FRows.begin()) : -1;
}

int32_t TMessageListModel::MessageIndexAtY(float AY)
{
    const int32_t r = RowIndexAtY(AY);
    return r < 0 || FRows[static_cast<size_t>(r)].Kind != rkMessage ? -1 : FRows[static_cast<size_t>(r)].MessageIndex;
}

bool TMessageListModel::Navigate(TNavigationKey AKey, bool AShift)
{
    EnsureRows();
    const int32_t count = static_cast<int32_t>(FRows.size());
    int32_t found = -1;
    // The focused row left (it became read under the unread filter): the step goes from its
    // place, to the message that followed or preceded it, or nowhere at the list's end.
    if (FSelectedIndex < 0 && (AKey == nkDown || AKey == nkUp) && (!FAfterLeftId.empty() || !FBeforeLeftId.empty())) {
        const Core::TEntityId& id = AKey == nkDown ? FAfterLeftId : FBeforeLeftId;
        for (size_t i = 0; i < FMessages.size() && !id.empty(); ++i)
            if (Core::AsciiEqualsIgnoreCase(FMessages[i].Id, id) && RowOfMessage(static_cast<int32_t>(i)) >= 0) {
                if (AShift)
                    SelectRange(static_cast<int32_t>(i));
                else
                    SelectSingle(static_cast<int32_t>(i));
                break;
            }
        return true;
    }
    if (AKey == nkDown || AKey == nkHome) {
        const int32_t start = AKey == nkHome ? -1 : RowOfMessage(FSelectedIndex);
        for (int32_t r = start + 1; r < count; ++r)
            if (FRows[static_cast<size_t>(r)].Kind == rkMessage) {
                found = r;
                break;
            }
    } else {
        const int32_t start = AKey == nkEnd ? count : RowOfMessage(FSelectedIndex);
        for (int32_t r = start - 1; r >= 0; --r)
            if (FRows[static_cast<size_t>(r)].Kind == rkMessage) {
                found = r;
                break;
            }
    }
    if (found >= 0) {
        const int32_t message = FRows[static_cast<size_t>(found)].MessageIndex;
        if (AShift)
            SelectRange(message);
        else
            SelectSingle(message);
    }
    return true;
}

void TMessageListModel::Wheel(int AAngleDelta)
{
    EnsureRows();
    const float maxOffset = MaxScrollOffset();
    if (FScrollTarget < 0 || FScrollTarget > maxOffset)
        FScrollTarget = FScrollOffset;
    if (AAngleDelta == 0 || FRows.empty())
        return;
    const int32_t count = static_cast<int32_t>(FRows.size());
    int32_t f = -1;
    for (int32_t r = 0; r < count; ++r) {
        const auto& row = FRows[static_cast<size_t>(r)];
        if (row.Kind == rkMessage && FScrollTarget + 0.1f < row.Top + row.Height) {
            f = r;
            break;
        }
    }
    if (f < 0)
        f = count - 1;
    // Notches of 120; a touchpad's smaller deltas still move one row.
    const int steps = std::max(1, std::abs(AAngleDelta) / 120);
    const int direction = AAngleDelta > 0 ? -1 : 1;
    for (int step = 0; step < steps; ++step) {
        for (int32_t r = f + direction; r >= 0 && r < count; r += direction)
            if (FRows[static_cast<size_t>(r)].Kind == rkMessage) {
                f = r;
                break;
            }
    }
    float target = FRows[static_cast<size_t>(f)].Top;
    if (f > 0 && FRows[static_cast<size_t>(f - 1)].Kind == rkGroup)
        target = FRows[static_cast<size_t>(f - 1)].Top;
    ScrollTo(SelectionClamp(target, 0, maxOffset));
}

// Snapshots -------------------------------------------------------------------------------

bool TMessageListModel::SnapshotEquals(
    const std::vector<Domain::TMailMessage>& AMessages, const std::vector<std::string>& ACategoryTexts) const
{
    if (AMessages.size() != FMessages.size())
        return false;
    static const std::string empty;
    for (size_t i = 0; i < AMessages.size(); ++i) {
        // The category text stands for SummaryCategoryText: the list writes it there.
        const std::string& text = i < ACategoryTexts.size() ? ACategoryTexts[i] : empty;
        if (!SameListMessage(AMessages[i], FMessages[i]) || text != FMessages[i].SummaryCategoryText)
            return false;
    }
    return true;
}

void TMessageListModel::CaptureSnapshotScrollAnchor(const std::vector<Domain::TMailMessage>& AMessages)
{
    FPendingScrollAnchorId.clear();
    FPendingScrollAnchorOffset = 0;
    FScrollAnchorRestored = false;
    if (FScrollOffset <= 0.5f || FMessages.empty() || AMessages.empty())
        return;
    EnsureRows();
    const int32_t start = RowAtOffset(FScrollOffset);
    // Usually the message at the top is still where it was in the array: no id set needed.
    for (int32_t r = start; r < static_cast<int32_t>(FRows.size()); ++r) {
        const auto& row = FRows[static_cast<size_t>(r)];
        if (row.Kind != rkMessage)
            continue;
        const size_t index = static_cast<size_t>(row.MessageIndex);
        if (index < AMessages.size() && Core::AsciiEqualsIgnoreCase(AMessages[index].Id, FMessages[index].Id)) {
            FPendingScrollAnchorId = FMessages[index].Id;
            FPendingScrollAnchorOffset = FScrollOffset - row.Top;
            return;
        }
        break;
    }
    TIdViewSet ids;
    ids.reserve(AMessages.size());
    for (const auto& message : AMessages)
        ids.insert(message.Id);
    auto take = [&](int32_t r) {
        const auto& row = FRows[static_cast<size_t>(r)];
        if (row.Kind != rkMessage || ids.count(FMessages[static_cast<size_t>(row.MessageIndex)].Id) == 0)
            return false;
        FPendingScrollAnchorId = FMessages[static_cast<size_t>(row.MessageIndex)].Id;
        FPendingScrollAnchorOffset = FScrollOffset - row.Top;
        return true;
    };
    for (int32_t r = start; r < static_cast<int32_t>(FRows.size()); ++r)
        if (take(r))
            return;
    for (int32_t r = std::min(start, static_cast<int32_t>(FRows.size())) - 1; r >= 0; --r)
        if (take(r))
            return;
}

bool TMessageListModel::SameRowPlacement(const Domain::TMailMessage& AOld, const std::string& AOldText,
    const Domain::TMailMessage& ANew, const std::string& ANewText) const
{
    if (AOld.Id != ANew.Id || (FUnreadOnly && AOld.IsRead != ANew.IsRead)
        || (FShowConversations && AOld.ConversationId != ANew.ConversationId))
        return false;
    // The sort key and the group caption of the sort field.
    switch (MailSortFieldOf(FSortField)) {
    case Domain::mmsSender:
        return AOld.FromName == ANew.FromName && AOld.FromAddress == ANew.FromAddress;
    case Domain::mmsRecipient:
        return AOld.ToAddresses == ANew.ToAddresses;
    case Domain::mmsSubject:
        return AOld.Subject == ANew.Subject;
    case Domain::mmsSize:
        return Domain::MessageSortSize(AOld) == Domain::MessageSortSize(ANew);
    case Domain::mmsCategory:
        return AOldText == ANewText;
    case Domain::mmsMessageType:
        return AOld.BodyKind == ANew.BodyKind;
    case Domain::mmsAttachments:
        return AOld.HasAttachments == ANew.HasAttachments;
    case Domain::mmsAccount:
        return AOld.AccountId == ANew.AccountId;
    case Domain::mmsPriority:
        return AOld.Priority == ANew.Priority;
    case Domain::mmsReceived:
        break;
    }
    return Domain::MessageSortDate(AOld) == Domain::MessageSortDate(ANew);
}

TMessageListModel::TSnapshotChange TMessageListModel::CompareSnapshot(const std::vector<Domain::TMailMessage>& AMessages,
    const std::vector<std::string>* ACategoryTexts, const std::vector<uint64_t>& ADigests, std::vector<size_t>& AChanged,
    size_t& ABlockStart, size_t& ABlockLength) const
{
    AChanged.clear();
    if (AMessages.size() == FMessages.size()) {
        // Messages can change in place only over current rows of today's texts.
        const bool current = RowsCurrent();
        static const std::string empty;
        for (size_t i = 0; i < AMessages.size(); ++i) {
            if (ADigests[i] == FDigests[i])
                continue;
            const std::string& text = ACategoryTexts == nullptr ? AMessages[i].SummaryCategoryText
                : i < ACategoryTexts->size()                  ? (*ACategoryTexts)[i]
                                                              : empty;
            if (!current || !SameRowPlacement(FMessages[i], FMessages[i].SummaryCategoryText, AMessages[i], text))
                return scRebuild;
            AChanged.push_back(i);
        }
        return AChanged.empty() ? scEqual : scInPlace;
    }
    // One block inserted or removed, everything else equal and in the same order.
    if (!BlockChangePossible(AMessages.size()))
        return scRebuild;
    const size_t shorter = std::min(AMessages.size(), FMessages.size());
    const size_t length = std::max(AMessages.size(), FMessages.size()) - shorter;
    size_t prefix = 0;
    while (prefix < shorter && ADigests[prefix] == FDigests[prefix])
        ++prefix;
    size_t suffix = 0;
    while (suffix < shorter - prefix && ADigests[AMessages.size() - 1 - suffix] == FDigests[FMessages.size() - 1 - suffix])
        ++suffix;
    if (prefix + suffix != shorter)
        return scRebuild;
    ABlockStart = prefix;
    ABlockLength = length;
    return AMessages.size() > FMessages.size() ? scInsert : scRemove;
}

bool TMessageListModel::RowsCurrent() const
{
    return !FRowsDirty && FLastAdaptiveCompact == IsAdaptiveCompact() && LocalToday() == FDisplayToday;
}

bool TMessageListModel::BlockChangePossible(size_t ANewCount) const
{
    // Each message of the block costs one pass over the rows, so larger blocks are rebuilt.
    constexpr size_t MaxBlock = 16;
    const size_t shorter = std::min(ANewCount, FMessages.size());
    const size_t length = std::max(ANewCount, FMessages.size()) - shorter;
    return RowsCurrent() && !FShowConversations && shorter != 0 && length <= MaxBlock;
}

namespace {

// Asks for the cache lines of an object from AAt on, without a loop.
template <size_t... TLines>
[[gnu::always_inline]] inline void PrefetchLines(const char* AAt, std::index_sequence<TLines...>)
{
    (__builtin_prefetch(AAt + TLines * 64), ...);
}

// The records a thread of the snapshot digest claims at a time: small enough that the
// threads end within a few microseconds of each other, large enough that claiming costs
// nothing beside reading them.
constexpr size_t SnapshotDigestStretch = 1024;

// The processors this program may run on, at most four.
size_t SnapshotDigestParts()
{
    static const size_t parts = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0)
            return size_t { 1 };
        return std::clamp<size_t>(static_cast<size_t>(CPU_COUNT(&set)), 1, 4);
    }();
    return parts;
}

}

std::vector<uint64_t> TMessageListModel::SnapshotDigests(const std::vector<Domain::TMailMessage>& AMessages,
    const std::vector<std::string>& ACategoryTexts, std::vector<Domain::TMailMessage>* AWritable)
{
    std::vector<uint64_t> digests;
    std::swap(digests, FDigestScratch);
    ReserveWithHeadroom(digests, AMessages.size());
    digests.resize(AMessages.size());
    const size_t count = AMessages.size();
    FDigestedRecords += count;
    auto digestRange = [&](size_t AFrom, size_t ATo) {
        // The pass waits on memory: the lines of the record six places ahead, and the texts
        // most records keep outside them of the record three places ahead, are asked for
        // while this one is mixed. The look-ahead runs on past the end of the stretch, into
        // the records that follow it in memory.
        constexpr size_t RecordsAhead = 6;
        constexpr size_t TextsAhead = 3;
        const Domain::TMailMessage* records = AMessages.data();
        for (size_t i = AFrom; i < ATo; ++i) {
            if (i + RecordsAhead < count)
                PrefetchLines(reinterpret_cast<const char*>(records + i + RecordsAhead),
                    std::make_index_sequence<(sizeof(Domain::TMailMessage) + 63) / 64>());
            if (i + TextsAhead < count) {
                const Domain::TMailMessage& next = records[i + TextsAhead];
                __builtin_prefetch(next.Id.data());
                __builtin_prefetch(next.ConversationId.data());
                __builtin_prefetch(next.FromAddress.data());
                __builtin_prefetch(next.ToAddresses.data());
                __builtin_prefetch(next.Subject.data());
                __builtin_prefetch(next.Preview.data());
                if (next.Preview.size() > 64)
                    __builtin_prefetch(next.Preview.data() + 64);
            }
            const std::string_view text = i < ACategoryTexts.size() ? std::string_view(ACategoryTexts[i]) : std::string_view();
            digests[i] = MessageListDigest(AMessages[i], text);
            // The list's copies carry the category texts, which sorting and grouping read; the
            // record is read here anyway.
            if (AWritable != nullptr && (*AWritable)[i].SummaryCategoryText != text)
                (*AWritable)[i].SummaryCategoryText = text;
        }
    };
    // A large snapshot is read on several processors: the pass waits on memory, and each
    // processor brings its own share in. The shares are stretches of records that each
    // thread claims in turn until none is left, so a helper that starts late or whose
    // processor runs other work leaves its stretches to the others instead of holding the
    // snapshot up. Every stretch writes its own digests only.
    const size_t parts = std::min(SnapshotDigestParts(), std::max<size_t>(1, count / 16384));
    if (parts <= 1) {
        digestRange(0, count);
    } else {
        std::atomic<size_t> nextStretch { 0 };
        auto digestStretches = [&] {
            for (;;) {
                const size_t from = nextStretch.fetch_add(SnapshotDigestStretch, std::memory_order_relaxed);
                if (from >= count)
                    return;
                digestRange(from, std::min(count, from + SnapshotDigestStretch));
            }
        };
        std::vector<std::thread> helpers;
        helpers.reserve(parts - 1);
        for (size_t part = 1; part < parts; ++part) {
            try {
                helpers.emplace_back(digestStretches);
            } catch (const std::system_error&) {
                // No thread to be had: the threads there are take its stretches.
                break;
            }
        }
        digestStretches();
        for (std::thread& helper : helpers)
            helper.join();
    }
    return digests;
}

void TMessageListModel::ApplySnapshot(const std::vector<Domain::TMailMessage>& AMessages,
    const std::vector<std::string>& ACategoryTexts, bool ARequestMoreIfNeeded, const Core::TEntityId& AFallbackSelectionId)
{
    // The host keeps its records: an equal snapshot copies nothing, one whose messages
    // change in place copies only those.
    std::vector<uint64_t> digests = SnapshotDigests(AMessages, ACategoryTexts, nullptr);
    std::vector<size_t> changed;
    size_t blockStart = 0;
    size_t blockLength = 0;
    const TSnapshotChange change = CompareSnapshot(AMessages, &ACategoryTexts, digests, changed, blockStart, blockLength);
    if (change == scEqual) {
        FDigestScratch = std::move(digests);
        return;
    }
    // A block change edits the list's records where it can; anything else that is taken
    // over is copied whole, with room for the messages a later snapshot inserts.
    std::vector<Domain::TMailMessage> copy;
    if (change != scInPlace && !CanEditBlockInPlace(change, AMessages.size())) {
        ReserveWithHeadroom(copy, AMessages.size());
        copy.assign(AMessages.begin(), AMessages.end());
        for (size_t i = 0; i < copy.size(); ++i) {
            const std::string_view text = i < ACategoryTexts.size() ? std::string_view(ACategoryTexts[i]) : std::string_view();
            if (copy[i].SummaryCategoryText != text)
                copy[i].SummaryCategoryText = text;
        }
    }
    TakeSnapshot(change, AMessages, std::move(copy), &ACategoryTexts, ARequestMoreIfNeeded, AFallbackSelectionId,
        std::move(digests), changed, blockStart, blockLength);
}

void TMessageListModel::ApplySnapshot(std::vector<Domain::TMailMessage>&& AMessages,
    std::vector<std::string>&& ACategoryTexts, bool ARequestMoreIfNeeded, const Core::TEntityId& AFallbackSelectionId)
{
    std::vector<uint64_t> digests = SnapshotDigests(AMessages, ACategoryTexts, &AMessages);
    std::vector<size_t> changed;
    size_t blockStart = 0;
    size_t blockLength = 0;
    const TSnapshotChange change = CompareSnapshot(AMessages, &ACategoryTexts, digests, changed, blockStart, blockLength);
    if (change == scEqual) {
        // The host's copy is not needed; freeing it here would cost more than the compare.
        ReleaseInBackground(std::move(AMessages));
        FDigestScratch = std::move(digests);
        return;
    }
    std::vector<Domain::TMailMessage> owned = std::move(AMessages);
    TakeSnapshot(change, NoSnapshotSource(), std::move(owned), &ACategoryTexts, ARequestMoreIfNeeded, AFallbackSelectionId,
        std::move(digests), changed, blockStart, blockLength);
}

void TMessageListModel::ApplyDigestedSnapshot(std::vector<Domain::TMailMessage>&& AMessages, std::vector<uint64_t>&& ADigests,
    bool ARequestMoreIfNeeded, const Core::TEntityId& AFallbackSelectionId)
{
    if (ADigests.size() != AMessages.size()) {
        std::vector<std::string> texts;
        texts.reserve(AMessages.size());
        for (const Domain::TMailMessage& message : AMessages)
            texts.push_back(message.SummaryCategoryText);
        ApplySnapshot(std::move(AMessages), std::move(texts), ARequestMoreIfNeeded, AFallbackSelectionId);
        return;
    }
#ifndef NDEBUG
    for (size_t i = 0; i < AMessages.size(); ++i)
        assert(ADigests[i] == MessageListDigest(AMessages[i], AMessages[i].SummaryCategoryText)
            && "a host's digest is not its record's");
#endif
    std::vector<size_t> changed;
    size_t blockStart = 0;
    size_t blockLength = 0;
    const TSnapshotChange change = CompareSnapshot(AMessages, nullptr, ADigests, changed, blockStart, blockLength);
    if (change == scEqual) {
        ReleaseInBackground(std::move(AMessages));
        FDigestScratch = std::move(ADigests);
        return;
    }
    // The records carry their category texts, so they are taken over as they are.
    std::vector<Domain::TMailMessage> owned = std::move(AMessages);
    TakeSnapshot(change, NoSnapshotSource(), std::move(owned), nullptr, ARequestMoreIfNeeded, AFallbackSelectionId,
        std::move(ADigests), changed, blockStart, blockLength);
}

void TMessageListModel::UpdateMessages(std::vector<std::pair<int32_t, Domain::TMailMessage>> AUpdates,
    bool ARequestMoreIfNeeded, const Core::TEntityId& AFallbackSelectionId)
{
    // Each update is a whole record: of several for one index the last one counts.
    std::erase_if(AUpdates, [&](const auto& AUpdate) {
        return AUpdate.first < 0 || static_cast<size_t>(AUpdate.first) >= FMessages.size();
    });
    std::stable_sort(AUpdates.begin(), AUpdates.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    for (size_t k = AUpdates.size(); k-- > 1;)
        if (AUpdates[k - 1].first == AUpdates[k].first)
            AUpdates.erase(AUpdates.begin() + static_cast<ptrdiff_t>(k - 1));
    // The new digests are the old ones with those of the updated records: the other
    // records are the list's and unchanged.
    std::vector<uint64_t> digests;
    std::swap(digests, FDigestScratch);
    digests.assign(FDigests.begin(), FDigests.end());
    std::vector<size_t> changed;
    bool inPlace = true;
    for (auto& [index, message] : AUpdates) {
        const size_t i = static_cast<size_t>(index);
        const std::string& text = FMessages[i].SummaryCategoryText;
        message.SummaryCategoryText = text;
        const uint64_t digest = MessageListDigest(message, text);
        if (digest != digests[i]) {
            digests[i] = digest;
            // Messages can change in place only over current rows of today's texts.
            if (changed.empty())
                inPlace = RowsCurrent();
            changed.push_back(i);
            if (inPlace && !SameRowPlacement(FMessages[i], text, message, text))
                inPlace = false;
        }
    }
    if (!inPlace) {
        // The rows change: a snapshot of the edited records.
        std::swap(FDigestScratch, digests);
        std::vector<Domain::TMailMessage> copy;
        ReserveWithHeadroom(copy, FMessages.size());
        copy.assign(FMessages.begin(), FMessages.end());
        for (auto& [index, message] : AUpdates)
            copy[static_cast<size_t>(index)] = std::move(message);
        ApplySnapshot(std::move(copy), CategoryTexts(), ARequestMoreIfNeeded, AFallbackSelectionId);
        return;
    }
    // The records are written first; the change in place then takes them from the list's
    // own array. Fields the snapshot is not compared by are kept even when nothing changed.
    for (auto& [index, message] : AUpdates)
        FMessages[static_cast<size_t>(index)] = std::move(message);
    if (changed.empty()) {
        FDigestScratch = std::move(digests);
        return;
    }
    TakeSnapshot(scInPlace, FMessages, {}, nullptr, ARequestMoreIfNeeded, AFallbackSelectionId, std::move(digests),
        changed, 0, 0);
}

void TMessageListModel::RemoveMessages(
    std::vector<int32_t> AIndexes, bool ARequestMoreIfNeeded, const Core::TEntityId& AFallbackSelectionId)
{
    std::erase_if(AIndexes, [&](int32_t AIndex) { return AIndex < 0 || static_cast<size_t>(AIndex) >= FMessages.size(); });
    std::sort(AIndexes.begin(), AIndexes.end());
    AIndexes.erase(std::unique(AIndexes.begin(), AIndexes.end()), AIndexes.end());
    if (AIndexes.empty())
        return;
    const size_t newCount = FMessages.size() - AIndexes.size();
    // The digests of the messages that stay are theirs already.
    std::vector<uint64_t> digests;
    std::swap(digests, FDigestScratch);
    ReserveWithHeadroom(digests, newCount);
    digests.clear();
    size_t next = 0;
    for (size_t i = 0; i < FMessages.size(); ++i) {
        if (next < AIndexes.size() && static_cast<size_t>(AIndexes[next]) == i)
            ++next;
        else
            digests.push_back(FDigests[i]);
    }
    const size_t blockStart = static_cast<size_t>(AIndexes.front());
    const bool oneBlock = static_cast<size_t>(AIndexes.back()) - blockStart + 1 == AIndexes.size();
    if (oneBlock && BlockChangePossible(newCount)) {
        // The list's records lose the block in place; nothing is copied.
        TakeSnapshot(scRemove, FMessages, {}, nullptr, ARequestMoreIfNeeded, AFallbackSelectionId,
            std::move(digests), {}, blockStart, AIndexes.size());
        return;
    }
    // The kept records carry their category texts.
    std::vector<Domain::TMailMessage> kept;
    ReserveWithHeadroom(kept, newCount);
    next = 0;
    for (size_t i = 0; i < FMessages.size(); ++i) {
        if (next < AIndexes.size() && static_cast<size_t>(AIndexes[next]) == i) {
            ++next;
            continue;
        }
        kept.push_back(FMessages[i]);
    }
    TakeSnapshot(scRebuild, NoSnapshotSource(), std::move(kept), nullptr, ARequestMoreIfNeeded, AFallbackSelectionId, std::move(digests),
        {}, 0, 0);
}

void TMessageListModel::TakeSnapshot(TSnapshotChange AChange, const std::vector<Domain::TMailMessage>& ASource,
    std::vector<Domain::TMailMessage> AOwned, const std::vector<std::string>* ACategoryTexts, bool ARequestMoreIfNeeded,
    const Core::TEntityId& AFallbackSelectionId, std::vector<uint64_t> ADigests, const std::vector<size_t>& AChanged,
    size_t ABlockStart, size_t ABlockLength)
{
    static const std::vector<std::string> noTexts;
    const TSnapshotChange change = AChange;
    std::vector<uint64_t>& digests = ADigests;
    const std::vector<size_t>& changed = AChanged;
    const size_t blockStart = ABlockStart;
    const size_t blockLength = ABlockLength;
    const bool suppressed = FSuppressLoadMoreNotification;
    // A list that opens, or shows messages already and has none focused (the focused one
    // became read under the unread filter), keeps it so: a snapshot puts no message there
    // on its own.
    const bool firstLoad = FMessages.empty();
    const bool refreshWithoutFocus = !firstLoad && FSelectedIndex < 0 && FSelectedIds.empty()
        && !Core::IsEntityId(AFallbackSelectionId);
    if (!ARequestMoreIfNeeded)
        FSuppressLoadMoreNotification = true;
    if (change == scRebuild)
        CaptureSnapshotScrollAnchor(AOwned);

    EnsureRows();
    int32_t ordinal = -1;
    const int32_t focusedRow = RowOfMessage(FSelectedIndex);
    if (focusedRow >= 0) {
        ordinal = 0;
        for (int32_t r = 0; r < focusedRow; ++r)
            if (FRows[static_cast<size_t>(r)].Kind == rkMessage)
                ++ordinal;
    }
    std::string keep;
    if (FSelectedIndex >= 0 && static_cast<size_t>(FSelectedIndex) < FMessages.size())
        keep = FMessages[static_cast<size_t>(FSelectedIndex)].Id;
    bool fallback = false;
    if (keep.empty() && FSelectedIds.empty() && Core::IsEntityId(AFallbackSelectionId)) {
        keep = AFallbackSelectionId;
        fallback = true;
    }

    bool keepGone = false;
    if (change == scInPlace) {
        // Only fields that neither order nor group the rows differ: the rows, the ids and
        // so the selection and the scroll position stay; the changed messages get new
        // display texts.
        // Moved-in records carry their category texts (SnapshotDigests wrote them); the
        // host's get theirs here, and the list's own get new ones when there are.
        static const std::string empty;
        for (size_t i : changed) {
            if (!AOwned.empty()) {
                FMessages[i] = std::move(AOwned[i]);
            } else {
                if (&ASource != &FMessages)
                    FMessages[i] = ASource[i];
                if (ACategoryTexts != nullptr)
                    FMessages[i].SummaryCategoryText = i < ACategoryTexts->size() ? (*ACategoryTexts)[i] : empty;
            }
            FDisplayTexts.Reset(i);
            FDigests[i] = digests[i];
        }
        FDigestScratch = std::move(digests);
        FTextRunCache.Clear();
        RetireMessages(std::move(AOwned));
        // What the anchor of a rebuild would have reported: the top message found again at
        // its place.
        FScrollAnchorRestored = FScrollOffset > 0.5f && !FMessages.empty();
    } else if (change == scInsert || change == scRemove) {
        // Selected ids of removed messages are pruned below, unless another message has it.
        std::vector<std::string> removedSelected;
        if (change == scRemove)
            for (size_t i = blockStart; i < blockStart + blockLength; ++i)
                if (FSelectedIds.count(Folded(FMessages[i].Id)) != 0)
                    removedSelected.push_back(Folded(FMessages[i].Id));
        ApplyBlockChange(change, ASource, std::move(AOwned), ACategoryTexts != nullptr ? *ACategoryTexts : noTexts,
            std::move(digests), blockStart, blockLength);
        for (const auto& id : removedSelected)
            if (std::none_of(FMessages.begin(), FMessages.end(),
                    [&](const Domain::TMailMessage& AMessage) { return Core::AsciiEqualsIgnoreCase(AMessage.Id, id); })) {
                FSelectedIds.erase(id);
                // No message has the focused id any more: the search for it below is skipped.
                if (Core::AsciiEqualsIgnoreCase(id, keep))
                    keepGone = true;
            }
    } else {
        ReplaceMessages(std::move(AOwned));
        std::swap(FDigests, digests);
        FDigestScratch = std::move(digests);
    }
    ++FSnapshotRevision;
    if (change == scInPlace || change == scInsert || change == scRemove) {
        // Every id still present stays selected (a removed block was pruned above).
    } else if (!FSelectedIds.empty() && FSelectedIds.size() <= 16) {
        // A few selected ids: one pass over the messages, without an id set.
        std::unordered_set<std::string> kept;
        for (const auto& message : FMessages) {
            if (kept.size() == FSelectedIds.size())
                break;
            for (const auto& id : FSelectedIds)
                if (Core::AsciiEqualsIgnoreCase(message.Id, id))
                    kept.insert(id);
        }
        FSelectedIds = std::move(kept);
    } else if (!FSelectedIds.empty()) {
        TIdViewSet present;
        present.reserve(FMessages.size());
        for (const auto& message : FMessages)
            present.insert(message.Id);
        std::erase_if(FSelectedIds, [&](const std::string& id) { return present.count(id) == 0; });
    }
    EnsureRows();

    if (FMessages.empty()) {
        FSelectedIndex = -1;
        FSelectionAnchorIndex = -1;
        FSelectedIds.clear();
    } else {
        int32_t focus = -1;
        const std::string foldedKeep = Folded(keep);
        if (!keep.empty() && !keepGone)
            for (size_t i = 0; i < FMessages.size() && focus < 0; ++i)
                if (FFirstRowOfMessage[i] >= 0 && Core::AsciiEqualsIgnoreCase(FMessages[i].Id, keep)) {
                    focus = static_cast<int32_t>(i);
                    if (fallback)
                        FSelectedIds = { foldedKeep };
                }
        // The selected ids are folded: a few are compared without folding every message's id.
        if (focus < 0 && !FSelectedIds.empty() && FSelectedIds.size() <= 16) {
            for (size_t i = 0; i < FMessages.size() && focus < 0; ++i)
                if (FFirstRowOfMessage[i] >= 0)
                    for (const auto& id : FSelectedIds)
                        if (Core::AsciiEqualsIgnoreCase(FMessages[i].Id, id)) {
                            focus = static_cast<int32_t>(i);
                            break;
                        }
        } else if (focus < 0 && !FSelectedIds.empty()) {
            for (size_t i = 0; i < FMessages.size() && focus < 0; ++i)
                if (FFirstRowOfMessage[i] >= 0 && FSelectedIds.count(Folded(FMessages[i].Id)) != 0)
                    focus = static_cast<int32_t>(i);
        }
        if (focus >= 0 && fallback)
            FSelectionChosen = true;
        else if (focus >= 0 && !keep.empty() && !Core::AsciiEqualsIgnoreCase(FMessages[static_cast<size_t>(focus)].Id, keep))
            FSelectionChosen = false;
        if (focus < 0 && (refreshWithoutFocus || firstLoad)) {
            // A view that opens, or one refreshed without a focused message, focuses none
            // on its own: only a message the user chooses is shown and read.
            FSelectionChosen = false;
            FSelectedIds.clear();
        } else if (focus < 0) {
            // The list moves to a neighbour when the focused message went; that one does
            // not count as chosen.
            FSelectionChosen = false;
            // The message row at the focused row's ordinal, or the last one.
            const int32_t wanted = std::max(ordinal, 0);
            int32_t seen = 0;
            for (const auto& row : FRows) {
                if (row.Kind != rkMessage)
                    continue;
                focus = row.MessageIndex;
                if (seen++ == wanted)
                    break;
            }
            FSelectedIds.clear();
            if (focus >= 0)
                FSelectedIds.insert(Folded(FMessages[static_cast<size_t>(focus)].Id));
        }
        FSelectedIndex = focus;
        FSelectionAnchorIndex = focus;
    }
    EnsureRows();
    const std::string now = FSelectedIndex >= 0 ? FMessages[static_cast<size_t>(FSelectedIndex)].Id : std::string();
    // The replaced records are freed once the new ones are in place, so that freeing them
    // does not compete with the work above for memory.
    ReleaseInBackground(std::move(FRetiredMessages));
    FRetiredMessages.clear();
    FScrollTarget = FScrollOffset;
    if (Folded(keep) != Folded(now))
        NotifySelectionChanged(!FScrollAnchorRestored);
    else
        Repaint();
    FScrollAnchorRestored = false;
    FSuppressLoadMoreNotification = suppressed;
    if (ARequestMoreIfNeeded || ViewportContentHeight() + 0.5f >= FContentHeight)
        CheckLoadMore();
}

void TMessageListModel::SetMessageRead(int32_t AMessageIndex, bool AIsRead)
{
    if (AMessageIndex < 0 || static_cast<size_t>(AMessageIndex) >= FMessages.size())
        return;
    auto& message = FMessages[static_cast<size_t>(AMessageIndex)];
    if (message.IsRead == AIsRead)
        return;
    if (AIsRead && FUnreadOnly && FSelectedIndex == AMessageIndex) {
        // The focused row leaves: its neighbours while it is still a row.
        EnsureRows();
        const int32_t row = RowOfMessage(AMessageIndex);
        FAfterLeftId.clear();
        FBeforeLeftId.clear();
        for (int32_t r = row + 1; row >= 0 && r < static_cast<int32_t>(FRows.size()) && FAfterLeftId.empty(); ++r)
            if (FRows[static_cast<size_t>(r)].Kind == rkMessage)
                FAfterLeftId = FMessages[static_cast<size_t>(FRows[static_cast<size_t>(r)].MessageIndex)].Id;
        for (int32_t r = row - 1; r >= 0 && FBeforeLeftId.empty(); --r)
            if (FRows[static_cast<size_t>(r)].Kind == rkMessage)
                FBeforeLeftId = FMessages[static_cast<size_t>(FRows[static_cast<size_t>(r)].MessageIndex)].Id;
    }
    message.IsRead = AIsRead;
    FDigests[static_cast<size_t>(AMessageIndex)] = MessageListDigest(message, message.SummaryCategoryText);
    if (AIsRead && FUnreadOnly) {
        const bool wasFocused = FSelectedIndex == AMessageIndex;
        FRowsDirty = true;
        FSelectedIds.erase(Folded(message.Id));
        if (wasFocused) {
            FSelectedIndex = -1;
            FSelectionAnchorIndex = -1;
        }
        EnsureRows();
        if (wasFocused && OnSelectionChanged)
            OnSelectionChanged();
    }
    Repaint();
}

void TMessageListModel::SetMessageFlagged(int32_t AMessageIndex, bool AIsFlagged)
{
    if (AMessageIndex < 0 || static_cast<size_t>(AMessageIndex) >= FMessages.size())
        return;
    FMessages[static_cast<size_t>(AMessageIndex)].IsFlagged = AIsFlagged;
    FDigests[static_cast<size_t>(AMessageIndex)]
        = MessageListDigest(FMessages[static_cast<size_t>(AMessageIndex)], FMessages[static_cast<size_t>(AMessageIndex)].SummaryCategoryText);
    Repaint();
}

}
