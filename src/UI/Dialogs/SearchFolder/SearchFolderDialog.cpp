/*
 * Edits the definition of one search folder in a modal dialog. Execute loads the definition into
 * the controls and into a working copy, Save checks the input and writes it to that copy, and only
 * an accepted dialog hands the copy back to the caller. The rules on required fields, scope and
 * roaming are in free functions that need no window. The controls are built without texts, which
 * RefreshLocalization fills in at the end of construction and can replace later.
 */
#include "UI/Dialogs/SearchFolder/SearchFolderDialog.h"

#include "Core/Utf8.h"
#include "UI/Dialogs/WindowSizing.h"
#include "velRibbon/Glyphs/Glyphs.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <iterator>

namespace Velmora::UI {

namespace {

// Binds the form's name, so that callers give only the control and its property, such as
// "NameLabel.Text", with the German wording.
QString SearchFolderFormText(const std::string& AProperty, const char* AGerman)
{
    return DesignedFormText("TVelSearchFolderDialog", AProperty, AGerman);
}

// The combo's rows in the order of the scope values.
struct TSearchFolderScopeRow {
    // The key under which RefreshLocalization asks for the row's text; the German wording is
    // passed along with it.
    const char* Key;
    const char* German;
};
// The row number is cast to the scope on saving and back on loading. Rows in another order than
// the enum would store a different scope from the one the user picked.
constexpr TSearchFolderScopeRow SearchFolderScopeRows[] = {
    { "searchFolder.scope.currentFolder", "Nur aktueller Ordner" },
    { "searchFolder.scope.currentFolderTree", "Aktueller Ordner mit Unterordnern" },
    { "searchFolder.scope.currentMailbox", "Aktuelles Postfach" },
    { "searchFolder.scope.allMailboxes", "Alle Postfächer" },
};
// Taken from the table, so the combo's rows and both range checks follow when a row is added.
constexpr int SearchFolderScopeCount = static_cast<int>(std::size(SearchFolderScopeRows));

}

// Matches the whole name without regard to ASCII case: "Exchange" roams, "exchange-online" does
// not.
bool SearchFolderProviderRoams(const std::string& AProvider)
{
    return Core::AsciiEqualsIgnoreCase(AProvider, "exchange") || Core::AsciiEqualsIgnoreCase(AProvider, "exchange-ews");
}

// The box can be changed only while the folder has no server id; an id of nothing but blanks
// counts as none. A roaming "exchange" folder with the id "abc" gives Enabled false and Checked
// true, so the user sees the state but cannot alter it. For another provider both are false, even
// if IsRoaming is set.
TSearchFolderRoamingState SearchFolderRoaming(const Domain::TOutlookSearchFolder& ADefinition)
{
    const bool exchange = SearchFolderProviderRoams(ADefinition.Provider);
    TSearchFolderRoamingState state;
    state.Enabled = exchange && Core::TrimCopy(ADefinition.ServerId).empty();
    state.Checked = exchange && ADefinition.IsRoaming;
    return state;
}

// Both required texts are checked before the first write, so a refused input leaves ADefinition
// untouched. The name is checked first: with both missing, the result is sfsrNameMissing. Blanks
// alone count as missing, and the stored texts are trimmed.
TSearchFolderSaveResult ApplySearchFolderInput(const TSearchFolderInput& AInput, Domain::TOutlookSearchFolder& ADefinition)
{
    const std::string name = Core::TrimCopy(AInput.Name);
    if (name.empty())
        return sfsrNameMissing;
    const std::string query = Core::TrimCopy(AInput.Query);
    if (query.empty())
        return sfsrQueryMissing;
    ADefinition.Name = name;
    ADefinition.QueryText = query;
    // An index outside the table, such as the -1 of a combo without a selection, becomes the
    // current mailbox.
    const int scope = AInput.ScopeIndex >= 0 && AInput.ScopeIndex < SearchFolderScopeCount ? AInput.ScopeIndex
                                                                                            : static_cast<int>(Domain::sfsCurrentMailbox);
    ADefinition.Scope = static_cast<Domain::TSearchFolderScope>(scope);
    ADefinition.IncludeAttachments = AInput.IncludeAttachments;
    ADefinition.IncludeProperties = AInput.IncludeProperties;
    // Needs the scope set above. A search over all mailboxes is never stored as roaming, whatever
    // the box says. The provider is not checked here; that the box may be ticked is settled by
    // SearchFolderRoaming on loading.
    ADefinition.IsRoaming = AInput.Roaming && ADefinition.Scope != Domain::sfsAllMailboxes;
    // Brings a roaming folder to one provider name: "exchange" becomes "exchange-ews". Without
    // roaming the provider stays as it was.
    if (ADefinition.IsRoaming)
        ADefinition.Provider = "exchange-ews";
    // Saving enables the folder, even one that was loaded as disabled.
    ADefinition.IsEnabled = true;
    return sfsrSaved;
}

// Sets up controls, defaults and tab order. The values shown to the user come from Load, which
// replaces the defaults set here.
TVelSearchFolderDialog::TVelSearchFolderDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("VelSearchFolderDialog"));
    SetDesignClassName(this, "TVelSearchFolderDialog");
    setModal(true);
    resize(640, 420);
    setMinimumSize(520, 380);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    root->setSpacing(10);

    auto* header = new QHBoxLayout;
    FHeaderGlyph = new QLabel(this);
    FHeaderGlyph->setObjectName(QStringLiteral("HeaderGlyph"));
    // Without an image the label stays empty and the dialog still opens.
    if (const QImage* glyph = velRibbon::RenderGlyphBitmapSquare("folder_search_thin", { "RibbonIconsColor", "RibbonIconsWhite" },
            32, 0xFF2B579A, 0xFF5F6B7A))
        FHeaderGlyph->setPixmap(QPixmap::fromImage(*glyph));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    FHeaderTitle = new QLabel(this);
    FHeaderTitle->setObjectName(QStringLiteral("HeaderTitle"));
    QFont titleFont = FHeaderTitle->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    FHeaderTitle->setFont(titleFont);
    FHeaderSubtitle = new QLabel(this);
    FHeaderSubtitle->setObjectName(QStringLiteral("HeaderSubtitle"));
    FHeaderSubtitle->setWordWrap(true);
    titles->addWidget(FHeaderTitle);
    titles->addWidget(FHeaderSubtitle);
    header->addWidget(FHeaderGlyph, 0, Qt::AlignTop);
    header->addLayout(titles, 1);
    root->addLayout(header);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    FNameLabel = new QLabel(this);
    FNameLabel->setObjectName(QStringLiteral("NameLabel"));
    FNameEdit = new QLineEdit(this);
    FNameEdit->setObjectName(QStringLiteral("NameEdit"));
    FNameLabel->setBuddy(FNameEdit);
    form->addRow(FNameLabel, FNameEdit);
    FQueryLabel = new QLabel(this);
    FQueryLabel->setObjectName(QStringLiteral("QueryLabel"));
    FQueryEdit = new QLineEdit(this);
    FQueryEdit->setObjectName(QStringLiteral("QueryEdit"));
    FQueryLabel->setBuddy(FQueryEdit);
    form->addRow(FQueryLabel, FQueryEdit);
    FQueryHintLabel = new QLabel(this);
    FQueryHintLabel->setObjectName(QStringLiteral("QueryHintLabel"));
    FQueryHintLabel->setWordWrap(true);
    // The empty row label puts the hint in the field column, under the query it explains.
    form->addRow(QString(), FQueryHintLabel);
    FScopeLabel = new QLabel(this);
    FScopeLabel->setObjectName(QStringLiteral("ScopeLabel"));
    FScopeCombo = new QComboBox(this);
    FScopeCombo->setObjectName(QStringLiteral("ScopeCombo"));
    // The rows have to exist before RefreshLocalization, which sets their texts by index and adds
    // none.
    for (int i = 0; i < SearchFolderScopeCount; ++i)
        FScopeCombo->addItem(QString());
    // Possible only once the rows are there; an empty combo would stay at -1.
    FScopeCombo->setCurrentIndex(Domain::sfsCurrentMailbox);
    FScopeLabel->setBuddy(FScopeCombo);
    form->addRow(FScopeLabel, FScopeCombo);
    root->addLayout(form);

    FIncludeAttachmentsCheck = new QCheckBox(this);
    FIncludeAttachmentsCheck->setObjectName(QStringLiteral("IncludeAttachmentsCheck"));
    FIncludeAttachmentsCheck->setChecked(true);
    FIncludePropertiesCheck = new QCheckBox(this);
    FIncludePropertiesCheck->setObjectName(QStringLiteral("IncludePropertiesCheck"));
    FIncludePropertiesCheck->setChecked(true);
    FRoamingCheck = new QCheckBox(this);
    FRoamingCheck->setObjectName(QStringLiteral("RoamingCheck"));
    root->addWidget(FIncludeAttachmentsCheck);
    root->addWidget(FIncludePropertiesCheck);
    root->addWidget(FRoamingCheck);
    root->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FSaveButton = new QPushButton(this);
    FSaveButton->setObjectName(QStringLiteral("SaveButton"));
    // Enter in a text field saves.
    FSaveButton->setDefault(true);
    FCancelButton = new QPushButton(this);
    FCancelButton->setObjectName(QStringLiteral("CancelButton"));
    // An auto-default button would take over the default role on getting the focus. Without it
    // SaveButton keeps that role, and Enter saves even while CancelButton has the focus.
    FCancelButton->setAutoDefault(false);
    buttons->addWidget(FSaveButton);
    buttons->addWidget(FCancelButton);
    root->addLayout(buttons);

    setTabOrder(FNameEdit, FQueryEdit);
    setTabOrder(FQueryEdit, FScopeCombo);
    setTabOrder(FScopeCombo, FIncludeAttachmentsCheck);
    setTabOrder(FIncludeAttachmentsCheck, FIncludePropertiesCheck);
    setTabOrder(FIncludePropertiesCheck, FRoamingCheck);
    setTabOrder(FRoamingCheck, FSaveButton);
    setTabOrder(FSaveButton, FCancelButton);
    connect(FSaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(FCancelButton, &QPushButton::clicked, this, [this] { reject(); });
    // Must come last, as it writes to the controls made above.
    RefreshLocalization();
}

