#pragma once

// The message list's model, without a window: the snapshot of messages, the view
// settings, the metrics that decide row heights, the display texts, and the rows in
// display order (group headers, message rows, child rows of expanded conversations).
// The widget (TVelmoraMessageList) paints and takes input over it.
//
// Rows are derived state: anything that changes them marks them dirty and EnsureRows
// rebuilds them on next use in one pass after one sort of indexes (O(n log n)); the
// per-conversation counts and members are computed once per build, and the collapsed
// groups and expanded conversations are hash sets, so 100,000 messages stay fast.

#include "Core/DateTime.h"
#include "Core/Localization.h"
#include "Domain/MailEntities.h"
#include "UI/Views/DeferredRelease.h"
#include "UI/Views/ListText.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Velmora::UI {

enum TVelmoraMessageBoundary : uint8_t { mmbFirst, mmbLast };
enum TVelmoraMessageViewMode : uint8_t { mvmCompact, mvmSingle, mvmPreview };
enum TVelmoraSortField : uint8_t {
    msfReceived,
    msfSender,
    msfRecipient,
    msfSubject,
    msfSize,
    msfCategory,
    msfMessageType,
    msfAttachments,
    msfAccount,
    msfPriority,
};
enum TVelmoraMessageColumn : uint8_t { mmcSender, mmcSubject, mmcReceived, mmcSize, mmcCategories, mmcFlag };
// A set of columns: bit n stands for the n-th column.
using TVelmoraMessageColumns = uint8_t;
constexpr TVelmoraMessageColumns ColumnBit(TVelmoraMessageColumn AColumn) { return static_cast<uint8_t>(1u << AColumn); }
constexpr TVelmoraMessageColumns AllMessageColumns = 0x3F;

Domain::TMailMessageSortField MailSortFieldOf(TVelmoraSortField AField);

// Texts of one message as the list shows them.
std::string CleanPreviewText(std::string_view APreview);
// "%d KB" rounded up, or "0.0 MB" above 1048575 bytes, in the locale's decimal separator.
std::string FormatListSize(int64_t ASize);
// "hh:nn" today, "ddd hh:nn" within the last six days, else "dd.mm.yyyy" (local time);
// empty for no date. ALocalToday is the local date of today.
std::string FormatListDate(Core::TDateTime AUtc, Core::TDateTime ALocalToday);
// The first grapheme cluster of a text with ASCII letters upper-cased; never half a
// character.
std::string FirstCharacterCaption(std::string_view AText);

// Hashing and comparing ids with ASCII letters folded, without building folded copies.
struct TAsciiCaseHash {
    size_t operator()(std::string_view AText) const;
};
struct TAsciiCaseEqual {
    bool operator()(std::string_view A, std::string_view B) const;
};
using TIdViewSet = std::unordered_set<std::string_view, TAsciiCaseHash, TAsciiCaseEqual>;

// Makes room for at least ACount elements with an eighth more, so that the messages a later
// snapshot inserts do not move a vector of 100,000 entries to new memory.
template <typename TVector>
void ReserveWithHeadroom(TVector& AVector, size_t ACount)
{
    if (AVector.capacity() < ACount)
        AVector.reserve(ACount + ACount / 8 + 64);
}

// A 64-bit digest of everything a snapshot is compared by: the compared fields of a message
// and its category text. Two records that differ in one field always differ in their
// digests; records that differ in several collide with a chance of about 2^-64. The list
// keeps the digests of its messages, so an equal snapshot costs one pass over the new
// records instead of a field-by-field comparison with the old ones.
uint64_t MessageListDigest(const Domain::TMailMessage& AMessage, std::string_view ACategoryText);

struct TColumnLayout {
    bool Wide = false;
    float FlagLeft = 0;
    float CategoryLeft = 0;
    float SizeLeft = 0;
    float ReceivedLeft = 0;
    float SenderRight = 0;
};

enum TColumnResizeTarget : uint8_t { crtNone, crtSender, crtReceived, crtSize, crtCategory };
enum TNavigationKey : uint8_t { nkDown, nkUp, nkHome, nkEnd };

