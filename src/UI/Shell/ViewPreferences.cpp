/*
 * Keeps the user's view settings (fonts, columns, reading panes, window and pane sizes, last
 * selection) in an INI file inside the data folder. The constructor makes the folder and settles
 * the file path; Load then fills the object's values from the file, and Save writes them back.
 * Load treats the file as hand-editable: numbers are forced into their ranges, brand fonts are
 * substituted and older language entries are reinterpreted. Both methods spell out sections and
 * keys on their own, so a new setting needs a line in each with identical names. A few reads in
 * Load take an earlier result as their default, which makes their order matter.
 */
#include "UI/Shell/ViewPreferences.h"

#include "Core/Utf8.h"
#include "UI/Shell/IniFile.h"

#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace Velmora::UI {

namespace {

// Section names are part of the file format: after a rename, Load no longer finds the stored
// values and falls back to the defaults.
constexpr std::string_view SectionMailCompose = "MailCompose";
constexpr std::string_view SectionDisplay = "Display";
constexpr std::string_view SectionGeneral = "General";
constexpr std::string_view SectionMailView = "MailView";
constexpr std::string_view SectionWorkspace = "Workspace";

// Returns a copy, not the reference std::clamp gives. AMin must not exceed AMax, else std::clamp
// is undefined.
int32_t Clamp(int32_t AValue, int32_t AMin, int32_t AMax) { return std::clamp(AValue, AMin, AMax); }

// An out-of-range number goes to the nearer limit, not back to the default: a FontSize of 200 with
// the range 8 to 72 becomes 72. The default passes through the clamp too, so it has to lie within
// the range to survive unchanged.
int32_t ReadClamped(const TIniFile& AIni, std::string_view ASection, std::string_view AKey, int32_t ADefault,
    int32_t AMin, int32_t AMax)
{
    return Clamp(AIni.ReadInteger(ASection, AKey, ADefault), AMin, AMax);
}

// Enumerations are stored by number, so reordering enumerators changes the meaning of existing
// files. AMax is the highest number accepted: with 2, a stored 7 becomes 2 and -1 becomes 0. When
// an enumeration grows, the limit at its call must grow as well, or the new value is turned into
// the old last one on loading. ADefault converts implicitly to int32_t, so this works for unscoped
// enumerations only.
template <typename TEnum>
TEnum ReadEnum(const TIniFile& AIni, std::string_view ASection, std::string_view AKey, TEnum ADefault, int32_t AMax)
{
    return static_cast<TEnum>(ReadClamped(AIni, ASection, AKey, ADefault, 0, AMax));
}

// The default is trimmed as well, and a value of blanks alone comes back empty rather than as the
// default.
std::string ReadTrimmed(const TIniFile& AIni, std::string_view ASection, std::string_view AKey, const std::string& ADefault)
{
    return Core::TrimCopy(AIni.ReadString(ASection, AKey, ADefault));
}

// Up to sixteen hexadecimal digits, nothing else (no "0x" or "$" prefix).
bool TryParseHexColour(std::string_view AText, uint32_t& AColour)
{
    // Sixteen digits are 64 bits, so the shifts below never push a digit out of value.
    if (AText.empty() || AText.size() > 16)
        return false;
    uint64_t value = 0;
    for (char c : AText) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // Each digit moves the earlier ones up by four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    // Only the low 32 bits count, that is the last eight digits: "1FF0000FF" yields FF0000FF.
    // AColour is written here alone, so a rejected text leaves the caller's value untouched.
    AColour = static_cast<uint32_t>(value);
    return true;
}

// Always eight digits with leading zeros, 0xFF becoming "000000FF", which TryParseHexColour reads
// back to the same number. The buffer holds these eight plus the terminating null.
std::string ColourText(uint32_t AColour)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", AColour);
    return text;
}

}

// An empty name and the three listed Segoe UI names, in upper or lower case, become the brand
// font; another family is kept, merely trimmed. The comparison is with the whole name, so a
// variant not listed, such as "Segoe UI Black", stays as chosen.
std::string NormalizeBrandFontFamily(const std::string& AFamily)
{
    std::string family = Core::TrimCopy(AFamily);
    if (family.empty() || Core::AsciiEqualsIgnoreCase(family, "Segoe UI")
        || Core::AsciiEqualsIgnoreCase(family, "Segoe UI Light") || Core::AsciiEqualsIgnoreCase(family, "Segoe UI Semibold"))
        return BrandFontFamily;
    return family;
}

