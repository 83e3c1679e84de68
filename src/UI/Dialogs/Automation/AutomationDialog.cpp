/*
 * Edits mail rules, quick steps and colour categories on three tabs that work alike. A Load method
 * reads the repository into a vector parallel to the tab's list, selecting a row shows that entry
 * in the editor, and a save or delete goes to the repository and loads again. The id kept for each
 * editor decides which entry a save writes, be it stored or new. Categories also feed combos on
 * the other two tabs, so they load first, and changing one reloads the rest. FLoading mutes the
 * list handlers during refills.
 */
#include "UI/Dialogs/Automation/AutomationDialog.h"
#include "UI/Views/Theme.h"

#include "Application/Contracts.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Dialogs/WindowSizing.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <array>
#include <charconv>

namespace Velmora::UI {

namespace {

// An entry whose position in its table carries the meaning; the text is for display alone and
// changes with the language.
struct TAutomationItem {
    // The component that names the entry's text in the form's design, and its German text.
    const char* Component;
    const char* German;
};

// The position is the value: ShowRule uses the rule's ConditionKind as combo index, and
// SaveRuleButtonClick casts the index back. The entries must therefore follow the order of
// TRuleConditionKind; moving one here alone would make rules show and save a different condition.
constexpr std::array<TAutomationItem, 11> AutomationConditions {{
    { "RuleConditionAlways", "Immer" },
    { "RuleConditionFrom", "Absender enthält" },
    { "RuleConditionSubject", "Betreff enthält" },
    { "RuleConditionRecipient", "Empfänger enthält" },
    { "RuleConditionAttachment", "Hat Anlagen" },
    { "RuleConditionBody", "Nachrichtentext enthält" },
    { "RuleConditionUnread", "Ist ungelesen" },
    { "RuleConditionFlagged", "Ist zur Nachverfolgung gekennzeichnet" },
    { "RuleConditionHighPriority", "Hat hohe Priorität" },
    { "RuleConditionMeeting", "Ist eine Besprechungsanfrage" },
    { "RuleConditionNoAttachment", "Hat keine Anlagen" },
}};

// Bound by position to TRuleActionKind in the same way. Moving and assigning a category need a
// target as well, which the rule keeps in its ActionValue.
constexpr std::array<TAutomationItem, 9> AutomationRuleActions {{
    { "RuleMoveItem", "In Ordner verschieben" },
    { "RuleReadItem", "Als gelesen markieren" },
    { "RuleFlagItem", "Zur Nachverfolgung kennzeichnen" },
    { "RuleCategoryItem", "Kategorie zuweisen" },
    { "RuleDeleteItem", "Löschen" },
    { "RuleUnreadItem", "Als ungelesen markieren" },
    { "RuleClearFlagItem", "Kennzeichnung löschen" },
    { "RuleArchiveItem", "Archivieren" },
    { "RuleJunkItem", "In Junk-E-Mail verschieben" },
}};

// The entries' suffix after "RuleFolder" / "QuickFolder", their German text and kind.
struct TAutomationFolder {
    const char* Suffix;
    const char* German;
    Domain::TMailFolderKind Kind;
};

// Entries are found by their Kind, so this order need not follow TMailFolderKind. The same table
// serves the folder combos of rules and quick steps.
constexpr std::array<TAutomationFolder, 7> AutomationFolders {{
    { "Inbox", "Posteingang", Domain::mfkInbox },
    { "Drafts", "Entwürfe", Domain::mfkDrafts },
    { "Sent", "Gesendete Elemente", Domain::mfkSent },
    { "Deleted", "Gelöschte Elemente", Domain::mfkDeleted },
    { "Junk", "Junk-E-Mail", Domain::mfkJunk },
    { "Archive", "Archiv", Domain::mfkArchive },
    { "Outbox", "Postausgang", Domain::mfkOutbox },
}};
// Position of the archive entry above, counted from 0. It is both the fallback and the preset for
// new entries, so it has to move along when the table changes.
constexpr int AutomationArchiveIndex = 5;

// Bound by position to TQuickStepActionKind, as ShowQuickStep and SaveQuickStepButtonClick cast
// between the two. The last two entries use the folder and the category field together.
constexpr std::array<TAutomationItem, 12> AutomationQuickActions {{
    { "QuickMoveItem", "Verschieben" },
    { "QuickCategorizeItem", "Kategorisieren" },
    { "QuickReadItem", "Als gelesen markieren" },
    { "QuickFlagItem", "Kennzeichnen" },
    { "QuickMoveReadItem", "Verschieben und als gelesen markieren" },
    { "QuickForwardItem", "Weiterleiten" },
    { "QuickArchiveItem", "Archivieren" },
    { "QuickDeleteItem", "Löschen" },
    { "QuickUnreadItem", "Als ungelesen markieren" },
    { "QuickClearFlagItem", "Kennzeichnung löschen" },
    { "QuickMoveCategoryItem", "Verschieben und kategorisieren" },
    { "QuickMoveCategoryReadItem", "Verschieben, kategorisieren und als gelesen markieren" },
}};

// A named colour of the category editor. The top eight bits are FF in every row, and
// AutomationColorIndexOf compares them along with the rest.
struct TAutomationColor {
    const char* Component;
    const char* German;
    uint32_t Color;
};

constexpr std::array<TAutomationColor, 6> AutomationColors {{
    { "CategoryRed", "Rot", 0xFFE74856 },
    { "CategoryOrange", "Orange", 0xFFFF8C00 },
    { "CategoryYellow", "Gelb", 0xFFFFC83D },
    { "CategoryGreen", "Gruen", 0xFF16A765 },
    { "CategoryBlue", "Blau", 0xFF2B78D4 },
    { "CategoryPurple", "Violett", 0xFF8E5CC2 },
}};
// Position of blue, counted from 0: the preset for a new category and the entry shown for a colour
// outside the table.
constexpr int AutomationBlueIndex = 4;

// An entry's text in the current language: the form design's text of its component where
// the language library has one, else the German text as a design text.
QString AutomationItemText(const std::string& AComponent, const char* AGerman)
{
    // German reads as the dialog names its entries, with or without the language library:
    // its table words some of them otherwise ("Alle Nachrichten" for "Immer").
    if (InterfaceTextsInGerman())
        return QString::fromStdString(WithGermanLetters(AGerman));
    // RuleConditionFrom, for example, gives the key "TVelAutomationDialog.RuleConditionFrom.Text".
    // The catalog is asked whether it has the key first, so an entry without one goes on to the
    // design text below.
    if (LocalizationInitialized()) {
        const std::string key = "TVelAutomationDialog." + AComponent + ".Text";
        const Core::TVelmoraLocalizationCatalog& catalog = LocalizationCatalog();
        if (catalog.HasUiProperty(key))
            return QString::fromStdString(catalog.TranslateUiProperty(key, AGerman));
    }
    return QString::fromStdString(LocalizedDesignText(AGerman));
}

template <typename TWidget>
TWidget* AutomationControl(QWidget* AParent, const char* AName)
{
    auto* widget = new TWidget(AParent);
    widget->setObjectName(QString::fromLatin1(AName));
    return widget;
}

QLabel* AutomationLabel(QWidget* AParent, const char* AName, const char* AGerman)
{
    auto* label = new QLabel(QString::fromUtf8(AGerman), AParent);
    label->setObjectName(QString::fromLatin1(AName));
    return label;
}

QPushButton* AutomationButton(QWidget* AParent, const char* AName, const char* AGerman)
{
    auto* button = new QPushButton(QString::fromUtf8(AGerman), AParent);
    button->setObjectName(QString::fromLatin1(AName));
    // In a dialog, Enter can press an autoDefault button. Turning this off keeps Enter in a line
    // edit from creating, saving or deleting an entry.
    button->setAutoDefault(false);
    return button;
}

// A page: the list with "Neu" and "Löschen" under it, beside the editor's form and its
// save button.
QFormLayout* AutomationPage(QWidget* APage, QListWidget*& AList, const char* AListName, QPushButton*& ANew,
    const char* ANewName, QPushButton*& ADelete, const char* ADeleteName, QPushButton*& ASave, const char* ASaveName,
    const char* ASaveGerman)
{
    // The layout is installed on the page, and the layouts added below pass into its ownership, so
    // the returned form must not be deleted by the caller. The widget pointers are references, so
    // the new controls land directly in the dialog's fields.
    auto* row = new QHBoxLayout(APage);
    row->setContentsMargins(12, 12, 12, 12);
    auto* left = new QVBoxLayout();
    AList = AutomationControl<QListWidget>(APage, AListName);
    AList->setMinimumWidth(220);
    left->addWidget(AList, 1);
    auto* buttons = new QHBoxLayout();
    ANew = AutomationButton(APage, ANewName, "Neu");
    ADelete = AutomationButton(APage, ADeleteName, "Löschen");
    buttons->addWidget(ANew);
    buttons->addWidget(ADelete);
    left->addLayout(buttons);
    row->addLayout(left);
    auto* right = new QVBoxLayout();
    auto* form = new QFormLayout();
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    right->addLayout(form);
    // The stretch takes the spare height, which keeps the form at the top and the save button at
    // the bottom.
    right->addStretch(1);
    ASave = AutomationButton(APage, ASaveName, ASaveGerman);
    right->addWidget(ASave, 0, Qt::AlignRight);
    row->addLayout(right, 1);
    return form;
}

// The buddy is set by hand because QFormLayout does so itself only for labels it makes from a
// text, not for a label passed in as a widget.
void AutomationFormRow(QFormLayout* AForm, QWidget* APage, const char* ALabelName, const char* AGerman, QWidget* AField)
{
    QLabel* label = AutomationLabel(APage, ALabelName, AGerman);
    label->setBuddy(AField);
    AForm->addRow(label, AField);
}

}

// A kind without an entry, such as mfkCustom or mfkSearch, gives index 5, the archive, so the
// folder combo is not left without a selection.
int AutomationFolderIndexOf(Domain::TMailFolderKind AKind)
{
    for (size_t i = 0; i < AutomationFolders.size(); ++i)
        if (AutomationFolders[i].Kind == AKind)
            return static_cast<int>(i);
    return AutomationArchiveIndex;
}

// The way back from AutomationFolderIndexOf. A combo without a selection passes -1, which gives
// the archive as well.
Domain::TMailFolderKind AutomationFolderKindAt(int AIndex)
{
    if (AIndex < 0 || AIndex >= static_cast<int>(AutomationFolders.size()))
        return Domain::mfkArchive;
    return AutomationFolders[static_cast<size_t>(AIndex)].Kind;
}

// Reads the folder kind from a rule's ActionValue, where SaveRuleButtonClick writes it as a
// decimal number. The same field can hold a category id, so whatever is not a whole number from
// mfkCustom to mfkSearch is read as the archive.
Domain::TMailFolderKind AutomationFolderKindOfValue(const std::string& AActionValue)
{
    const std::string text = Core::TrimCopy(AActionValue);
    int value = 0;
    // For "3x" from_chars reads 3 and reports no error; comparing end with the end of the text is
    // what rejects it. It does not skip leading blanks either, hence the trim above, and a number
    // too large for int sets the error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < Domain::mfkCustom
        || value > Domain::mfkSearch)
        return Domain::mfkArchive;
    return static_cast<Domain::TMailFolderKind>(value);
}

