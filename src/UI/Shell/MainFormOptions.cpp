// The File view's options of the main window: language, style, how long toasts stay, the
// fonts of the mail view and of new messages, the link question; and the manual update
// check of the account page with the update dialog it opens.

#include "UI/Shell/MainForm.h"

#include "Application/Accounts/AccountService.h"
#include "Core/Utf8.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Message/MessageForm.h"
#include "UI/Shell/MainFormFolderCommands.h"
#include "UI/Shell/OptionChoices.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/ShellText.h"
#include "UI/Shell/UpdateDialogs.h"
#include "UI/Views/MailNotificationStack.h"
#include "UI/Views/Theme.h"
#include "UI/Views/UiLocalization.h"
#include "velRibbon/Backstage/Backstage.h"

#include <QtCore/QThread>
#include <QtGui/QFocusEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace Velmora::UI {

namespace {

// The rows' labels and hints: object name, key and German text.
struct TOptionLabel {
    // Serves both as the label's object name and as the key OptionLabel searches for, so the two
    // must stay identical.
    const char* Name;
    const char* Key;
    const char* German;
};

// The first entry doubles as the answer for an unknown name. Entries are matched to labels by
// object name when texts are refreshed, and one without a matching label is passed over.
constexpr TOptionLabel OptionLabels[] {
    { "BackstageOptionsLanguageLabel", "options.language", "Sprache" },
    { "BackstageOptionsStyleLabel", "options.style", "Design" },
    { "BackstageOptionsNotificationLabel", "options.notifications", "Benachrichtigungen" },
    { "BackstageOptionsFolderFontLabel", "options.folderFont", "Ordnerbereich" },
    { "BackstageOptionsMessageListFontLabel", "options.messageListFont", "Mailliste – Betreff" },
    { "BackstageOptionsMessagePreviewFontLabel", "options.messagePreviewFont", "Mailliste – Vorschau" },
    { "BackstageOptionsReadingFontLabel", "options.readingFont", "Lesebereich-Kopf" },
    { "BackstageOptionsMailFormatHint", "options.mailFormatHint",
        "HTML-Nachrichten behalten die vom Absender festgelegte Typografie. Die Editorvorgabe gilt nur für neu verfassten Text." },
    { "BackstageOptionsComposeFontLabel", "options.composeFont", "Verfassen/Antworten" },
    { "BackstageOptionsFontLabel", "options.fontName", "Schriftart" },
    { "BackstageOptionsFontSizeLabel", "options.fontSize", "Größe" },
    { "BackstageOptionsLinkSafetyLabel", "options.linkSafety", "Links in E-Mails" },
    { "BackstageOptionsLinkSafetyHint", "options.linkSafetyHint",
        "Wenn diese Option aktiv ist, fragt Velmora vor jedem externen Link nach. Interne Sprungziele bleiben davon unberührt." },
    { "BackstageUpdateHeading", "options.update.heading", "Update manuell prüfen und starten" },
};

// Combos start out editable; a caller with a fixed list of choices switches that off afterwards.
QComboBox* MakeOptionCombo(QWidget* AParent, const char* AName, int AWidth)
{
    auto* combo = new QComboBox(AParent);
    combo->setObjectName(QString::fromLatin1(AName));
    combo->setEditable(true);
    // By default, pressing Enter in an editable combo adds the typed text as a new item. That
    // would lengthen lists whose positions carry a meaning, such as the languages.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setFixedWidth(AWidth);
    return combo;
}

QLabel* MakeOptionLabel(QWidget* AParent, const TOptionLabel& ALabel)
{
    auto* label = new QLabel(ShellText(ALabel.Key, ALabel.German), AParent);
    // The object name is what lets RefreshBackstageOptionLabels find the label again and replace
    // its text.
    label->setObjectName(QString::fromLatin1(ALabel.Name));
    return label;
}

const TOptionLabel& OptionLabel(std::string_view AName)
{
    for (const TOptionLabel& label : OptionLabels)
        if (AName == label.Name)
            return label;
    // Keeps the result a valid reference for a name that is not in the table; the row then carries
    // the language label.
    return OptionLabels[0];
}

// Opening the list or another window taking the activation is no leaving of the box.
bool IsLeavingTheBox(Qt::FocusReason AReason) { return AReason != Qt::PopupFocusReason && AReason != Qt::ActiveWindowFocusReason; }

// Calls AHandler on a change, on closing the list (when asked) and on leaving the box.
class TOptionComboEvents : public QObject {
public:
    // The filter is a child of the combo and is deleted with it, so nobody has to keep the
    // pointer.
    TOptionComboEvents(QComboBox* ACombo, std::function<void()> AHandler)
        : QObject(ACombo)
        , FHandler(std::move(AHandler))
    {
        ACombo->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        // The type test must come first, since the cast to QFocusEvent holds for focus events
        // alone.
        if (AEvent->type() == QEvent::FocusOut && IsLeavingTheBox(static_cast<QFocusEvent*>(AEvent)->reason()))
            FHandler();
        // The handler runs in addition to the normal treatment: the event is passed on, so the
        // combo still does its own work on losing focus.
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    std::function<void()> FHandler;
};

// One user action can reach the handler more than once, for example by picking an entry and then
// leaving the box. Handlers must therefore cope with being called again for an unchanged value.
void BindOptionCombo(QComboBox* ACombo, std::function<void()> AHandler, bool AOnCloseUp)
{
    // This signal stays silent when the entry that is already current is picked again, and also
    // while text is merely being typed.
    QObject::connect(ACombo, &QComboBox::currentIndexChanged, ACombo, [AHandler] { AHandler(); });
    if (AOnCloseUp && ACombo->view() != nullptr)
        QObject::connect(ACombo->view(), &QAbstractItemView::clicked, ACombo, [AHandler] { AHandler(); });
    // Moving the handler has to come last: the lambdas above copy it, and after the move they
    // would copy an unspecified, possibly empty function.
    new TOptionComboEvents(ACombo, std::move(AHandler));
}

// The combo's items, then AStored selected, appended when the list lacks it (letter case
// ignored).
void FillOptionCombo(QComboBox* ACombo, const QStringList& AItems, const QString& AStored)
{
    // Clearing and filling change the current index and so fire the bound handler. Callers raise
    // their updating flag first; otherwise the handler would save entries the user never picked.
    ACombo->clear();
    ACombo->addItems(AItems);
    int index = -1;
    for (int i = 0; i < ACombo->count(); ++i)
        if (ACombo->itemText(i).compare(AStored, Qt::CaseInsensitive) == 0) {
            index = i;
            break;
        }
    // A stored value outside the list stays visible and selected instead of being replaced by the
    // first entry. With five items it is added as the sixth and gets index 5.
    if (index < 0) {
        ACombo->addItem(AStored);
        index = ACombo->count() - 1;
    }
    ACombo->setCurrentIndex(index);
}

QStringList OptionFamilyItems()
{
    QStringList items;
    for (const char* family : OptionFontFamilies)
        items << QString::fromLatin1(family);
    return items;
}

// Writes the sizes in the same decimal form as the stored size is passed to FillOptionCombo, so
// that the text comparison there can match.
template <size_t N>
QStringList OptionSizeItems(const std::array<int32_t, N>& ASizes)
{
    QStringList items;
    for (int32_t size : ASizes)
        items << QString::number(size);
    return items;
}

// Surrounding blanks are dropped, so a box holding just spaces counts as empty in the checks of
// the change handlers.
QString TrimmedComboText(const QComboBox* ACombo) { return ACombo->currentText().trimmed(); }

}

// Builds all rows first, then sets their texts and binds the handlers last, when every combo
// member has its widget. The lists stay empty here; the Fill methods load them from the
// preferences.
void TVelmoraMainForm::CreateBackstageOptionControls(QWidget* APage, QVBoxLayout* ALayout)
{
    // Created without a parent; ALayout takes it over when it is added further down.
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    int row = 0;
    // Captures the row counter by reference, so successive calls fill successive rows. The hints
    // placed directly in the grid advance the same counter.
    auto addRow = [&](const char* ALabel, QWidget* AFirst, QWidget* ASecond = nullptr) {
        grid->addWidget(MakeOptionLabel(APage, OptionLabel(ALabel)), row, 0);
        // A family and its size side by side.
        auto* controls = new QHBoxLayout();
        controls->setSpacing(8);
        controls->addWidget(AFirst);
        if (ASecond)
            controls->addWidget(ASecond);
        // The stretch takes up the spare width, so the controls stay together at the left.
        controls->addStretch(1);
        grid->addLayout(controls, row, 1);
        ++row;
    };
    BackstageOptionsLanguageCombo = MakeOptionCombo(APage, "BackstageOptionsLanguageCombo", 300);
    BackstageOptionsStyleCombo = MakeOptionCombo(APage, "BackstageOptionsStyleCombo", 300);
    // The handlers of style and notification read the chosen index, and typed text would have none
    // of its own.
    BackstageOptionsStyleCombo->setEditable(false);
    BackstageOptionsNotificationCombo = MakeOptionCombo(APage, "BackstageOptionsNotificationCombo", 300);
    BackstageOptionsNotificationCombo->setEditable(false);
    addRow("BackstageOptionsLanguageLabel", BackstageOptionsLanguageCombo);
    addRow("BackstageOptionsStyleLabel", BackstageOptionsStyleCombo);
    addRow("BackstageOptionsNotificationLabel", BackstageOptionsNotificationCombo);

    // The combo pointers are taken by reference, so the call fills the form's own members, which
    // the bindings and the Fill methods use later.
    auto pair = [&](const char* ALabel, const char* AName, const char* ASize, QComboBox*& AFamily, QComboBox*& ASizeCombo) {
        AFamily = MakeOptionCombo(APage, AName, 300);
        ASizeCombo = MakeOptionCombo(APage, ASize, 80);
        addRow(ALabel, AFamily, ASizeCombo);
    };
    pair("BackstageOptionsFolderFontLabel", "BackstageOptionsFolderFontNameCombo", "BackstageOptionsFolderFontSizeCombo",
        BackstageOptionsFolderFontNameCombo, BackstageOptionsFolderFontSizeCombo);
    pair("BackstageOptionsMessageListFontLabel", "BackstageOptionsMessageListFontNameCombo",
        "BackstageOptionsMessageListFontSizeCombo", BackstageOptionsMessageListFontNameCombo,
        BackstageOptionsMessageListFontSizeCombo);
    pair("BackstageOptionsMessagePreviewFontLabel", "BackstageOptionsMessagePreviewFontNameCombo",
        "BackstageOptionsMessagePreviewFontSizeCombo", BackstageOptionsMessagePreviewFontNameCombo,
        BackstageOptionsMessagePreviewFontSizeCombo);
    pair("BackstageOptionsReadingFontLabel", "BackstageOptionsReadingFontNameCombo", "BackstageOptionsReadingFontSizeCombo",
        BackstageOptionsReadingFontNameCombo, BackstageOptionsReadingFontSizeCombo);
    auto* formatHint = MakeOptionLabel(APage, OptionLabel("BackstageOptionsMailFormatHint"));
    formatHint->setWordWrap(true);
    formatHint->setMaximumWidth(560);
    // The hint stands in the control column with no label beside it and uses up a row; without the
    // increment the next row would land on top of it.
    grid->addWidget(formatHint, row++, 1);
    pair("BackstageOptionsComposeFontLabel", "BackstageOptionsFontNameCombo", "BackstageOptionsFontSizeCombo",
        BackstageOptionsFontNameCombo, BackstageOptionsFontSizeCombo);
    BackstageOptionsConfirmMailLinksCheck = new QCheckBox(APage);
    BackstageOptionsConfirmMailLinksCheck->setObjectName(QStringLiteral("BackstageOptionsConfirmMailLinksCheck"));
    addRow("BackstageOptionsLinkSafetyLabel", BackstageOptionsConfirmMailLinksCheck);
    auto* linkHint = MakeOptionLabel(APage, OptionLabel("BackstageOptionsLinkSafetyHint"));
    linkHint->setWordWrap(true);
    linkHint->setMaximumWidth(560);
    grid->addWidget(linkHint, row++, 1);
    grid->setColumnStretch(2, 1);
    ALayout->addLayout(grid);
    // The link checkbox was created without a text and gets it from this refresh, which does
    // nothing unless BackstageOptionsSection is set.
    RefreshBackstageOptionLabels();

    BindOptionCombo(BackstageOptionsLanguageCombo, [this] { LanguageComboChange(); }, true);
    BindOptionCombo(BackstageOptionsStyleCombo, [this] { StyleComboChange(); }, false);
    BindOptionCombo(BackstageOptionsNotificationCombo, [this] { NotificationDurationComboChange(); }, true);
    // These eight boxes share one handler because it reads and saves the four areas together.
    for (QComboBox* combo : { BackstageOptionsFolderFontNameCombo, BackstageOptionsFolderFontSizeCombo,
             BackstageOptionsMessageListFontNameCombo, BackstageOptionsMessageListFontSizeCombo,
             BackstageOptionsMessagePreviewFontNameCombo, BackstageOptionsMessagePreviewFontSizeCombo,
             BackstageOptionsReadingFontNameCombo, BackstageOptionsReadingFontSizeCombo })
        BindOptionCombo(combo, [this] { TypographyOptionsChange(); }, false);
    BindOptionCombo(BackstageOptionsFontNameCombo, [this] { ComposeFontNameComboChange(); }, false);
    BindOptionCombo(BackstageOptionsFontSizeCombo, [this] { ComposeFontSizeComboChange(); }, false);
    // The toggled signal also fires when code changes the check mark, so FillLinkSafetyOption has
    // to hold the handler back with its flag.
    connect(BackstageOptionsConfirmMailLinksCheck, &QCheckBox::toggled, this, [this] { LinkSafetyOptionChange(); });
}

void TVelmoraMainForm::RefreshBackstageOptionLabels()
{
    if (!BackstageOptionsSection)
        return;
    // The search covers the whole form by object name, so labels built elsewhere in it are updated
    // too, and a label that does not exist is skipped.
    for (const TOptionLabel& label : OptionLabels)
        if (auto* widget = findChild<QLabel*>(QString::fromLatin1(label.Name)))
            widget->setText(ShellText(label.Key, label.German));
    if (BackstageOptionsConfirmMailLinksCheck)
        BackstageOptionsConfirmMailLinksCheck->setText(
            ShellText("options.confirmLinks", "Vor dem Öffnen eines Links Absender und Zieladresse anzeigen"));
    if (BackstageUpdateButton)
        BackstageUpdateButton->setText(ShellText("options.update.button", "Nach Updates suchen"));
}

void TVelmoraMainForm::FillLanguageOptions()
{
    if (!BackstageOptionsLanguageCombo || !LocalizationInitialized())
        return;
    // Holds back LanguageComboChange while the list is rebuilt. Without it, clearing and adding
    // items would look like a choice by the user and switch the language.
    FUpdatingLanguageOptions = true;
    const Core::TVelmoraLocalizationCatalog& catalog = LocalizationCatalog();
    QComboBox* combo = BackstageOptionsLanguageCombo;
    combo->clear();
    combo->addItem(ShellText("app.language.auto", "Automatisch (Systemsprache)"));
    const std::vector<Core::TVelmoraLanguageInfo> languages = catalog.AvailableLanguages();
    for (const Core::TVelmoraLanguageInfo& language : languages)
        combo->addItem(QString::fromStdString(LanguageOptionText(language)));
    const std::string stored = FViewPreferences ? FViewPreferences->FLanguageTag : std::string("auto");
    int index = -1;
    if (Core::AsciiEqualsIgnoreCase(stored, "auto")) {
        index = 0;
    } else {
        // Selects the language in effect, which may differ from the stored tag; the stored one
        // just decides between automatic and a fixed language.
        const std::string current = catalog.CurrentTag();
        for (size_t i = 0; i < languages.size() && index < 0; ++i)
            if (Core::AsciiEqualsIgnoreCase(languages[i].Tag, current))
                index = static_cast<int>(i) + 1;
        // A current tag that is not among the available languages is shown as the bare tag at the
        // end of the list.
        if (index < 0) {
            combo->addItem(QString::fromStdString(current));
            index = combo->count() - 1;
        }
    }
    combo->setCurrentIndex(index);
    FUpdatingLanguageOptions = false;
}

void TVelmoraMainForm::FillStyleOptions()
{
    if (!BackstageOptionsStyleCombo || !FThemeController)
        return;
    FUpdatingStyleOptions = true;
    BackstageOptionsStyleCombo->clear();
    BackstageOptionsStyleCombo->addItems({ ShellText("app.style.auto", "Automatisch (wie das System)"),
        ShellText("app.style.light", "Hell"), ShellText("app.style.dark", "Dunkel") });
    // The enumeration value is used directly as the index, so the items must stay in its order.
    // StyleComboChange reads them back as 1 for light, 2 for dark and anything else for automatic.
    BackstageOptionsStyleCombo->setCurrentIndex(static_cast<int>(FThemeController->PreferredStyle()));
    FUpdatingStyleOptions = false;
}

void TVelmoraMainForm::FillNotificationOptions()
{
    if (!BackstageOptionsNotificationCombo || !FNotificationStack)
        return;
    // Position and duration are the same number in this list: item 0 is off, item 1 is one second,
    // and so on up to item 10. An entry inserted in between would shift the saved durations.
    FUpdatingNotificationOptions = true;
    QComboBox* combo = BackstageOptionsNotificationCombo;
    combo->clear();
    combo->addItem(ShellText("notification.duration.off", "Aus"));
    combo->addItem(QString::fromStdString(LocalizedFormat("notification.duration.oneSecond", "%d Sekunde", { int64_t(1) })));
    for (int64_t seconds = 2; seconds <= 10; ++seconds)
        combo->addItem(QString::fromStdString(LocalizedFormat("notification.duration.seconds", "%d Sekunden", { seconds })));
    // Values out of range are drawn to the nearest end, so 25 selects 10 seconds and -1 selects
    // off. Without preferences the choice is 3 seconds.
    const int stored = FViewPreferences ? std::clamp(FViewPreferences->FNotificationDurationSeconds, 0, 10) : 3;
    combo->setCurrentIndex(stored);
    // Set here because the flag keeps the change handler from doing it, so the stored duration
    // takes effect as soon as the list is filled.
    FNotificationStack->SetDefaultDurationSeconds(stored);
    FUpdatingNotificationOptions = false;
}

void TVelmoraMainForm::FillComposeFontOptions()
{
    if (!BackstageOptionsFontNameCombo || !FViewPreferences)
        return;
    // One flag covers both the family and the size box, since filling either would otherwise save
    // and announce a change.
    FUpdatingComposeOptions = true;
    FillOptionCombo(BackstageOptionsFontNameCombo, OptionFamilyItems(), QString::fromStdString(FViewPreferences->FComposeFontFamily));
    FillOptionCombo(BackstageOptionsFontSizeCombo, OptionSizeItems(OptionComposeSizes),
        QString::number(FViewPreferences->FComposeFontSize));
    FUpdatingComposeOptions = false;
}

void TVelmoraMainForm::FillTypographyOptions()
{
    // One combo stands for all eight, as CreateBackstageOptionControls creates them together.
    if (!BackstageOptionsFolderFontNameCombo || !FViewPreferences)
        return;
    FUpdatingTypographyOptions = true;
    const TVelmoraViewPreferences& preferences = *FViewPreferences;
    // Points at the stored strings without copying them. The preferences must not change while the
    // boxes are filled, which the flag above ensures by stopping the handler from writing.
    const std::pair<QComboBox*, const std::string*> families[] {
        { BackstageOptionsFolderFontNameCombo, &preferences.FFolderFontFamily },
        { BackstageOptionsMessageListFontNameCombo, &preferences.FMessageListFontFamily },
        { BackstageOptionsMessagePreviewFontNameCombo, &preferences.FMessagePreviewFontFamily },
        { BackstageOptionsReadingFontNameCombo, &preferences.FReadingFontFamily } };
    for (const auto& [combo, family] : families)
        FillOptionCombo(combo, OptionFamilyItems(), QString::fromStdString(*family));
    const std::pair<QComboBox*, int32_t> sizes[] { { BackstageOptionsFolderFontSizeCombo, preferences.FFolderFontSize },
        { BackstageOptionsMessageListFontSizeCombo, preferences.FMessageListFontSize },
        { BackstageOptionsMessagePreviewFontSizeCombo, preferences.FMessagePreviewFontSize },
        { BackstageOptionsReadingFontSizeCombo, preferences.FReadingFontSize } };
    for (const auto& [combo, size] : sizes)
        FillOptionCombo(combo, OptionSizeItems(OptionTypographySizes), QString::number(size));
    FUpdatingTypographyOptions = false;
}

void TVelmoraMainForm::FillLinkSafetyOption()
{
    if (!BackstageOptionsConfirmMailLinksCheck || !FViewPreferences)
        return;
    // Setting a different check state emits toggled, which would save the preferences and show a
    // notification without any action by the user.
    FUpdatingLinkSafetyOption = true;
    BackstageOptionsConfirmMailLinksCheck->setChecked(FViewPreferences->FConfirmMailLinks);
    FUpdatingLinkSafetyOption = false;
    // Passed on outside the flagged part and regardless of whether the check mark changed, so the
    // mail frame gets the stored value at the first fill as well.
    if (FMailFrame)
        FMailFrame->ConfigureLinkSecurity(FViewPreferences->FConfirmMailLinks);
}

// Hands the stored fonts to the views that exist at the moment. A missing mail frame or message
// form is skipped, so this has to be called again for one created later.
void TVelmoraMainForm::ApplyTypography()
{
    if (!FViewPreferences)
        return;
    const TVelmoraViewPreferences& preferences = *FViewPreferences;
    if (FMailFrame)
        FMailFrame->ConfigureTypography(preferences.FFolderFontFamily, static_cast<float>(preferences.FFolderFontSize),
            preferences.FMessageListFontFamily, static_cast<float>(preferences.FMessageListFontSize),
            preferences.FMessagePreviewFontFamily, static_cast<float>(preferences.FMessagePreviewFontSize),
            preferences.FReadingFontFamily, static_cast<float>(preferences.FReadingFontSize));
    // The message form shows a single message and so takes the reading font alone, not those of
    // the folders or the list.
    if (auto* message = SharedDialogAs<TVelMessageForm>("TVelMessageForm"))
        message->ConfigureTypography(preferences.FReadingFontFamily, static_cast<float>(preferences.FReadingFontSize));
}

void TVelmoraMainForm::ApplyComposeDefaults()
{
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    if (compose == nullptr || !FViewPreferences)
        return;
    // The colour comes from the stored preferences too, although the option page has controls for
    // just the family and the size.
    compose->ConfigureDefaultFormatting(FViewPreferences->FComposeFontFamily, static_cast<float>(FViewPreferences->FComposeFontSize),
        FViewPreferences->FComposeFontColor);
}

void TVelmoraMainForm::LanguageComboChange()
{
    if (FUpdatingLanguageOptions || !FViewPreferences || !BackstageOptionsLanguageCombo || !LocalizationInitialized())
        return;
    Core::TVelmoraLocalizationCatalog& catalog = LocalizationCatalog();
    const std::vector<Core::TVelmoraLanguageInfo> languages = catalog.AvailableLanguages();
    // Read before the language is switched, because the combo still holds this entry in the old
    // language and the typed text is compared with it.
    const QString automaticText = ShellText("app.language.auto", "Automatisch (Systemsprache)");
    // Typed text leaves the list's index where it was: the index is the item the text names.
    QComboBox* combo = BackstageOptionsLanguageCombo;
    int index = combo->currentIndex();
    // With "Deutsch" selected and "english" typed, the index still points to "Deutsch". The texts
    // differ, so the typed one is looked up without regard to letter case; if nothing matches, the
    // index becomes -1.
    if (index >= 0 && combo->itemText(index) != combo->currentText())
        index = combo->findText(combo->currentText(), Qt::MatchFixedString);
    const std::optional<std::string> tag
        = LanguageOptionTag(index, combo->currentText().toStdString(), automaticText.toStdString(), languages);
    // Text that names no language changes nothing: neither the preference nor the display is
    // touched.
    if (!tag)
        return;
    const bool automatic = *tag == "auto";
    catalog.SetCurrentTag(*tag);
    // The automatic choice is stored as the word "auto", not as the language it led to, so entry 0
    // is selected again later. For a fixed choice the tag the catalog settled on is kept. This
    // must precede ApplyLocalization, whose refill of the list reads it.
    FViewPreferences->FLanguageTag = automatic ? std::string("auto") : catalog.CurrentTag();
    SaveViewPreferences();
    // Also fills the language, style and toast lists again.
    ApplyLocalization();
    const std::string current = catalog.CurrentTag();
    // The tag itself is the fallback when no available language matches it.
    std::string shown = current;
    for (const Core::TVelmoraLanguageInfo& language : languages)
        if (Core::AsciiEqualsIgnoreCase(language.Tag, current))
            shown = language.NativeName;
    // The text is looked up again because automaticText is still in the previous language. With
    // German in effect the message names "Automatisch (Systemsprache) - Deutsch".
    if (automatic)
        shown = ShellText("app.language.auto", "Automatisch (Systemsprache)").toStdString() + " - " + shown;
    SetStatusText(QString::fromStdString(LocalizedFormat("app.language.changed", "Die Sprache wurde auf %s umgestellt.", { shown })));
    ShowOptionsSavedNotification();
}

void TVelmoraMainForm::StyleComboChange()
{
    if (FUpdatingStyleOptions || !FThemeController || !BackstageOptionsStyleCombo)
        return;
    const int index = BackstageOptionsStyleCombo->currentIndex();
    // Index 0 and also -1, when nothing is selected, mean the automatic style.
    const TVelmoraVisualStyle style = index == 1 ? vvsLight : index == 2 ? vvsDark : vvsAuto;
    ApplyVisualStyle(style, true);
    SetStatusText(QString::fromStdString(LocalizedFormat("app.style.changed", "Das Design wurde auf %s umgestellt.",
        { BackstageOptionsStyleCombo->currentText().toStdString() })));
    ShowOptionsSavedNotification();
}

void TVelmoraMainForm::NotificationDurationComboChange()
{
    // An index of -1 means that no entry is selected; the clamp below would turn it into 0 and
    // switch notifications off.
    if (FUpdatingNotificationOptions || !FViewPreferences || !BackstageOptionsNotificationCombo
        || BackstageOptionsNotificationCombo->currentIndex() < 0)
        return;
    // The index is the number of seconds, as laid out by FillNotificationOptions.
    FViewPreferences->FNotificationDurationSeconds = std::clamp(BackstageOptionsNotificationCombo->currentIndex(), 0, 10);
    SaveViewPreferences();
    if (FNotificationStack)
        FNotificationStack->SetDefaultDurationSeconds(FViewPreferences->FNotificationDurationSeconds);
    ShowOptionsSavedNotification();
}

// Called for a change in any of the eight boxes; it reads all of them and saves once, so unchanged
// areas are written back with their present values.
void TVelmoraMainForm::TypographyOptionsChange()
{
    if (FUpdatingTypographyOptions || !FViewPreferences || !BackstageOptionsFolderFontNameCombo)
        return;
    // Ties the two boxes of an area to the fields they are stored in. The pointers lead into the
    // live preferences, so the second loop writes there directly.
    struct TArea {
        QComboBox* Family;
        QComboBox* Size;
        std::string* StoredFamily;
        int32_t* StoredSize;
        int32_t Default;
    };
    TVelmoraViewPreferences& preferences = *FViewPreferences;
    // The last number is the size handed along as the default for the area: 10 for the message
    // preview, 12 for the others.
    const TArea areas[] {
        { BackstageOptionsFolderFontNameCombo, BackstageOptionsFolderFontSizeCombo, &preferences.FFolderFontFamily,
            &preferences.FFolderFontSize, 12 },
        { BackstageOptionsMessageListFontNameCombo, BackstageOptionsMessageListFontSizeCombo, &preferences.FMessageListFontFamily,
            &preferences.FMessageListFontSize, 12 },
        { BackstageOptionsMessagePreviewFontNameCombo, BackstageOptionsMessagePreviewFontSizeCombo,
            &preferences.FMessagePreviewFontFamily, &preferences.FMessagePreviewFontSize, 10 },
        { BackstageOptionsReadingFontNameCombo, BackstageOptionsReadingFontSizeCombo, &preferences.FReadingFontFamily,
            &preferences.FReadingFontSize, 12 } };
    // An emptied family saves nothing for any area.
    for (const TArea& area : areas)
        if (TrimmedComboText(area.Family).isEmpty())
            return;
    // Writing waits until every family has passed the check. In a single loop, an empty reading
    // font would be noticed after the other three areas had already been changed.
    for (const TArea& area : areas) {
        *area.StoredFamily = TrimmedComboText(area.Family).toStdString();
        *area.StoredSize = OptionSizeFromText(area.Size->currentText().toStdString(), area.Default, 8, 32);
    }
    SaveViewPreferences();
    // Follows the writes because ApplyTypography reads the preferences, not the boxes.
    ApplyTypography();
    SetStatusText(ShellText("options.typographySaved", "Schriftvorgaben gespeichert."));
    ShowOptionsSavedNotification();
}

void TVelmoraMainForm::ComposeFontNameComboChange()
{
    // An emptied box counts as unfinished input: the stored family stays and nothing is saved or
    // announced.
    if (FUpdatingComposeOptions || !FViewPreferences || !BackstageOptionsFontNameCombo
        || TrimmedComboText(BackstageOptionsFontNameCombo).isEmpty())
        return;
    FViewPreferences->FComposeFontFamily = TrimmedComboText(BackstageOptionsFontNameCombo).toStdString();
    SaveViewPreferences();
    ApplyComposeDefaults();
    SetStatusText(ShellText("options.composeFontSaved", "Standard-Schriftart gespeichert."));
    ShowOptionsSavedNotification();
}

void TVelmoraMainForm::ComposeFontSizeComboChange()
{
    if (FUpdatingComposeOptions || !FViewPreferences || !BackstageOptionsFontSizeCombo
        || TrimmedComboText(BackstageOptionsFontSizeCombo).isEmpty())
        return;
    // Unlike the typography sizes, which pass 32 as the last limit, a compose size passes 72.
    FViewPreferences->FComposeFontSize = OptionSizeFromText(BackstageOptionsFontSizeCombo->currentText().toStdString(), 12, 8, 72);
    SaveViewPreferences();
    // Reaches the compose form if there is one; otherwise the new size simply remains in the
    // preferences.
    ApplyComposeDefaults();
    SetStatusText(ShellText("options.composeSizeSaved", "Standard-Schriftgröße gespeichert."));
    ShowOptionsSavedNotification();
}

void TVelmoraMainForm::LinkSafetyOptionChange()
{
    if (FUpdatingLinkSafetyOption || !FViewPreferences || !BackstageOptionsConfirmMailLinksCheck)
        return;
    FViewPreferences->FConfirmMailLinks = BackstageOptionsConfirmMailLinksCheck->isChecked();
    SaveViewPreferences();
    // The setting is held separately by the mail frame and the message form, so both must be told,
    // or an open view would keep the former behaviour.
    if (FMailFrame)
        FMailFrame->ConfigureLinkSecurity(FViewPreferences->FConfirmMailLinks);
    if (auto* message = SharedDialogAs<TVelMessageForm>("TVelMessageForm"))
        message->ConfigureLinkSecurity(FViewPreferences->FConfirmMailLinks);
    SetStatusText(ShellText("mail.link.option_saved", "Die Link-Sicherheitseinstellung wurde gespeichert."));
    ShowOptionsSavedNotification();
}

// The update check

void TVelmoraMainForm::BackstageUpdateButtonClick() { CheckForUpdates(); }

// Runs the check directly in this call and ends in one of three ways: a failure message, the
// update dialog or the notice that the version is current. Without a check function it does
// nothing.
void TVelmoraMainForm::CheckForUpdates()
{
    if (!FCheckForUpdate)
        return;
    if (BackstageUpdateButton)
        BackstageUpdateButton->setEnabled(false);
    SetStatusText(ShellText("updateDialog.checking", "Es wird nach einer neuen Velmora-Version gesucht …"));
    // While this is set, UpdateOfferAvailable discards the offers it receives. This method shows
    // the result itself, and the same offer would otherwise appear twice.
    FManualUpdateCheck = true;
    Infrastructure::TUpdateOffer offer;
    bool answered = false;
    try {
        answered = FCheckForUpdate(offer);
    } catch (const std::exception&) {
        // An exception is treated like a check without an answer, so both lead to the same message
        // and the lines after it still lower the flag and release the button.
        answered = false;
    }
    FManualUpdateCheck = false;
    if (!answered) {
        SetStatusText(ShellText("updateDialog.checkFailed", "Die Updateprüfung ist fehlgeschlagen."));
        // Prompts are optional; without them the status text alone reports the outcome.
        if (FPrompts)
            FPrompts->Error(ShellText("common.error", "Fehler").toStdString(),
            ShellText("updateDialog.checkFailedDetail",
                "Die Updateprüfung konnte nicht abgeschlossen werden. Bitte prüfe die Internetverbindung und versuche es erneut.")
                .toStdString());
    } else if (offer.UpdateAvailable) {
        ShowUpdateOffer(offer);
    } else {
        SetStatusText(QStringLiteral("Velmora ") + QString::fromLatin1(ApplicationVersion())
            + ShellText("updateDialog.currentSuffix", " ist aktuell."));
        if (FPrompts)
            FPrompts->Info("Velmora", ShellText("updateDialog.current", "Du verwendest bereits die aktuelle Velmora-Version.").toStdString());
    }
    // Comes after the message or the update dialog has been closed, so no second check can be
    // started from the button in the meantime.
    if (BackstageUpdateButton)
        BackstageUpdateButton->setEnabled(true);
}

void TVelmoraMainForm::UpdateOfferAvailable(const Infrastructure::TUpdateOffer& AOffer)
{
    // The offer may arrive on another thread. Widgets belong to the form's thread, so the dialog
    // is opened directly just when the call already runs there.
    if (QThread::currentThread() == thread()) {
        if (!FManualUpdateCheck)
            ShowUpdateOffer(AOffer);
        return;
    }
    // The offer is copied because the caller's reference may be gone when the queued call runs.
    // The form is the context object, so Qt drops the call if the form is destroyed first.
    QMetaObject::invokeMethod(this, [this, offer = AOffer] {
        // Tested when the call runs, not when it is queued, since a shutdown or a manual check may
        // have begun in between. This also keeps the reading of both flags on the form's thread.
        if (!FShuttingDown && !FManualUpdateCheck)
            ShowUpdateOffer(offer);
    }, Qt::QueuedConnection);
}

void TVelmoraMainForm::ShowUpdateOffer(const Infrastructure::TUpdateOffer& AOffer)
{
    // Lets one update dialog exist at a time; an offer that arrives while one is open is dropped,
    // not kept for later.
    if (FShuttingDown || FUpdateDialogActive)
        return;
    auto* dialog = SharedDialogAs<TVelUpdateDialog>("TVelUpdateDialog");
    if (dialog == nullptr)
        return;
    // Must be set before Execute, which may still be running when another offer comes in.
    FUpdateDialogActive = true;
    if (BackstageUpdateButton)
        BackstageUpdateButton->setEnabled(false);
    Infrastructure::TVerifiedSetup setup;
    bool accepted = false;
    try {
        accepted = dialog->Execute(AOffer, setup);
    } catch (const std::exception&) {
        // A failure inside the dialog counts as a refusal, so the flag and the button are reset
        // below in this case too.
        accepted = false;
    }
    FUpdateDialogActive = false;
    // The button comes back just when there is a check function for it to call.
    if (BackstageUpdateButton)
        BackstageUpdateButton->setEnabled(static_cast<bool>(FCheckForUpdate));
    // Consent alone is not enough: without a prepared setup there is nothing to install, and the
    // offer is treated as put off.
    if (accepted && !setup.IsEmpty()) {
        // Stored before close(), so that the setup is already in place for whatever runs while the
        // window closes.
        FPendingUpdate = setup;
        SetStatusText(ShellText("updateDialog.closing", "Das Update ist bereit. Laufende Aufgaben werden sicher beendet …"));
        close();
        return;
    }
    // Reached after a refusal, a failure in the dialog and an accepted offer without a setup
    // alike.
    SetStatusText(ShellText("updateDialog.deferred", "Das Update kann später über das Konto-Menü installiert werden."));
}

}