// A group row's caption: one of the texts the model keeps for the lifetime of its rows, so
// that a row holds a pointer instead of a string and moves as plain bytes.
class TRowCaption {
public:
    TRowCaption() = default;
    explicit TRowCaption(const std::string* AText)
        : FText(AText)
    {
    }
    const std::string& Text() const { return FText != nullptr ? *FText : Empty(); }
    operator const std::string&() const { return Text(); }
    bool empty() const { return Text().empty(); }
    friend bool operator==(const TRowCaption& A, const TRowCaption& B) { return A.Text() == B.Text(); }
    friend bool operator==(const TRowCaption& A, std::string_view B) { return A.Text() == B; }
    friend std::string operator+(const char* A, const TRowCaption& B) { return A + B.Text(); }
    friend std::ostream& operator<<(std::ostream& AStream, const TRowCaption& ACaption);

private:
    static const std::string& Empty();
    const std::string* FText = nullptr;
};

class TMessageListModel {
public:
    enum TRowKind : uint8_t { rkGroup, rkMessage };
    // Plain bytes, and small: a snapshot insert moves every row after the new message.
    struct TRenderRow {
        TRowKind Kind = rkMessage;
        int8_t Indent = 0;
        bool IsConversationRoot = false;
        int32_t MessageIndex = -1;
        float Top = 0;
        float Height = 0;
        int32_t ConversationCount = 0;
        // The group caption of a group row, which is also its key.
        TRowCaption Caption;
        const std::string& GroupKey() const { return Caption.Text(); }
    };

    TMessageListModel();

    // The clock: "today" for date captions and date texts. Defaults to the system clock.
    void SetNow(std::function<Core::TDateTime()> ANow) { FNow = std::move(ANow); }
    Core::TDateTime LocalToday() const;

    // Takes a snapshot over: an equal one costs nothing and raises nothing; otherwise the
    // top message keeps its place on screen and the selection survives by id.
    // The host's records are copied only as far as the list takes them over.
    void ApplySnapshot(const std::vector<Domain::TMailMessage>& AMessages, const std::vector<std::string>& ACategoryTexts,
        bool ARequestMoreIfNeeded, const Core::TEntityId& AFallbackSelectionId);
    void ApplySnapshot(std::vector<Domain::TMailMessage>&& AMessages, std::vector<std::string>&& ACategoryTexts,
        bool ARequestMoreIfNeeded, const Core::TEntityId& AFallbackSelectionId);
    // The same for a host that made each record's digest when it made or changed the record
    // (MessageListDigest of the record and its SummaryCategoryText, the category text the
    // records carry here): the snapshot is compared by those digests, and the records are
    // not read for it. Digests of another count than the records are not used (the records
    // are read as above). Debug builds check every digest against its record.
    void ApplyDigestedSnapshot(std::vector<Domain::TMailMessage>&& AMessages, std::vector<uint64_t>&& ADigests,
        bool ARequestMoreIfNeeded, const Core::TEntityId& AFallbackSelectionId);
    // Edits of the list's own records, for a host that keeps no copy of them and reads
    // Messages() instead: each does what ApplySnapshot of the edited records with the list's
    // category texts does, without the host copying 100,000 records to make that snapshot.
    // UpdateMessages replaces the records at the given indexes (a field the snapshot is not
    // compared by is taken over without any event); RemoveMessages removes the messages at
    // the given indexes. Indexes out of range are ignored.
    void UpdateMessages(std::vector<std::pair<int32_t, Domain::TMailMessage>> AUpdates, bool ARequestMoreIfNeeded,
        const Core::TEntityId& AFallbackSelectionId);
    void RemoveMessages(std::vector<int32_t> AIndexes, bool ARequestMoreIfNeeded, const Core::TEntityId& AFallbackSelectionId);
    bool SnapshotEquals(const std::vector<Domain::TMailMessage>& AMessages,
        const std::vector<std::string>& ACategoryTexts) const;
    int32_t SnapshotRevision() const { return FSnapshotRevision; }
    // ApplySnapshot with the given texts (none clears them), asking for more when needed.
    void SetMessages(std::vector<Domain::TMailMessage> AMessages, std::vector<std::string> ACategoryTexts = {});
    void SetMessageRead(int32_t AMessageIndex, bool AIsRead);
    void SetMessageFlagged(int32_t AMessageIndex, bool AIsFlagged);
    const std::vector<Domain::TMailMessage>& Messages() const { return FMessages; }
    // The category text of each message (its SummaryCategoryText, which the list writes).
    std::vector<std::string> CategoryTexts() const;
    void SetCategoryTexts(std::vector<std::string> AValues);
    // Forgets the display texts of the last snapshot. Each message's texts are prepared
    // once per snapshot, when a row first shows them, so a snapshot of 100,000 messages
    // prepares only what is painted.
    void RebuildDisplayTexts();
    const std::string& DisplaySender(int32_t AIndex) { return PreparedTexts(AIndex).Sender; }
    const std::string& DisplayDate(int32_t AIndex) { return PreparedTexts(AIndex).Date; }
    const std::string& DisplaySize(int32_t AIndex) { return PreparedTexts(AIndex).Size; }
    const std::string& CleanPreview(int32_t AIndex) { return PreparedTexts(AIndex).Preview; }
    size_t PreparedTextCount() const { return FPreparedTexts; }
    std::string CategoryTextAt(int32_t AIndex) const;
    TTextRunCache& TextRuns() { return FTextRunCache; }
    TSenderPhotoCache& Photos() { return FPhotos; }

