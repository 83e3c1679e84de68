#include "UI/Views/UiLocalization.h"

#include "Core/Exceptions.h"
#include "HtmlViewer/Scene/BlockedImageText.h"
#include "UI/Views/UiOwnTexts.h"
#include "velReport/Designer/DialogForm.h"
#include "velReport/Preview/PrintDialogModel.h"
#include "velRichEditor/Preview/DocumentPreview.h"
#include "velToolBar/Theme.h"

#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QTranslator>
#include <QtCore/QCryptographicHash>
#include <QtCore/QMetaProperty>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>

namespace Velmora::UI {

namespace {

std::unique_ptr<Core::TVelmoraLocalizationCatalog> GCatalog;
// UI property key to the text the property had when it was first translated.
std::unique_ptr<std::unordered_map<std::string, std::string>> GDesignedTexts;

std::vector<QPointer<QWidget>>& Forms()
{
    static std::vector<QPointer<QWidget>> forms;
    return forms;
}

constexpr const char* DesignClassProperty = "velDesignClassName";
constexpr const char* FrameProperty = "velFrame";

QString ToQ(std::string_view AText) { return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size())); }

// Design texts some forms spell with "ae", "oe", "ue" and "ss" for "ä", "ö", "ü" and "ß" (the
// keys of the tables follow from that spelling, and the tables keep it): shown with their
// letters, in whichever language shows the German text.
std::string GermanLettersOf(std::string AText)
{
    static const std::pair<std::string_view, std::string_view> spelled[] = {
        { "0 sichere Absender, 0 sichere Domaenen", "0 sichere Absender, 0 sichere Domänen" },
        { "Alle Aenderungen gespeichert", "Alle Änderungen gespeichert" },
        { "Buero", "Büro" },
        { "Das Blockieren externer Bilder schuetzt vor unsichtbaren Abruf- und Lesebestaetigungen.",
            "Das Blockieren externer Bilder schützt vor unsichtbaren Abruf- und Lesebestätigungen." },
        { "Downloads von sicheren Absendern und Domaenen zulassen", "Downloads von sicheren Absendern und Domänen zulassen" },
        { "Einfuegen", "Einfügen" },
        { "Einstellungen fuer automatischen Download", "Einstellungen für automatischen Download" },
        { "Fenster schliessen", "Fenster schließen" },
        { "Gruen", "Grün" },
        { "Loeschen", "Löschen" },
        { "Neue Eintraege werden ueber das Bilder-Menue einer geoeffneten Nachricht hinzugefuegt.",
            "Neue Einträge werden über das Bilder-Menü einer geöffneten Nachricht hinzugefügt." },
        { "Schliessen", "Schließen" },
        { "Sichere Absender und Domaenen", "Sichere Absender und Domänen" },
        { "Speichern & schliessen", "Speichern & schließen" },
    };
    for (const auto& [as, with] : spelled)
        if (AText == as)
            return std::string(with);
    return AText;
}

// Whether the current language reaches German before English along its fallbacks (German
// itself; English and the languages that fall back to it do not). Kept for the last tag asked.
bool OwnTextsInGerman(const Core::TVelmoraLocalizationCatalog& ACatalog)
{
    static std::string lastTag;
    static bool lastGerman = true;
    const std::string tag = ACatalog.CurrentTag();
    if (tag == lastTag)
        return lastGerman;
    const std::vector<Core::TVelmoraLanguageInfo> languages = ACatalog.AvailableLanguages();
    std::string step = tag;
    bool german = true;
    for (size_t hops = 0; hops <= languages.size(); ++hops) {
        const std::string base = step.substr(0, step.find('-'));
        if (base == "de" || base == "en") {
            german = base == "de";
            break;
        }
        const auto info = std::find_if(languages.begin(), languages.end(),
            [&](const Core::TVelmoraLanguageInfo& ALanguage) { return ALanguage.Tag == step; });
        if (info == languages.end() || info->FallbackTag.empty())
            break;
        step = info->FallbackTag;
    }
    lastTag = tag;
    lastGerman = german;
    return german;
}

// The user interface's own text of AKey in the current language, or null.
const char* OwnTextOf(std::string_view AKey)
{
    const TUiOwnTextRow* row = FindUiOwnText(AKey);
    if (row == nullptr)
        return nullptr;
    // A language with a table of its own reads it; the others follow their fallbacks to
    // German or English.
    const std::string tag = GCatalog->CurrentTag();
    const std::string base = tag.substr(0, tag.find('-'));
    int count = 0;
    if (UiOwnTranslationRows(base, count) != nullptr)
        return UiOwnTextIn(base, AKey);
    return OwnTextsInGerman(*GCatalog) ? row->German : row->English;
}

