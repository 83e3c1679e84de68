#pragma once

// "Regeln und QuickSteps verwalten" (TVelAutomationDialog): the client-side mail rules,
// the simple quick steps and the colour categories of the store, each page a list and an
// editor that saves one item at a time. The rule engine and the quick-step service use
// what it stores; the dialog itself only reads and writes the three repositories.

#include "Domain/AutomationEntities.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QWidget;

namespace Velmora::Infrastructure {
class TVelmoraContext;
}

namespace Velmora::UI {

// The target-folder lists: the entry of a folder kind (any kind but the seven standard
// ones gives "Archiv") and the kind of an entry (none or out of range gives the archive).
int AutomationFolderIndexOf(Domain::TMailFolderKind AKind);
Domain::TMailFolderKind AutomationFolderKindAt(int AIndex);
// A move rule's ActionValue read as a folder kind; anything but a number is the archive.
Domain::TMailFolderKind AutomationFolderKindOfValue(const std::string& AActionValue);
// The six category colours: the entry of a colour (-1 for any other) and its colour.
int AutomationColorIndexOf(uint32_t AColor);
uint32_t AutomationColorAt(int AIndex);

enum TVelAutomationPage : uint8_t { vapRules, vapQuickSteps, vapCategories };

class TVelAutomationDialog final : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelAutomationDialog(QWidget* AParent = nullptr);
    ~TVelAutomationDialog() override;

    void Bind(Infrastructure::TVelmoraContext* AContext) { FContext = AContext; }
    void Unbind() { FContext = nullptr; }
    bool IsBound() const { return FContext != nullptr; }
    // The next show opens the categories page (once).
    void PrepareCategories() { FOpenCategoriesOnShow = true; }

    // What a show does before the window appears: the page, then every list reloaded.
    void PrepareShow();
    void ReloadAll();
    void LoadRules(const Core::TEntityId& ASelectId);
    void LoadQuickSteps(const Core::TEntityId& ASelectId);
    void LoadCategories(const Core::TEntityId& ASelectId);
    void StartNewRule();
    void StartNewQuickStep();
    void StartNewCategory();
    void SaveRuleButtonClick();
    void SaveQuickStepButtonClick();
    void SaveCategoryButtonClick();
    void DeleteRuleButtonClick();
    void DeleteQuickStepButtonClick();
    void DeleteCategoryButtonClick();
    // The user's choice of a colour entry (the swatch follows it, and saving writes it).
    void ChooseCategoryColor(int AIndex);

    TVelAutomationPage CurrentPage() const;
    const std::vector<Domain::TMailRule>& Rules() const { return FRules; }
    const std::vector<Domain::TQuickStep>& QuickSteps() const { return FQuickSteps; }
    const std::vector<Domain::TCategory>& Categories() const { return FCategories; }
    const Core::TEntityId& RuleId() const { return FRuleId; }
    const Core::TEntityId& QuickStepId() const { return FQuickStepId; }
    const Core::TEntityId& CategoryId() const { return FCategoryId; }
    // The colour the category editor saves.
    uint32_t CategoryEditorColor() const;
    uint32_t CategorySwatchColor() const { return FSwatchColor; }

    QTabWidget* AutomationTabs() const { return FTabs; }
    QListWidget* RuleList() const { return FRuleList; }
    QLineEdit* RuleNameEdit() const { return FRuleNameEdit; }
    QCheckBox* RuleEnabledCheck() const { return FRuleEnabledCheck; }
    QComboBox* RuleConditionCombo() const { return FRuleConditionCombo; }
    QLineEdit* RuleConditionValueEdit() const { return FRuleConditionValueEdit; }
    QComboBox* RuleActionCombo() const { return FRuleActionCombo; }
    QComboBox* RuleFolderCombo() const { return FRuleFolderCombo; }
    QComboBox* RuleCategoryCombo() const { return FRuleCategoryCombo; }
    QCheckBox* RuleStopCheck() const { return FRuleStopCheck; }
    QPushButton* DeleteRuleButton() const { return FDeleteRuleButton; }
    QListWidget* QuickStepList() const { return FQuickStepList; }
    QLineEdit* QuickNameEdit() const { return FQuickNameEdit; }
    QComboBox* QuickActionCombo() const { return FQuickActionCombo; }
    QComboBox* QuickFolderCombo() const { return FQuickFolderCombo; }
    QComboBox* QuickCategoryCombo() const { return FQuickCategoryCombo; }
    QLineEdit* QuickForwardEdit() const { return FQuickForwardEdit; }
    QPushButton* DeleteQuickStepButton() const { return FDeleteQuickStepButton; }
    QListWidget* CategoryList() const { return FCategoryList; }
    QLineEdit* CategoryNameEdit() const { return FCategoryNameEdit; }
    QComboBox* CategoryColorCombo() const { return FCategoryColorCombo; }
    QLineEdit* CategoryShortcutEdit() const { return FCategoryShortcutEdit; }
    QPushButton* DeleteCategoryButton() const { return FDeleteCategoryButton; }
    QLabel* StatusLabel() const { return FStatusLabel; }
    QPushButton* CloseButton() const { return FCloseButton; }