// All 32 bits have to match. The result -1 lets ShowCategory tell a colour outside the table from
// a real blue, so the caller chooses the fallback.
int AutomationColorIndexOf(uint32_t AColor)
{
    for (size_t i = 0; i < AutomationColors.size(); ++i)
        if (AutomationColors[i].Color == AColor)
            return static_cast<int>(i);
    return -1;
}

// Has to return some colour, so an index out of range, including the -1 of an empty selection,
// gives blue, 0xFF2B78D4.
uint32_t AutomationColorAt(int AIndex)
{
    if (AIndex < 0 || AIndex >= static_cast<int>(AutomationColors.size()))
        return AutomationColors[AutomationBlueIndex].Color;
    return AutomationColors[static_cast<size_t>(AIndex)].Color;
}

// Builds the pages, fills the combos with fixed entries, connects the signals and then puts each
// editor into its state for a new entry. None of this needs a context; stored data is read when
// PrepareShow runs.
TVelAutomationDialog::TVelAutomationDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("VelAutomationDialog"));
    SetDesignClassName(this, "TVelAutomationDialog");
    setWindowTitle(QStringLiteral("Regeln und QuickSteps verwalten"));
    setModal(true);
    resize(860, 560);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    auto* header = new QHBoxLayout();
    auto* glyph = AutomationLabel(this, "HeaderGlyph", "");
    glyph->setText(QString::fromUtf8("\u2699"));
    glyph->setFixedSize(40, 40);
    glyph->setAlignment(Qt::AlignCenter);
    glyph->setStyleSheet(QStringLiteral("font-size:26px;color:palette(link)"));
    header->addWidget(glyph, 0, Qt::AlignTop);
    auto* headerTexts = new QVBoxLayout();
    QLabel* title = AutomationLabel(this, "HeaderTitle", "Regeln und Benachrichtigungen verwalten");
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    title->setFont(titleFont);
    QLabel* subtitle = AutomationLabel(
        this, "HeaderSubtitle", "Eingehende Nachrichten automatisch verarbeiten und wiederkehrende Aktionen vereinfachen");
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    subtitle->setWordWrap(true);
    headerTexts->addWidget(title);
    headerTexts->addWidget(subtitle);
    header->addLayout(headerTexts, 1);
    root->addLayout(header);

    FTabs = AutomationControl<QTabWidget>(this, "AutomationTabs");
    root->addWidget(FTabs, 1);

    // The page has no parent until addTab below hands it to the tab widget. The three pages must
    // be added in the order used here, because RefreshLocalization sets their titles by the
    // indices 0 to 2.
    FRulesTab = AutomationControl<QWidget>(nullptr, "RulesTab");
    QFormLayout* rules = AutomationPage(FRulesTab, FRuleList, "RuleList", FNewRuleButton, "NewRuleButton", FDeleteRuleButton,
        "DeleteRuleButton", FSaveRuleButton, "SaveRuleButton", "Regel speichern");
    FRuleNameEdit = AutomationControl<QLineEdit>(FRulesTab, "RuleNameEdit");
    AutomationFormRow(rules, FRulesTab, "RuleNameLabel", "Name", FRuleNameEdit);
    FRuleEnabledCheck = AutomationControl<QCheckBox>(FRulesTab, "RuleEnabledCheck");
    FRuleEnabledCheck->setText(QStringLiteral("Diese Regel aktivieren"));
    rules->addRow(FRuleEnabledCheck);
    FRuleConditionCombo = AutomationControl<QComboBox>(FRulesTab, "RuleConditionCombo");
    AutomationFormRow(rules, FRulesTab, "RuleConditionLabel", "Bedingung", FRuleConditionCombo);
    FRuleConditionValueEdit = AutomationControl<QLineEdit>(FRulesTab, "RuleConditionValueEdit");
    AutomationFormRow(rules, FRulesTab, "RuleConditionValueLabel", "Suchtext", FRuleConditionValueEdit);
    FRuleActionCombo = AutomationControl<QComboBox>(FRulesTab, "RuleActionCombo");
    AutomationFormRow(rules, FRulesTab, "RuleActionLabel", "Aktion", FRuleActionCombo);
    FRuleFolderCombo = AutomationControl<QComboBox>(FRulesTab, "RuleFolderCombo");
    AutomationFormRow(rules, FRulesTab, "RuleFolderLabel", "Zielordner", FRuleFolderCombo);
    FRuleCategoryCombo = AutomationControl<QComboBox>(FRulesTab, "RuleCategoryCombo");
    AutomationFormRow(rules, FRulesTab, "RuleCategoryLabel", "Kategorie", FRuleCategoryCombo);
    FRuleStopCheck = AutomationControl<QCheckBox>(FRulesTab, "RuleStopCheck");
    FRuleStopCheck->setText(QStringLiteral("Keine weiteren Regeln anwenden"));
    rules->addRow(FRuleStopCheck);
    FTabs->addTab(FRulesTab, QStringLiteral("E-Mail-Regeln"));

    FQuickStepsTab = AutomationControl<QWidget>(nullptr, "QuickStepsTab");
    QFormLayout* quick = AutomationPage(FQuickStepsTab, FQuickStepList, "QuickStepList", FNewQuickStepButton,
        "NewQuickStepButton", FDeleteQuickStepButton, "DeleteQuickStepButton", FSaveQuickStepButton, "SaveQuickStepButton",
        "QuickStep speichern");
    FQuickNameEdit = AutomationControl<QLineEdit>(FQuickStepsTab, "QuickNameEdit");
    AutomationFormRow(quick, FQuickStepsTab, "QuickNameLabel", "Name", FQuickNameEdit);
    FQuickActionCombo = AutomationControl<QComboBox>(FQuickStepsTab, "QuickActionCombo");
    AutomationFormRow(quick, FQuickStepsTab, "QuickActionLabel", "Aktion", FQuickActionCombo);
    FQuickFolderCombo = AutomationControl<QComboBox>(FQuickStepsTab, "QuickFolderCombo");
    AutomationFormRow(quick, FQuickStepsTab, "QuickFolderLabel", "Zielordner", FQuickFolderCombo);
    FQuickCategoryCombo = AutomationControl<QComboBox>(FQuickStepsTab, "QuickCategoryCombo");
    AutomationFormRow(quick, FQuickStepsTab, "QuickCategoryLabel", "Kategorie", FQuickCategoryCombo);
    FQuickForwardEdit = AutomationControl<QLineEdit>(FQuickStepsTab, "QuickForwardEdit");
    FQuickForwardEdit->setPlaceholderText(QStringLiteral("name@example.com"));
    AutomationFormRow(quick, FQuickStepsTab, "QuickForwardLabel", "Weiterleiten an", FQuickForwardEdit);
    FTabs->addTab(FQuickStepsTab, QStringLiteral("QuickSteps"));

    FCategoriesTab = AutomationControl<QWidget>(nullptr, "CategoriesTab");
    QFormLayout* categories = AutomationPage(FCategoriesTab, FCategoryList, "CategoryList", FNewCategoryButton,
        "NewCategoryButton", FDeleteCategoryButton, "DeleteCategoryButton", FSaveCategoryButton, "SaveCategoryButton",
        "Kategorie speichern");
    FCategoryNameEdit = AutomationControl<QLineEdit>(FCategoriesTab, "CategoryNameEdit");
    AutomationFormRow(categories, FCategoriesTab, "CategoryNameLabel", "Name", FCategoryNameEdit);
    // A form row takes one field, so this widget holds the combo and the colour preview side by
    // side. The buddy is the combo itself, as the plain wrapper does not accept the focus.
    auto* colorRow = new QWidget(FCategoriesTab);
    auto* colorLayout = new QHBoxLayout(colorRow);
    colorLayout->setContentsMargins(0, 0, 0, 0);
    FCategoryColorCombo = AutomationControl<QComboBox>(colorRow, "CategoryColorCombo");
    FCategoryPreview = AutomationControl<QFrame>(colorRow, "CategoryPreview");
    FCategoryPreview->setFixedSize(28, 22);
    colorLayout->addWidget(FCategoryColorCombo, 1);
    colorLayout->addWidget(FCategoryPreview);
    QLabel* colorLabel = AutomationLabel(FCategoriesTab, "CategoryColorLabel", "Farbe");
    colorLabel->setBuddy(FCategoryColorCombo);
    categories->addRow(colorLabel, colorRow);
    FCategoryShortcutEdit = AutomationControl<QLineEdit>(FCategoriesTab, "CategoryShortcutEdit");
    FCategoryShortcutEdit->setPlaceholderText(QStringLiteral("z. B. Strg+F2"));
    AutomationFormRow(categories, FCategoriesTab, "CategoryShortcutLabel", "Tastenkombination", FCategoryShortcutEdit);
    FTabs->addTab(FCategoriesTab, QStringLiteral("Farbkategorien"));

    auto* bottom = new QHBoxLayout();
    FStatusLabel = AutomationLabel(this, "StatusLabel", "Bereit");
    FStatusLabel->setWordWrap(true);
    bottom->addWidget(FStatusLabel, 1);
    FCloseButton = AutomationButton(this, "CloseButton", "Schließen");
    bottom->addWidget(FCloseButton);
    root->addLayout(bottom);

    // Done before the connects: the first addItem of a combo selects index 0 and emits a change,
    // which would otherwise call the update methods for each combo filled.
    FillFixedCombos();

    connect(FCloseButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(FNewRuleButton, &QPushButton::clicked, this, [this] { StartNewRule(); });
    connect(FNewQuickStepButton, &QPushButton::clicked, this, [this] { StartNewQuickStep(); });
    connect(FNewCategoryButton, &QPushButton::clicked, this, [this] { StartNewCategory(); });
    connect(FSaveRuleButton, &QPushButton::clicked, this, [this] { SaveRuleButtonClick(); });
    connect(FSaveQuickStepButton, &QPushButton::clicked, this, [this] { SaveQuickStepButtonClick(); });
    connect(FSaveCategoryButton, &QPushButton::clicked, this, [this] { SaveCategoryButtonClick(); });
    connect(FDeleteRuleButton, &QPushButton::clicked, this, [this] { DeleteRuleButtonClick(); });
    connect(FDeleteQuickStepButton, &QPushButton::clicked, this, [this] { DeleteQuickStepButtonClick(); });
    connect(FDeleteCategoryButton, &QPushButton::clicked, this, [this] { DeleteCategoryButtonClick(); });
    // currentIndexChanged reports changes made by code as well as by the user, so the enabled
    // fields also follow a rule being shown.
    connect(FRuleConditionCombo, &QComboBox::currentIndexChanged, this, [this](int) { UpdateRuleControls(); });
    connect(FRuleActionCombo, &QComboBox::currentIndexChanged, this, [this](int) { UpdateRuleControls(); });
    connect(FQuickActionCombo, &QComboBox::currentIndexChanged, this, [this](int) { UpdateQuickStepControls(); });
    // activated reports the user's choice and not a setCurrentIndex. With currentIndexChanged,
    // merely showing a category could count as choosing a colour, and a save would then replace a
    // colour outside the table.
    connect(FCategoryColorCombo, &QComboBox::activated, this, [this](int AIndex) { ChooseCategoryColor(AIndex); });
    // Row -1 comes when the list is emptied or deselected and has no entry to show. FLoading
    // covers refills, during which the list and its vector do not match yet.
    connect(FRuleList, &QListWidget::currentRowChanged, this, [this](int ARow) {
        if (!FLoading && ARow >= 0)
            ShowRule(ARow);
    });
    connect(FQuickStepList, &QListWidget::currentRowChanged, this, [this](int ARow) {
        if (!FLoading && ARow >= 0)
            ShowQuickStep(ARow);
    });
    connect(FCategoryList, &QListWidget::currentRowChanged, this, [this](int ARow) {
        if (!FLoading && ARow >= 0)
            ShowCategory(ARow);
    });

    StartNewRule();
    StartNewQuickStep();
    StartNewCategory();
    // Comes last, because it rewrites the tab titles and combo entries by index and so needs them
    // to exist.
    RefreshLocalization();
}