    // Localisation of the painted captions; none gives the German texts.
    void SetCatalog(const Core::TVelmoraLocalizationCatalog* ACatalog);
    const Core::TVelmoraLocalizationCatalog* Catalog() const { return FCatalog; }
    std::string TranslateText(std::string_view AKey, std::string_view AFallback) const;

    // Settings; each returns true when the value changed.
    bool SetFontSize(float AValue);
    bool SetPreviewFontSize(float AValue);
    bool SetFontFamily(std::string_view AValue);
    bool SetPreviewFontFamily(std::string_view AValue);
    bool SetViewMode(TVelmoraMessageViewMode AValue);
    bool SetPreviewLines(int32_t AValue);
    bool SetUnreadOnly(bool AValue);
    bool SetSortDescending(bool AValue);
    bool SetSortField(TVelmoraSortField AValue);
    bool SetGroupMessages(bool AValue);
    bool SetShowConversations(bool AValue);
    bool SetTightSpacing(bool AValue);
    bool SetColumns(TVelmoraMessageColumns AValue);
    float FontSize() const { return FFontSize; }
    float PreviewFontSize() const { return FPreviewFontSize; }
    const std::string& FontFamily() const { return FFontFamily; }
    const std::string& PreviewFontFamily() const { return FPreviewFontFamily; }
    TVelmoraMessageViewMode ViewMode() const { return FViewMode; }
    int32_t PreviewLines() const { return FPreviewLines; }
    bool UnreadOnly() const { return FUnreadOnly; }
    bool SortDescending() const { return FSortDescending; }
    TVelmoraSortField SortField() const { return FSortField; }
    bool GroupMessages() const { return FGroupMessages; }
    bool ShowConversations() const { return FShowConversations; }
    bool TightSpacing() const { return FTightSpacing; }
    TVelmoraMessageColumns Columns() const { return FColumns; }

    // The control's size, for the adaptive compact state and the scroll range.
    void SetViewport(float AWidth, float AHeight);
    // The widget hands its size through this, so the model never works with a stale size
    // (a hidden widget gets its resize event only when shown).
    void SetViewportProvider(std::function<std::pair<float, float>()> AProvider) { FViewportProvider = std::move(AProvider); }
    float ViewportWidth() const { return FViewportProvider ? FViewportProvider().first : FWidth; }
    float ViewportHeight() const { return FViewportProvider ? FViewportProvider().second : FHeight; }

    // Metrics.
    float ScaleText(float ABase) const;
    float ScaleMetric(float ABase) const;
    float ScalePreviewText(float ABase) const;
    float ScalePreviewMetric(float ABase) const;
    float MainLineHeight() const;
    float PreviewLineHeight() const;
    float RowHeight() const;
    float HeaderHeight() const;
    bool IsAdaptiveCompact() const;
    bool SenderColumnShown() const;

    // Rows.
    void MarkRowsDirty() { FRowsDirty = true; }
    bool RowsDirty() const { return FRowsDirty; }
    void EnsureRows();
    void BuildRows();
    const std::vector<TRenderRow>& Rows();
    float ContentHeight();
    // The first row whose bottom is at or below AY; the row count when none.
    int32_t RowAtOffset(float AY);
    // The first row of a message, -1 when it has none.
    int32_t RowOfMessage(int32_t AMessageIndex);
    bool LastAdaptiveCompact() const { return FLastAdaptiveCompact; }