// Reads nothing: the values stay at their defaults until Load is called. When the folder can't be
// made it throws with the system's text and error number, so no object exists whose folder could
// not be created.
TVelmoraViewPreferences::TVelmoraViewPreferences(const std::string& ADataFolder)
{
    // The data root is private to the user: missing folders are made 0700.
    if (int error = Infrastructure::StorageFiles::CreatePrivateDirectories(ADataFolder); error != 0)
        throw Infrastructure::EDirectoryNotFound(
            "Der Ordner " + ADataFolder + " kann nicht angelegt werden: " + Infrastructure::StorageFiles::SystemErrorText(error), error);
    FConfigFileName = (std::filesystem::path(ADataFolder) / FileName).string();
}

void TVelmoraViewPreferences::Load()
{
    // Resets first because the reads below mostly pass the current member as default: on a second
    // Load, a key missing from the file would otherwise keep its earlier value. Only the base part
    // holding the values is assigned; the path used next must not become one of them, or it would
    // be wiped here.
    static_cast<TVelmoraViewPreferenceValues&>(*this) = TVelmoraViewPreferenceValues {};
    TIniFile ini(FConfigFileName);
    // Without a file the defaults just assigned are the result, and the language rules below are
    // not applied.
    if (!ini.Exists())
        return;

    FComposeFontFamily = NormalizeBrandFontFamily(ini.ReadString(SectionMailCompose, "FontFamily", FComposeFontFamily));
    FComposeFontSize = ReadClamped(ini, SectionMailCompose, "FontSize", FComposeFontSize, 8, 72);
    // The current colour goes in as text and is parsed back, so a missing key changes nothing, and
    // a text that isn't hexadecimal leaves the default in place.
    uint32_t colour = 0;
    if (TryParseHexColour(Core::Trim(ini.ReadString(SectionMailCompose, "FontColor", ColourText(FComposeFontColor))), colour))
        FComposeFontColor = colour;

    FDisplayScalePercent = ReadClamped(ini, SectionDisplay, "ScalePercent", FDisplayScalePercent, 50, 150);

    FLanguageTag = ReadTrimmed(ini, SectionGeneral, "Language", FLanguageTag);
    FLastWhatsNewVersion = ReadTrimmed(ini, SectionGeneral, "LastWhatsNewVersion", FLastWhatsNewVersion);
    // A key that is present but blank would otherwise leave an empty tag.
    if (FLanguageTag.empty())
        FLanguageTag = "auto";
    // Before the language choice had its own version mark, "de" was written for the
    // system language; such files mean "auto".
    if (!ini.ValueExists(SectionGeneral, "LanguageModeVersion") && Core::AsciiEqualsIgnoreCase(FLanguageTag, "de"))
        FLanguageTag = "auto";

    FFolderFontFamily = NormalizeBrandFontFamily(ini.ReadString(SectionDisplay, "FolderFontFamily", FFolderFontFamily));
    FFolderFontSize = ReadClamped(ini, SectionDisplay, "FolderFontSize", FFolderFontSize, 8, 32);
    FMessageListFontFamily
        = NormalizeBrandFontFamily(ini.ReadString(SectionDisplay, "MessageListFontFamily", FMessageListFontFamily));
    FMessageListFontSize = ReadClamped(ini, SectionDisplay, "MessageListFontSize", FMessageListFontSize, 8, 32);
    // The preview font falls back to the message list's family and size, not to its own defaults,
    // so the list must be read first. With MessageListFontSize=14 and no preview size in the file,
    // the preview gets 14 too.
    FMessagePreviewFontFamily
        = NormalizeBrandFontFamily(ini.ReadString(SectionDisplay, "MessagePreviewFontFamily", FMessageListFontFamily));
    FMessagePreviewFontSize = ReadClamped(ini, SectionDisplay, "MessagePreviewFontSize", FMessageListFontSize, 8, 32);
    FReadingFontFamily = NormalizeBrandFontFamily(ini.ReadString(SectionDisplay, "ReadingFontFamily", FReadingFontFamily));
    FReadingFontSize = ReadClamped(ini, SectionDisplay, "ReadingFontSize", FReadingFontSize, 8, 32);

    // The column set is a bit mask. Unknown bits are dropped and the subject bit is always set, so
    // the list can't lose its subject: a stored 0 gives the subject alone. The cast to unsigned
    // lets a negative number be masked as plain bits.
    int32_t columns = ini.ReadInteger(SectionMailView, "Columns", FColumns);
    FColumns = static_cast<TVelmoraMessageColumns>((static_cast<uint32_t>(columns) & AllMessageColumns) | (1u << mmcSubject));
    FCompactReadingPanePosition = ReadEnum(ini, SectionMailView, "CompactReadingPane", FCompactReadingPanePosition, 2);
    FConversationsShown = ini.ReadBool(SectionMailView, "ConversationsShown", FConversationsShown);
    FConfirmMailLinks = ini.ReadBool(SectionMailView, "ConfirmMailLinks", FConfirmMailLinks);
    FFolderPaneMode = ReadEnum(ini, SectionMailView, "FolderPaneMode", FFolderPaneMode, 2);
    FGroupMessages = ini.ReadBool(SectionMailView, "GroupMessages", FGroupMessages);
    FLastAccountId = ReadTrimmed(ini, SectionMailView, "LastAccountId", FLastAccountId);
    FLastFolderId = ReadTrimmed(ini, SectionMailView, "LastFolderId", FLastFolderId);
    // Needs LastFolderId from the line above: a file without this key selects the unified inbox
    // exactly when no folder is remembered.
    FUnifiedInboxSelected = ini.ReadBool(SectionMailView, "UnifiedInboxSelected", FLastFolderId.empty());
    FMarkReadDelayMs = ReadClamped(ini, SectionMailView, "MarkReadDelayMs", FMarkReadDelayMs, 0, 30000);
    FMarkReadInReadingPane = ini.ReadBool(SectionMailView, "MarkReadInReadingPane", FMarkReadInReadingPane);
    FMarkReadOnSelectionChange = ini.ReadBool(SectionMailView, "MarkReadOnSelectionChange", FMarkReadOnSelectionChange);
    FMessagePreviewLines = ReadClamped(ini, SectionMailView, "MessagePreviewLines", FMessagePreviewLines, 0, 3);
    FMessageViewMode = ReadEnum(ini, SectionMailView, "MessageViewMode", FMessageViewMode, 2);
    FPreviewReadingPanePosition = ReadEnum(ini, SectionMailView, "PreviewReadingPane", FPreviewReadingPanePosition, 2);
    FReadingPanePosition = ReadEnum(ini, SectionMailView, "ReadingPane", FReadingPanePosition, 2);
    FSingleReadingPanePosition = ReadEnum(ini, SectionMailView, "SingleReadingPane", FSingleReadingPanePosition, 2);
    FSortDescending = ini.ReadBool(SectionMailView, "SortDescending", FSortDescending);
    FSortField = ReadEnum(ini, SectionMailView, "SortField", FSortField, 9);
    FTightSpacing = ini.ReadBool(SectionMailView, "TightSpacing", FTightSpacing);
    FMessageSenderColumnWidth = ReadClamped(ini, SectionMailView, "SenderColumnWidth", FMessageSenderColumnWidth, 0, 2000);
    FMessageReceivedColumnWidth
        = ReadClamped(ini, SectionMailView, "ReceivedColumnWidth", FMessageReceivedColumnWidth, 0, 2000);
    FMessageSizeColumnWidth = ReadClamped(ini, SectionMailView, "SizeColumnWidth", FMessageSizeColumnWidth, 0, 2000);
    FMessageCategoryColumnWidth
        = ReadClamped(ini, SectionMailView, "CategoryColumnWidth", FMessageCategoryColumnWidth, 0, 2000);

    FBottomMessagePaneHeight = ReadClamped(ini, SectionWorkspace, "BottomMessagePaneHeight", FBottomMessagePaneHeight, 0, 10000);
    FCalendarStateStored = ini.ReadBool(SectionWorkspace, "CalendarStateStored", FCalendarStateStored);
    FCalendarSidebarWidth = ReadClamped(ini, SectionWorkspace, "CalendarSidebarWidth", FCalendarSidebarWidth, 0, 10000);
    FCalendarViewMode = ReadClamped(ini, SectionWorkspace, "CalendarViewMode", FCalendarViewMode, 0, 4);
    FCalendarVisibleIds = ReadTrimmed(ini, SectionWorkspace, "CalendarVisibleIds", FCalendarVisibleIds);
    FContactsSidebarWidth = ReadClamped(ini, SectionWorkspace, "ContactsSidebarWidth", FContactsSidebarWidth, 0, 10000);
    FFolderPaneWidth = ReadClamped(ini, SectionWorkspace, "FolderPaneWidth", FFolderPaneWidth, 0, 10000);
    // Read without trimming, unlike CalendarVisibleIds, so blanks at the ends of the key list are
    // not removed here.
    FFolderTreeExpandedKeys = ini.ReadString(SectionWorkspace, "FolderTreeExpandedKeys", FFolderTreeExpandedKeys);
    FFolderTreeStateStored = ini.ReadBool(SectionWorkspace, "FolderTreeStateStored", FFolderTreeStateStored);
    FLastModule = ReadClamped(ini, SectionWorkspace, "LastModule", FLastModule, 0, 4);
    FMainWindowHeight = ReadClamped(ini, SectionWorkspace, "MainWindowHeight", FMainWindowHeight, 0, 20000);
    // Left and top have no range, since a window on a screen left of or above the primary one has
    // negative coordinates.
    FMainWindowLeft = ini.ReadInteger(SectionWorkspace, "MainWindowLeft", FMainWindowLeft);
    FMainWindowMaximized = ini.ReadBool(SectionWorkspace, "MainWindowMaximized", FMainWindowMaximized);
    FMainWindowTop = ini.ReadInteger(SectionWorkspace, "MainWindowTop", FMainWindowTop);
    FMainWindowWidth = ReadClamped(ini, SectionWorkspace, "MainWindowWidth", FMainWindowWidth, 0, 20000);
    FNotesSidebarWidth = ReadClamped(ini, SectionWorkspace, "NotesSidebarWidth", FNotesSidebarWidth, 0, 10000);
    // Stored in General although it is read among the workspace values; Save uses the same
    // section.
    FNotificationDurationSeconds
        = ReadClamped(ini, SectionGeneral, "NotificationDurationSeconds", FNotificationDurationSeconds, 0, 10);
    FRightMessagePaneWidth = ReadClamped(ini, SectionWorkspace, "RightMessagePaneWidth", FRightMessagePaneWidth, 0, 10000);
    FRibbonExpanded = ini.ReadBool(SectionWorkspace, "RibbonExpanded", FRibbonExpanded);
    FTasksSidebarWidth = ReadClamped(ini, SectionWorkspace, "TasksSidebarWidth", FTasksSidebarWidth, 0, 10000);
}