TVelAutomationDialog::~TVelAutomationDialog() = default;

// Adds the entries in table order, which makes a combo's index the index in its table; the casts
// and lookups further down depend on that.
void TVelAutomationDialog::FillFixedCombos()
{
    for (const TAutomationItem& item : AutomationConditions)
        FRuleConditionCombo->addItem(QString::fromUtf8(item.German));
    for (const TAutomationItem& item : AutomationRuleActions)
        FRuleActionCombo->addItem(QString::fromUtf8(item.German));
    for (const TAutomationFolder& folder : AutomationFolders) {
        FRuleFolderCombo->addItem(QString::fromUtf8(folder.German));
        FQuickFolderCombo->addItem(QString::fromUtf8(folder.German));
    }
    for (const TAutomationItem& item : AutomationQuickActions)
        FQuickActionCombo->addItem(QString::fromUtf8(item.German));
    for (const TAutomationColor& color : AutomationColors)
        FCategoryColorCombo->addItem(QString::fromUtf8(color.German));
}

void TVelAutomationDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    PrepareShow();
    QDialog::showEvent(AEvent);
}

void TVelAutomationDialog::PrepareShow()
{
    // The request to open the categories holds for one show. The flag is cleared right after use,
    // so the next show begins with the rules unless it is set again.
    FTabs->setCurrentWidget(FOpenCategoriesOnShow ? FCategoriesTab : FRulesTab);
    FOpenCategoriesOnShow = false;
    ReloadAll();
}