// The Qt property that stands for a localisable property name on this object: one of the
// object's own name first, else the Qt property that means the same thing.
int PropertyIndex(const QObject* AComponent, std::string_view AName)
{
    const QMetaObject* meta = AComponent->metaObject();
    int index = meta->indexOfProperty(std::string(AName).c_str());
    if (index >= 0)
        return index;
    const char* alias = nullptr;
    if (AName == "Text")
        alias = "text";
    else if (AName == "Caption") {
        // The caption of a form is its window title; a control has none of its own.
        if (AComponent->isWidgetType() && static_cast<const QWidget*>(AComponent)->isWindow())
            alias = "windowTitle";
    } else if (AName == "Hint")
        alias = "toolTip";
    else if (AName == "Title")
        alias = "title";
    else if (AName == "TextPrompt")
        alias = "placeholderText";
    return alias == nullptr ? -1 : meta->indexOfProperty(alias);
}

struct TWalk {
    const Core::TVelmoraLocalizationCatalog& Catalog;
    std::vector<QPointer<QObject>> Refreshers;
};

void LocalizeComponentProperty(TWalk& AWalk, const QObject* AOwner, QObject* AComponent, std::string_view AName)
{
    const int index = PropertyIndex(AComponent, AName);
    if (index < 0)
        return;
    const QMetaProperty property = AComponent->metaObject()->property(index);
    if (!property.isReadable() || !property.isWritable() || property.metaType().id() != QMetaType::QString)
        return;
    const std::string key = BuildUiPropertyKey(AOwner, AComponent, AName);
    const QString current = property.read(AComponent).toString();
    if (AWalk.Catalog.HasUiProperty(key)) {
        auto found = GDesignedTexts->find(key);
        if (found == GDesignedTexts->end())
            found = GDesignedTexts->emplace(key, current.toStdString()).first;
        const std::string text
            = GermanLettersOf(Core::ApplyProductNameDisplayForm(AWalk.Catalog.TranslateUiProperty(key, found->second)));
        property.write(AComponent, ToQ(text));
        return;
    }
    // Unmapped: only the product name's display form; untouched texts are not written, so
    // nothing relayouts or raises change events for nothing.
    const std::string before = current.toStdString();
    const std::string after = GermanLettersOf(Core::ApplyProductNameDisplayForm(before));
    if (after != before)
        property.write(AComponent, ToQ(after));
}

void LocalizeComponent(TWalk& AWalk, const QObject* AOwner, QObject* AComponent)
{
    if (AComponent == nullptr)
        return;
    if (auto* view = dynamic_cast<IVelLocalizedView*>(AComponent))
        view->ApplyLocalization(&AWalk.Catalog);
    if (dynamic_cast<IVelLocalizationRefresh*>(AComponent) != nullptr)
        AWalk.Refreshers.emplace_back(AComponent);
    for (std::string_view name : LocalizablePropertyNames())
        LocalizeComponentProperty(AWalk, AOwner, AComponent, name);
}

void LocalizeComponentTree(TWalk& AWalk, const QObject* AOwner, QObject* AComponent)
{
    LocalizeComponent(AWalk, AOwner, AComponent);
    // A copy: a view may create or drop children while it takes the catalogue.
    const QObjectList children = AComponent->children();
    for (QObject* child : children) {
        if (child == nullptr)
            continue;
        if (IsFrame(child))
            LocalizeComponentTree(AWalk, child, child);
        else
            LocalizeComponentTree(AWalk, AOwner, child);
    }
}

// The default locale before the catalogue first set one.
const QLocale& ProcessLocale()
{
    static const QLocale locale;
    return locale;
}

Qt::LayoutDirection CurrentLayoutDirection()
{
    return GCatalog != nullptr && GCatalog->CurrentDirection() == Core::vmtdRightToLeft ? Qt::RightToLeft
                                                                                        : Qt::LeftToRight;
}

}