    std::string ConversationKey(int32_t AIndex) const;
    std::string GroupCaption(int32_t AIndex) const;
    std::string DateGroupCaption(Core::TDateTime AUtc) const;

    void ExpandAllGroups();
    void CollapseAllGroups();
    void ExpandAllConversations();
    void CollapseAllConversations();
    // One group or conversation, as a click on its header or expander does.
    void ToggleGroup(const std::string& AGroupKey);
    void ToggleConversation(const std::string& AConversationKey);
    bool GroupCollapsed(const std::string& AGroupKey) const;
    bool ConversationExpanded(const std::string& AConversationKey) const;

    // Columns.
    TColumnLayout ColumnLayout() const;
    float SubjectLeft(const TColumnLayout& ALayout) const;
    float SenderColumnWidth() const { return FSenderColumnWidth; }
    float ReceivedColumnWidth() const { return FReceivedColumnWidth; }
    float SizeColumnWidth() const { return FSizeColumnWidth; }
    float CategoryColumnWidth() const { return FCategoryColumnWidth; }
    bool SetSenderColumnWidth(float AValue);
    bool SetReceivedColumnWidth(float AValue);
    bool SetSizeColumnWidth(float AValue);
    bool SetCategoryColumnWidth(float AValue);
    void ApplyColumnWidths(float ASender, float AReceived, float ASize, float ACategory);
    // Flips a column (not the subject); true when Columns changed.
    bool ToggleColumn(TVelmoraMessageColumn AColumn);
    TColumnResizeTarget ColumnResizeTargetAt(float AX, float AY) const;
    void ResizeColumn(TColumnResizeTarget ATarget, float AX);

    // Selection, by message id (ASCII case ignored).
    bool IsMessageSelected(int32_t AMessageIndex) const;
    int32_t SelectedIndex() const { return FSelectedIndex; }
    // False while the focus is one the list moved there itself when a snapshot took the
    // chosen message away (nothing of it may count as read).
    bool SelectionChosen() const { return FSelectionChosen && FSelectedIndex >= 0; }
    int32_t SelectionAnchorIndex() const { return FSelectionAnchorIndex; }
    int32_t SelectedCount() const { return static_cast<int32_t>(FSelectedIds.size()); }
    bool TryGetSelectedMessage(Domain::TMailMessage& AMessage) const;
    std::vector<Domain::TMailMessage> GetSelectedMessages() const;
    void SelectSingle(int32_t AIndex);
    void SelectRange(int32_t AIndex);
    void ToggleMessageSelection(int32_t AIndex);
    void SelectAll();
    void ScrollSelectionIntoView();
    // Scrolls the focused row into view when asked, then repaints and raises
    // OnSelectionChanged.
    void NotifySelectionChanged(bool AScroll);
    // Row and message at a y of the control (the header included); -1 when none.
    int32_t RowIndexAtY(float AY);
    int32_t MessageIndexAtY(float AY);
    // Down/Up/Home/End: moves the focus to the next message row; true when consumed.
    bool Navigate(TNavigationKey AKey, bool AShift);
    // A wheel turn: message rows (with their group header) aligned with the top.
    void Wheel(int AAngleDelta);

    // Scrolling: the offset is clamped to the content; OnScrolled tells the widget.
    float ScrollOffset() const { return FScrollOffset; }
    float ViewportContentHeight() const;
    float MaxScrollOffset();
    void ScrollTo(float AOffset);
    void SetScrollOffset(float AOffset);
    void CheckLoadMore();
    void SetScrollOffsetDirect(float AOffset) { FScrollOffset = AOffset; }
    float ScrollTarget() const { return FScrollTarget; }
    void SetScrollTarget(float AValue) { FScrollTarget = AValue; }
    void ScrollToTop();
    // Keeps the message at the top of the view in place across the next row build.
    void CaptureScrollAnchor();
    void SetPendingScrollAnchor(const Core::TEntityId& AId, float AOffset);
    bool ScrollAnchorRestored() const { return FScrollAnchorRestored; }