// Compares the page widgets instead of tab numbers, so it does not depend on the order of the
// tabs. Whatever is neither categories nor quick steps counts as the rules page.
TVelAutomationPage TVelAutomationDialog::CurrentPage() const
{
    QWidget* page = FTabs->currentWidget();
    return page == FCategoriesTab ? vapCategories : page == FQuickStepsTab ? vapQuickSteps : vapRules;
}

void TVelAutomationDialog::ReloadAll()
{
    // Categories first: the rule and quick-step editors show theirs in the combos.
    LoadCategories({});
    // An empty id asks for no particular entry, so the first one is selected.
    LoadRules({});
    LoadQuickSteps({});
    SetStatus("automation.current", "Regeln, QuickSteps und Kategorien sind aktuell.", false);
}

// Selects by id after reading, because a row number may stand for another rule after a save or
// delete. An empty or unknown id selects the first rule; with no rules at all the editor starts a
// new one. ASelectId may refer to FRuleId itself, so it must be read before ShowRule or
// StartNewRule overwrites that field.
void TVelAutomationDialog::LoadRules(const Core::TEntityId& ASelectId)
{
    if (FContext == nullptr)
        return;
    // While this is set, the row changes caused by clearing and filling the list do not reach
    // ShowRule.
    FLoading = true;
    FRules = FContext->FRuleRepository->GetRules();
    FRuleList->clear();
    // With three rules and the id of the third one, the loop moves this from 0 to 2; if no id
    // matches, it stays 0.
    int selected = FRules.empty() ? -1 : 0;
    for (size_t i = 0; i < FRules.size(); ++i) {
        std::string text = FRules[i].Name;
        // The suffix goes into the list text alone. FRules keeps the bare name, from which
        // RefreshLocalization builds the text again in another language.
        if (!FRules[i].IsEnabled)
            text += LocalizedText("automation.rule.disabled", " (deaktiviert)");
        FRuleList->addItem(QString::fromStdString(text));
        if (!ASelectId.empty() && FRules[i].Id == ASelectId)
            selected = static_cast<int>(i);
    }
    FRuleList->setCurrentRow(selected);
    FLoading = false;
    // Called directly, as the list's signal for the new row was muted above.
    if (selected >= 0)
        ShowRule(selected);
    else
        StartNewRule();
}

