#include "GalleryLanguage.h"

#include "GalleryScene.h"

#include "../../tests/include/TextRecordingDevice.h"
#include "Core/LanguageLibrary.h"
#include "Core/Localization.h"
#include "Application/Compose/ComposeService.h"
#include "Domain/TimeHelpers.h"
#include "HtmlViewer/Scene/BlockedImageText.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Mail/ReadingPaneController.h"
#include "UI/Shell/FileCommands.h"
#include "UI/Views/InterfaceDates.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/RaisedTexts.h"
#include "UI/Views/UiLocalization.h"
#include "UI/Views/UiOwnTexts.h"
#include "HtmlViewer/Control/HtmlViewer.h"
#include "velCodingEditor/Control.h"
#include "velRichEditor/Designer/DocumentDesigner.h"
#include "velRichEditor/Preview/DocumentPreview.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QtCore/QVariant>
#include <QtGui/QPainter>
#include <QtGui/QTextItem>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>

namespace GalleryScenes {

namespace {

using Velmora::WindowTexts::TTextRecordingDevice;

QString Clean(QString AText)
{
    AText.remove(QLatin1Char('&'));
    return AText.trimmed();
}

// A hidden widget shows nothing, nor does anything below it; a window's other top-level
// children (menus) are read when they are shown.
bool Visible(const QObject* AObject)
{
    const auto* widget = qobject_cast<const QWidget*>(AObject);
    return widget == nullptr || !widget->isHidden();
}

// The widgets that show a document rather than the interface: a mail's or a sample
// document's text, a script, a report page. What they show is data in whatever language it
// was written, so the check reads neither their texts nor what they paint.
bool ShowsDocument(const QObject* AObject)
{
    // The document designer's card shows its run's text in a preview line.
    const bool runPreview = AObject->objectName() == QLatin1String("preview") && qobject_cast<const QLabel*>(AObject) != nullptr
        && [AObject] {
               for (const QObject* up = AObject->parent(); up != nullptr; up = up->parent())
                   if (dynamic_cast<const velRichEditor::TVelDocumentDesigner*>(up) != nullptr)
                       return true;
               return false;
           }();
    return runPreview || dynamic_cast<const velRichEditor::TVelDocumentPreview*>(AObject) != nullptr
        || dynamic_cast<const velRichEditor::TVelHtmlEditorSurface*>(AObject) != nullptr
        || dynamic_cast<const velCodingEditor::TvelCodingEditor*>(AObject) != nullptr
        || dynamic_cast<const HtmlViewer::THtmlViewer*>(AObject) != nullptr
        || AObject->property("velDocumentContent").toBool();
}

std::string WhereOf(const QObject* AObject, const char* AWhat)
{
    const std::string name = AObject->objectName().toStdString();
    return std::string(AObject->metaObject()->className()) + (name.empty() ? "" : " " + name) + " " + AWhat;
}

void CollectObjectTexts(QObject* AObject, TSeenTexts& ATexts)
{
    if (!Visible(AObject) || ShowsDocument(AObject))
        return;
    // What stands in a field the user types in is the user's (a search, a name, a formula);
    // its prompt is the interface's.
    const auto* edit = qobject_cast<const QLineEdit*>(AObject);
    const bool typedIn = edit != nullptr && !edit->isReadOnly();
    static const char* properties[] = { "text", "windowTitle", "toolTip", "placeholderText", "title" };
    for (const char* name : properties) {
        if (typedIn && std::strcmp(name, "text") == 0)
            continue;
        const QVariant value = AObject->property(name);
        if (value.metaType().id() == QMetaType::QString && !Clean(value.toString()).isEmpty())
            ATexts.emplace(Clean(value.toString()), WhereOf(AObject, name));
    }
    if (auto* combo = qobject_cast<QComboBox*>(AObject))
        for (int i = 0; i < combo->count(); ++i)
            ATexts.emplace(Clean(combo->itemText(i)), WhereOf(combo, "item"));
    for (QObject* child : AObject->children())
        CollectObjectTexts(child, ATexts);
}

// Each visible widget painted on its own (its children apart), so that a text is told by
// the widget that drew it and a document's widget can be left out.
void CollectPaintedTexts(QWidget* AWidget, TSeenTexts& ATexts)
{
    if (AWidget->isHidden() || ShowsDocument(AWidget))
        return;
    const auto* edit = qobject_cast<const QLineEdit*>(AWidget);
    const bool typedIn = edit != nullptr && !edit->isReadOnly() && !edit->text().isEmpty();
    const QSize size = AWidget->size().isEmpty() ? QSize(1200, 800) : AWidget->size();
    TTextRecordingDevice device(size);
    {
        QPainter painter(&device);
        AWidget->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    }
    for (const QString& text : device.Texts()) {
        if (typedIn)
            break;
        const QString line = Clean(text);
        const bool partOfLonger = std::any_of(ATexts.begin(), ATexts.end(),
            [&](const auto& AEntry) { return AEntry.first.size() > line.size() && AEntry.first.contains(line); });
        if (!line.isEmpty() && !partOfLonger)
            ATexts.emplace(line, WhereOf(AWidget, "(painted)"));
    }
    for (QObject* child : AWidget->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget != nullptr && !widget->isWindow())
            CollectPaintedTexts(widget, ATexts);
}

}

namespace {

std::string& GalleryLanguageTag()
{
    static std::string tag;
    return tag;
}

}

std::string GalleryTag(const std::string& ADesigned) { return GalleryLanguageTag().empty() ? ADesigned : GalleryLanguageTag(); }

// The German table's texts to the first key that has each.
const std::unordered_map<std::string, std::string>& GermanTableKeys()
{
    static const std::unordered_map<std::string, std::string> keys = [] {
        std::unordered_map<std::string, std::string> out;
        Velmora::Core::TVelmoraCompiledLanguageLibrary library;
        for (int i = 0; i < library.LanguageCount(); ++i) {
            Velmora::Core::TVelmoraTextTable table;
            Velmora::Core::TVelmoraCompiledLanguageInfo info;
            library.PopulateLanguage(i, table, info);
            if (info.Tag == "de")
                for (const auto& [key, text] : table)
                    if (key.rfind("ui.", 0) != 0)
                        out.emplace(text, key);
        }
        return out;
    }();
    return keys;
}

std::string GalleryText(const char* AGerman)
{
    if (GalleryLanguageTag().empty() || !Velmora::UI::LocalizationInitialized())
        return AGerman;
    // A form's design text, then one of the interface's own texts, then a message of the
    // language tables, each as the program would show it.
    std::string text = Velmora::UI::LocalizedDesignText(AGerman);
    if (text == AGerman)
        text = Velmora::UI::LocalizedRaisedText(AGerman);
    if (text == AGerman)
        if (const auto key = GermanTableKeys().find(AGerman); key != GermanTableKeys().end())
            text = Velmora::UI::LocalizedText(key->second, AGerman);
    return text;
}

const Velmora::Core::TVelmoraLocalizationCatalog* GalleryCatalog()
{
    if (GalleryLanguageTag().empty() || !Velmora::UI::LocalizationInitialized())
        return nullptr;
    return &Velmora::UI::LocalizationCatalog();
}

QString GalleryQText(const char* AGerman) { return QString::fromStdString(GalleryText(AGerman)); }

void UseGalleryLanguage(const std::string& ATag)
{
    GalleryLanguageTag() = ATag;
    if (!ATag.empty())
        Velmora::UI::InitializeLocalization(Velmora::UI::ProgramLanguageFolder(), ATag);
}

void PrepareSceneLanguage(const std::string& ATag)
{
    if (ATag.empty())
        return;
    if (!Velmora::UI::LocalizationInitialized())
        UseGalleryLanguage(ATag);
    else if (Velmora::UI::LocalizationCatalog().CurrentTag() != ATag) {
        Velmora::UI::LocalizationCatalog().SetCurrentTag(ATag);
        Velmora::UI::ApplyApplicationBiDiMode();
    }
}

void LocalizeScene(QWidget* AWidget, const std::string& ATag)
{
    if (ATag.empty() || AWidget == nullptr)
        return;
    // A scene that chose a language of its own keeps its catalogue (its widgets may hold it);
    // the catalogue only changes its language back.
    if (!Velmora::UI::LocalizationInitialized())
        UseGalleryLanguage(ATag);
    else if (Velmora::UI::LocalizationCatalog().CurrentTag() != ATag) {
        Velmora::UI::LocalizationCatalog().SetCurrentTag(ATag);
        Velmora::UI::ApplyApplicationBiDiMode();
    }
    Velmora::UI::LocalizeForm(AWidget);
    for (QWidget* form : Velmora::UI::RegisteredForms())
        if (form != AWidget && form->window() == AWidget->window())
            Velmora::UI::LocalizeForm(form);
    // The main window refreshes its mail frame's texts set in code after the walk; so does
    // the scene.
    QList<QWidget*> widgets = AWidget->findChildren<QWidget*>();
    widgets.prepend(AWidget);
    for (QWidget* widget : widgets)
        if (auto* frame = dynamic_cast<Velmora::UI::TVelmoraFrame*>(widget))
            frame->RefreshLocalization();
}

TSeenTexts CollectSceneTexts(QWidget* AWidget)
{
    TSeenTexts texts;
    CollectObjectTexts(AWidget, texts);
    CollectPaintedTexts(AWidget, texts);
    return texts;
}

struct TGermanCheck::TData {
    // German text to the keys that have it.
    std::unordered_multimap<std::string, std::string> Keys;
    // The own table's German texts to their keys.
    std::unordered_multimap<std::string, std::string> OwnKeys;
    // Per language: the texts its tables give for some entry. Such a text is the language's
    // own even where German writes another word the same way (Spanish "Firma", signature,
    // beside German "Firma", company).
    mutable std::map<std::string, std::set<std::string>> OwnTexts;
};

TGermanCheck::TGermanCheck()
    : FData(std::make_unique<TData>())
{
    Velmora::Core::TVelmoraCompiledLanguageLibrary library;
    for (int i = 0; i < library.LanguageCount(); ++i) {
        Velmora::Core::TVelmoraTextTable table;
        Velmora::Core::TVelmoraCompiledLanguageInfo info;
        library.PopulateLanguage(i, table, info);
        if (info.Tag != "de")
            continue;
        for (const auto& [key, text] : table)
            FData->Keys.emplace(Velmora::Core::ApplyProductNameDisplayForm(text), key);
    }
    int count = 0;
    const Velmora::UI::TUiOwnTextRow* rows = Velmora::UI::UiOwnTextRows(count);
    for (int i = 0; i < count; ++i)
        FData->OwnKeys.emplace(Velmora::Core::ApplyProductNameDisplayForm(rows[i].German), rows[i].Key);
}

TGermanCheck::~TGermanCheck() = default;

namespace {

// The texts of another language that read like a German table text without being one, each
// with its reason. The check passes them; nothing else.
struct TSameAsGerman {
    const char* Tag;   // null: every language
    const char* Scene; // null: every scene
    const char* Text;
    const char* Reason;
};
constexpr TSameAsGerman SameAsGerman[] = {
    { nullptr, "reportdesigner.script-help", "Text", "the script language's property Sender.Text, a name of the code" },
    { "es", "calendarsurface.week-narrow", "Mi",
        "the first two letters of \"Miércoles\": the narrow week view cuts the language's own day name so" },
};

bool ReadsLikeGermanHere(const std::string& ATag, const std::string& AScene, const std::string& AText)
{
    for (const TSameAsGerman& same : SameAsGerman)
        if ((same.Tag == nullptr || ATag == same.Tag) && AText == same.Text && (same.Scene == nullptr || AScene == same.Scene))
            return true;
    return false;
}

}

std::vector<std::string> TGermanCheck::Leftovers(const TSeenTexts& ATexts, const std::string& AScene) const
{
    std::vector<std::string> found;
    if (!Velmora::UI::LocalizationInitialized())
        return found;
    const Velmora::Core::TVelmoraLocalizationCatalog& catalog = Velmora::UI::LocalizationCatalog();
    std::set<std::string>& own = FData->OwnTexts[catalog.CurrentTag()];
    if (own.empty())
        for (const auto& [german, key] : FData->Keys)
            if (const std::string translated = catalog.Translate(key, german); translated != german)
                own.insert(translated);
    for (const auto& [text, where] : ATexts) {
        const std::string german = text.toStdString();
        if (own.count(german) != 0 || ReadsLikeGermanHere(catalog.CurrentTag(), AScene, german))
            continue;
        // Left German when every entry with this German text has another one here; an entry
        // whose text here is the German one (a name the tables keep) clears it.
        std::string translation;
        bool kept = true;
        bool any = false;
        const auto [first, last] = FData->Keys.equal_range(german);
        for (auto it = first; it != last; ++it) {
            any = true;
            const std::string translated = catalog.Translate(it->second, german);
            if (translated == german) {
                kept = true;
                break;
            }
            kept = false;
            if (translation.empty())
                translation = it->second + " = \"" + translated + "\"";
        }
        if (!any || !kept) {
            const auto [ownFirst, ownLast] = FData->OwnKeys.equal_range(german);
            for (auto it = ownFirst; it != ownLast; ++it) {
                const std::string translated = Velmora::UI::LocalizedText(it->second, german);
                any = true;
                if (translated == german) {
                    kept = true;
                    break;
                }
                kept = false;
                if (translation.empty())
                    translation = it->second + " = \"" + translated + "\"";
            }
        }
        if (any && !kept) {
            found.push_back("\"" + german + "\" (" + translation + ") at " + where);
            continue;
        }
        // A text the program raised in German (a server's error, a run's progress, a
        // conflict) that this language reads otherwise was shown as raised.
        if (!any)
            if (const std::string raised = Velmora::UI::LocalizedRaisedText(german); raised != german)
                found.push_back("\"" + german + "\" (raised, here \"" + raised + "\") at " + where);
    }
    return found;
}

std::vector<std::string> ProducedTextLeftovers(const TGermanCheck& ACheck, const std::string& ATag)
{
    TSeenTexts texts;
    auto seen = [&](const std::string& AText, const char* AWhere) {
        if (!AText.empty())
            texts.emplace(QString::fromStdString(AText), AWhere);
    };
    seen(HtmlViewer::BlockedImageText(), "a blocked picture's stand-in");
    // The prefix a reply and a forward put before the original's subject.
    Velmora::Domain::TMailMessage original;
    original.Subject = "Angebot";
    const Velmora::Application::TComposeQuoteLabels labels = Velmora::UI::LocalizedQuoteLabels();
    auto prefixOf = [&](const std::string& ASubject) {
        const size_t at = ASubject.rfind(" " + original.Subject);
        return at == std::string::npos ? ASubject : ASubject.substr(0, at);
    };
    seen(prefixOf(Velmora::Application::TComposeService::ReplySubject(original.Subject, labels.ReplyPrefix)),
        "a reply's subject prefix");
    seen(prefixOf(Velmora::Application::TComposeService::ForwardSubject(original.Subject, labels.ForwardPrefix)),
        "a forward's subject prefix");
    for (const bool outlook : { false, true }) {
        const Velmora::UI::TVelFileDialogRequest request = Velmora::UI::FileDialogFor(Velmora::UI::fdpExportFolder, false, outlook);
        seen(request.FileName, "the folder export's file name");
        for (const auto& [description, pattern] : Velmora::UI::FileFilterPairs(request.Filter))
            seen(description, "the folder export's file type");
    }
    std::vector<std::string> found = ACheck.Leftovers(texts, "produced");

    Velmora::Domain::TMailMessage message;
    message.ReceivedUtc = Velmora::Core::TDateTime::Encode(2026, 12, 31, 6, 0);
    const std::string date = Velmora::UI::ReadingPaneHeaderTextsOf(message).Date;
    const Velmora::Core::TDateTime local = Velmora::Domain::UtcToLocalTime(message.ReceivedUtc);
    for (const char* other : { "de", "en" })
        if (ATag != other && date == Velmora::UI::InterfaceDateText(other, local, Velmora::UI::idsLongDateTime))
            found.push_back("\"" + date + "\" (the date as \"" + other + "\" writes it) at the reading pane's date");
    return found;
}

}
