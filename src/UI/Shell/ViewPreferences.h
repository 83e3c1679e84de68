#pragma once

// The user's view and workspace preferences of the main window, kept in the ini file
// "velmora-ui.ini" of the data root (module Velmora.UI.ViewPreferences).
//
// Five sections belong to this class: MailCompose, Display, General, MailView and
// Workspace. The same file carries sections of other components (one "Window.<key>"
// per remembered window, Appearance with the preferred style, and in older files
// RemoteImageConsent); every write goes key by key, so those stay as they are.
//
// Reading rules: integers clamp to their ranges, a malformed value counts as a missing
// key, texts come back trimmed where the table says so, at most 2047 characters. The
// owner reads and writes the fields directly.

#include "UI/Views/MessageListModel.h"

#include <cstdint>
#include <string>

namespace Velmora::UI {

// Stored as the integers shown; the order is part of the file format. The message
// list's columns, view modes and sort fields (MessageListModel.h) are stored by their
// ordinal numbers the same way.
enum TVelmoraReadingPanePosition : uint8_t { mrpRight = 0, mrpBottom = 1, mrpOff = 2 };
enum TVelmoraFolderPaneMode : uint8_t { mfpmNormal = 0, mfpmMinimized = 1, mfpmOff = 2 };
enum TVelmoraModule : uint8_t { vmmMail = 0, vmmCalendar, vmmContacts, vmmTasks, vmmNotes };

// The brand family that stands for an empty value and the old system font names.
inline constexpr const char* BrandFontFamily = "Tervane Sans";
// Trimmed; empty, "Segoe UI", "Segoe UI Light" and "Segoe UI Semibold" (ASCII case
// ignored) become the brand family.
std::string NormalizeBrandFontFamily(const std::string& AFamily);

// The fields with their defaults (what construction and every Load start from).
struct TVelmoraViewPreferenceValues {
    TVelmoraMessageColumns FColumns = AllMessageColumns;
    uint32_t FComposeFontColor = 0xFF000000u;
    std::string FComposeFontFamily = BrandFontFamily;
    int32_t FComposeFontSize = 16;
    int32_t FDisplayScalePercent = 100;
    std::string FFolderFontFamily = BrandFontFamily;
    int32_t FFolderFontSize = 12;
    TVelmoraReadingPanePosition FCompactReadingPanePosition = mrpRight;
    int32_t FBottomMessagePaneHeight = 0;
    int32_t FMessageSenderColumnWidth = 0;
    int32_t FMessageReceivedColumnWidth = 0;
    int32_t FMessageSizeColumnWidth = 0;
    int32_t FMessageCategoryColumnWidth = 0;
    bool FConversationsShown = false;
    bool FConfirmMailLinks = true;
    bool FCalendarStateStored = false;
    int32_t FCalendarSidebarWidth = 0;
    int32_t FCalendarViewMode = 3;
    std::string FCalendarVisibleIds;
    int32_t FContactsSidebarWidth = 0;
    int32_t FFolderPaneWidth = 0;
    TVelmoraFolderPaneMode FFolderPaneMode = mfpmNormal;
    std::string FFolderTreeExpandedKeys;
    bool FFolderTreeStateStored = false;
    bool FGroupMessages = true;
    int32_t FMarkReadDelayMs = 2000;
    bool FMarkReadInReadingPane = true;
    bool FMarkReadOnSelectionChange = false;
    std::string FLastAccountId;
    std::string FLastFolderId;
    bool FUnifiedInboxSelected = true;
    int32_t FLastModule = vmmMail;
    std::string FLastWhatsNewVersion;
    std::string FLanguageTag = "auto";
    int32_t FMainWindowHeight = 0;
    int32_t FMainWindowLeft = 0;
    bool FMainWindowMaximized = false;
    int32_t FMainWindowTop = 0;
    int32_t FMainWindowWidth = 0;
    int32_t FMessagePreviewLines = 3;
    std::string FMessageListFontFamily = BrandFontFamily;
    int32_t FMessageListFontSize = 12;
    std::string FMessagePreviewFontFamily = BrandFontFamily;
    int32_t FMessagePreviewFontSize = 12;
    TVelmoraMessageViewMode FMessageViewMode = mvmCompact;
    int32_t FNotesSidebarWidth = 0;
    int32_t FNotificationDurationSeconds = 3;
    TVelmoraReadingPanePosition FPreviewReadingPanePosition = mrpOff;
    TVelmoraReadingPanePosition FReadingPanePosition = mrpRight;
    int32_t FRightMessagePaneWidth = 0;
    std::string FReadingFontFamily = BrandFontFamily;
    int32_t FReadingFontSize = 12;
    bool FRibbonExpanded = true;
    TVelmoraReadingPanePosition FSingleReadingPanePosition = mrpBottom;
    bool FSortDescending = true;
    TVelmoraSortField FSortField = msfReceived;
    int32_t FTasksSidebarWidth = 0;
    bool FTightSpacing = true;
};

class TVelmoraViewPreferences : public TVelmoraViewPreferenceValues {
public:
    static constexpr const char* FileName = "velmora-ui.ini";

    // Creates the folder with its parents; reads nothing.
    explicit TVelmoraViewPreferences(const std::string& ADataFolder);

    // Defaults first; then, when the file exists, every key of the five sections.
    void Load();
    // Writes every key of the five sections; creates the file, not the folder. Raises
    // EInOutError naming the file when it cannot be written (the file stays as it was).
    void Save();

    std::string FConfigFileName;
};

}