    std::function<void()> OnScrolled;
    std::function<void()> OnRepaint;
    std::function<void()> OnSelectionChanged;
    std::function<void()> OnLoadMore;
    // Work counters for tests and benchmarks: full row builds, and rows edited in place
    // for messages inserted into or removed from a snapshot.
    size_t RowBuildCount() const { return FRowBuilds; }
    size_t RowEditCount() const { return FRowEdits; }
    // Records whose digests snapshots made (a host's digests are not counted).
    size_t DigestedRecordCount() const { return FDigestedRecords; }

private:
    // Made when a row first shows the message: most of a large snapshot is never painted.
    struct TDisplayTexts {
        std::string Sender;
        std::string Date;
        std::string Size;
        std::string Preview;
    };
    // The display texts of each message (none until prepared), owned through plain
    // pointers so that a block change shifts them as bytes.
    class TDisplayTextsArray {
    public:
        TDisplayTextsArray() = default;
        TDisplayTextsArray(TDisplayTextsArray&& AOther) noexcept
            : FItems(std::move(AOther.FItems))
        {
            AOther.FItems.clear();
        }
        TDisplayTextsArray& operator=(TDisplayTextsArray&& AOther) noexcept
        {
            if (this != &AOther) {
                Clear();
                FItems = std::move(AOther.FItems);
                AOther.FItems.clear();
            }
            return *this;
        }
        ~TDisplayTextsArray() { Clear(); }
        size_t size() const { return FItems.size(); }
        TDisplayTexts* Get(size_t AIndex) const { return FItems[AIndex]; }
        TDisplayTexts& Make(size_t AIndex)
        {
            auto texts = std::make_unique<TDisplayTexts>();
            Reset(AIndex);
            FItems[AIndex] = texts.release();
            return *FItems[AIndex];
        }
        void Reset(size_t AIndex)
        {
            delete FItems[AIndex];
            FItems[AIndex] = nullptr;
        }
        // ACount messages without texts, with room for more.
        void Assign(size_t ACount)
        {
            Clear();
            ReserveWithHeadroom(FItems, ACount);
            FItems.assign(ACount, nullptr);
        }
        void InsertEmpty(size_t AAt, size_t ACount)
        {
            FItems.insert(FItems.begin() + static_cast<ptrdiff_t>(AAt), ACount, nullptr);
        }
        void Erase(size_t AFrom, size_t ATo)
        {
            for (size_t i = AFrom; i < ATo; ++i)
                delete FItems[i];
            FItems.erase(FItems.begin() + static_cast<ptrdiff_t>(AFrom), FItems.begin() + static_cast<ptrdiff_t>(ATo));
        }