    void RefreshLocalization() override;

protected:
    void showEvent(QShowEvent* AEvent) override;
    // Every item is saved on its own, so every way out closes as "Schließen" does (OK).
    void reject() override { accept(); }

private:
    void ShowRule(int AIndex);
    void ShowQuickStep(int AIndex);
    void ShowCategory(int AIndex);
    void UpdateRuleControls();
    void UpdateQuickStepControls();
    void PaintSwatch(uint32_t AColor);
    void FillCategoryCombo(QComboBox* ACombo);
    Core::TEntityId CategoryIdOf(const QComboBox* ACombo) const;
    void SelectCategory(QComboBox* ACombo, const Core::TEntityId& AId);
    void SetStatus(const char* AKey, const char* AGerman, bool AError);
    void FillFixedCombos();

    Infrastructure::TVelmoraContext* FContext = nullptr;
    std::vector<Domain::TMailRule> FRules;
    std::vector<Domain::TQuickStep> FQuickSteps;
    std::vector<Domain::TCategory> FCategories;
    Core::TEntityId FRuleId;
    Core::TEntityId FQuickStepId;
    Core::TEntityId FCategoryId;
    bool FLoading = false;
    bool FOpenCategoriesOnShow = false;
    // The colour shown in the swatch; a stored colour outside the six stays the category's
    // colour until the user picks an entry.
    uint32_t FSwatchColor = 0;
    bool FColorChosen = false;
    std::string FStatusKey = "automation.ready";
    std::string FStatusGerman = "Bereit";
    bool FStatusError = false;

    QTabWidget* FTabs = nullptr;
    QWidget* FRulesTab = nullptr;
    QWidget* FQuickStepsTab = nullptr;
    QWidget* FCategoriesTab = nullptr;
    QListWidget* FRuleList = nullptr;
    QLineEdit* FRuleNameEdit = nullptr;
    QCheckBox* FRuleEnabledCheck = nullptr;
    QComboBox* FRuleConditionCombo = nullptr;
    QLineEdit* FRuleConditionValueEdit = nullptr;
    QComboBox* FRuleActionCombo = nullptr;
    QComboBox* FRuleFolderCombo = nullptr;
    QComboBox* FRuleCategoryCombo = nullptr;
    QCheckBox* FRuleStopCheck = nullptr;
    QPushButton* FNewRuleButton = nullptr;
    QPushButton* FDeleteRuleButton = nullptr;
    QPushButton* FSaveRuleButton = nullptr;
    QListWidget* FQuickStepList = nullptr;
    QLineEdit* FQuickNameEdit = nullptr;
    QComboBox* FQuickActionCombo = nullptr;
    QComboBox* FQuickFolderCombo = nullptr;
    QComboBox* FQuickCategoryCombo = nullptr;
    QLineEdit* FQuickForwardEdit = nullptr;
    QPushButton* FNewQuickStepButton = nullptr;
    QPushButton* FDeleteQuickStepButton = nullptr;
    QPushButton* FSaveQuickStepButton = nullptr;
    QListWidget* FCategoryList = nullptr;
    QLineEdit* FCategoryNameEdit = nullptr;
    QComboBox* FCategoryColorCombo = nullptr;
    QFrame* FCategoryPreview = nullptr;
    QLineEdit* FCategoryShortcutEdit = nullptr;
    QPushButton* FNewCategoryButton = nullptr;
    QPushButton* FDeleteCategoryButton = nullptr;
    QPushButton* FSaveCategoryButton = nullptr;
    QLabel* FStatusLabel = nullptr;
    QPushButton* FCloseButton = nullptr;
};

}
