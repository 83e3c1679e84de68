// The message list model's snapshot digests and the snapshots that insert or remove a block
// of messages: new mail on top, messages moved away. Such a snapshot shifts the positions
// of every message after the block; rebuilding the rows and the display texts of all of
// them would make each arriving message cost as much as opening the folder. Instead the
// messages that stay keep their display texts, and only the rows of the block and of its
// neighbours in sort order are built again.

#include "UI/Views/MessageListModel.h"

#include "Core/Utf8.h"
#include "Domain/MessageSorting.h"
#include "UI/Views/DeferredRelease.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Velmora::UI {

namespace {

// Four chains of steps, so that the words of a record are mixed side by side instead of
// each waiting for the multiplication before it. Each step is a bijection of its chain's
// state for a fixed word and of the word for a fixed state, and the chains are joined by
// the same steps, so two inputs that differ in one word always end in different states.
struct TDigestState {
    uint64_t A = 0x6A09E667F3BCC908ull;
    uint64_t B = 0xBB67AE8584CAA73Bull;
    uint64_t C = 0x3C6EF372FE94F82Bull;
    uint64_t D = 0xA54FF53A5F1D36F1ull;
    // The lengths of all texts as one number: a change of one length always changes it,
    // and an empty text costs no step of its own.
    uint64_t Lengths = 0;
    static uint64_t Step(uint64_t AState, uint64_t AWord) { return std::rotl(AState ^ AWord, 27) * 0x9E3779B97F4A7C15ull; }
    // A text's words, in order, go to X and Y in turns.
    [[gnu::always_inline]] void Text(uint64_t& X, uint64_t& Y, std::string_view AText)
    {
        const char* data = AText.data();
        const size_t size = AText.size();
        Lengths = Lengths * 31 + size;
        if (size == 0)
            return;
        if (size >= 8) {
            size_t left = size;
            for (; left > 16; left -= 16, data += 16) {
                X = Step(X, Load64(data));
                Y = Step(Y, Load64(data + 8));
            }
            // The last eight bytes, overlapping the word before when the size is not a
            // multiple of eight.
            if (left > 8) {
                X = Step(X, Load64(data));
                Y = Step(Y, Load64(data + left - 8));
            } else {
                X = Step(X, Load64(data + left - 8));
            }
            return;
        }
        uint64_t tail;
        if (size >= 4)
            tail = Load32(data) | (static_cast<uint64_t>(Load32(data + size - 4)) << 32);
        else
            tail = static_cast<unsigned char>(data[0]) | (static_cast<uint64_t>(static_cast<unsigned char>(data[size / 2])) << 8)
                | (static_cast<uint64_t>(static_cast<unsigned char>(data[size - 1])) << 16);
        X = Step(X, tail);
    }
    static uint64_t Load64(const char* AData)
    {
        uint64_t word;
        std::memcpy(&word, AData, 8);
        return word;
    }
    static uint32_t Load32(const char* AData)
    {
        uint32_t word;
        std::memcpy(&word, AData, 4);
        return word;
    }
    uint64_t Final()
    {
        // With the lengths, neighbouring fields cannot trade bytes.
        uint64_t h = Step(Step(Step(Step(A, B), C), D), Lengths);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        return h;
    }
};

}