// Follows LoadRules step by step, including the rule that ASelectId may be FQuickStepId and is
// read before the editor changes it.
void TVelAutomationDialog::LoadQuickSteps(const Core::TEntityId& ASelectId)
{
    if (FContext == nullptr)
        return;
    FLoading = true;
    FQuickSteps = FContext->FQuickStepRepository->GetQuickSteps();
    FQuickStepList->clear();
    int selected = FQuickSteps.empty() ? -1 : 0;
    for (size_t i = 0; i < FQuickSteps.size(); ++i) {
        FQuickStepList->addItem(QString::fromStdString(FQuickSteps[i].Name));
        if (!ASelectId.empty() && FQuickSteps[i].Id == ASelectId)
            selected = static_cast<int>(i);
    }
    FQuickStepList->setCurrentRow(selected);
    FLoading = false;
    if (selected >= 0)
        ShowQuickStep(selected);
    else
        StartNewQuickStep();
}

// Index i of the combo is index i of FCategories, on which CategoryIdOf and SelectCategory rely,
// so the vector must be up to date before this runs.
void TVelAutomationDialog::FillCategoryCombo(QComboBox* ACombo)
{
    const QSignalBlocker blocker(ACombo);
    ACombo->clear();
    for (const Domain::TCategory& category : FCategories)
        ACombo->addItem(QString::fromStdString(category.Name));
    // The first addItem has selected row 0 by itself. Resetting it avoids showing a category that
    // the rule or quick step does not have.
    ACombo->setCurrentIndex(-1);
}

// Refilling the combos loses the categories selected in the rule and quick step editors. Each
// caller therefore loads the rules and quick steps afterwards, which selects them again.
void TVelAutomationDialog::LoadCategories(const Core::TEntityId& ASelectId)
{
    if (FContext == nullptr)
        return;
    FLoading = true;
    FCategories = FContext->FCategoryRepository->GetCategories();
    FCategoryList->clear();
    FillCategoryCombo(FRuleCategoryCombo);
    FillCategoryCombo(FQuickCategoryCombo);
    int selected = FCategories.empty() ? -1 : 0;
    for (size_t i = 0; i < FCategories.size(); ++i) {
        FCategoryList->addItem(QString::fromStdString(FCategories[i].Name));
        if (!ASelectId.empty() && FCategories[i].Id == ASelectId)
            selected = static_cast<int>(i);
    }
    FCategoryList->setCurrentRow(selected);
    FLoading = false;
    if (selected >= 0)
        ShowCategory(selected);
    else
        StartNewCategory();
}

// Without a selection the id is empty, the value that SelectCategory in turn shows as no
// selection.
Core::TEntityId TVelAutomationDialog::CategoryIdOf(const QComboBox* ACombo) const
{
    const int index = ACombo->currentIndex();
    if (index < 0 || index >= static_cast<int>(FCategories.size()))
        return {};
    return FCategories[static_cast<size_t>(index)].Id;
}

// Clears the combo when the id is empty or matches no category, for instance because that category
// has been deleted or the text is a folder number.
void TVelAutomationDialog::SelectCategory(QComboBox* ACombo, const Core::TEntityId& AId)
{
    int index = -1;
    for (size_t i = 0; i < FCategories.size(); ++i)
        if (!AId.empty() && FCategories[i].Id == AId)
            index = static_cast<int>(i);
    ACombo->setCurrentIndex(index);
}