// Changes only texts, not the entered values, so it can run again when the language changes.
void TVelSearchFolderDialog::RefreshLocalization()
{
    setWindowTitle(SearchFolderFormText("VelSearchFolderDialog.Caption", "Neuer Suchordner"));
    FHeaderTitle->setText(SearchFolderFormText("HeaderTitle.Text", "Neuer Suchordner"));
    FHeaderSubtitle->setText(
        LocalizedQText("searchFolder.subtitle", "Dauerhafte Suche über Ordner, Postfächer, Anlagen und Eigenschaften"));
    FNameLabel->setText(SearchFolderFormText("NameLabel.Text", "Name"));
    FQueryLabel->setText(SearchFolderFormText("QueryLabel.Text", "Suchausdruck"));
    FQueryEdit->setPlaceholderText(LocalizedQText("searchFolder.queryPrompt", "z. B. from:microsoft has:attachment"));
    FQueryHintLabel->setText(LocalizedQText(
        "searchFolder.queryHint", "Felder: from:, to:, subject:, body:, category:, has:attachment, is:unread"));
    FScopeLabel->setText(LocalizedQText("searchFolder.scopeLabel", "Suchbereich"));
    // Replaces the texts row by row instead of refilling the combo, so the chosen scope stays
    // selected.
    for (int i = 0; i < SearchFolderScopeCount; ++i)
        FScopeCombo->setItemText(i, LocalizedQText(SearchFolderScopeRows[i].Key, SearchFolderScopeRows[i].German));
    FIncludeAttachmentsCheck->setText(SearchFolderFormText("IncludeAttachmentsCheck.Text", "Anlagennamen durchsuchen"));
    FIncludePropertiesCheck->setText(
        SearchFolderFormText("IncludePropertiesCheck.Text", "Kategorien und Nachrichtenfelder durchsuchen"));
    FRoamingCheck->setText(SearchFolderFormText("RoamingCheck.Text", "Auf Exchange serverweit bereitstellen"));
    FSaveButton->setText(SearchFolderFormText("SaveButton.Text", "Speichern"));
    FCancelButton->setText(SearchFolderFormText("CancelButton.Text", "Abbrechen"));
}