void InitializeLocalization(const std::string& ALanguageFolder, const std::string& ALanguageTag)
{
    // The report designer keeps the catalogue's address: it must not outlive it.
    velReport::TvrDialogForm::SetLocalizationCatalog(nullptr);
    GCatalog.reset();
    auto catalog = std::make_unique<Core::TVelmoraLocalizationCatalog>(ALanguageFolder, "en");
    catalog->SetCurrentTag(ALanguageTag);
    GCatalog = std::move(catalog);
    // The toolbar suite's band menu and messages read their texts through the catalogue.
    velToolBar::SetToolBarTextLookup(
        [](std::string_view AKey, std::string_view AFallback) { return LocalizedText(AKey, AFallback); });
    // So do the report suite's print dialog and preview.
    velReport::VrSetReportTextLookup(
        [](std::string_view AKey, std::string_view AFallback) { return LocalizedText(AKey, AFallback); });
    // The report designer's frame, panels and dialogs read theirs from the catalogue itself.
    velReport::TvrDialogForm::SetLocalizationCatalog(GCatalog.get());
    // And the rich editor's document preview (its page numbers and picture placeholders).
    velRichEditor::SetPreviewTextLookup(
        [](std::string_view AKey, std::string_view AFallback) { return LocalizedText(AKey, AFallback); });
    // And the viewer's stand-in for a blocked picture.
    HtmlViewer::SetBlockedImageTextSource(
        [] { return LocalizedText("viewer.blockedImage", HtmlViewer::BlockedImageMessage); });
    ApplyApplicationBiDiMode();
    if (GDesignedTexts == nullptr)
        GDesignedTexts = std::make_unique<std::unordered_map<std::string, std::string>>();
}

Core::TVelmoraLocalizationCatalog& LocalizationCatalog()
{
    if (GCatalog == nullptr)
        throw Core::EInvalidOperation("Velmora localization is not initialized.");
    return *GCatalog;
}

bool LocalizationInitialized() { return GCatalog != nullptr; }

namespace {

// Qt's own texts (the file dialog's "Look in", "File name", its buttons) in the interface
// language, from the translations of the Qt installation; English is Qt's own. A language
// Qt has none for keeps them in English.
void InstallQtTranslations(const std::string& ATag)
{
    static std::string installed;
    static std::unique_ptr<QTranslator> translator;
    if (QCoreApplication::instance() == nullptr || ATag == installed)
        return;
    installed = ATag;
    if (translator) {
        QCoreApplication::removeTranslator(translator.get());
        translator.reset();
    }
    auto next = std::make_unique<QTranslator>();
    if (next->load(QLocale(QString::fromStdString(ATag)), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(next.get()))
        translator = std::move(next);
    // Qt tells its widgets (a button box's standard buttons) itself only while its event
    // loop runs; a switch outside it reaches them at once too.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        for (QWidget* window : QApplication::topLevelWidgets()) {
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(window, &change);
        }
}

}

void FinalizeLocalization()
{
    if (GCatalog != nullptr)
        QLocale::setDefault(ProcessLocale());
    InstallQtTranslations("en");
    velReport::TvrDialogForm::SetLocalizationCatalog(nullptr);
    GDesignedTexts.reset();
    GCatalog.reset();
}

std::string LocalizedText(std::string_view AKey, std::string_view AFallback)
{
    if (GCatalog == nullptr)
        return GermanLettersOf(Core::ApplyProductNameDisplayForm(AFallback));
    if (!GCatalog->HasText(AKey)) {
        if (const char* own = OwnTextOf(AKey))
            return Core::ApplyProductNameDisplayForm(own);
        if (!AFallback.empty())
            return GermanLettersOf(GCatalog->Translate(DesignTextKey(AFallback), AFallback));
    }
    return GermanLettersOf(GCatalog->Translate(AKey, AFallback));
}

bool InterfaceTextsInGerman() { return GCatalog == nullptr || OwnTextsInGerman(*GCatalog); }

std::string WithGermanLetters(std::string AText) { return GermanLettersOf(std::move(AText)); }

std::string DesignTextKey(std::string_view AGermanText)
{
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(AGermanText.data(), static_cast<qsizetype>(AGermanText.size())), QCryptographicHash::Sha256);
    return "ui." + digest.toHex().left(16).toStdString();
}

std::string LocalizedDesignText(std::string_view AGermanText) { return LocalizedText(DesignTextKey(AGermanText), AGermanText); }

std::string LocalizedFormat(std::string_view AKey, std::string_view AFallback, const Core::TFormatArguments& AArguments)
{
    if (GCatalog != nullptr) {
        const char* own = GCatalog->HasText(AKey) ? nullptr : OwnTextOf(AKey);
        return GCatalog->TranslateFormat(AKey, own ? std::string_view(own) : AFallback, AArguments);
    }
    return Core::ApplyProductNameDisplayForm(Core::FormatTemplate(AFallback, AArguments, Core::DecimalSeparatorOf("de")));
}

QString LocalizedQText(std::string_view AKey, std::string_view AFallback) { return ToQ(LocalizedText(AKey, AFallback)); }