// Puts a stored rule into the editor and takes over its id, so the next save or delete is aimed at
// this rule. An index outside the vector changes nothing.
void TVelAutomationDialog::ShowRule(int AIndex)
{
    if (AIndex < 0 || AIndex >= static_cast<int>(FRules.size()))
        return;
    const Domain::TMailRule& rule = FRules[static_cast<size_t>(AIndex)];
    FRuleId = rule.Id;
    FRuleNameEdit->setText(QString::fromStdString(rule.Name));
    FRuleEnabledCheck->setChecked(rule.IsEnabled);
    FRuleConditionCombo->setCurrentIndex(static_cast<int>(rule.ConditionKind));
    FRuleConditionValueEdit->setText(QString::fromStdString(rule.ConditionValue));
    FRuleActionCombo->setCurrentIndex(static_cast<int>(rule.ActionKind));
    FRuleStopCheck->setChecked(rule.StopProcessing);
    // Both combos are set from ActionValue, although it fits one of them at most. Read as the
    // wrong sort, it gives the archive or no category, and UpdateRuleControls disables a combo the
    // action does not use.
    FRuleFolderCombo->setCurrentIndex(AutomationFolderIndexOf(AutomationFolderKindOfValue(rule.ActionValue)));
    SelectCategory(FRuleCategoryCombo, rule.ActionValue);
    FDeleteRuleButton->setEnabled(true);
    // setCurrentIndex emits nothing when the index stays the same, so the enabled states are set
    // here in any case.
    UpdateRuleControls();
}

// Folder, category and address have fields of their own in a quick step, so there is no shared
// value to interpret as in ShowRule.
void TVelAutomationDialog::ShowQuickStep(int AIndex)
{
    if (AIndex < 0 || AIndex >= static_cast<int>(FQuickSteps.size()))
        return;
    const Domain::TQuickStep& step = FQuickSteps[static_cast<size_t>(AIndex)];
    FQuickStepId = step.Id;
    FQuickNameEdit->setText(QString::fromStdString(step.Name));
    FQuickActionCombo->setCurrentIndex(static_cast<int>(step.ActionKind));
    FQuickFolderCombo->setCurrentIndex(AutomationFolderIndexOf(step.TargetFolderKind));
    SelectCategory(FQuickCategoryCombo, step.CategoryId);
    FQuickForwardEdit->setText(QString::fromStdString(step.ForwardTo));
    FDeleteQuickStepButton->setEnabled(true);
    UpdateQuickStepControls();
}

void TVelAutomationDialog::ShowCategory(int AIndex)
{
    if (AIndex < 0 || AIndex >= static_cast<int>(FCategories.size()))
        return;
    const Domain::TCategory& category = FCategories[static_cast<size_t>(AIndex)];
    FCategoryId = category.Id;
    FCategoryNameEdit->setText(QString::fromStdString(category.Name));
    FCategoryShortcutEdit->setText(QString::fromStdString(category.Shortcut));
    const int index = AutomationColorIndexOf(category.Color);
    // A category with 0xFF123456, which is in no row, shows blue in the combo, while the swatch
    // shows the real colour. Saving without picking a colour writes 0xFF123456 back.
    FCategoryColorCombo->setCurrentIndex(index >= 0 ? index : AutomationBlueIndex);
    // A colour none of the six entries has stays the category's until the user picks one.
    FColorChosen = false;
    // Besides painting, this stores the colour in FSwatchColor, from which CategoryEditorColor
    // takes it as long as FColorChosen is false.
    PaintSwatch(category.Color);
    FDeleteCategoryButton->setEnabled(true);
}

// Empties the editor for a rule that is not stored yet. Its id is made now and not at the save, so
// SaveRuleButtonClick treats new and stored rules alike and LoadRules can find the new one by its
// id.
void TVelAutomationDialog::StartNewRule()
{
    FLoading = true;
    FRuleList->setCurrentRow(-1);
    FRuleList->clearSelection();
    FLoading = false;
    FRuleId = Core::NewEntityId();
    FRuleNameEdit->clear();
    FRuleEnabledCheck->setChecked(true);
    // Uses the enum value as combo index, as ShowRule does.
    FRuleConditionCombo->setCurrentIndex(Domain::rckAlways);
    FRuleConditionValueEdit->clear();
    FRuleActionCombo->setCurrentIndex(Domain::rakMoveToFolder);
    FRuleFolderCombo->setCurrentIndex(AutomationArchiveIndex);
    FRuleCategoryCombo->setCurrentIndex(-1);
    FRuleStopCheck->setChecked(true);
    // This is also what marks the rule as unsaved: its new id looks like any other, and
    // DeleteRuleButtonClick refuses because the button is disabled.
    FDeleteRuleButton->setEnabled(false);
    UpdateRuleControls();
    FRuleNameEdit->setFocus();
}

// Takes the same course as StartNewRule, with moving to the archive as preset action, no category
// and a fresh id.
void TVelAutomationDialog::StartNewQuickStep()
{
    FLoading = true;
    FQuickStepList->setCurrentRow(-1);
    FQuickStepList->clearSelection();
    FLoading = false;
    FQuickStepId = Core::NewEntityId();
    FQuickNameEdit->clear();
    FQuickActionCombo->setCurrentIndex(Domain::qsaMove);
    FQuickFolderCombo->setCurrentIndex(AutomationArchiveIndex);
    FQuickCategoryCombo->setCurrentIndex(-1);
    FQuickForwardEdit->clear();
    FDeleteQuickStepButton->setEnabled(false);
    UpdateQuickStepControls();
    FQuickNameEdit->setFocus();
}

void TVelAutomationDialog::StartNewCategory()
{
    FLoading = true;
    FCategoryList->setCurrentRow(-1);
    FCategoryList->clearSelection();
    FLoading = false;
    FCategoryId = Core::NewEntityId();
    FCategoryNameEdit->clear();
    FCategoryShortcutEdit->clear();
    FCategoryColorCombo->setCurrentIndex(AutomationBlueIndex);
    // For a new category the preset counts as chosen, so a save reads the colour from the combo.
    // Combo and swatch agree here, as both are set to blue.
    FColorChosen = true;
    PaintSwatch(AutomationColorAt(AutomationBlueIndex));
    FDeleteCategoryButton->setEnabled(false);
    FCategoryNameEdit->setFocus();
}

