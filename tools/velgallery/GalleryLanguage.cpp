#include "GalleryLanguage.h"

#include "GalleryScene.h"

#include "../../tests/include/TextRecordingDevice.h"
#include "Core/LanguageLibrary.h"
#include "Core/Localization.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/UiLocalization.h"
#include "UI/Views/UiOwnTexts.h"

#include <QtCore/QVariant>
#include <QtGui/QPainter>
#include <QtGui/QTextItem>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QWidget>

#include <algorithm>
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

void CollectObjectTexts(QObject* AObject, const std::string& AWhere, TSeenTexts& ATexts)
{
    if (!Visible(AObject))
        return;
    static const char* properties[] = { "text", "windowTitle", "toolTip", "placeholderText", "title" };
    for (const char* name : properties) {
        const QVariant value = AObject->property(name);
        if (value.metaType().id() == QMetaType::QString && !Clean(value.toString()).isEmpty())
            ATexts.emplace(Clean(value.toString()), AWhere + " " + AObject->objectName().toStdString() + "." + name);
    }
    if (auto* combo = qobject_cast<QComboBox*>(AObject))
        for (int i = 0; i < combo->count(); ++i)
            ATexts.emplace(Clean(combo->itemText(i)), AWhere + " " + combo->objectName().toStdString() + " item");
    for (QObject* child : AObject->children())
        CollectObjectTexts(child, AWhere, ATexts);
}

void CollectPaintedTexts(QWidget* AWidget, const std::string& AWhere, TSeenTexts& ATexts)
{
    const QSize size = AWidget->size().isEmpty() ? QSize(1200, 800) : AWidget->size();
    TTextRecordingDevice device(size);
    {
        QPainter painter(&device);
        AWidget->render(&painter);
    }
    for (const QString& text : device.Texts()) {
        const QString line = Clean(text);
        const bool partOfLonger = std::any_of(ATexts.begin(), ATexts.end(),
            [&](const auto& AEntry) { return AEntry.first.size() > line.size() && AEntry.first.contains(line); });
        if (!line.isEmpty() && !partOfLonger)
            ATexts.emplace(line, AWhere + " (painted)");
    }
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

std::string GalleryText(const char* AGerman)
{
    if (GalleryLanguageTag().empty() || !Velmora::UI::LocalizationInitialized())
        return AGerman;
    return Velmora::UI::LocalizedDesignText(AGerman);
}

QString GalleryQText(const char* AGerman) { return QString::fromStdString(GalleryText(AGerman)); }

void UseGalleryLanguage(const std::string& ATag)
{
    GalleryLanguageTag() = ATag;
    if (!ATag.empty())
        Velmora::UI::InitializeLocalization(Velmora::UI::ProgramLanguageFolder(), ATag);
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
    CollectObjectTexts(AWidget, "widget", texts);
    CollectPaintedTexts(AWidget, "widget", texts);
    return texts;
}

struct TGermanCheck::TData {
    // German text to the keys that have it.
    std::unordered_multimap<std::string, std::string> Keys;
    // The own table's German texts to their keys.
    std::unordered_multimap<std::string, std::string> OwnKeys;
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

std::vector<std::string> TGermanCheck::Leftovers(const TSeenTexts& ATexts) const
{
    std::vector<std::string> found;
    if (!Velmora::UI::LocalizationInitialized())
        return found;
    const Velmora::Core::TVelmoraLocalizationCatalog& catalog = Velmora::UI::LocalizationCatalog();
    for (const auto& [text, where] : ATexts) {
        const std::string german = text.toStdString();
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
        if (any && !kept)
            found.push_back("\"" + german + "\" (" + translation + ") at " + where);
    }
    return found;
}

}
