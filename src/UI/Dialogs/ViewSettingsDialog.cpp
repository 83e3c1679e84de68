/*
 * Builds a dialog for mail view settings, with its controls laid out in code, and carries a set of
 * view preferences into those controls and back out. Configure fills the controls from enum
 * values, flags and numbers. The Selected getters and their boolean siblings turn the current
 * control state back into the same types, so the caller reads them once the dialog has closed;
 * nothing is stored here. Combo positions double as enum values, which ties the order of the
 * captions to the enums. The constructor finishes by loading the defaults, so the getters give
 * usable answers even when Configure is never called from outside.
 */
#include "UI/Dialogs/ViewSettingsDialog.h"

#include "UI/Dialogs/WindowSizing.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/ShellText.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace Velmora::UI {

namespace {

// Qt reports -1 for a combo without a current entry. The clamp turns that into 0, so the result
// can be cast to an enum or used as an array index. AHighest is the last valid position, not the
// count: ten entries need 9.
int ViewSettingsIndex(const QComboBox* ACombo, int AHighest)
{
    return std::clamp(ACombo->currentIndex(), 0, AHighest);
}

// The order of AItems fixes the index of each entry, and the getters hand that index on as a
// value. Captions are decoded as UTF-8 because some hold umlauts, such as "Größe"; object names
// are plain ASCII.
QComboBox* ViewSettingsCombo(const char* AName, std::initializer_list<const char*> AItems, QWidget* AParent)
{
    auto* combo = new QComboBox(AParent);
    combo->setObjectName(QString::fromLatin1(AName));
    for (const char* item : AItems)
        combo->addItem(QString::fromUtf8(item));
    return combo;
}

QCheckBox* ViewSettingsCheck(const char* AName, const char* AText, QWidget* AParent)
{
    auto* check = new QCheckBox(QString::fromUtf8(AText), AParent);
    check->setObjectName(QString::fromLatin1(AName));
    return check;
}

QLabel* ViewSettingsLabel(const char* AName, const char* AText, QWidget* AParent)
{
    auto* label = new QLabel(QString::fromUtf8(AText), AParent);
    label->setObjectName(QString::fromLatin1(AName));
    return label;
}

QGroupBox* ViewSettingsGroup(const char* AName, const char* ATitle, QWidget* AParent)
{
    auto* group = new QGroupBox(QString::fromUtf8(ATitle), AParent);
    group->setObjectName(QString::fromLatin1(AName));
    return group;
}

}