uint64_t MessageListDigest(const Domain::TMailMessage& AMessage, std::string_view ACategoryText)
{
    TDigestState s;
    // Neighbouring texts go to different pairs of chains.
    s.Text(s.A, s.B, AMessage.Id);
    s.Text(s.C, s.D, AMessage.AccountId);
    s.Text(s.A, s.B, AMessage.FolderId);
    s.Text(s.C, s.D, AMessage.ConversationId);
    s.Text(s.A, s.B, AMessage.InternetMessageId);
    s.Text(s.C, s.D, AMessage.ServerId);
    s.Text(s.A, s.B, AMessage.FromName);
    s.Text(s.C, s.D, AMessage.FromAddress);
    s.Text(s.A, s.B, AMessage.ToAddresses);
    s.Text(s.C, s.D, AMessage.CcAddresses);
    s.Text(s.A, s.B, AMessage.BccAddresses);
    s.Text(s.C, s.D, AMessage.Subject);
    s.Text(s.A, s.B, AMessage.Preview);
    s.Text(s.C, s.D, AMessage.BodyText);
    s.Text(s.A, s.B, AMessage.BodyHtml);
    s.Text(s.C, s.D, AMessage.LastError);
    s.Text(s.A, s.B, AMessage.ReplyToAddress);
    s.Text(s.C, s.D, AMessage.SummarySenderPhotoPath);
    s.Text(s.A, s.B, AMessage.SummarySenderPhotoVersion);
    s.Text(s.C, s.D, ACategoryText);
    s.A = TDigestState::Step(s.A, static_cast<uint64_t>(AMessage.ReceivedUtc.MillisecondsSinceEpoch()));
    s.B = TDigestState::Step(s.B, static_cast<uint64_t>(AMessage.SentUtc.MillisecondsSinceEpoch()));
    s.C = TDigestState::Step(s.C, static_cast<uint64_t>(AMessage.DeferredUntilUtc.MillisecondsSinceEpoch()));
    s.D = TDigestState::Step(s.D, static_cast<uint64_t>(AMessage.SummaryEffectiveDateUtc.MillisecondsSinceEpoch()));
    s.A = TDigestState::Step(s.A, static_cast<uint64_t>(AMessage.SummarySizeBytes));
    s.B = TDigestState::Step(s.B, static_cast<uint64_t>(AMessage.SummaryCategoryColor) | (static_cast<uint64_t>(AMessage.BodyKind) << 32)
        | (static_cast<uint64_t>(AMessage.Priority) << 40) | (static_cast<uint64_t>(AMessage.SendState) << 48));
    s.C = TDigestState::Step(s.C, static_cast<uint64_t>(AMessage.IsRead) | (static_cast<uint64_t>(AMessage.IsFlagged) << 1)
        | (static_cast<uint64_t>(AMessage.HasReminder) << 2) | (static_cast<uint64_t>(AMessage.HasAttachments) << 3)
        | (static_cast<uint64_t>(AMessage.RequestDeliveryReceipt) << 4)
        | (static_cast<uint64_t>(AMessage.RequestReadReceipt) << 5));
    return s.Final();
}

bool TMessageListModel::SortsBefore(int32_t A, int32_t B) const
{
    const auto& left = FMessages[static_cast<size_t>(A)];
    const auto& right = FMessages[static_cast<size_t>(B)];
    const Domain::TMailMessageSortField field = MailSortFieldOf(FSortField);
    if (field != Domain::mmsReceived)
        return Domain::CompareMailMessages(left, right, field, FSortDescending) < 0;
    // The order of the row build: by date, then by id.
    const int64_t a = Domain::MessageSortDate(left).MillisecondsSinceEpoch();
    const int64_t b = Domain::MessageSortDate(right).MillisecondsSinceEpoch();
    int result = a < b ? -1 : a > b ? 1 : 0;
    if (result == 0)
        result = Core::AsciiCompareIgnoreCase(left.Id, right.Id);
    return FSortDescending ? result > 0 : result < 0;
}

TMessageListModel::TGroupState TMessageListModel::GroupStateBefore(size_t ASortedPosition)
{
    TGroupState state;
    state.RowHeight = RowHeight();
    state.GroupHeight = ScaleMetric(30);
    if (ASortedPosition == 0 || !FGroupMessages)
        return state;
    // Captions that are equal ignoring case share one group, so the previous message's
    // caption stands for its group header's.
    state.HaveGroup = true;
    state.LastGroup = GroupCaption(FSorted[ASortedPosition - 1]);
    state.Collapsed = FCollapsedGroups.count(Core::AsciiLowerCase(state.LastGroup)) != 0;
    return state;
}

