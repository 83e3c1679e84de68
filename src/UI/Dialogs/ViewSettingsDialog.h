#pragma once

// The advanced view settings of the current mail view ("Erweiterte Ansichtseinstellungen"):
// sort field and direction, grouping, conversations, spacing, preview lines, columns, view
// mode, reading pane and the mark-as-read rules. The caller fills it with Configure, shows
// it modally and, after OK, reads every value back through the getters; the dialog keeps
// nothing beyond its controls.

#include "UI/Shell/ViewPreferences.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace Velmora::UI {

class TVelViewSettingsDialog : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelViewSettingsDialog(QWidget* AParent = nullptr);

    void Configure(TVelmoraSortField ASortField, bool ADescending, bool AGrouped, bool AConversations, bool ATightSpacing,
        int32_t APreviewLines, TVelmoraMessageColumns AColumns, TVelmoraMessageViewMode AViewMode,
        TVelmoraReadingPanePosition AReadingPanePosition, TVelmoraFolderPaneMode AFolderPaneMode, bool AMarkReadInReadingPane,
        int32_t AMarkReadDelayMs, bool AMarkReadOnSelectionChange);

    TVelmoraSortField SelectedSortField() const;
    bool SortDescending() const;
    bool MessagesGrouped() const;
    bool ConversationsShown() const;
    bool TightSpacing() const;
    int32_t SelectedPreviewLines() const;
    TVelmoraMessageColumns SelectedColumns() const;
    TVelmoraMessageViewMode SelectedViewMode() const;
    TVelmoraReadingPanePosition SelectedReadingPanePosition() const;
    // The folder pane's list is hidden; the mode it was configured with comes back, so
    // confirming keeps the folder pane as it was.
    TVelmoraFolderPaneMode SelectedFolderPaneMode() const;
    bool MarkReadInReadingPane() const;
    int32_t MarkReadDelayMs() const;
    bool MarkReadOnSelectionChange() const;

    // The standard view, without closing.
    void ResetButtonClick();
    // The lists' entries and the group titles in the current language (the selection stays).
    void RefreshLocalization() override;

    QComboBox* SortFieldCombo = nullptr;
    QCheckBox* SortDescendingCheck = nullptr;
    QCheckBox* GroupMessagesCheck = nullptr;
    QCheckBox* ConversationsCheck = nullptr;
    QCheckBox* TightSpacingCheck = nullptr;
    QComboBox* PreviewLinesCombo = nullptr;
    QCheckBox* SubjectColumnCheck = nullptr;
    QCheckBox* SenderColumnCheck = nullptr;
    QCheckBox* ReceivedColumnCheck = nullptr;
    QCheckBox* SizeColumnCheck = nullptr;
    QCheckBox* CategoriesColumnCheck = nullptr;
    QCheckBox* FlagColumnCheck = nullptr;
    QComboBox* ViewModeCombo = nullptr;
    QComboBox* ReadingPaneCombo = nullptr;
    QLabel* FolderPaneLabel = nullptr;
    QComboBox* FolderPaneCombo = nullptr;
    QCheckBox* MarkReadInReadingPaneCheck = nullptr;
    QComboBox* MarkReadDelayCombo = nullptr;
    QCheckBox* MarkReadOnSelectionChangeCheck = nullptr;
    QPushButton* ResetButton = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // The delays of the list's entries, in milliseconds.
    static constexpr std::array<int32_t, 7> MarkReadDelays { 0, 1000, 2000, 3000, 5000, 10000, 30000 };
    // The entry of a delay: 0 or less the first, otherwise the first that is not shorter.
    static int MarkReadDelayIndex(int32_t AMilliseconds);

protected:
    void showEvent(QShowEvent* AEvent) override;
};

// Puts the dialog in place of its stand-in in the shared dialogs (before they are made).
void RegisterViewSettingsDialog();

}
