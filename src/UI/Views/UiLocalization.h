#pragma once

// The user interface's door to the localisation catalogue: the one catalogue of the
// running program, the short text lookups every window uses, and the translation of whole
// forms in place.
//
// Forms are designed with German texts. LocalizeForm walks a form's ownership tree (Qt's
// object tree; a frame starts a new owner), and for every component tries twelve property
// names. A property that the language library maps gets the text of the current language,
// always translated from the designed German text recorded the first time (never from what
// it shows now), so switching languages back and forth never feeds one translation into
// the next. Unmapped properties only get the product name in its display form.
//
// Painted views that draw their own texts implement IVelLocalizedView and get the
// catalogue itself. Components that set texts in code at run time (a month caption, a
// save-state line) implement IVelLocalizationRefresh: LocalizeForm calls them after the
// walk, so a language switch does not leave designed texts where run-time texts belong.
//
// Main thread only.

#include "Core/Localization.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QObject;
class QString;
class QWidget;

namespace Velmora::UI {

class IVelLocalizedView {
public:
    virtual ~IVelLocalizedView() = default;
    virtual void ApplyLocalization(const Core::TVelmoraLocalizationCatalog* ACatalog) = 0;
};

class IVelLocalizationRefresh {
public:
    virtual ~IVelLocalizationRefresh() = default;
    // Re-applies the texts the component sets in code, after its designed texts were
    // translated.
    virtual void RefreshLocalization() = 0;
};

// Frees the current catalogue, builds a new one on the language folder (default tag "en";
// the library from its default place), chooses ALanguageTag ("auto" or blank for the
// user's language) and sets the application's direction. The designed-text cache is made
// once and survives later calls. When building fails the global stays empty and the error
// propagates.
void InitializeLocalization(const std::string& ALanguageFolder, const std::string& ALanguageTag);
// Throws EInvalidOperation "Velmora localization is not initialized." without one.
Core::TVelmoraLocalizationCatalog& LocalizationCatalog();
bool LocalizationInitialized();
void FinalizeLocalization();

// The key's text in the current language; for a key no table has, the text the tables
// hold for the German fallback as a design text (DesignTextKey); else the German
// fallback; without a catalogue the fallback, each with the product name in its display
// form.
std::string LocalizedText(std::string_view AKey, std::string_view AFallback);
// True when the current language is German or falls back to German (and without a
// catalogue); texts written only in German and English choose by it.
bool InterfaceTextsInGerman();
// A design text spelled with "ae", "oe", "ue" or "ss" for "ä", "ö", "ü" or "ß" with its
// letters; any other text as it is. LocalizedText and the form walk apply it.
std::string WithGermanLetters(std::string AText);
// The key under which the tables hold a German design text: "ui." and the first 16
// lower-case hexadecimal digits of the SHA-256 digest of its UTF-8 bytes.
std::string DesignTextKey(std::string_view AGermanText);
// A German design text in the current language (the German text when no table has it).
std::string LocalizedDesignText(std::string_view AGermanText);
std::string LocalizedFormat(std::string_view AKey, std::string_view AFallback, const Core::TFormatArguments& AArguments);
QString LocalizedQText(std::string_view AKey, std::string_view AFallback);
// A designed text of the form class AFormClass ("Component.Property") in the current
// language, with the product name in its display form; the German text without a
// catalogue. A property that AOwnKeys lists is read under its key (LocalizedQText): the
// rows of the tables that keep such a text in German.
QString DesignedFormText(std::string_view AFormClass, const std::string& AProperty, const char* AGerman,
    std::span<const std::pair<std::string_view, const char*>> AOwnKeys = {});

// The class name that keys a component's texts ("TVelPromptDialog"): the name given with
// SetDesignClassName, else the Qt class name without its namespace.
void SetDesignClassName(QObject* AObject, const char* AClassName);
std::string DesignClassName(const QObject* AObject);
// A frame owns itself and the components below it, down to the next frame.
void MarkAsFrame(QObject* AObject);
bool IsFrame(const QObject* AObject);

// "Class.Component.Property"; an empty component name leaves two dots in a row.
std::string BuildUiPropertyKey(const QObject* AOwner, const QObject* AComponent, std::string_view APropertyName);
// The twelve property names, in the order they are tried.
const std::vector<std::string_view>& LocalizablePropertyNames();

// Windows in creation order, the order LocalizeAllForms visits them. A window adds itself
// when it is built; a destroyed window drops out by itself.
void RegisterForm(QWidget* AForm);
std::vector<QWidget*> RegisteredForms();

void LocalizeForm(QWidget* AForm);
void LocalizeAllForms();
// The same, calling ABetweenForms after each form but the last. The call may run events:
// a form destroyed meanwhile is skipped, one registered meanwhile is localised too.
void LocalizeAllForms(const std::function<void()>& ABetweenForms);
void ApplyApplicationBiDiMode();

}