void TMessageListModel::ReplaceSortedRows(size_t AFrom, size_t AOldCount, size_t ANewCount, int32_t AShiftFrom,
    int32_t AShiftBy, TShiftedRows AShifted, bool AFindFirstRows)
{
    const size_t first = static_cast<size_t>(FSortedRowStart[AFrom]);
    const size_t last = static_cast<size_t>(FSortedRowStart[AFrom + AOldCount]);
    TGroupState state = GroupStateBefore(AFrom);
    float y = first > 0 ? FRows[first - 1].Top + FRows[first - 1].Height : 0;
    const float top = y;
    std::vector<TRenderRow>& rows = FEditedRows;
    std::vector<int32_t>& starts = FEditedStarts;
    rows.clear();
    starts.clear();
    for (size_t k = 0; k < ANewCount; ++k) {
        starts.push_back(static_cast<int32_t>(first + rows.size()));
        AppendMessageRows(FSorted[AFrom + k], state, y, rows);
    }
    float oldHeight = 0;
    for (size_t r = first; r < last; ++r)
        oldHeight += FRows[r].Height;
    const float delta = (y - top) - oldHeight;
    const size_t newRows = rows.size();
    const int32_t shift = static_cast<int32_t>(newRows) - static_cast<int32_t>(last - first);

    // The rows after the replaced ones move by the rows added or removed, in one pass that
    // also moves their indexes and tops (reading and writing each row once); then the new
    // rows are written and the rows before are visited. Every message has one row at most
    // here (block changes are made without conversations), so the row a pass finds for a
    // message is its first.
    const size_t oldCount = FRows.size();
    const size_t oldSpan = last - first;
    int32_t* firstRows = nullptr;
    if (AFindFirstRows) {
        ReserveWithHeadroom(FFirstRowOfMessage, FMessages.size());
        FFirstRowOfMessage.assign(FMessages.size(), -1);
        firstRows = FFirstRowOfMessage.data();
    }
    const bool shiftIndexes = AShiftBy != 0;
    const int32_t shiftFrom = AShiftFrom;
    const int32_t shiftBy = AShiftBy;
    auto place = [firstRows, shiftIndexes, shiftFrom, shiftBy](TRenderRow& ARow, bool AShift, float ADelta, size_t ANewRow) {
        if (AShift && shiftIndexes && ARow.MessageIndex >= shiftFrom)
            ARow.MessageIndex += shiftBy;
        ARow.Top += ADelta;
        if (firstRows != nullptr && ARow.MessageIndex >= 0)
            firstRows[ARow.MessageIndex] = static_cast<int32_t>(ANewRow);
    };
    const bool visitTail = shiftIndexes || firstRows != nullptr || delta != 0;
    if (newRows > oldSpan) {
        const size_t grow = newRows - oldSpan;
        FRows.resize(oldCount + grow);
        TRenderRow* data = FRows.data();
        for (size_t r = oldCount; r-- > last;) {
            TRenderRow row = data[r];
            place(row, true, delta, r + grow);
            data[r + grow] = row;
        }
    } else if (newRows < oldSpan) {
        const size_t shrink = oldSpan - newRows;
        TRenderRow* data = FRows.data();
        for (size_t r = last; r < oldCount; ++r) {
            TRenderRow row = data[r];
            place(row, true, delta, r - shrink);
            data[r - shrink] = row;
        }
        FRows.resize(oldCount - shrink);
    } else if (visitTail) {
        TRenderRow* data = FRows.data();
        for (size_t r = last; r < oldCount; ++r)
            place(data[r], true, delta, r);
    }
    TRenderRow* data = FRows.data();
    const bool shiftEmitted = AShifted == srAll;
    for (size_t k = 0; k < newRows; ++k) {
        data[first + k] = rows[k];
        if (shiftEmitted || firstRows != nullptr)
            place(data[first + k], shiftEmitted, 0, first + k);
    }
    if (shiftIndexes || firstRows != nullptr)
        for (size_t r = 0; r < first; ++r)
            place(data[r], true, 0, r);
    FContentHeight += delta;

    // The row starts of the sorted positions: the replaced ones give way to the new ones,
    // and those after them move by the rows added or removed.
    // One pass again.
    const size_t oldStarts = FSortedRowStart.size();
    const size_t after = AFrom + AOldCount;
    if (ANewCount > AOldCount) {
        const size_t grow = ANewCount - AOldCount;
        FSortedRowStart.resize(oldStarts + grow);
        int32_t* startData = FSortedRowStart.data();
        for (size_t k = oldStarts; k-- > after;)
            startData[k + grow] = startData[k] + shift;
    } else if (ANewCount < AOldCount) {
        const size_t shrink = AOldCount - ANewCount;
        int32_t* startData = FSortedRowStart.data();
        for (size_t k = after; k < oldStarts; ++k)
            startData[k - shrink] = startData[k] + shift;
        FSortedRowStart.resize(oldStarts - shrink);
    } else if (shift != 0) {
        for (size_t k = after; k < oldStarts; ++k)
            FSortedRowStart[k] += shift;
    }
    std::copy(starts.begin(), starts.end(), FSortedRowStart.begin() + static_cast<ptrdiff_t>(AFrom));
}