// The whole definition is copied, so values without a control of their own, such as the server id,
// are still there when the copy is handed back.
void TVelSearchFolderDialog::Load(const Domain::TOutlookSearchFolder& ADefinition)
{
    FDefinition = ADefinition;
    FNameEdit->setText(QString::fromStdString(ADefinition.Name));
    FQueryEdit->setText(QString::fromStdString(ADefinition.QueryText));
    const int scope = static_cast<int>(ADefinition.Scope);
    // A scope the table does not know shows as no selection instead of a wrong one: a value of 7
    // gives -1, and saving then stores the current mailbox.
    FScopeCombo->setCurrentIndex(scope >= 0 && scope < SearchFolderScopeCount ? scope : -1);
    FIncludeAttachmentsCheck->setChecked(ADefinition.IncludeAttachments);
    FIncludePropertiesCheck->setChecked(ADefinition.IncludeProperties);
    const TSearchFolderRoamingState roaming = SearchFolderRoaming(ADefinition);
    FRoamingCheck->setEnabled(roaming.Enabled);
    // Setting the tick also works on a disabled box. SaveButtonClick reads it regardless of the
    // enabled state, so a folder already on the server keeps its roaming flag.
    FRoamingCheck->setChecked(roaming.Checked);
}

// ADefinition is written only after a successful save; on cancel it stays as the caller passed it
// and the result is false.
bool TVelSearchFolderDialog::Execute(Domain::TOutlookSearchFolder& ADefinition)
{
    Load(ADefinition);
    if (exec() != QDialog::Accepted)
        return false;
    ADefinition = FDefinition;
    return true;
}