// Opens the fields that the condition and action use: the search text for the four conditions that
// look for text, the folder for moving and the category for assigning. A disabled field keeps its
// content, and the search text is saved even then.
void TVelAutomationDialog::UpdateRuleControls()
{
    const int condition = FRuleConditionCombo->currentIndex();
    FRuleConditionValueEdit->setEnabled(condition == Domain::rckFromContains || condition == Domain::rckSubjectContains
        || condition == Domain::rckRecipientContains || condition == Domain::rckBodyContains);
    const int action = FRuleActionCombo->currentIndex();
    FRuleFolderCombo->setEnabled(action == Domain::rakMoveToFolder);
    FRuleCategoryCombo->setEnabled(action == Domain::rakAssignCategory);
}

// One action can open two fields: moving and categorizing needs both folder and category. The
// address is open for forwarding alone, and marking as read opens none of the three.
void TVelAutomationDialog::UpdateQuickStepControls()
{
    const int action = FQuickActionCombo->currentIndex();
    FQuickFolderCombo->setEnabled(action == Domain::qsaMove || action == Domain::qsaMoveAndMarkRead
        || action == Domain::qsaMoveAndCategorize || action == Domain::qsaMoveCategorizeAndMarkRead);
    FQuickCategoryCombo->setEnabled(action == Domain::qsaCategorize || action == Domain::qsaMoveAndCategorize
        || action == Domain::qsaMoveCategorizeAndMarkRead);
    FQuickForwardEdit->setEnabled(action == Domain::qsaForward);
}

// From here on the combo decides the colour. This also works when it shows blue for a colour
// outside the table and the user picks blue: activated is sent even if the index does not change.
void TVelAutomationDialog::ChooseCategoryColor(int AIndex)
{
    FCategoryColorCombo->setCurrentIndex(AIndex);
    FColorChosen = true;
    PaintSwatch(AutomationColorAt(AIndex));
}

// While no colour has been chosen, returns the one last painted, which is the stored colour of the
// category shown.
uint32_t TVelAutomationDialog::CategoryEditorColor() const
{
    return FColorChosen ? AutomationColorAt(FCategoryColorCombo->currentIndex()) : FSwatchColor;
}

void TVelAutomationDialog::PaintSwatch(uint32_t AColor)
{
    // Kept in full, including the top eight bits that the style sheet below leaves out, so a save
    // returns the exact stored value.
    FSwatchColor = AColor;
    // The mask removes the top eight bits, and the rest is padded to six hex digits: 0xFF16A765
    // becomes #16a765, and 0xFF00000F would become #00000f. The selector goes by object name, so
    // the frame has to keep the name CategoryPreview.
    FCategoryPreview->setStyleSheet(QStringLiteral("#CategoryPreview{background:#%1;border:1px solid #8A8A8A;border-radius:3px}")
                                        .arg(AColor & 0xFFFFFFu, 6, 16, QLatin1Char('0')));
}

void TVelAutomationDialog::SaveRuleButtonClick()
{
    // Trimmed before the test, so a name made of blanks counts as missing.
    const std::string name = Core::TrimCopy(FRuleNameEdit->text().toStdString());
    if (FContext == nullptr || name.empty()) {
        SetStatus("outlook.rule.nameRequired", "Bitte einen Namen für die Regel eingeben.", true);
        return;
    }
    Domain::TMailRule rule;
    rule.Id = FRuleId;
    rule.Name = name;
    rule.IsEnabled = FRuleEnabledCheck->isChecked();
    // Counts the rows from 1, so the third row gives 3. A new rule has no current row, and -1 + 1
    // gives 0.
    rule.SortOrder = FRuleList->currentRow() + 1;
    // A combo without a selection reports -1; the lower bound turns that into the first entry, so
    // no negative number is cast to the enum.
    rule.ConditionKind = static_cast<Domain::TRuleConditionKind>(std::max(0, FRuleConditionCombo->currentIndex()));
    rule.ConditionValue = Core::TrimCopy(FRuleConditionValueEdit->text().toStdString());
    rule.ActionKind = static_cast<Domain::TRuleActionKind>(std::max(0, FRuleActionCombo->currentIndex()));
    // A folder is stored as the number of its kind, which AutomationFolderKindOfValue reads back,
    // and a category as its id. For the other actions the value keeps its default, so what a
    // disabled combo still shows is not stored.
    if (rule.ActionKind == Domain::rakMoveToFolder)
        rule.ActionValue = std::to_string(static_cast<int>(AutomationFolderKindAt(FRuleFolderCombo->currentIndex())));
    else if (rule.ActionKind == Domain::rakAssignCategory)
        rule.ActionValue = CategoryIdOf(FRuleCategoryCombo);
    rule.StopProcessing = FRuleStopCheck->isChecked();
    FContext->FRuleRepository->SaveRule(rule);
    // Shows the rule as the repository returns it and keeps it selected. For a new rule this is
    // also the step that enables the delete button.
    LoadRules(rule.Id);
    SetStatus("automation.rule.saved", "Regel gespeichert. Sie wird bei neu empfangenen Nachrichten angewendet.", false);
}

// Follows SaveRuleButtonClick, but writes folder, category and address whatever the action is, so
// the content of disabled fields is stored too.
void TVelAutomationDialog::SaveQuickStepButtonClick()
{
    const std::string name = Core::TrimCopy(FQuickNameEdit->text().toStdString());
    if (FContext == nullptr || name.empty()) {
        SetStatus("outlook.quickStep.nameRequired", "Bitte einen Namen für den QuickStep eingeben.", true);
        return;
    }
    Domain::TQuickStep step;
    step.Id = FQuickStepId;
    step.Name = name;
    // The second row gives 2, and a new quick step, with no row selected, gives 0.
    step.SortOrder = FQuickStepList->currentRow() + 1;
    step.ActionKind = static_cast<Domain::TQuickStepActionKind>(std::max(0, FQuickActionCombo->currentIndex()));
    step.TargetFolderKind = AutomationFolderKindAt(FQuickFolderCombo->currentIndex());
    step.CategoryId = CategoryIdOf(FQuickCategoryCombo);
    step.ForwardTo = Core::TrimCopy(FQuickForwardEdit->text().toStdString());
    FContext->FQuickStepRepository->SaveQuickStep(step);
    LoadQuickSteps(step.Id);
    SetStatus("automation.quickStep.saved", "QuickStep gespeichert.", false);
}

