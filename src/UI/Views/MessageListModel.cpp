/*
 * Turns a snapshot of mail messages into a flat array of rows with ready positions, and keeps the
 * scroll offset that goes with them. Work is put off: most setters just mark the rows dirty, and
 * the next reader runs EnsureRows, which calls BuildRows to filter, sort, group and lay out in one
 * go. The texts of a message are prepared at their first use and dropped when the snapshot or the
 * catalogue changes. Rows name messages by their index in the snapshot, so they are valid for that
 * snapshot alone. A scroll anchor captured before a change is used up by the next build, which
 * moves the same message back to its place.
 */
#include "UI/Views/MessageListModel.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/MailText.h"
#include "Domain/MessageSorting.h"
#include "Domain/TimeHelpers.h"
#include "UI/Views/DeferredRelease.h"
#include "UI/Views/InterfaceDates.h"
#include "UI/Views/RaisedTexts.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <climits>
#include <cmath>
#include <ostream>
#include <type_traits>

namespace Velmora::UI {

namespace {

// Font sizes closer than a hundredth count as equal, so rounding noise causes no rebuild.
bool SameFloat(float A, float B) { return std::fabs(A - B) < 0.01f; }

float Clamp(float AValue, float ALow, float AHigh) { return std::min(std::max(AValue, ALow), AHigh); }

// Replaces every occurrence of an ASCII pattern, ignoring the case of ASCII letters.
std::string ReplaceAsciiIgnoringCase(const std::string& AText, std::string_view APattern, std::string_view AWith)
{
    // Matches are found in the folded copy but cut from the original text; this works because
    // lowering ASCII letters keeps all byte offsets. The pattern itself must be lower case to
    // match, and not empty, or the search would never advance.
    const std::string folded = Core::AsciiLowerCase(AText);
    std::string result;
    result.reserve(AText.size());
    size_t start = 0;
    for (size_t found = folded.find(APattern); found != std::string::npos; found = folded.find(APattern, start)) {
        result.append(AText, start, found - start);
        result += AWith;
        // The search goes on behind the match, so inserted text is not scanned again in the same
        // pass.
        start = found + APattern.size();
    }
    result.append(AText, start, std::string::npos);
    return result;
}

// ISO day of the week (Monday 1) of a date; day 0 of the timeline was a Saturday.
int IsoDayOfWeek(Core::TDateTime ADate)
{
    // Division in C++ rounds towards zero, so times before day 0 need this form to round down: -1
    // ms gives (0 / day) - 1 = day -1, not day 0.
    const int64_t days = ADate.MillisecondsSinceEpoch() >= 0 ? ADate.MillisecondsSinceEpoch() / Core::TDateTime::MsPerDay
                                                             : (ADate.MillisecondsSinceEpoch() + 1) / Core::TDateTime::MsPerDay - 1;
    // Day 0 gives 5 + 1 = 6, Saturday. The second modulo keeps days before 0 in range: day -6
    // gives -1, then 6, and so 7, Sunday.
    return static_cast<int>(((days + 5) % 7 + 7) % 7) + 1;
}

}

// Values outside 1 to 9 sort by the received date.
Domain::TMailMessageSortField MailSortFieldOf(TVelmoraSortField AField)
{
    if (AField < 1 || AField > 9)
        return Domain::mmsReceived;
    // The number is carried over as it is, so both enumerations must give the fields 1 to 9 the
    // same values.
    return static_cast<Domain::TMailMessageSortField>(AField);
}

// Entities are decoded before tags are removed, so escaped markup disappears too: "&lt;b&gt;Hi"
// becomes "<b>Hi" and then "Hi". A "<" that is never closed drops the rest of the text.
std::string CleanPreviewText(std::string_view APreview)
{
    std::string text(APreview);
    static const std::pair<std::string_view, std::string_view> entities[] = {
        { "&nbsp;", " " }, { "&amp;", "&" }, { "&lt;", "<" }, { "&gt;", ">" }, { "&quot;", "\"" } };
    // One pass per entity, in this order ("&amp;lt;" becomes "<"); a text without "&"
    // has nothing to replace.
    for (const auto& [entity, replacement] : entities)
        if (text.find('&') != std::string::npos)
            text = ReplaceAsciiIgnoringCase(text, entity, replacement);
    // The markers are looked up in lower-cased text, so a new marker must be written in lower
    // case.
    const std::string folded = Core::AsciiLowerCase(text);
    // A preview made of style sheet text is not shown.
    for (const char* marker : { "border-collapse", "mso-table", "@media screen" })
        if (folded.find(marker) != std::string::npos)
            return {};
    std::string stripped;
    stripped.reserve(text.size());
    bool inTag = false;
    // A tag leaves this flag alone, so blanks on both sides of a tag still merge: "a <b> c"
    // becomes "a c".
    bool blank = false;
    for (char c : text) {
        if (inTag) {
            inTag = c != '>';
            continue;
        }
        if (c == '<') {
            inTag = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            if (!blank)
                stripped += ' ';
            blank = true;
            continue;
        }
        blank = false;
        stripped += c;
    }
    return Domain::MakePreviewText(stripped, INT_MAX);
}

// Up to 1048575 bytes the size is rounded up to whole KB, so 1 byte shows "1 KB" and just 0 shows
// "0 KB". From 1048576 bytes on it is MB with one decimal and the locale's decimal mark, 1572864
// giving 1.5.
std::string FormatListSize(int64_t ASize)
{
    if (ASize > 1048575) {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(static_cast<double>(ASize) / 1048576.0, 'f', 1).toStdString() + " MB";
    }
    return std::to_string((ASize + 1023) / 1024) + " KB";
}

// Today shows the time, the six days before it the weekday and time, and older days the numeric
// date. Seven days back would carry today's weekday name again, so the weekday form ends at six.
// ALocalToday must be a local date without a time part, as it is compared with DateOnly().
std::string FormatListDate(Core::TDateTime AUtc, Core::TDateTime ALocalToday)
{
    if (AUtc.IsNone())
        return {};
    const Core::TDateTime local = Domain::UtcToLocalTime(AUtc);
    const Core::TDateTime day = local.DateOnly();
    const std::string time = InterfaceDateText(local, idsTime);
    if (day == ALocalToday)
        return time;
    if (day >= ALocalToday.AddDays(-6))
        return QLocale().dayName(IsoDayOfWeek(day), QLocale::ShortFormat).toStdString() + " " + time;
    return InterfaceDateText(local, idsNumericDate);
}

// Reads a whole grapheme cluster, so a letter keeps its combining marks. Raising ASCII letters
// puts "anna" and "Anna" under one "A"; other letters keep their case.
std::string FirstCharacterCaption(std::string_view AText)
{
    size_t index = 0;
    return Core::AsciiUpperCase(HtmlViewer::ReadGraphemeCluster(AText, index));
}

// Rows can be copied as plain bytes and dropped without running a destructor per row. This is why
// a row points to its caption instead of owning a string.
static_assert(std::is_trivially_copyable_v<TMessageListModel::TRenderRow>);

const std::string& TRowCaption::Empty()
{
    static const std::string empty;
    return empty;
}

std::ostream& operator<<(std::ostream& AStream, const TRowCaption& ACaption) { return AStream << ACaption.Text(); }

// Equal captions share one stored string, and the row gets a pointer to it. That pointer lasts
// until FRowCaptions is cleared, which may happen only when no row in use refers to it, as in
// BuildRows.
TRowCaption TMessageListModel::KeepCaption(const std::string& ACaption)
{
    auto found = FRowCaptions.find(ACaption);
    if (found == FRowCaptions.end())
        found = FRowCaptions.insert(ACaption).first;
    return TRowCaption(&*found);
}

// The clock is a replaceable function and must return UTC, since LocalToday converts its result to
// local time. The layout flag gets a starting value for the first comparison in SetViewport.
TMessageListModel::TMessageListModel()
    : FNow([] { return Core::TDateTime::Now(); })
{
    FLastAdaptiveCompact = IsAdaptiveCompact();
}

Core::TDateTime TMessageListModel::LocalToday() const { return Domain::UtcToLocalTime(FNow()).DateOnly(); }

// The old rows still hold indices into the previous snapshot after this, so nothing may read FRows
// before EnsureRows has run. The prepared texts are indexed the same way and are dropped together
// with the messages.
void TMessageListModel::ReplaceMessages(std::vector<Domain::TMailMessage> AMessages)
{
    // The old snapshot is freed off this thread.
    std::swap(FMessages, AMessages);
    RetireMessages(std::move(AMessages));
    RebuildDisplayTexts();
    FRowsDirty = true;
}

std::vector<std::string> TMessageListModel::CategoryTexts() const
{
    std::vector<std::string> texts;
    texts.reserve(FMessages.size());
    for (const auto& message : FMessages)
        texts.push_back(message.SummaryCategoryText);
    return texts;
}

void TMessageListModel::SetMessages(std::vector<Domain::TMailMessage> AMessages, std::vector<std::string> ACategoryTexts)
{
    ApplySnapshot(std::move(AMessages), std::move(ACategoryTexts), true, {});
}

// FMessages is passed as an lvalue and stays intact during the call; new categories thus take the
// same path as a new snapshot.
void TMessageListModel::SetCategoryTexts(std::vector<std::string> AValues)
{
    ApplySnapshot(FMessages, std::move(AValues), true, {});
}

// Prepares no text: it sets up one empty slot per message for PreparedTexts to fill. The current
// day is fixed here as well, so the dates of one snapshot are all measured against the same today.
void TMessageListModel::RebuildDisplayTexts()
{
    FTextRunCache.Clear();
    TDisplayTextsArray old = std::move(FDisplayTexts);
    ReleaseInBackground(std::move(old));
    FDisplayTexts.Assign(FMessages.size());
    FDisplayToday = LocalToday();
}

// Formats the texts of a message at the first request and then returns the stored ones, so a long
// list costs nothing for messages nobody asks for. The index is not checked and must lie within
// FMessages.
const TMessageListModel::TDisplayTexts& TMessageListModel::PreparedTexts(int32_t AIndex)
{
    const size_t index = static_cast<size_t>(AIndex);
    if (const TDisplayTexts* prepared = FDisplayTexts.Get(index))
        return *prepared;
    const auto& message = FMessages[index];
    TDisplayTexts& texts = FDisplayTexts.Make(index);
    texts.Sender = Domain::MessageSenderText(message);
    texts.Date = FormatListDate(Domain::MessageSortDate(message), FDisplayToday);
    texts.Size = FormatListSize(Domain::MessageSortSize(message));
    texts.Preview = CleanPreviewText(message.Preview);
    if (message.SendState == Domain::mssPossiblySent) {
        // In place of the date the word, and the reason in the preview line.
        texts.Date = LocalizedText("mailList.possiblySent", "Möglicherweise gesendet");
        // Without a reason text the message's own preview stays in place.
        if (!Core::Trim(message.LastError).empty())
            texts.Preview = CleanPreviewText(LocalizedRaisedText(message.LastError));
    }
    ++FPreparedTexts;
    return texts;
}

// Gives a number for the local calendar day, used as the key of FDayCaptions. The time zone is
// asked once per span of constant offset, and the span is remembered although the method is const.
// With an offset of two hours, 23:00 UTC already belongs to the next day.
int64_t TMessageListModel::LocalDayOf(Core::TDateTime AUtc) const
{
    const int64_t ms = AUtc.UnixMilliseconds();
    // The span includes its start and excludes its end. Equal bounds mean that no usable span is
    // stored, which forces a look-up.
    if (ms < FSpanFrom || ms >= FSpanUntil || FSpanFrom == FSpanUntil) {
        const auto span = Domain::TTimeZone::Host().OffsetSpan(AUtc);
        FSpanFrom = span.FromUnixMilliseconds;
        FSpanUntil = span.UntilUnixMilliseconds;
        FSpanOffset = span.OffsetMilliseconds;
    }
    const int64_t local = ms + FSpanOffset;
    // Rounds down for times before the epoch too, so -1 ms falls in day -1.
    return local >= 0 ? local / Core::TDateTime::MsPerDay : (local + 1) / Core::TDateTime::MsPerDay - 1;
}

std::string TMessageListModel::CategoryTextAt(int32_t AIndex) const
{
    if (AIndex < 0 || static_cast<size_t>(AIndex) >= FMessages.size())
        return {};
    return Core::TrimCopy(FMessages[static_cast<size_t>(AIndex)].SummaryCategoryText);
}

// The catalogue is kept by pointer and must outlive its use here; null means the German fallback
// texts. Day captions hold translated words, so they go along with the prepared texts, and the
// dirty mark renews the group captions.
void TMessageListModel::SetCatalog(const Core::TVelmoraLocalizationCatalog* ACatalog)
{
    FCatalog = ACatalog;
    FDayCaptions.clear();
    // The dates, sizes and state words were written in the language before.
    for (size_t i = 0; i < FDisplayTexts.size(); ++i)
        FDisplayTexts.Reset(i);
    FRowsDirty = true;
}

std::string TMessageListModel::TranslateText(std::string_view AKey, std::string_view AFallback) const
{
    return FCatalog != nullptr ? FCatalog->Translate(AKey, AFallback) : std::string(AFallback);
}

namespace {

// A family name: trimmed, blank is the brand font, compared ignoring ASCII case.
bool AssignFontFamily(std::string& AField, std::string_view AValue)
{
    std::string family = Core::TrimCopy(AValue);
    if (family.empty())
        family = "Tervane Sans";
    if (Core::AsciiEqualsIgnoreCase(family, AField))
        return false;
    AField = std::move(family);
    return true;
}

}

// The value is clamped before it is compared, so asking for 40 and then 50 gives 32 both times and
// the second call reports no change.
bool TMessageListModel::AssignFontSize(float& AField, float AValue)
{
    AValue = Clamp(AValue, 8, 32);
    if (SameFloat(AValue, AField))
        return false;
    // The message at the top keeps its place across the rebuild the size change needs.
    CaptureScrollAnchor();
    // Must follow the capture: that step may build the rows itself and needs positions laid out
    // with the old size. The EnsureRows call below then uses up the anchor with the new heights.
    AField = AValue;
    FRowsDirty = true;
    EnsureRows();
    return true;
}

bool TMessageListModel::SetFontSize(float AValue) { return AssignFontSize(FFontSize, AValue); }
bool TMessageListModel::SetPreviewFontSize(float AValue) { return AssignFontSize(FPreviewFontSize, AValue); }
// Row heights derive from font sizes and not from families, so a new family leaves the rows as
// they are. The same holds for the preview family below.
bool TMessageListModel::SetFontFamily(std::string_view AValue) { return AssignFontFamily(FFontFamily, AValue); }
bool TMessageListModel::SetPreviewFontFamily(std::string_view AValue)
{
    return AssignFontFamily(FPreviewFontFamily, AValue);
}

// Each setter returns whether the value changed. The settings that filter or reorder the list go
// back to the top, where the old offset would point to unrelated messages; the others keep the
// offset, and the next build clamps it.
#define VELMORA_ROW_SETTER(Name, Type, Field, ToTop)                                                                   \
    bool TMessageListModel::Set##Name(Type AValue)                                                                     \
    {                                                                                                                  \
        if (Field == AValue)                                                                                           \
            return false;                                                                                              \
        Field = AValue;                                                                                                \
        FRowsDirty = true;                                                                                             \
        if (ToTop)                                                                                                     \
            ScrollToTop();                                                                                             \
        return true;                                                                                                   \
    }
VELMORA_ROW_SETTER(ViewMode, TVelmoraMessageViewMode, FViewMode, false)
VELMORA_ROW_SETTER(UnreadOnly, bool, FUnreadOnly, true)
VELMORA_ROW_SETTER(SortDescending, bool, FSortDescending, true)
VELMORA_ROW_SETTER(SortField, TVelmoraSortField, FSortField, true)
VELMORA_ROW_SETTER(GroupMessages, bool, FGroupMessages, false)
VELMORA_ROW_SETTER(ShowConversations, bool, FShowConversations, false)
VELMORA_ROW_SETTER(TightSpacing, bool, FTightSpacing, false)
#undef VELMORA_ROW_SETTER

bool TMessageListModel::SetPreviewLines(int32_t AValue)
{
    // Clamped before the comparison, so 7 while 3 is set changes nothing.
    AValue = std::min(std::max(AValue, 0), 3);
    if (AValue == FPreviewLines)
        return false;
    FPreviewLines = AValue;
    FRowsDirty = true;
    return true;
}

bool TMessageListModel::SetColumns(TVelmoraMessageColumns AValue)
{
    // Compared before the subject is added, as the host asked for exactly this set.
    if (AValue == FColumns)
        return false;
    // The subject column cannot be switched off. Columns have no influence on row heights or
    // order, so the rows are not marked dirty.
    FColumns = static_cast<TVelmoraMessageColumns>(AValue | ColumnBit(mmcSubject));
    return true;
}

void TMessageListModel::SetViewport(float AWidth, float AHeight)
{
    FWidth = AWidth;
    FHeight = AHeight;
    // Within one layout a new size moves no row. Crossing the 690 width limit in the compact view
    // swaps the stacked and the column layout, which have different row heights, so the top
    // message is anchored first.
    if (IsAdaptiveCompact() != FLastAdaptiveCompact) {
        CaptureScrollAnchor();
        FRowsDirty = true;
    }
}

// Size 14 is the base with factor 1. Text scales over the whole allowed range of 8 to 32 (factors
// 0.57 to 2.29), while metrics stop at 0.7 and 2.0.
float TMessageListModel::ScaleText(float ABase) const { return ABase * Clamp(FFontSize / 14, 0.55f, 2.3f); }
float TMessageListModel::ScaleMetric(float ABase) const { return ABase * Clamp(FFontSize / 14, 0.7f, 2.0f); }
float TMessageListModel::ScalePreviewText(float ABase) const { return ABase * Clamp(FPreviewFontSize / 14, 0.55f, 2.3f); }
float TMessageListModel::ScalePreviewMetric(float ABase) const { return ABase * Clamp(FPreviewFontSize / 14, 0.7f, 2.0f); }
// Takes whichever needs more room. At size 14 the text wins with 14 * 1.45 = 20.3 against 17; at
// size 8 the metric wins with 17 * 0.7 = 11.9 against 8 * 1.45 = 11.6.
float TMessageListModel::MainLineHeight() const { return std::max(ScaleMetric(17), ScaleText(14) * 1.45f); }
float TMessageListModel::PreviewLineHeight() const
{
    return std::max(ScalePreviewMetric(16), ScalePreviewText(14) * 1.45f);
}

// One height holds for all message rows of a build. At font size 14 with normal spacing and no
// preview, the column layout gives 20.3 + 4 + 7 + 4 = 35.3 and the stacked one 2 * 20.3 + 2 + 3 +
// 4 = 49.6. The unscaled first value keeps rows from shrinking below it with small fonts. Two
// preview lines at size 14 add 40.6.
float TMessageListModel::RowHeight() const
{
    const float s = FTightSpacing ? 0 : 4;
    float height = IsAdaptiveCompact()
        ? std::max({ 36 + s, ScaleMetric(36 + s), 2 * MainLineHeight() + 2 + 3 + s })
        : std::max({ 28 + s, ScaleMetric(28 + s), MainLineHeight() + 4 + 7 + s });
    if (FPreviewLines > 0)
        height += static_cast<float>(FPreviewLines) * PreviewLineHeight();
    return height;
}

// The stacked layout has no columns and so takes no header space.
float TMessageListModel::HeaderHeight() const { return IsAdaptiveCompact() ? 0 : ScaleMetric(30); }
bool TMessageListModel::IsAdaptiveCompact() const { return FViewMode == mvmCompact && ViewportWidth() < 690; }
// Wherever the list lays its rows out in columns, the sender has its column: the compact
// view at a wide width uses the column layout too, and without this column its rows named
// no sender at all.
bool TMessageListModel::SenderColumnShown() const
{
    return !IsAdaptiveCompact() && (FColumns & ColumnBit(mmcSender)) != 0;
}

// A message without a conversation id forms a conversation of its own under its message id. The
// key keeps its case here; whoever looks it up in the conversation maps or sets must lower it
// first.
std::string TMessageListModel::ConversationKey(int32_t AIndex) const
{
    const auto& message = FMessages[static_cast<size_t>(AIndex)];
    std::string key = Core::TrimCopy(message.ConversationId);
    return key.empty() ? message.Id : key;
}

std::string TMessageListModel::DateGroupCaption(Core::TDateTime AUtc) const
{
    static const std::pair<std::string_view, std::string_view> named[] = {
        { "Ohne Datum", "messageList.date.noDate" },
        { "Heute", "messageList.date.today" },
        { "Gestern", "messageList.date.yesterday" },
        { "Letzte Woche", "messageList.date.lastWeek" },
        { "Vor zwei Wochen", "messageList.date.twoWeeksAgo" },
        { "Vor drei Wochen", "messageList.date.threeWeeksAgo" },
        { "Früher in diesem Monat", "messageList.date.earlierThisMonth" },
        { "Letzter Monat", "messageList.date.lastMonth" },
        { "Älter", "messageList.date.older" },
    };
    // The domain function answers with a German caption, which is matched exactly against the
    // table to find its translation key. A changed wording there needs the same change here,
    // because whatever is not in the table is treated as a weekday.
    const std::string caption = Domain::MessageDateGroupCaption(AUtc, LocalToday());
    for (const auto& [german, key] : named)
        if (caption == german)
            return TranslateText(key, german);
    static const std::pair<std::string_view, std::string_view> weekdays[] = {
        { "messageList.weekday.monday", "Montag" },
        { "messageList.weekday.tuesday", "Dienstag" },
        { "messageList.weekday.wednesday", "Mittwoch" },
        { "messageList.weekday.thursday", "Donnerstag" },
        { "messageList.weekday.friday", "Freitag" },
        { "messageList.weekday.saturday", "Samstag" },
        { "messageList.weekday.sunday", "Sonntag" },
    };
    // The ISO day runs from 1 to 7 and the array starts at Monday, hence the minus one.
    const auto& [key, german] = weekdays[IsoDayOfWeek(Domain::UtcToLocalTime(AUtc).DateOnly()) - 1];
    return TranslateText(key, german);
}

// The caption follows the sort field, so messages of one group stand next to each other after
// sorting. Its lower-cased form is also the key under which the collapsed state is kept.
std::string TMessageListModel::GroupCaption(int32_t AIndex) const
{
    if (AIndex < 0 || static_cast<size_t>(AIndex) >= FMessages.size())
        return TranslateText("messageList.group.other", "Sonstige");
    const auto& message = FMessages[static_cast<size_t>(AIndex)];
    // The text is trimmed first, so a leading blank does not become a group of its own; a blank
    // text gets the named fallback.
    auto firstOr = [&](std::string_view AText, std::string_view AKey, std::string_view AFallback) {
        const std::string first = FirstCharacterCaption(Core::Trim(AText));
        return first.empty() ? TranslateText(AKey, AFallback) : first;
    };
    switch (FSortField) {
    case msfSender:
        return firstOr(Domain::MessageSenderText(message), "messageList.group.noSender", "Ohne Absender");
    case msfRecipient:
        return firstOr(message.ToAddresses, "messageList.group.noRecipient", "Ohne Empfänger");
    case msfSubject:
        return firstOr(message.Subject, "messageList.group.noSubject", "Ohne Betreff");
    case msfSize: {
        const int64_t size = Domain::MessageSortSize(message);
        // The limits are the last byte below 100 KB, 1 MB and 5 MB. 102399 bytes is still small,
        // 102400 is medium, and 5242880 is already very large.
        if (size <= 102399)
            return TranslateText("messageList.group.small", "Klein (unter 100 KB)");
        if (size <= 1048575)
            return TranslateText("messageList.group.medium", "Mittel (100 KB bis 1 MB)");
        if (size > 5242879)
            return TranslateText("messageList.group.veryLarge", "Sehr groß (über 5 MB)");
        return TranslateText("messageList.group.large", "Groß (1 bis 5 MB)");
    }
    case msfCategory: {
        const std::string text = CategoryTextAt(AIndex);
        return text.empty() ? TranslateText("messageList.group.noCategories", "Keine Kategorien") : text;
    }
    case msfMessageType:
        return message.BodyKind == Domain::mbkHtml ? TranslateText("messageList.group.htmlMessages", "HTML-Nachrichten")
                                                   : TranslateText("messageList.group.textMessages", "Textnachrichten");
    case msfAttachments:
        return message.HasAttachments ? TranslateText("messageList.group.withAttachments", "Mit Anlagen")
                                      : TranslateText("messageList.group.withoutAttachments", "Ohne Anlagen");
    case msfAccount:
        return TranslateText("messageList.group.currentAccount", "Aktuelles Konto");
    case msfPriority:
        if (message.Priority == Domain::mpLow)
            return TranslateText("messageList.group.lowPriority", "Niedrige Priorität");
        if (message.Priority == Domain::mpHigh)
            return TranslateText("messageList.group.highPriority", "Hohe Priorität");
        return TranslateText("messageList.group.normalPriority", "Normale Priorität");
    case msfReceived:
        break;
    }
    const Core::TDateTime date = Domain::MessageSortDate(message);
    // A missing date has no local day to serve as a key, so it goes past the day cache.
    if (date.IsNone())
        return DateGroupCaption(date);
    // The caption depends on the local day only: one look-up per day and build.
    const int64_t day = LocalDayOf(date);
    auto found = FDayCaptions.find(day);
    if (found == FDayCaptions.end())
        found = FDayCaptions.emplace(day, DateGroupCaption(date)).first;
    return found->second;
}

void TMessageListModel::EnsureRows()
{
    if (FRowsDirty)
        BuildRows();
}

// The rows behind the reference are replaced by the next build. After a setter, call this again
// instead of keeping pointers or iterators to rows.
const std::vector<TMessageListModel::TRenderRow>& TMessageListModel::Rows()
{
    EnsureRows();
    return FRows;
}

float TMessageListModel::ContentHeight()
{
    EnsureRows();
    return FContentHeight;
}

// Works on the filtered and sorted list: with unread messages alone shown, read ones are not
// counted, and the members stay in display order. With conversations off both maps are left empty.
void TMessageListModel::RebuildConversationIndex(const std::vector<int32_t>& ASorted)
{
    FConversationCounts.clear();
    FConversationMembers.clear();
    if (!FShowConversations)
        return;
    for (int32_t index : ASorted) {
        std::string key = Core::AsciiLowerCase(ConversationKey(index));
        // Counted before the next line moves the key away.
        ++FConversationCounts[key];
        FConversationMembers[std::move(key)].push_back(index);
    }
}

// Positions are running sums of heights, so filtering, sorting and the collapsed and expanded sets
// must be settled before a row gets its top. Scrolling comes last, as it needs the final content
// height.
void TMessageListModel::BuildRows()
{
    ++FRowBuilds;
    // Captions such as today or yesterday depend on the current day, so they do not outlive a
    // build.
    FDayCaptions.clear();
    FScrollAnchorRestored = false;
    {
        std::vector<TRenderRow> old;
        std::swap(old, FRows);
        ReleaseInBackground(std::move(old));
    }
    // No row points to a kept caption any more; captions of many categories or senders
    // are let go here.
    if (FRowCaptions.size() > 1024)
        FRowCaptions.clear();
    std::vector<int32_t> sorted;
    ReserveWithHeadroom(sorted, FMessages.size());
    for (size_t i = 0; i < FMessages.size(); ++i)
        if (!FUnreadOnly || !FMessages[i].IsRead)
            sorted.push_back(static_cast<int32_t>(i));
    const Domain::TMailMessageSortField field = MailSortFieldOf(FSortField);
    if (field == Domain::mmsReceived) {
        // The default order, by date then id: the dates are read once, not per comparison.
        std::vector<int64_t> dates(FMessages.size());
        // The array is addressed by message index, not by sorted position, so filtered messages
        // leave unused entries.
        for (int32_t i : sorted)
            dates[static_cast<size_t>(i)] = Domain::MessageSortDate(FMessages[static_cast<size_t>(i)]).MillisecondsSinceEpoch();
        std::sort(sorted.begin(), sorted.end(), [&](int32_t a, int32_t b) {
            const int64_t left = dates[static_cast<size_t>(a)];
            const int64_t right = dates[static_cast<size_t>(b)];
            int result = left < right ? -1 : left > right ? 1 : 0;
            if (result == 0)
                result = Core::AsciiCompareIgnoreCase(FMessages[static_cast<size_t>(a)].Id, FMessages[static_cast<size_t>(b)].Id);
            // Descending order reverses the id comparison too. Testing for greater than 0, rather
            // than negating the ascending test, keeps equal messages unordered, which std::sort
            // requires.
            return FSortDescending ? result > 0 : result < 0;
        });
    } else {
        // The comparison gets the direction as an argument, so its result is not reversed here.
        std::sort(sorted.begin(), sorted.end(), [&](int32_t a, int32_t b) {
            return Domain::CompareMailMessages(FMessages[static_cast<size_t>(a)], FMessages[static_cast<size_t>(b)],
                       field, FSortDescending)
                < 0;
        });
    }
    RebuildConversationIndex(sorted);
    ReserveWithHeadroom(FRows, sorted.size() + 16);

    const float rowHeight = RowHeight();
    float y = 0;
    FSortedRowStart.clear();
    if (!FShowConversations) {
        ReserveWithHeadroom(FSortedRowStart, sorted.size() + 1);
        TGroupState state;
        state.RowHeight = rowHeight;
        state.GroupHeight = ScaleMetric(30);
        for (int32_t i : sorted) {
            // Entry k is the first row made for sorted position k and entry k + 1 is its end; a
            // group heading counts towards the message that opened it. Two messages in one open
            // group give 0, 2, 3. In a collapsed group, messages after the first have an empty
            // range.
            FSortedRowStart.push_back(static_cast<int32_t>(FRows.size()));
            AppendMessageRows(i, state, y, FRows);
        }
        FSortedRowStart.push_back(static_cast<int32_t>(FRows.size()));
    } else {
        const float groupHeight = ScaleMetric(30);
        std::string lastGroup;
        bool haveGroup = false;
        bool groupCollapsed = false;
        std::unordered_set<std::string> seen;
        for (int32_t i : sorted) {
            // The first message of a conversation in sort order becomes its root and decides its
            // group. The key is noted before the collapsed test, so later members do not bring the
            // conversation up again in another group.
            std::string key = Core::AsciiLowerCase(ConversationKey(i));
            if (!seen.insert(key).second)
                continue;
            if (FGroupMessages) {
                std::string caption = GroupCaption(i);
                if (!haveGroup || !Core::AsciiEqualsIgnoreCase(caption, lastGroup)) {
                    haveGroup = true;
                    groupCollapsed = FCollapsedGroups.count(Core::AsciiLowerCase(caption)) != 0;
                    TRenderRow group;
                    group.Kind = rkGroup;
                    group.Top = y;
                    group.Height = groupHeight;
                    group.Caption = KeepCaption(caption);
                    FRows.push_back(group);
                    y += groupHeight;
                    lastGroup = std::move(caption);
                }
                // Skips the whole conversation, including expanded members.
                if (groupCollapsed)
                    continue;
            }
            const int32_t count = FConversationCounts[key];
            TRenderRow row;
            row.MessageIndex = i;
            row.Top = y;
            row.Height = rowHeight;
            row.ConversationCount = count;
            row.IsConversationRoot = count > 1;
            FRows.push_back(std::move(row));
            y += rowHeight;
            if (count > 1 && FExpandedConversations.count(key) != 0) {
                // The other members follow their root in sort order, whatever group their own
                // caption would give.
                for (int32_t j : FConversationMembers[key]) {
                    if (j == i)
                        continue;
                    TRenderRow child;
                    child.MessageIndex = j;
                    child.Top = y;
                    child.Height = rowHeight;
                    child.Indent = 1;
                    FRows.push_back(std::move(child));
                    y += rowHeight;
                }
            }
        }
    }
    std::swap(FSorted, sorted);
    ReleaseInBackground(std::move(sorted), 1u << 16);
    FContentHeight = y;
    FLastAdaptiveCompact = IsAdaptiveCompact();
    // Must be cleared before ScrollTo below: that call reaches EnsureRows through MaxScrollOffset
    // and would otherwise start this build again without end.
    FRowsDirty = false;

    RebuildFirstRows();

    if (Core::IsEntityId(FPendingScrollAnchorId)) {
        for (const auto& row : FRows) {
            if (row.Kind == rkMessage && FMessages[static_cast<size_t>(row.MessageIndex)].Id == FPendingScrollAnchorId) {
                // The anchor message returns to the same distance from the top edge. With a stored
                // offset of 12 and a new row top of 420 the list scrolls to 432. If the message
                // has no row now, the old offset stays and is clamped.
                FScrollOffset = row.Top + FPendingScrollAnchorOffset;
                FScrollAnchorRestored = true;
                break;
            }
        }
    }
    // An anchor serves a single build; left in place, it would pull a later build back to this
    // spot.
    FPendingScrollAnchorId.clear();
    FPendingScrollAnchorOffset = 0;
    // Brings the offset into the new range. This raises OnScrolled just when the offset really
    // moves, so the call below is still needed when the content height alone changed.
    ScrollTo(FScrollOffset);
    // The scroll bar's range follows every build.
    if (OnScrolled)
        OnScrolled();
}

// Messages without a row, whether filtered out or inside a collapsed group or conversation, keep
// -1.
void TMessageListModel::RebuildFirstRows()
{
    ReserveWithHeadroom(FFirstRowOfMessage, FMessages.size());
    FFirstRowOfMessage.assign(FMessages.size(), -1);
    for (size_t r = 0; r < FRows.size(); ++r) {
        const int32_t message = FRows[r].MessageIndex;
        if (message >= 0 && FFirstRowOfMessage[static_cast<size_t>(message)] < 0)
            FFirstRowOfMessage[static_cast<size_t>(message)] = static_cast<int32_t>(r);
    }
}

// Adds a heading when the caption changes, then the message row, and moves AY down by what was
// added. AState carries the open group from call to call, so messages must arrive in sort order.
// BuildRows repeats this grouping in its conversation branch; a change to headings belongs in both
// places.
void TMessageListModel::AppendMessageRows(int32_t AIndex, TGroupState& AState, float& AY, std::vector<TRenderRow>& AOut)
{
    if (FGroupMessages) {
        std::string caption = GroupCaption(AIndex);
        if (!AState.HaveGroup || !Core::AsciiEqualsIgnoreCase(caption, AState.LastGroup)) {
            AState.HaveGroup = true;
            AState.Collapsed = FCollapsedGroups.count(Core::AsciiLowerCase(caption)) != 0;
            TRenderRow group;
            group.Kind = rkGroup;
            group.Top = AY;
            group.Height = AState.GroupHeight;
            group.Caption = KeepCaption(caption);
            AOut.push_back(group);
            AY += AState.GroupHeight;
            AState.LastGroup = std::move(caption);
        }
        if (AState.Collapsed)
            return;
    }
    TRenderRow row;
    row.MessageIndex = AIndex;
    row.Top = AY;
    row.Height = AState.RowHeight;
    row.ConversationCount = 1;
    AY += row.Height;
    AOut.push_back(std::move(row));
}

// Binary search over the row bottoms, which ascend. An offset exactly on a border belongs to the
// upper row: with rows 0 to 30 and 30 to 65, 30 gives row 0 and 31 gives row 1. Past the last row
// the result equals the row count, so check it before indexing.
int32_t TMessageListModel::RowAtOffset(float AY)
{
    EnsureRows();
    const auto found = std::lower_bound(
        FRows.begin(), FRows.end(), AY, [](const TRenderRow& row, float y) { return row.Top + row.Height < y; });
    return static_cast<int32_t>(found - FRows.begin());
}

int32_t TMessageListModel::RowOfMessage(int32_t AMessageIndex)
{
    EnsureRows();
    if (AMessageIndex < 0 || static_cast<size_t>(AMessageIndex) >= FFirstRowOfMessage.size())
        return -1;
    return FFirstRowOfMessage[static_cast<size_t>(AMessageIndex)];
}

void TMessageListModel::ExpandAllGroups()
{
    FCollapsedGroups.clear();
    FRowsDirty = true;
}

void TMessageListModel::CollapseAllGroups()
{
    // The keys are read from the built rows, so these must be current. The set is replaced by the
    // groups of the present sorting and filter.
    EnsureRows();
    FCollapsedGroups.clear();
    for (const auto& row : FRows)
        if (row.Kind == rkGroup)
            FCollapsedGroups.insert(Core::AsciiLowerCase(row.GroupKey()));
    FRowsDirty = true;
}

void TMessageListModel::ExpandAllConversations()
{
    FExpandedConversations.clear();
    // Counted anew from the messages, because FConversationCounts is empty while conversations are
    // off. Single messages are left out, as they have nothing to expand.
    std::unordered_map<std::string, int32_t> counts;
    for (size_t i = 0; i < FMessages.size(); ++i)
        if (!FUnreadOnly || !FMessages[i].IsRead)
            ++counts[Core::AsciiLowerCase(ConversationKey(static_cast<int32_t>(i)))];
    for (const auto& [key, count] : counts)
        if (count > 1)
            FExpandedConversations.insert(key);
    FRowsDirty = true;
}

void TMessageListModel::CollapseAllConversations()
{
    FExpandedConversations.clear();
    FRowsDirty = true;
}

void TMessageListModel::ToggleGroup(const std::string& AGroupKey)
{
    const std::string key = Core::AsciiLowerCase(AGroupKey);
    // A result of 0 from erase means the group was open, so it is added as collapsed.
    if (!FCollapsedGroups.erase(key))
        FCollapsedGroups.insert(key);
    FRowsDirty = true;
}

void TMessageListModel::ToggleConversation(const std::string& AConversationKey)
{
    const std::string key = Core::AsciiLowerCase(AConversationKey);
    if (!FExpandedConversations.erase(key))
        FExpandedConversations.insert(key);
    FRowsDirty = true;
}

bool TMessageListModel::GroupCollapsed(const std::string& AGroupKey) const
{
    return FCollapsedGroups.count(Core::AsciiLowerCase(AGroupKey)) != 0;
}

bool TMessageListModel::ConversationExpanded(const std::string& AConversationKey) const
{
    return FExpandedConversations.count(Core::AsciiLowerCase(AConversationKey)) != 0;
}

// Is 0 when the content fits into the viewport.
float TMessageListModel::MaxScrollOffset()
{
    EnsureRows();
    return std::max(0.0f, FContentHeight - ViewportContentHeight());
}

float TMessageListModel::ViewportContentHeight() const { return std::max(0.0f, ViewportHeight() - HeaderHeight()); }

// Moves of up to 0.1 are ignored, so they raise no callback. The check for more messages runs even
// without a move: a list too short to scroll could not ask for them otherwise.
void TMessageListModel::SetScrollOffset(float AOffset)
{
    const float offset = Clamp(AOffset, 0, MaxScrollOffset());
    if (std::fabs(offset - FScrollOffset) > 0.1f) {
        FScrollOffset = offset;
        if (OnScrolled)
            OnScrolled();
    }
    CheckLoadMore();
}

// Afterwards target and offset agree on the clamped value: asking for 900 with a maximum of 500
// leaves both at 500.
void TMessageListModel::ScrollTo(float AOffset)
{
    FScrollTarget = AOffset;
    SetScrollOffset(AOffset);
    FScrollTarget = FScrollOffset;
}

void TMessageListModel::CheckLoadMore()
{
    if (FSuppressLoadMoreNotification || !OnLoadMore || FMessages.empty())
        return;
    EnsureRows();
    const float viewport = ViewportContentHeight();
    // More is requested well before the end. With a viewport of 700 and rows of 35 the larger
    // value is 4 * 700 = 2800 against 48 * 35 = 1680, so the request starts when the lower edge is
    // within 2800 of the end. No earlier request is remembered here, so OnLoadMore can be raised
    // repeatedly.
    const float threshold = std::max(4 * viewport, 48 * RowHeight());
    if (FScrollOffset + viewport >= FContentHeight - threshold)
        OnLoadMore();
}

// Sets the fields directly, with no build and no callback, so a setter can call it while the rows
// are dirty. The next build raises OnScrolled.
void TMessageListModel::ScrollToTop()
{
    FScrollOffset = 0;
    FScrollTarget = 0;
}

void TMessageListModel::CaptureScrollAnchor()
{
    FPendingScrollAnchorId.clear();
    FPendingScrollAnchorOffset = 0;
    // A list at its top gets no anchor and stays at the top, so messages arriving there come into
    // view.
    if (FScrollOffset <= 0.5f || FMessages.empty())
        return;
    EnsureRows();
    for (size_t r = static_cast<size_t>(RowAtOffset(FScrollOffset)); r < FRows.size(); ++r) {
        if (FRows[r].Kind != rkMessage)
            continue;
        FPendingScrollAnchorId = FMessages[static_cast<size_t>(FRows[r].MessageIndex)].Id;
        // Negative when a group heading is at the top edge: scrolled to 310 with the next message
        // at 330, the offset is -20, and the heading's visible part is kept as well.
        FPendingScrollAnchorOffset = FScrollOffset - FRows[r].Top;
        return;
    }
}

// Takes effect at the next build but does not mark the rows dirty itself. BuildRows passes over an
// id that IsEntityId rejects.
void TMessageListModel::SetPendingScrollAnchor(const Core::TEntityId& AId, float AOffset)
{
    FPendingScrollAnchorId = AId;
    FPendingScrollAnchorOffset = AOffset;
}

}