TVelViewSettingsDialog::TVelViewSettingsDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("VelViewSettingsDialog"));
    SetDesignClassName(this, "TVelViewSettingsDialog");
    setWindowTitle(QStringLiteral("Erweiterte Ansichtseinstellungen"));
    setMinimumSize(820, 660);
    resize(900, 700);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The header: glyph, title and subtitle on a light band.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("HeaderPanel"));
    header->setFixedHeight(82);
    // A plain QWidget doesn't paint its own palette background unless this is on; without it the
    // band colour set below would not show.
    header->setAutoFillBackground(true);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, QColor(0xF3, 0xF3, 0xF3));
    headerPalette.setColor(QPalette::WindowText, QColor(0x1F, 0x29, 0x33));
    // The labels made below are children of the header and inherit this palette, so the dark text
    // colour reaches them too.
    header->setPalette(headerPalette);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(24, 14, 24, 12);
    auto* title = new QLabel(QStringLiteral("Erweiterte Ansichtseinstellungen"), header);
    title->setObjectName(QStringLiteral("HeaderTitle"));
    title->setFont(BrandFont(16, true));
    auto* subtitle = new QLabel(QStringLiteral("Aktuelle E-Mail-Ansicht anpassen"), header);
    subtitle->setObjectName(QStringLiteral("HeaderSubtitle"));
    headerLayout->addWidget(title);
    headerLayout->addWidget(subtitle);
    root->addWidget(header);

    auto* body = new QWidget(this);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(24, 16, 24, 16);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    // The stretch of 1 gives spare height to the body, while the header keeps its fixed 82 pixels
    // and the bottom bar its natural height.
    root->addWidget(body, 1);

    QGroupBox* sortGroup = ViewSettingsGroup("SortGroup", "Sortieren", body);
    auto* sortLayout = new QFormLayout(sortGroup);
    // The position of a caption is the numeric TVelmoraSortField value, so "Datum" stands for 0
    // and "Priorität" for 9. Inserting or moving a caption needs the same change in the enum, and
    // a longer list also a higher limit in SelectedSortField.
    SortFieldCombo = ViewSettingsCombo("SortFieldCombo",
        { "Datum", "Von", "An", "Betreff", "Größe", "Kategorien", "Typ", "Anlagen", "Konto", "Priorität" }, sortGroup);
    sortLayout->addRow(ViewSettingsLabel("SortFieldLabel", "Sortieren nach", sortGroup), SortFieldCombo);
    SortDescendingCheck = ViewSettingsCheck("SortDescendingCheck", "Absteigend (neueste/größte zuerst)", sortGroup);
    sortLayout->addRow(SortDescendingCheck);
    grid->addWidget(sortGroup, 0, 0);

    QGroupBox* moreGroup = ViewSettingsGroup("MoreGroup", "Weitere Einstellungen", body);
    auto* moreLayout = new QFormLayout(moreGroup);
    GroupMessagesCheck = ViewSettingsCheck("GroupMessagesCheck", "Nachrichten in Gruppen anzeigen", moreGroup);
    ConversationsCheck = ViewSettingsCheck("ConversationsCheck", "Als Unterhaltungen anzeigen", moreGroup);
    TightSpacingCheck = ViewSettingsCheck("TightSpacingCheck", "Engere Abstände verwenden", moreGroup);
    // Here the index is the number of preview lines itself: "Aus" is 0 and "3 Zeilen" is 3.
    PreviewLinesCombo = ViewSettingsCombo("PreviewLinesCombo", { "Aus", "1 Zeile", "2 Zeilen", "3 Zeilen" }, moreGroup);
    moreLayout->addRow(GroupMessagesCheck);
    moreLayout->addRow(ConversationsCheck);
    moreLayout->addRow(TightSpacingCheck);
    moreLayout->addRow(ViewSettingsLabel("PreviewLinesLabel", "Nachrichtenvorschau", moreGroup), PreviewLinesCombo);
    grid->addWidget(moreGroup, 0, 1);

    QGroupBox* columnsGroup = ViewSettingsGroup("ColumnsGroup", "Spalten", body);
    auto* columnsLayout = new QVBoxLayout(columnsGroup);
    SubjectColumnCheck = ViewSettingsCheck("SubjectColumnCheck", "Betreff", columnsGroup);
    // The subject column can't be switched off: the box is ticked and disabled, and
    // SelectedColumns adds its bit without asking the box.
    SubjectColumnCheck->setChecked(true);
    SubjectColumnCheck->setEnabled(false);
    SenderColumnCheck = ViewSettingsCheck("SenderColumnCheck", "Von", columnsGroup);
    ReceivedColumnCheck = ViewSettingsCheck("ReceivedColumnCheck", "Erhalten", columnsGroup);
    SizeColumnCheck = ViewSettingsCheck("SizeColumnCheck", "Größe", columnsGroup);
    CategoriesColumnCheck = ViewSettingsCheck("CategoriesColumnCheck", "Kategorien", columnsGroup);
    FlagColumnCheck = ViewSettingsCheck("FlagColumnCheck", "Kennzeichnung", columnsGroup);
    for (QCheckBox* check : { SubjectColumnCheck, SenderColumnCheck, ReceivedColumnCheck, SizeColumnCheck, CategoriesColumnCheck,
             FlagColumnCheck })
        columnsLayout->addWidget(check);
    grid->addWidget(columnsGroup, 1, 0);

    QGroupBox* layoutGroup = ViewSettingsGroup("LayoutGroup", "Layout", body);
    auto* layoutLayout = new QFormLayout(layoutGroup);
    ViewModeCombo = ViewSettingsCombo("ViewModeCombo", { "Kompakt", "Einzeln", "Vorschau" }, layoutGroup);
    ReadingPaneCombo = ViewSettingsCombo("ReadingPaneCombo", { "Rechts", "Unten", "Aus" }, layoutGroup);
    FolderPaneCombo = ViewSettingsCombo("FolderPaneCombo", { "Normal", "Minimiert", "Aus" }, layoutGroup);
    FolderPaneLabel = new QLabel(QStringLiteral("Ordnerbereich"), layoutGroup);
    FolderPaneLabel->setObjectName(QStringLiteral("FolderPaneLabel"));
    layoutLayout->addRow(ViewSettingsLabel("ViewModeLabel", "Aktuelle Ansicht", layoutGroup), ViewModeCombo);
    layoutLayout->addRow(ViewSettingsLabel("ReadingPaneLabel", "Lesebereich", layoutGroup), ReadingPaneCombo);
    layoutLayout->addRow(FolderPaneLabel, FolderPaneCombo);
    // The row is hidden, label and combo both, as hiding the combo alone would leave its caption
    // standing. The hidden combo still works as storage: Configure puts the folder pane mode in
    // and SelectedFolderPaneMode gives it back, so the mode survives a round trip the user can't
    // see.
    FolderPaneLabel->hide();
    FolderPaneCombo->hide();
    grid->addWidget(layoutGroup, 1, 1);

    QGroupBox* readGroup = ViewSettingsGroup("ReadGroup", "Lesebereich und Gelesen-Status", body);
    auto* readLayout = new QFormLayout(readGroup);
    MarkReadInReadingPaneCheck
        = ViewSettingsCheck("MarkReadInReadingPaneCheck", "Im Lesebereich angezeigte Elemente als gelesen markieren", readGroup);
    // Entry i belongs to MarkReadDelays[i]. Both lists must keep the same length and order,
    // because MarkReadDelayIndex and MarkReadDelayMs translate purely by position.
    MarkReadDelayCombo = ViewSettingsCombo("MarkReadDelayCombo",
        { "Sofort", "1 Sekunde", "2 Sekunden", "3 Sekunden", "5 Sekunden", "10 Sekunden", "30 Sekunden" }, readGroup);
    MarkReadOnSelectionChangeCheck = ViewSettingsCheck("MarkReadOnSelectionChangeCheck",
        "Element beim Wechsel zu einem anderen Element als gelesen markieren", readGroup);
    readLayout->addRow(MarkReadInReadingPaneCheck);
    readLayout->addRow(ViewSettingsLabel("MarkReadDelayLabel", "Wartezeit", readGroup), MarkReadDelayCombo);
    readLayout->addRow(MarkReadOnSelectionChangeCheck);
    // Spans both grid columns, since its check box texts are the longest.
    grid->addWidget(readGroup, 2, 0, 1, 2);
    // Row 3 holds nothing and takes the surplus height when the dialog grows, which keeps the
    // groups above from being stretched.
    grid->setRowStretch(3, 1);

    // The bottom bar: the reset on the left, OK and cancel on the right.
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("BottomPanel"));
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(24, 12, 24, 16);
    ResetButton = new QPushButton(QStringLiteral("Ansicht zurücksetzen"), bottom);
    ResetButton->setObjectName(QStringLiteral("ResetButton"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and would become the
    // default button on receiving focus. Turning that off here and on the cancel button leaves OK
    // as the default.
    ResetButton->setAutoDefault(false);
    OkButton = new QPushButton(QStringLiteral("OK"), bottom);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Abbrechen"), bottom);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);
    bottomLayout->addWidget(ResetButton);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(OkButton);
    bottomLayout->addWidget(CancelButton);
    root->addWidget(bottom);
    // Reset only refills the controls and leaves the dialog open; the user still has to confirm
    // with OK or can drop the change with cancel.
    connect(ResetButton, &QPushButton::clicked, this, [this] { ResetButtonClick(); });
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Tab order: as the controls stand, top to bottom and left to right.
    QWidget* order[] = { SortFieldCombo, SortDescendingCheck, GroupMessagesCheck, ConversationsCheck, TightSpacingCheck,
        PreviewLinesCombo, SenderColumnCheck, ReceivedColumnCheck, SizeColumnCheck, CategoriesColumnCheck, FlagColumnCheck,
        ViewModeCombo, ReadingPaneCombo, MarkReadInReadingPaneCheck, MarkReadDelayCombo, MarkReadOnSelectionChangeCheck,
        ResetButton, OkButton, CancelButton };
    // setTabOrder links one pair at a time, so the loop starts at 1 and chains each control to its
    // predecessor. The disabled subject box and the hidden folder pane combo are left out because
    // neither can take focus.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // Must stay after the creation of the controls, as Configure dereferences nearly all of them.
    ResetButtonClick();
}

// Finds the first entry that is at least as long as the given delay, so a value between two
// entries is rounded up. This relies on MarkReadDelays being in ascending order. If the table
// follows the captions, 4000 ms passes over 1, 2 and 3 seconds and lands on index 4, "5 Sekunden";
// MarkReadDelayMs then returns that entry's delay rather than 4000.
int TVelViewSettingsDialog::MarkReadDelayIndex(int32_t AMilliseconds)
{
    // Zero and negative delays both mean the first entry, "Sofort", so the loop can begin at 1.
    if (AMilliseconds <= 0)
        return 0;
    for (size_t i = 1; i < MarkReadDelays.size(); ++i)
        if (AMilliseconds <= MarkReadDelays[i])
            return static_cast<int>(i);
    // A delay beyond the longest entry falls back to the last one.
    return static_cast<int>(MarkReadDelays.size() - 1);
}

// Several neighbouring parameters are bool, so the compiler won't notice two swapped arguments;
// keep the order in step with the call in ResetButtonClick. Enum values go straight in as combo
// positions, while the line count and the delay are first brought into range.
void TVelViewSettingsDialog::Configure(TVelmoraSortField ASortField, bool ADescending, bool AGrouped, bool AConversations,
    bool ATightSpacing, int32_t APreviewLines, TVelmoraMessageColumns AColumns, TVelmoraMessageViewMode AViewMode,
    TVelmoraReadingPanePosition AReadingPanePosition, TVelmoraFolderPaneMode AFolderPaneMode, bool AMarkReadInReadingPane,
    int32_t AMarkReadDelayMs, bool AMarkReadOnSelectionChange)
{
    SortFieldCombo->setCurrentIndex(ASortField);
    SortDescendingCheck->setChecked(ADescending);
    GroupMessagesCheck->setChecked(AGrouped);
    ConversationsCheck->setChecked(AConversations);
    TightSpacingCheck->setChecked(ATightSpacing);
    // Out-of-range counts go to the nearest entry: 5 becomes 3 and -1 becomes 0.
    PreviewLinesCombo->setCurrentIndex(std::clamp(APreviewLines, 0, 3));
    // Ticked whatever AColumns says, to agree with SelectedColumns.
    SubjectColumnCheck->setChecked(true);
    SenderColumnCheck->setChecked((AColumns & ColumnBit(mmcSender)) != 0);
    ReceivedColumnCheck->setChecked((AColumns & ColumnBit(mmcReceived)) != 0);
    SizeColumnCheck->setChecked((AColumns & ColumnBit(mmcSize)) != 0);
    CategoriesColumnCheck->setChecked((AColumns & ColumnBit(mmcCategories)) != 0);
    FlagColumnCheck->setChecked((AColumns & ColumnBit(mmcFlag)) != 0);
    ViewModeCombo->setCurrentIndex(AViewMode);
    ReadingPaneCombo->setCurrentIndex(AReadingPanePosition);
    FolderPaneCombo->setCurrentIndex(AFolderPaneMode);
    MarkReadInReadingPaneCheck->setChecked(AMarkReadInReadingPane);
    MarkReadDelayCombo->setCurrentIndex(MarkReadDelayIndex(AMarkReadDelayMs));
    MarkReadOnSelectionChangeCheck->setChecked(AMarkReadOnSelectionChange);
}

TVelmoraSortField TVelViewSettingsDialog::SelectedSortField() const
{
    return static_cast<TVelmoraSortField>(ViewSettingsIndex(SortFieldCombo, 9));
}
bool TVelViewSettingsDialog::SortDescending() const { return SortDescendingCheck->isChecked(); }
bool TVelViewSettingsDialog::MessagesGrouped() const { return GroupMessagesCheck->isChecked(); }
bool TVelViewSettingsDialog::ConversationsShown() const { return ConversationsCheck->isChecked(); }
bool TVelViewSettingsDialog::TightSpacing() const { return TightSpacingCheck->isChecked(); }
int32_t TVelViewSettingsDialog::SelectedPreviewLines() const { return ViewSettingsIndex(PreviewLinesCombo, 3); }

// Builds the mask anew from the check boxes instead of changing the one passed to Configure, so a
// bit without a box here is not carried over. With only sender and size ticked, the result is the
// subject, sender and size bits.
TVelmoraMessageColumns TVelViewSettingsDialog::SelectedColumns() const
{
    TVelmoraMessageColumns columns = ColumnBit(mmcSubject);
    if (SenderColumnCheck->isChecked())
        columns |= ColumnBit(mmcSender);
    if (ReceivedColumnCheck->isChecked())
        columns |= ColumnBit(mmcReceived);
    if (SizeColumnCheck->isChecked())
        columns |= ColumnBit(mmcSize);
    if (CategoriesColumnCheck->isChecked())
        columns |= ColumnBit(mmcCategories);
    if (FlagColumnCheck->isChecked())
        columns |= ColumnBit(mmcFlag);
    return columns;
}

TVelmoraMessageViewMode TVelViewSettingsDialog::SelectedViewMode() const
{
    return static_cast<TVelmoraMessageViewMode>(ViewSettingsIndex(ViewModeCombo, 2));
}

TVelmoraReadingPanePosition TVelViewSettingsDialog::SelectedReadingPanePosition() const
{
    return static_cast<TVelmoraReadingPanePosition>(ViewSettingsIndex(ReadingPaneCombo, 2));
}

TVelmoraFolderPaneMode TVelViewSettingsDialog::SelectedFolderPaneMode() const
{
    return static_cast<TVelmoraFolderPaneMode>(ViewSettingsIndex(FolderPaneCombo, 2));
}

bool TVelViewSettingsDialog::MarkReadInReadingPane() const { return MarkReadInReadingPaneCheck->isChecked(); }

int32_t TVelViewSettingsDialog::MarkReadDelayMs() const
{
    // The limit of 6 matches the seven combo entries and keeps the subscript in range as long as
    // the table has at least seven delays.
    return MarkReadDelays[static_cast<size_t>(ViewSettingsIndex(MarkReadDelayCombo, 6))];
}

bool TVelViewSettingsDialog::MarkReadOnSelectionChange() const { return MarkReadOnSelectionChangeCheck->isChecked(); }

void TVelViewSettingsDialog::ResetButtonClick()
{
    // The defaults come from the member initial values of the preference struct, so a changed
    // default there reaches this dialog without an edit here.
    const TVelmoraViewPreferenceValues defaults;
    Configure(defaults.FSortField, defaults.FSortDescending, defaults.FGroupMessages, defaults.FConversationsShown,
        defaults.FTightSpacing, defaults.FMessagePreviewLines, defaults.FColumns, defaults.FMessageViewMode,
        defaults.FReadingPanePosition, defaults.FFolderPaneMode, defaults.FMarkReadInReadingPane, defaults.FMarkReadDelayMs,
        defaults.FMarkReadOnSelectionChange);
}

// May be called repeatedly, for instance after each language change. The first call saves the
// German text beside the entry or title; later calls look up that saved text, since the visible
// one may already be a translation and would no longer serve as the key. Only combo entries and
// group titles are handled here. The search is recursive, so it finds the controls inside the
// groups as well.
void TVelViewSettingsDialog::RefreshLocalization()
{
    // Each entry and title was made with its German text; that text finds the translation.
    for (QComboBox* combo : findChildren<QComboBox*>())
        for (int i = 0; i < combo->count(); ++i) {
            QVariant german = combo->itemData(i);
            // No data yet means this entry has not been through here before, so its visible text
            // is still the German original.
            if (!german.isValid()) {
                german = combo->itemText(i);
                combo->setItemData(i, german);
            }
            // Only the text changes; the entry keeps its position, so the current selection and
            // the index-to-value mapping stay intact.
            combo->setItemText(i, QString::fromStdString(LocalizedDesignText(german.toString().toStdString())));
        }
    for (QGroupBox* group : findChildren<QGroupBox*>()) {
        // A group box has no item data, so a dynamic property holds the original title. Reading it
        // before it is set yields an invalid QVariant, which marks the first pass.
        QVariant german = group->property("velGermanTitle");
        if (!german.isValid()) {
            german = group->title();
            group->setProperty("velGermanTitle", german);
        }
        group->setTitle(QString::fromStdString(LocalizedDesignText(german.toString().toStdString())));
    }
}

// Fits the window on every show event, so a dialog that is hidden and shown again is fitted anew.
void TVelViewSettingsDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    QDialog::showEvent(AEvent);
}

// Creates no dialog by itself. Each call of the registered maker returns a new dialog without a
// parent, so no Qt parent will delete it and its lifetime is up to whoever receives it.
void RegisterViewSettingsDialog()
{
    RegisterSharedDialogMaker("TVelViewSettingsDialog", [] { return new TVelViewSettingsDialog(nullptr); });
}

}