    private:
        void Clear()
        {
            for (TDisplayTexts* texts : FItems)
                delete texts;
            FItems.clear();
        }
        std::vector<TDisplayTexts*> FItems;
    };
    const TDisplayTexts& PreparedTexts(int32_t AIndex);
    bool AssignFontSize(float& AField, float AValue);
    // What a snapshot changes: nothing; only messages whose rows stay where they are (the
    // indexes in AChanged); or the rows.
    // messages inserted or removed as one block with every other message unchanged (the
    // block's first index and its length, in the longer array); or the rows.
    enum TSnapshotChange : uint8_t { scEqual, scInPlace, scInsert, scRemove, scRebuild };
    // ACategoryTexts are the texts of AMessages, or none when the records carry theirs.
    TSnapshotChange CompareSnapshot(const std::vector<Domain::TMailMessage>& AMessages,
        const std::vector<std::string>* ACategoryTexts, const std::vector<uint64_t>& ADigests,
        std::vector<size_t>& AChanged, size_t& ABlockStart, size_t& ABlockLength) const;
    // Whether messages can change in place or as one block: the rows are current and of
    // today's texts.
    bool RowsCurrent() const;
    // Whether a snapshot of ANewCount messages (another count than now) may insert or remove
    // a block at all.
    bool BlockChangePossible(size_t ANewCount) const;
    // The digests of a snapshot's records; with AWritable (the same records, the list's to
    // keep) their category texts are written in the same pass.
    std::vector<uint64_t> SnapshotDigests(const std::vector<Domain::TMailMessage>& AMessages,
        const std::vector<std::string>& ACategoryTexts, std::vector<Domain::TMailMessage>* AWritable);
    // Takes a compared snapshot over: AOwned holds the new records with their category
    // texts, or is empty for a change in place, which copies the changed records from
    // ASource, and for a block change that edits the list's records (CanEditBlockInPlace).
    // ACategoryTexts are the texts of ASource's records, or none when they carry theirs
    // (the list's own records after an edit).
    void TakeSnapshot(TSnapshotChange AChange, const std::vector<Domain::TMailMessage>& ASource,
        std::vector<Domain::TMailMessage> AOwned, const std::vector<std::string>* ACategoryTexts, bool ARequestMoreIfNeeded,
        const Core::TEntityId& AFallbackSelectionId, std::vector<uint64_t> ADigests, const std::vector<size_t>& AChanged,
        size_t ABlockStart, size_t ABlockLength);
    // A snapshot that inserts or removes one block of messages: the new records are taken
    // over, the display texts of the others are kept, and the rows of the block and of
    // their neighbours are edited in place (or, where that cannot give what a fresh build
    // gives, rebuilt). The message at the top of the view keeps its place. With AMessages
    // empty the list's records are edited instead: the block's records are copied from
    // ASource (the host's) or erased, so the host's records are not copied whole.
    void ApplyBlockChange(TSnapshotChange AChange, const std::vector<Domain::TMailMessage>& ASource,
        std::vector<Domain::TMailMessage> AMessages, const std::vector<std::string>& ACategoryTexts,
        std::vector<uint64_t> ADigests, size_t ABlockStart, size_t ABlockLength);
    void EditMessagesInPlace(bool AInsert, const std::vector<Domain::TMailMessage>& ASource,
        const std::vector<std::string>& ACategoryTexts, size_t ABlockStart, size_t ABlockLength);
    // Whether a block change from the host's records can edit the list's records in place:
    // an insert needs room for the new ones (moving 100,000 records to new memory would cost
    // more than the copy it saves).
    bool CanEditBlockInPlace(TSnapshotChange AChange, size_t ANewCount) const
    {
        return AChange == scRemove || (AChange == scInsert && FMessages.capacity() >= ANewCount);
    }
    // Whether message A sorts before B in the rows' order.
    bool SortsBefore(int32_t A, int32_t B) const;
    // The rows one message adds after the messages before it in sort order: a group header
    // when its caption differs from the previous message's, and its row unless its group
    // is collapsed (no conversations).
    struct TGroupState {
        bool HaveGroup = false;
        bool Collapsed = false;
        std::string LastGroup;
        float RowHeight = 0;
        float GroupHeight = 0;
    };
    void AppendMessageRows(int32_t AIndex, TGroupState& AState, float& AY, std::vector<TRenderRow>& AOut);
    TGroupState GroupStateBefore(size_t ASortedPosition);
    // Replaces the rows of sorted positions [AFrom, AFrom + AOldCount) by those of the
    // messages now there ([AFrom, AFrom + ANewCount) of FSorted). In the same pass over
    // the rows it can move message indexes from AShiftFrom on by AShiftBy (in the other
    // rows, whose indexes are the old ones, or in all rows, when the new rows were built
    // from the old indexes too), and find the first row of every message again.
    enum TShiftedRows : uint8_t { srOthers, srAll };
    void ReplaceSortedRows(size_t AFrom, size_t AOldCount, size_t ANewCount, int32_t AShiftFrom = 0,
        int32_t AShiftBy = 0, TShiftedRows AShifted = srOthers, bool AFindFirstRows = false);
    void RebuildFirstRows();
    // Whether a changed message keeps its row: the same id, sort key and group, filter
    // and conversation.
    bool SameRowPlacement(const Domain::TMailMessage& AOld, const std::string& AOldText, const Domain::TMailMessage& ANew,
        const std::string& ANewText) const;
    // The local day of a UTC time, through the zone's offset span of the last call.
    int64_t LocalDayOf(Core::TDateTime AUtc) const;
    // Takes records over that carry their category texts.
    void ReplaceMessages(std::vector<Domain::TMailMessage> AMessages);
    // Keeps records that a snapshot replaced until it is taken over (then they are freed
    // in the background).
    void RetireMessages(std::vector<Domain::TMailMessage> AMessages)
    {
        if (FRetiredMessages.empty())
            FRetiredMessages = std::move(AMessages);
        else
            ReleaseInBackground(std::move(AMessages));
    }
    void CaptureSnapshotScrollAnchor(const std::vector<Domain::TMailMessage>& AMessages);
    void Repaint()
    {
        if (OnRepaint)
            OnRepaint();
    }
    void RebuildConversationIndex(const std::vector<int32_t>& ASorted);