// Gathers the controls' values and lets ApplySearchFolderInput decide. The dialog closes only on
// sfsrSaved.
void TVelSearchFolderDialog::SaveButtonClick()
{
    TSearchFolderInput input;
    input.Name = FNameEdit->text().toStdString();
    input.Query = FQueryEdit->text().toStdString();
    input.ScopeIndex = FScopeCombo->currentIndex();
    input.IncludeAttachments = FIncludeAttachmentsCheck->isChecked();
    input.IncludeProperties = FIncludePropertiesCheck->isChecked();
    input.Roaming = FRoamingCheck->isChecked();
    switch (ApplySearchFolderInput(input, FDefinition)) {
    case sfsrNameMissing:
        // The focus on the empty field is the only sign of the refusal; the dialog stays open and
        // the other entries are kept.
        FNameEdit->setFocus(Qt::OtherFocusReason);
        return;
    case sfsrQueryMissing:
        FQueryEdit->setFocus(Qt::OtherFocusReason);
        return;
    case sfsrSaved:
        break;
    }
    // The definition already holds the current mailbox in this case; the combo is moved to the
    // same scope so that both agree.
    if (FScopeCombo->currentIndex() < 0)
        FScopeCombo->setCurrentIndex(Domain::sfsCurrentMailbox);
    // Ends exec in Execute, which then copies FDefinition out. It has to follow the write to
    // FDefinition above.
    accept();
}

// Runs at each showing, so a dialog used again also starts in the name field and is fitted to the
// display again.
void TVelSearchFolderDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    QDialog::showEvent(AEvent);
    FNameEdit->setFocus(Qt::OtherFocusReason);
}

}