void TMessageListModel::EditMessagesInPlace(bool AInsert, const std::vector<Domain::TMailMessage>& ASource,
    const std::vector<std::string>& ACategoryTexts, size_t ABlockStart, size_t ABlockLength)
{
    const auto from = static_cast<ptrdiff_t>(ABlockStart);
    const auto until = static_cast<ptrdiff_t>(ABlockStart + ABlockLength);
    if (AInsert) {
        // The records after the block move up in the room reserved for them.
        FMessages.insert(FMessages.begin() + from, ASource.begin() + from, ASource.begin() + until);
        static const std::string empty;
        for (size_t i = ABlockStart; i < ABlockStart + ABlockLength; ++i)
            FMessages[i].SummaryCategoryText = i < ACategoryTexts.size() ? ACategoryTexts[i] : empty;
    } else {
        FMessages.erase(FMessages.begin() + from, FMessages.begin() + until);
    }
    // The other records have the digests of the host's, so every field a snapshot is
    // compared by is equal; the few fields it is not compared by are taken over as a copy
    // of the host's records would have them (unless the source is the list's own records).
    for (size_t i = 0; i < FMessages.size() && &ASource != &FMessages; ++i) {
        if (AInsert && i >= ABlockStart && i < ABlockStart + ABlockLength)
            continue;
        const Domain::TMailMessage& source = ASource[i];
        Domain::TMailMessage& own = FMessages[i];
        if (own.NativeMessageClass != source.NativeMessageClass)
            own.NativeMessageClass = source.NativeMessageClass;
        if (own.NativePropertiesJson != source.NativePropertiesJson)
            own.NativePropertiesJson = source.NativePropertiesJson;
        own.MeetingKind = source.MeetingKind;
        own.SecurityMode = source.SecurityMode;
    }
}