void TVelAutomationDialog::SaveCategoryButtonClick()
{
    const std::string name = Core::TrimCopy(FCategoryNameEdit->text().toStdString());
    if (FContext == nullptr || name.empty()) {
        SetStatus("automation.category.nameRequired", "Bitte einen Namen für die Kategorie eingeben.", true);
        return;
    }
    Domain::TCategory category;
    category.Id = FCategoryId;
    category.Name = name;
    // Gives the colour picked in the combo or, if none was picked, the colour the category already
    // had.
    category.Color = CategoryEditorColor();
    category.Shortcut = Core::TrimCopy(FCategoryShortcutEdit->text().toStdString());
    FContext->FCategoryRepository->SaveCategory(category);
    // Has to come before the two loads below: it refills the category combos without a selection,
    // and they select the categories of the shown rule and quick step again. Both editors then
    // show stored values, and an id not stored yet leads to the first entry.
    LoadCategories(category.Id);
    LoadRules(FRuleId);
    LoadQuickSteps(FQuickStepId);
    SetStatus("automation.category.saved", "Kategorie gespeichert.", false);
}

// Goes by the editor's id and not by the list row. The button is tested as well, since an unsaved
// rule has an id too but nothing in the repository.
void TVelAutomationDialog::DeleteRuleButtonClick()
{
    if (FContext == nullptr || !Core::IsEntityId(FRuleId) || !FDeleteRuleButton->isEnabled())
        return;
    FContext->FRuleRepository->DeleteRule(FRuleId);
    // With an empty id the first remaining rule is shown; if none is left, the editor starts a new
    // one.
    LoadRules({});
    SetStatus("automation.rule.deleted", "Regel gelöscht.", false);
}

// Works under the same conditions as the deletion of a rule: a context, a well-formed id and an
// entry taken from the list.
void TVelAutomationDialog::DeleteQuickStepButtonClick()
{
    if (FContext == nullptr || !Core::IsEntityId(FQuickStepId) || !FDeleteQuickStepButton->isEnabled())
        return;
    FContext->FQuickStepRepository->DeleteQuickStep(FQuickStepId);
    LoadQuickSteps({});
    SetStatus("automation.quickStep.deleted", "QuickStep gelöscht.", false);
}

void TVelAutomationDialog::DeleteCategoryButtonClick()
{
    if (FContext == nullptr || !Core::IsEntityId(FCategoryId) || !FDeleteCategoryButton->isEnabled())
        return;
    FContext->FCategoryRepository->DeleteCategory(FCategoryId);
    LoadCategories({});
    // Rules and quick steps are read again under their current ids, so the same entries stay
    // selected. If one of them still refers to the deleted category, its combo shows no selection.
    LoadRules(FRuleId);
    LoadQuickSteps(FQuickStepId);
    SetStatus("automation.category.deleted", "Kategorie gelöscht.", false);
}

// Keeps the key and the German text, so RefreshLocalization can write the same status in another
// language. Style sheet and colour role are both set at each call: the empty style sheet removes
// the error look left by an earlier message.
void TVelAutomationDialog::SetStatus(const char* AKey, const char* AGerman, bool AError)
{
    FStatusKey = AKey;
    FStatusGerman = AGerman;
    FStatusError = AError;
    FStatusLabel->setStyleSheet(AError ? ErrorTextStyleSheet() : QString());
    FStatusLabel->setForegroundRole(AError ? QPalette::WindowText : QPalette::PlaceholderText);
    FStatusLabel->setText(LocalizedQText(FStatusKey, FStatusGerman));
}

// Rewrites the texts in place after a change of language. Replacing an item's text keeps the
// index, so the choices made in the editors stay as they are.
void TVelAutomationDialog::RefreshLocalization()
{
    setWindowTitle(QString::fromStdString(LocalizedDesignText("Regeln und QuickSteps verwalten")));
    FTabs->setTabText(0, AutomationItemText("RulesTab", "E-Mail-Regeln"));
    FTabs->setTabText(1, AutomationItemText("QuickStepsTab", "QuickSteps"));
    FTabs->setTabText(2, AutomationItemText("CategoriesTab", "Farbkategorien"));
    for (size_t i = 0; i < AutomationConditions.size(); ++i)
        FRuleConditionCombo->setItemText(static_cast<int>(i), AutomationItemText(AutomationConditions[i].Component, AutomationConditions[i].German));
    for (size_t i = 0; i < AutomationRuleActions.size(); ++i)
        FRuleActionCombo->setItemText(static_cast<int>(i), AutomationItemText(AutomationRuleActions[i].Component, AutomationRuleActions[i].German));
    for (size_t i = 0; i < AutomationFolders.size(); ++i) {
        // The suffix Inbox gives the components RuleFolderInbox and QuickFolderInbox, so a
        // translation can word the same folder differently in the two combos.
        FRuleFolderCombo->setItemText(static_cast<int>(i), AutomationItemText(std::string("RuleFolder") + AutomationFolders[i].Suffix, AutomationFolders[i].German));
        FQuickFolderCombo->setItemText(static_cast<int>(i), AutomationItemText(std::string("QuickFolder") + AutomationFolders[i].Suffix, AutomationFolders[i].German));
    }
    for (size_t i = 0; i < AutomationQuickActions.size(); ++i)
        FQuickActionCombo->setItemText(static_cast<int>(i), AutomationItemText(AutomationQuickActions[i].Component, AutomationQuickActions[i].German));
    for (size_t i = 0; i < AutomationColors.size(); ++i)
        FCategoryColorCombo->setItemText(static_cast<int>(i), AutomationItemText(AutomationColors[i].Component, AutomationColors[i].German));
    // Of the three lists, only this one holds translated text, the suffix of disabled rules. The
    // text is built from FRules because the items still carry the suffix in the former language.
    // Stopping at the shorter of list and vector keeps both accesses in range.
    for (int i = 0; i < FRuleList->count() && i < static_cast<int>(FRules.size()); ++i) {
        std::string text = FRules[static_cast<size_t>(i)].Name;
        if (!FRules[static_cast<size_t>(i)].IsEnabled)
            text += LocalizedText("automation.rule.disabled", " (deaktiviert)");
        FRuleList->item(i)->setText(QString::fromStdString(text));
    }
    FStatusLabel->setText(LocalizedQText(FStatusKey, FStatusGerman));
}

}