QString DesignedFormText(std::string_view AFormClass, const std::string& AProperty, const char* AGerman,
    std::span<const std::pair<std::string_view, const char*>> AOwnKeys)
{
    if (!LocalizationInitialized())
        return QString::fromUtf8(AGerman);
    for (const auto& [property, key] : AOwnKeys)
        if (property == AProperty)
            return LocalizedQText(key, AGerman);
    return QString::fromStdString(Core::ApplyProductNameDisplayForm(
        LocalizationCatalog().TranslateUiProperty(std::string(AFormClass) + "." + AProperty, AGerman)));
}

void SetDesignClassName(QObject* AObject, const char* AClassName)
{
    if (AObject != nullptr)
        AObject->setProperty(DesignClassProperty, QString::fromLatin1(AClassName));
}

std::string DesignClassName(const QObject* AObject)
{
    if (AObject == nullptr)
        return {};
    const QVariant named = AObject->property(DesignClassProperty);
    if (named.isValid())
        return named.toString().toStdString();
    std::string name = AObject->metaObject()->className();
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

void MarkAsFrame(QObject* AObject)
{
    if (AObject != nullptr)
        AObject->setProperty(FrameProperty, true);
}

bool IsFrame(const QObject* AObject) { return AObject != nullptr && AObject->property(FrameProperty).toBool(); }

std::string BuildUiPropertyKey(const QObject* AOwner, const QObject* AComponent, std::string_view APropertyName)
{
    std::string key = DesignClassName(AOwner);
    key += '.';
    if (AComponent != nullptr)
        key += AComponent->objectName().toStdString();
    key += '.';
    key += APropertyName;
    return key;
}

const std::vector<std::string_view>& LocalizablePropertyNames()
{
    static const std::vector<std::string_view> names { "Text", "Caption", "Hint", "Title", "TextPrompt", "Header",
        "Description", "Heading", "AppButtonCaption", "LeftText", "EmptyDocumentPrompt", "Filter" };
    return names;
}

void RegisterForm(QWidget* AForm)
{
    if (AForm == nullptr)
        return;
    auto& forms = Forms();
    for (const auto& form : forms)
        if (form == AForm)
            return;
    forms.emplace_back(AForm);
}

std::vector<QWidget*> RegisteredForms()
{
    auto& forms = Forms();
    std::erase_if(forms, [](const QPointer<QWidget>& form) { return form.isNull(); });
    std::vector<QWidget*> result;
    result.reserve(forms.size());
    for (const auto& form : forms)
        result.push_back(form.data());
    return result;
}

void LocalizeForm(QWidget* AForm)
{
    if (AForm == nullptr || GCatalog == nullptr)
        return;
    // Both directions are written, so a switch back to a left-to-right language resets a
    // form that was right-to-left.
    if (AForm->isWindow())
        AForm->setLayoutDirection(CurrentLayoutDirection());
    TWalk walk { *GCatalog, {} };
    LocalizeComponentTree(walk, AForm, AForm);
    for (const auto& refresher : walk.Refreshers)
        if (!refresher.isNull())
            dynamic_cast<IVelLocalizationRefresh*>(refresher.data())->RefreshLocalization();
}

void LocalizeAllForms()
{
    if (GCatalog == nullptr)
        return;
    ApplyApplicationBiDiMode();
    for (QWidget* form : RegisteredForms())
        LocalizeForm(form);
}

void LocalizeAllForms(const std::function<void()>& ABetweenForms)
{
    if (GCatalog == nullptr)
        return;
    ApplyApplicationBiDiMode();
    // The list is read again after every call, since it may register or drop forms.
    std::vector<QPointer<QWidget>> done;
    const auto next = [&done]() -> QWidget* {
        for (const QPointer<QWidget>& form : Forms())
            if (!form.isNull() && std::find(done.begin(), done.end(), form) == done.end())
                return form.data();
        return nullptr;
    };
    for (QWidget* form = next(); form != nullptr;) {
        done.emplace_back(form);
        LocalizeForm(form);
        form = next();
        if (form != nullptr && ABetweenForms) {
            ABetweenForms();
            form = next();
        }
    }
}

void ApplyApplicationBiDiMode()
{
    // Qt's own dates (day names, date edits) and texts follow the interface language too;
    // the process's own locale returns when the catalogue goes.
    if (GCatalog != nullptr) {
        ProcessLocale();
        QLocale::setDefault(QLocale(QString::fromStdString(GCatalog->CurrentTag())));
        InstallQtTranslations(GCatalog->CurrentTag());
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        QApplication::setLayoutDirection(CurrentLayoutDirection());
}

}