void TMessageListModel::ApplyBlockChange(TSnapshotChange AChange, const std::vector<Domain::TMailMessage>& ASource,
    std::vector<Domain::TMailMessage> AMessages, const std::vector<std::string>& ACategoryTexts,
    std::vector<uint64_t> ADigests, size_t ABlockStart, size_t ABlockLength)
{
    const int32_t start = static_cast<int32_t>(ABlockStart);
    const int32_t length = static_cast<int32_t>(ABlockLength);
    const bool insert = AChange == scInsert;
    auto remap = [&](int32_t AIndex) {
        if (insert)
            return AIndex >= start ? AIndex + length : AIndex;
        return AIndex >= start + length ? AIndex - length : AIndex;
    };

    // The anchor as a row build would find it: the first message row from the top of the
    // view onwards (then upwards) whose message stays.
    int32_t anchor = -1;
    float anchorOffset = 0;
    FScrollAnchorRestored = false;
    // The records to take over, or none when the list's own are edited (then the block's
    // are in ASource).
    const bool takeOver = !AMessages.empty();
    const size_t newCount = insert ? FMessages.size() + ABlockLength : FMessages.size() - ABlockLength;
    if (FScrollOffset > 0.5f && !FMessages.empty() && newCount > 0) {
        const int32_t top = RowAtOffset(FScrollOffset);
        auto stays = [&](int32_t r) {
            const auto& row = FRows[static_cast<size_t>(r)];
            return row.Kind == rkMessage && (insert || row.MessageIndex < start || row.MessageIndex >= start + length);
        };
        const int32_t count = static_cast<int32_t>(FRows.size());
        for (int32_t r = top; r < count && anchor < 0; ++r)
            if (stays(r))
                anchor = r;
        for (int32_t r = std::min(top, count) - 1; r >= 0 && anchor < 0; --r)
            if (stays(r))
                anchor = r;
        if (anchor >= 0) {
            anchorOffset = FScrollOffset - FRows[static_cast<size_t>(anchor)].Top;
            anchor = FRows[static_cast<size_t>(anchor)].MessageIndex;
        }
    }

    bool edited = true;
    bool firstRowsFound = false;
    if (!insert) {
        // The sorted positions of the block's messages, found in one pass; their rows are
        // edited from the last position up, while the indexes are the old ones, and the
        // last edit moves every row's index down in its pass over the rows.
        std::vector<size_t> positions;
        for (size_t p = 0; p < FSorted.size(); ++p)
            if (FSorted[p] >= start && FSorted[p] < start + length)
                positions.push_back(p);
        for (size_t k = positions.size(); k-- > 0;) {
            const size_t position = positions[k];
            FSorted.erase(FSorted.begin() + static_cast<ptrdiff_t>(position));
            const bool hasNext = position < FSorted.size();
            if (k == 0)
                ReplaceSortedRows(position, hasNext ? 2 : 1, hasNext ? 1 : 0, start + length, -length, srAll, true);
            else
                ReplaceSortedRows(position, hasNext ? 2 : 1, hasNext ? 1 : 0);
        }
        for (int32_t& index : FSorted)
            index = remap(index);
        if (positions.empty()) {
            for (auto& row : FRows)
                if (row.MessageIndex >= 0)
                    row.MessageIndex = remap(row.MessageIndex);
        } else {
            FFirstRowOfMessage.resize(newCount);
            firstRowsFound = true;
        }
        FDisplayTexts.Erase(ABlockStart, ABlockStart + ABlockLength);
    } else {
        // The rows' indexes move in the first row edit below (or here when there is none).
        for (int32_t& index : FSorted)
            index = remap(index);
        FDisplayTexts.InsertEmpty(ABlockStart, ABlockLength);
    }
    if (anchor >= 0)
        anchor = remap(anchor);

    if (takeOver) {
        std::swap(FMessages, AMessages);
        RetireMessages(std::move(AMessages));
    } else {
        EditMessagesInPlace(insert, ASource, ACategoryTexts, ABlockStart, ABlockLength);
    }
    std::swap(FDigests, ADigests);
    FDigestScratch = std::move(ADigests);

    if (insert) {
        std::vector<int32_t> shown;
        for (int32_t index = start; index < start + length; ++index)
            if (!FUnreadOnly || !FMessages[static_cast<size_t>(index)].IsRead)
                shown.push_back(index);
        bool rowsShifted = false;
        if (shown.empty()) {
            for (auto& row : FRows)
                if (row.MessageIndex >= start)
                    row.MessageIndex += length;
            rowsShifted = true;
        }
        for (size_t k = 0; k < shown.size() && edited; ++k) {
            const int32_t index = shown[k];
            const auto found = std::lower_bound(
                FSorted.begin(), FSorted.end(), index, [&](int32_t A, int32_t B) { return SortsBefore(A, B); });
            // Equal keys leave the order to the sort: only a build gives what a fresh list shows.
            if (found != FSorted.end() && !SortsBefore(index, *found)) {
                edited = false;
                break;
            }
            const size_t position = static_cast<size_t>(found - FSorted.begin());
            const bool hasNext = found != FSorted.end();
            FSorted.insert(found, index);
            const int32_t shiftBy = rowsShifted ? 0 : length;
            const bool last = k + 1 == shown.size();
            ReplaceSortedRows(position, hasNext ? 1 : 0, hasNext ? 2 : 1, start, shiftBy, srOthers, last);
            rowsShifted = true;
            firstRowsFound = last;
        }
        if (!rowsShifted) {
            // An equal key ended the edits before any row moved.
            for (auto& row : FRows)
                if (row.MessageIndex >= start)
                    row.MessageIndex += length;
        }
    }

    if (!edited) {
        FRowsDirty = true;
        if (anchor >= 0)
            SetPendingScrollAnchor(FMessages[static_cast<size_t>(anchor)].Id, anchorOffset);
        return;
    }
    ++FRowEdits;
    if (!firstRowsFound)
        RebuildFirstRows();
    if (anchor >= 0 && FFirstRowOfMessage[static_cast<size_t>(anchor)] >= 0) {
        FScrollOffset = FRows[static_cast<size_t>(FFirstRowOfMessage[static_cast<size_t>(anchor)])].Top + anchorOffset;
        FScrollAnchorRestored = true;
    }
    ScrollTo(FScrollOffset);
    if (OnScrolled)
        OnScrolled();
}

}