void TVelmoraViewPreferences::Save()
{
    TIniFile ini(FConfigFileName);
    ini.WriteString(SectionMailCompose, "FontFamily", FComposeFontFamily);
    // Compose size, scale, notification duration and calendar view mode are clamped here with the
    // same limits as in Load; a changed range has to be changed in both places.
    ini.WriteInteger(SectionMailCompose, "FontSize", Clamp(FComposeFontSize, 8, 72));
    ini.WriteString(SectionMailCompose, "FontColor", ColourText(FComposeFontColor));
    ini.WriteInteger(SectionDisplay, "ScalePercent", Clamp(FDisplayScalePercent, 50, 150));
    ini.WriteString(SectionGeneral, "Language", FLanguageTag);
    ini.WriteString(SectionGeneral, "LastWhatsNewVersion", FLastWhatsNewVersion);
    ini.WriteInteger(SectionGeneral, "NotificationDurationSeconds", Clamp(FNotificationDurationSeconds, 0, 10));
    // Marks the language entry as a deliberate choice. Without it, the next Load would turn a
    // chosen "de" into "auto".
    ini.WriteInteger(SectionGeneral, "LanguageModeVersion", 1);
    ini.WriteString(SectionDisplay, "FolderFontFamily", FFolderFontFamily);
    // Written as held in memory; the range is applied on loading, so a size of 40 comes back as
    // 32.
    ini.WriteInteger(SectionDisplay, "FolderFontSize", FFolderFontSize);
    ini.WriteString(SectionDisplay, "MessageListFontFamily", FMessageListFontFamily);
    ini.WriteInteger(SectionDisplay, "MessageListFontSize", FMessageListFontSize);
    ini.WriteString(SectionDisplay, "MessagePreviewFontFamily", FMessagePreviewFontFamily);
    ini.WriteInteger(SectionDisplay, "MessagePreviewFontSize", FMessagePreviewFontSize);
    ini.WriteString(SectionDisplay, "ReadingFontFamily", FReadingFontFamily);
    ini.WriteInteger(SectionDisplay, "ReadingFontSize", FReadingFontSize);

    // The subject bit is not added here; Load sets it whatever the file says.
    ini.WriteInteger(SectionMailView, "Columns", FColumns & AllMessageColumns);
    ini.WriteInteger(SectionMailView, "CompactReadingPane", FCompactReadingPanePosition);
    ini.WriteBool(SectionMailView, "ConversationsShown", FConversationsShown);
    ini.WriteBool(SectionMailView, "ConfirmMailLinks", FConfirmMailLinks);
    ini.WriteInteger(SectionMailView, "FolderPaneMode", FFolderPaneMode);
    ini.WriteBool(SectionMailView, "GroupMessages", FGroupMessages);
    ini.WriteString(SectionMailView, "LastAccountId", FLastAccountId);
    ini.WriteString(SectionMailView, "LastFolderId", FLastFolderId);
    ini.WriteBool(SectionMailView, "UnifiedInboxSelected", FUnifiedInboxSelected);
    ini.WriteInteger(SectionMailView, "MarkReadDelayMs", FMarkReadDelayMs);
    ini.WriteBool(SectionMailView, "MarkReadInReadingPane", FMarkReadInReadingPane);
    ini.WriteBool(SectionMailView, "MarkReadOnSelectionChange", FMarkReadOnSelectionChange);
    ini.WriteInteger(SectionMailView, "MessagePreviewLines", FMessagePreviewLines);
    ini.WriteInteger(SectionMailView, "MessageViewMode", FMessageViewMode);
    ini.WriteInteger(SectionMailView, "PreviewReadingPane", FPreviewReadingPanePosition);
    ini.WriteInteger(SectionMailView, "ReadingPane", FReadingPanePosition);
    ini.WriteInteger(SectionMailView, "SingleReadingPane", FSingleReadingPanePosition);
    ini.WriteBool(SectionMailView, "SortDescending", FSortDescending);
    ini.WriteInteger(SectionMailView, "SortField", FSortField);
    ini.WriteBool(SectionMailView, "TightSpacing", FTightSpacing);
    ini.WriteInteger(SectionMailView, "SenderColumnWidth", FMessageSenderColumnWidth);
    ini.WriteInteger(SectionMailView, "ReceivedColumnWidth", FMessageReceivedColumnWidth);
    ini.WriteInteger(SectionMailView, "SizeColumnWidth", FMessageSizeColumnWidth);
    ini.WriteInteger(SectionMailView, "CategoryColumnWidth", FMessageCategoryColumnWidth);

    ini.WriteInteger(SectionWorkspace, "BottomMessagePaneHeight", FBottomMessagePaneHeight);
    ini.WriteBool(SectionWorkspace, "CalendarStateStored", FCalendarStateStored);
    ini.WriteInteger(SectionWorkspace, "CalendarSidebarWidth", FCalendarSidebarWidth);
    ini.WriteInteger(SectionWorkspace, "CalendarViewMode", Clamp(FCalendarViewMode, 0, 4));
    ini.WriteString(SectionWorkspace, "CalendarVisibleIds", FCalendarVisibleIds);
    ini.WriteInteger(SectionWorkspace, "ContactsSidebarWidth", FContactsSidebarWidth);
    ini.WriteInteger(SectionWorkspace, "FolderPaneWidth", FFolderPaneWidth);
    ini.WriteString(SectionWorkspace, "FolderTreeExpandedKeys", FFolderTreeExpandedKeys);
    ini.WriteBool(SectionWorkspace, "FolderTreeStateStored", FFolderTreeStateStored);
    ini.WriteInteger(SectionWorkspace, "LastModule", FLastModule);
    ini.WriteInteger(SectionWorkspace, "MainWindowHeight", FMainWindowHeight);
    ini.WriteInteger(SectionWorkspace, "MainWindowLeft", FMainWindowLeft);
    ini.WriteBool(SectionWorkspace, "MainWindowMaximized", FMainWindowMaximized);
    ini.WriteInteger(SectionWorkspace, "MainWindowTop", FMainWindowTop);
    ini.WriteInteger(SectionWorkspace, "MainWindowWidth", FMainWindowWidth);
    ini.WriteInteger(SectionWorkspace, "NotesSidebarWidth", FNotesSidebarWidth);
    ini.WriteInteger(SectionWorkspace, "RightMessagePaneWidth", FRightMessagePaneWidth);
    ini.WriteBool(SectionWorkspace, "RibbonExpanded", FRibbonExpanded);
    ini.WriteInteger(SectionWorkspace, "TasksSidebarWidth", FTasksSidebarWidth);
    // Comes after the last write, so a new setting belongs above this call.
    ini.Commit();
}

}