    std::function<Core::TDateTime()> FNow;
    std::vector<Domain::TMailMessage> FMessages;
    std::vector<Domain::TMailMessage> FRetiredMessages;
    TDisplayTextsArray FDisplayTexts;
    size_t FPreparedTexts = 0;
    Core::TDateTime FDisplayToday;
    mutable int64_t FSpanFrom = 0;
    mutable int64_t FSpanUntil = 0;
    mutable int64_t FSpanOffset = 0;
    // Per build: local day to its group caption.
    mutable std::unordered_map<int64_t, std::string> FDayCaptions;
    // The texts of group captions the rows point to (node-based, so they never move);
    // emptied only by a full row build.
    std::unordered_set<std::string> FRowCaptions;
    TRowCaption KeepCaption(const std::string& ACaption);
    TTextRunCache FTextRunCache;
    TSenderPhotoCache FPhotos;
    std::vector<TRenderRow> FRows;
    std::vector<int32_t> FFirstRowOfMessage;
    // Per build: the messages that pass the filter in sort order, and for each position the
    // index of the first row built for it or a later position (one entry more).
    std::vector<int32_t> FSorted;
    std::vector<int32_t> FSortedRowStart;
    // The rows and row starts a block change builds, kept so that an edit allocates nothing.
    std::vector<TRenderRow> FEditedRows;
    std::vector<int32_t> FEditedStarts;
    // The digest of each message (MessageListDigest), and the buffer of the last ones for
    // the next snapshot's, so that comparing allocates nothing.
    std::vector<uint64_t> FDigests;
    std::vector<uint64_t> FDigestScratch;
    TVelmoraMessageViewMode FViewMode = mvmCompact;
    int32_t FPreviewLines = 2;
    bool FUnreadOnly = false;
    // The messages on either side of the focused row that left under the unread filter:
    // Down and Up go on from there while no row is focused.
    Core::TEntityId FAfterLeftId;
    Core::TEntityId FBeforeLeftId;
    bool FSortDescending = true;
    TVelmoraSortField FSortField = msfReceived;
    bool FGroupMessages = true;
    bool FShowConversations = false;
    bool FTightSpacing = true;
    TVelmoraMessageColumns FColumns = AllMessageColumns;
    // Keys with ASCII letters folded, so membership ignores their case.
    std::unordered_set<std::string> FCollapsedGroups;
    std::unordered_set<std::string> FExpandedConversations;
    float FScrollOffset = 0;
    float FScrollTarget = 0;
    float FContentHeight = 0;
    Core::TEntityId FPendingScrollAnchorId;
    float FPendingScrollAnchorOffset = 0;
    bool FScrollAnchorRestored = false;
    bool FRowsDirty = true;
    bool FLastAdaptiveCompact = false;
    float FWidth = 0;
    float FHeight = 0;
    std::function<std::pair<float, float>()> FViewportProvider;
    std::string FFontFamily = "Tervane Sans";
    float FFontSize = 14;
    std::string FPreviewFontFamily = "Tervane Sans";
    float FPreviewFontSize = 14;
    const Core::TVelmoraLocalizationCatalog* FCatalog = nullptr;
    // Per build: folded conversation key to its count and to its members in sort order.
    std::unordered_map<std::string, int32_t> FConversationCounts;
    std::unordered_map<std::string, std::vector<int32_t>> FConversationMembers;
    size_t FRowBuilds = 0;
    size_t FRowEdits = 0;
    size_t FDigestedRecords = 0;
    float FSenderColumnWidth = 0;
    float FReceivedColumnWidth = 0;
    float FSizeColumnWidth = 0;
    float FCategoryColumnWidth = 0;
    std::unordered_set<std::string> FSelectedIds;
    int32_t FSelectedIndex = -1;
    // Whether the focused message was chosen (a click, a key, a call of the host) rather
    // than put there by a snapshot in place of one that went.
    bool FSelectionChosen = false;
    int32_t FSelectionAnchorIndex = -1;
    int32_t FSnapshotRevision = 0;
    bool FSuppressLoadMoreNotification = false;
};

}
