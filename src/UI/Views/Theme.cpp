/*
 * Gives the program its light or dark look and the default tool tips of its controls. A chosen
 * style is resolved to light or dark, its style resource is loaded, and palettes are built from
 * constants that the active style may override colour by colour. One recursive walk over the
 * object tree of each window then hands these colours to every view it recognises and renews the
 * tool tips on the way. The active style is shared state that each palette function reads, so a
 * style has to be applied before the palettes are built and handed out. For the automatic style
 * the desktop portal is asked over D-Bus, unless a source function has been set. Tool tips are
 * chosen in German by control name or class and translated afterwards.
 */
#include "UI/Views/Theme.h"
#include "UI/Views/UiLocalization.h"

#include "Core/SafeFiles.h"
#include "Core/LanguageLibrary.h"
#include "Core/Utf8.h"
#include "UI/Calendar/CalendarBoard.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Calendar/CalendarSurface.h"
#include "UI/Calendar/CompactCalendar.h"
#include "UI/Contacts/ContactsFrame.h"
#include "UI/Modules/ModuleNavigationFrame.h"
#include "UI/Notes/NoteBoard.h"
#include "UI/Notes/NoteDialog.h"
#include "UI/Notes/NotesFrame.h"
#include "UI/Shell/IniFile.h"
#include "UI/Tasks/TasksFrame.h"
#include "UI/Views/AttachmentStrip.h"
#include "UI/Views/FolderTree.h"
#include "UI/Views/MailNotificationStack.h"
#include "UI/Views/MailRecipientEdit.h"
#include "UI/Views/MailSenderAvatar.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/VelStyle.h"
#include "velDockManager/Manager.h"
#include "velDockManager/Theme.h"
#include "velRibbon/Backstage/Backstage.h"
#include "velRibbon/Backstage/BackstageAction.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Ribbon/Styler.h"

#include <QtCore/QAtomicInt>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QTimeEdit>

#include <cmath>

#include <filesystem>
#include <optional>

namespace Velmora::UI {

namespace {

// The muted texts stand out from every surface of their palette (content, field, navigation,
// secondary) by 4.5:1 at least.
constexpr TVelmoraThemePalette MainLight { 0xFF1264A3, 0xFF1264A3, 0xFFFFFFFF, 0xFFF8FAFC, 0xFFEFF3F7, 0xFFF3F6F9, 0xFFC9D3DD,
    0xFFE1E7ED, 0xFF1F2D3A, 0xFF586675, 0xFFFFF4C2, 0xFFD7E9F7, 0xFFEDF5FB };
constexpr TVelmoraThemePalette MainDark { 0xFF4F9DD3, 0xFF343A40, 0xFF494F55, 0xFF565D64, 0xFF41474D, 0xFF535A61, 0xFF6A727A,
    0xFF5D656D, 0xFFF2F5F7, 0xFFD4DADF, 0xFFD5C57B, 0xFF64717D, 0xFF586775 };
// Differs from MainDark in two fields: content is 4B5157 instead of 494F55, secondary 555C63
// instead of 535A61. A change to one of the shared colours has to be made in both.
constexpr TVelmoraThemePalette PimDark { 0xFF4F9DD3, 0xFF343A40, 0xFF4B5157, 0xFF565D64, 0xFF41474D, 0xFF555C63, 0xFF6A727A,
    0xFF5D656D, 0xFFF2F5F7, 0xFFD4DADF, 0xFFD5C57B, 0xFF64717D, 0xFF586775 };
// Header, content and navigation are one colour here, so a sidebar is a single plane. The selected
// colour equals the accent, unlike the pale selection of MainLight.
constexpr TVelmoraThemePalette NavigationLight { 0xFF1264A3, 0xFFEFF3F7, 0xFFEFF3F7, 0xFFF8FAFC, 0xFFEFF3F7, 0xFFE5EBF1,
    0xFFC5D0DA, 0xFFD7DFE7, 0xFF263746, 0xFF586675, 0xFFFFF4C2, 0xFF1264A3, 0xFFDEE9F2 };
constexpr TVelmoraThemePalette NavigationDark { 0xFF4F9DD3, 0xFF3E444A, 0xFF3E444A, 0xFF4B5259, 0xFF3E444A, 0xFF474E55,
    0xFF626A72, 0xFF565E66, 0xFFF4F6F8, 0xFFC5CCD3, 0xFFD5C57B, 0xFF1264A3, 0xFF4D5964 };
// Darker than the content, so that muted texts on it (the selection line) stay readable.
constexpr uint32_t CalendarDarkSecondary = 0xFF3F454B;
// The text on an accent too light for white.
constexpr uint32_t AccentDarkText = 0xFF14263B;

// The holder of the source function. It is returned by reference so that the setter can assign to
// it; as a static inside the function it exists from the first call on, whatever the order in
// which other static objects are built. Empty means that the portal is asked.
std::function<TVelmoraVisualStyle()>& AppearanceSource()
{
    static std::function<TVelmoraVisualStyle()> source;
    return source;
}

// With vvsAuto and no source set, each call is a blocking question to the portal. Functions that
// need the answer more than once therefore resolve first and pass the concrete style on.
TVelmoraVisualStyle Resolve(TVelmoraVisualStyle AStyle) { return AStyle == vvsAuto ? SystemVisualStyle() : AStyle; }

// The style's colour object of that name overrides the palette field by field: only
// children that are colours count.
void ApplyStyleColors(const char* AObjectName, TVelmoraThemePalette& APalette)
{
    // No active style, or a style without this object, leaves the palette with its built-in
    // colours.
    const TVelStyle* style = ActiveStyle();
    const TVelStyleResource* object = style != nullptr ? style->FindResource(AObjectName) : nullptr;
    if (object == nullptr)
        return;
    // Maps the child names of a style file to palette fields through member pointers; a new
    // palette field needs its own row here before a style can override it.
    const std::pair<const char*, uint32_t TVelmoraThemePalette::*> fields[] = {
        { "accent", &TVelmoraThemePalette::AccentColor }, { "header", &TVelmoraThemePalette::HeaderColor },
        { "content", &TVelmoraThemePalette::ContentColor }, { "field", &TVelmoraThemePalette::FieldColor },
        { "navigation", &TVelmoraThemePalette::NavigationColor }, { "secondary", &TVelmoraThemePalette::SecondaryColor },
        { "border", &TVelmoraThemePalette::BorderColor }, { "listline", &TVelmoraThemePalette::ListLineColor },
        { "text", &TVelmoraThemePalette::TextColor }, { "mutedtext", &TVelmoraThemePalette::MutedTextColor },
        { "note", &TVelmoraThemePalette::NoteColor }, { "selected", &TVelmoraThemePalette::SelectedColor },
        { "hover", &TVelmoraThemePalette::HoverColor },
    };
    // Each child counts by itself: a style that holds just "accent" changes the accent and keeps
    // the other twelve colours.
    for (const auto& [name, field] : fields)
        if (const TVelStyleResource* child = object->Find(name); child != nullptr && child->Kind == vsrColor)
            APalette.*field = child->Color;
}

}

// Collects what the active style says about the calendar. Colours and the four listed font sizes
// are optional values: one the style does not name stays unset, so that a view can tell it from a
// colour or size that was given.
TVelCalendarStyle ActiveCalendarStyle()
{
    TVelCalendarStyle result;
    const TVelStyle* style = ActiveStyle();
    const TVelStyleResource* object = style != nullptr ? style->FindResource("velcalendarstyle") : nullptr;
    if (object == nullptr)
        return result;
    const std::pair<const char*, std::optional<uint32_t> TVelCalendarStyle::*> colors[] = {
        { "surface", &TVelCalendarStyle::Surface }, { "secondary", &TVelCalendarStyle::Secondary },
        { "text", &TVelCalendarStyle::Text }, { "mutedtext", &TVelCalendarStyle::MutedText },
        { "line", &TVelCalendarStyle::Line }, { "selected", &TVelCalendarStyle::Selected },
        { "hover", &TVelCalendarStyle::Hover }, { "accent", &TVelCalendarStyle::Accent },
        { "free", &TVelCalendarStyle::Free }, { "workingelsewhere", &TVelCalendarStyle::WorkingElsewhere },
        { "tentative", &TVelCalendarStyle::Tentative }, { "outofoffice", &TVelCalendarStyle::OutOfOffice },
        { "appointmentlighttext", &TVelCalendarStyle::AppointmentLightText },
        { "appointmentdarktext", &TVelCalendarStyle::AppointmentDarkText }, { "nowline", &TVelCalendarStyle::NowLine },
    };
    // A child of the right name but another kind, such as a font called "text", is passed over and
    // the field stays unset.
    for (const auto& [name, field] : colors)
        if (const TVelStyleResource* child = object->Find(name); child != nullptr && child->Kind == vsrColor)
            result.*field = child->Color;
    // Finds a font child by name; null when it is missing or is no font. It captures the object
    // found above, which is not null from here on.
    const auto font = [object](const char* AName) -> const TVelStyleResource* {
        const TVelStyleResource* child = object->Find(AName);
        return child != nullptr && child->Kind == vsrFont ? child : nullptr;
    };
    const std::pair<const char*, std::optional<float> TVelCalendarStyle::*> sizes[] = {
        { "smallfont", &TVelCalendarStyle::SmallFontSize }, { "bodyfont", &TVelCalendarStyle::BodyFontSize },
        { "headerfont", &TVelCalendarStyle::HeaderFontSize }, { "titlefont", &TVelCalendarStyle::TitleFontSize },
    };
    // A size of zero or less counts as not given.
    for (const auto& [name, field] : sizes)
        if (const TVelStyleResource* child = font(name); child != nullptr && child->FontSize > 0)
            result.*field = child->FontSize;
    if (const TVelStyleResource* body = font("bodyfont"))
        result.BodyFontFamily = body->FontFamily;
    // Family and size of the compact font are taken together. Without a positive size the family
    // still counts and 0 is stored as the size.
    if (const TVelStyleResource* compact = font("compactfont")) {
        result.CompactFontFamily = compact->FontFamily;
        result.CompactFontSize = compact->FontSize > 0 ? compact->FontSize : 0;
    }
    return result;
}

namespace {

// True when one of the words occurs anywhere in the name, in any case. Two calls joined with &&
// ask for both words, as the backstage cards do.
bool NameContains(const QString& AName, std::initializer_list<const char*> AKeys)
{
    for (const char* key : AKeys)
        if (AName.contains(QLatin1String(key), Qt::CaseInsensitive))
            return true;
    return false;
}

// Climbs the parent chain, starting with the object itself, so the backstage counts as inside. It
// needs no flag from the caller and also works when a walk starts somewhere below the backstage.
bool IsInsideBackstage(const QObject* AComponent)
{
    for (const QObject* object = AComponent; object != nullptr; object = object->parent())
        if (dynamic_cast<const velRibbon::TVelRibbonBackstage*>(object) != nullptr)
            return true;
    return false;
}

// A label coloured by code: its palette's text colour (the style sheet of a label set
// nowhere else, so the style cannot take it back).
void SetLabelColor(QWidget* AControl, uint32_t AColor)
{
    // The palette is copied, changed and set back, so the other roles of the control keep their
    // colours.
    QPalette palette = AControl->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(AColor));
    palette.setColor(QPalette::Text, QColor::fromRgba(AColor));
    AControl->setPalette(palette);
}

// Perceived brightness from 0 to 255; the weights add up to 1000 and alpha is ignored. For
// 0xFF41474D: 299 * 65 + 587 * 71 + 114 * 77 = 69890, divided by 1000 gives 69.
int Luma(uint32_t AColor)
{
    return (299 * static_cast<int>((AColor >> 16) & 0xFF) + 587 * static_cast<int>((AColor >> 8) & 0xFF)
               + 114 * static_cast<int>(AColor & 0xFF))
        / 1000;
}

// The colours of one pass, built once and handed down by reference, so that all controls of a pass
// get the same set and the style is not searched again for each of them.
struct TPalettes {
    TVelmoraThemePalette Main, Pim, Calendar, Navigation;
    TVelCalendarStyle CalendarStyle;
};

// Expects a resolved style: with vvsAuto each of the four palette functions would resolve it anew,
// and without a source each would ask the portal.
TPalettes BuildPalettes(TVelmoraVisualStyle AStyle)
{
    return { TVelmoraThemeController::PaletteFor(AStyle), TVelmoraThemeController::PimPaletteFor(AStyle),
        TVelmoraThemeController::CalendarPaletteFor(AStyle), TVelmoraThemeController::NavigationPaletteFor(AStyle),
        ActiveCalendarStyle() };
}

// The default hints: a control whose name contains the rule's word gets its text. The key
// is where the current language's text is read when the design tables hold only German.
struct THintRule {
    // Match has to be in lower case, because the control's name is lowered before the comparison.
    // German is both the text shown in German and the value by which the key is found again later,
    // so rules with the same German text must share one key.
    const char* Match;
    const char* Key;
    const char* German;
};

// The first match wins, so a longer word stands before a word it contains: "accounttype" before
// "account", "bccedit" before "ccedit", "folderpane" before "folder". With "ccedit" first, a
// control named "BccEdit" would get the text for copy recipients.
constexpr THintRule HintRules[] = {
    { "favoriteinbox", "hint.favoriteinbox", "Posteingang zu Favoriten hinzufügen oder daraus entfernen" },
    { "folderexpand", "hint.folderexpand", "Ordnerbereich ein- oder ausblenden" },
    { "sendsurface", "hint.sendsurface", "Nachricht jetzt senden" },
    { "savesurface", "hint.savesurface", "Änderungen speichern und Fenster schließen" },
    { "search", "hint.search", "Einträge durchsuchen" },
    { "find", "hint.search", "Einträge durchsuchen" },
    { "replace", "hint.replace", "Text suchen und ersetzen" },
    { "accounttype", "hint.accounttype", "Kontotyp auswählen" },
    { "account", "hint.account", "E-Mail-Konto auswählen" },
    { "fromcombo", "hint.account", "E-Mail-Konto auswählen" },
    { "authmode", "hint.authmode", "Anmeldemethode auswählen" },
    { "oauthprovider", "hint.oauthprovider", "OAuth-Anbieter auswählen" },
    { "tenant", "hint.tenant", "Microsoft-Mandantenkennung eingeben" },
    { "clientid", "hint.clientid", "OAuth-Client-ID eingeben" },
    { "password", "hint.password", "Kennwort eingeben" },
    { "security", "hint.security", "Verbindungssicherheit auswählen" },
    { "host", "hint.host", "Servernamen eingeben" },
    { "port", "hint.port", "Serverport eingeben" },
    { "user", "hint.user", "Benutzernamen eingeben" },
    { "email", "hint.email", "E-Mail-Adresse eingeben" },
    { "subject", "hint.subject", "Betreff eingeben" },
    { "location", "hint.location", "Ort eingeben oder auswählen" },
    { "requiredattendees", "hint.requiredattendees", "Erforderliche Teilnehmer eingeben" },
    { "optionalattendees", "hint.optionalattendees", "Optionale Teilnehmer eingeben" },
    { "toedit", "hint.toedit", "Empfänger der Nachricht eingeben" },
    { "bccedit", "hint.bccedit", "Blindkopie-Empfänger eingeben" },
    { "ccedit", "hint.ccedit", "Kopie-Empfänger eingeben" },
    { "condition", "hint.condition", "Regelbedingung auswählen" },
    { "action", "hint.action", "Auszuführende Aktion auswählen" },
    { "folderpane", "hint.folderpane", "Darstellung des Ordnerbereichs auswählen" },
    { "folder", "mobile.selectFolder", "Ordner auswählen" },
    { "category", "hint.category", "Kategorie auswählen" },
    { "color", "hint.color", "Farbe auswählen" },
    { "fontname", "hint.fontname", "Schriftart auswählen" },
    { "fontsize", "hint.fontsize", "Schriftgröße auswählen" },
    { "viewmode", "hint.viewmode", "Ansicht auswählen" },
    { "readingpane", "hint.readingpane", "Position des Lesebereichs auswählen" },
    { "previewlines", "hint.previewlines", "Anzahl der Vorschauzeilen auswählen" },
    { "markreaddelay", "hint.markreaddelay", "Verzögerung bis zur Gelesen-Markierung auswählen" },
    { "reminder", "hint.reminder", "Erinnerung auswählen" },
    { "recurrence", "hint.recurrence", "Serienmuster auswählen" },
    { "showas", "hint.showas", "Verfügbarkeitsstatus auswählen" },
    { "priority", "hint.priority", "Priorität auswählen" },
    { "status", "hint.status", "Status auswählen" },
    { "sort", "hint.sort", "Sortierung auswählen" },
    { "date", "hint.date", "Datum auswählen" },
    { "time", "hint.time", "Uhrzeit auswählen" },
    { "percent", "hint.percent", "Fortschritt in Prozent eingeben" },
    { "syncdays", "hint.syncdays", "Zeitraum der Synchronisierung eingeben" },
    { "synclimit", "hint.synclimit", "Maximale Anzahl zu synchronisierender Nachrichten eingeben" },
    { "nameedit", "hint.nameedit", "Namen eingeben" },
};

// The hints of a control's class, for controls no name rule matched.
constexpr THintRule ClassHints[] = {
    { "", "hint.time", "Uhrzeit auswählen" },
    { "", "hint.date", "Datum auswählen" },
    { "", "hint.entry", "Eintrag auswählen" },
    { "", "hint.text", "Text eingeben" },
};


// The dynamic property in which a control remembers the default hint it was last given. Comparing
// it with the tool tip tells such a hint from one set by other code.
constexpr const char* DefaultHintProperty = "velDefaultHint";

// A default hint in the current language: the design tables' text where they hold one in
// this language, else the rule's own key.
std::string LocalizedHint(const std::string& AGerman)
{
    // A text equal to the German one means that the tables have no other text for it, or that the
    // interface is German; the search then goes on by key.
    const std::string design = LocalizedDesignText(AGerman);
    if (design != AGerman)
        return design;
    // The rule is found by its German text, since the caller passes no rule on. "Einträge
    // durchsuchen" stands in two rules, but both carry "hint.search", so the first one found is
    // right.
    for (const THintRule& rule : HintRules)
        if (AGerman == rule.German)
            return LocalizedText(rule.Key, AGerman);
    for (const THintRule& rule : ClassHints)
        if (AGerman == rule.German)
            return LocalizedText(rule.Key, AGerman);
    // Reached by texts that come from no rule, such as a button's caption; they are returned
    // unchanged.
    return design;
}

// A default hint belongs to a control the user works with. A window, a menu, a label, a
// scroll bar or a container whose name happens to hold a rule's word ("FrameHost",
// "ReadingPane", "StatusBar") takes none: its hint would show over everything inside it
// that has none of its own.
bool TakesDefaultHint(const QWidget* AControl)
{
    if (AControl->isWindow() || qobject_cast<const QScrollBar*>(AControl) != nullptr)
        return false;
    // Buttons are accepted before the focus policy is looked at, since a tool bar or ribbon button
    // may well take no focus and still needs its hint.
    if (qobject_cast<const QAbstractButton*>(AControl) != nullptr
        || dynamic_cast<const velRibbon::TVelRibbonButton*>(AControl) != nullptr
        || dynamic_cast<const velRibbon::TVelRibbonBackstageAction*>(AControl) != nullptr)
        return true;
    // Plain containers and labels have Qt::NoFocus unless told otherwise, which keeps them out
    // here.
    return AControl->focusPolicy() != Qt::NoFocus;
}

// Can be called as often as wanted on the same control: a hint set by other code stays, and its
// own is replaced when the caption or the language has changed.
void ApplyDefaultHint(QWidget* AControl)
{
    // Qt's own inner parts of a control (the line edit of a spin box, a scroll area's
    // viewport) are not controls of their own.
    if (AControl->objectName().startsWith(QLatin1String("qt_")) || !TakesDefaultHint(AControl))
        return;
    // A default hint follows its control's text and the language: it is made again while
    // nobody has set another one in its place.
    const QString current = AControl->toolTip();
    // An unset property reads as an empty string. If the tool tip is "Datum auswählen" and the
    // property holds the same, the hint is a default one and may be renewed; if the tool tip is
    // anything else, other code has set it and it stays.
    if (current.isEmpty() || current == AControl->property(DefaultHintProperty).toString()) {
        // Most controls have no default hint: nothing to look up in the tables for them.
        const QString german = DefaultHintFor(AControl);
        if (german.isEmpty())
            return;
        const QString hint = QString::fromStdString(LocalizedHint(german.toStdString()));
        // Setting an unchanged tool tip would send a change event to the control on each palette
        // pass. Tool tip and property are written together; with just one of them the next call
        // would take the hint for a foreign one.
        if (!hint.isEmpty() && hint != current) {
            AControl->setToolTip(hint);
            AControl->setProperty(DefaultHintProperty, hint);
        }
    }
}

// Sets the text colour of a table and of its two headers. The headers are widgets with palettes of
// their own, so the colour has to be set on each of them too.
void ColorPimGrid(QTableView* AGrid, uint32_t AText)
{
    QPalette palette = AGrid->palette();
    palette.setColor(QPalette::Text, QColor::fromRgba(AText));
    AGrid->setPalette(palette);
    for (QHeaderView* header : { AGrid->horizontalHeader(), AGrid->verticalHeader() }) {
        if (header == nullptr)
            continue;
        header->setProperty("styleLookup", QStringLiteral("velmorapimheaderitemstyle"));
        QPalette headerPalette = header->palette();
        // Both roles are set because a header section may be drawn with either one, depending on
        // the widget style.
        headerPalette.setColor(QPalette::ButtonText, QColor::fromRgba(AText));
        headerPalette.setColor(QPalette::WindowText, QColor::fromRgba(AText));
        header->setPalette(headerPalette);
    }
}

// Colours one object and then its children. The three flags say in which area the walk is; they
// are switched on by a frame or a sidebar name and hold for everything below it, never for its
// siblings. Objects that are no widgets are visited too, because they can have children and can
// themselves be a recognised type.
void ApplyPaletteToTree(QObject* AComponent, const TPalettes& APalettes, bool APimArea, bool ACalendarArea, bool ASidebar)
{
    const TVelmoraThemePalette& M = APalettes.Main;
    const TVelmoraThemePalette& N = APalettes.Navigation;
    const bool backstage = IsInsideBackstage(AComponent);
    auto* calendarFrame = dynamic_cast<TVelCalendarFrame*>(AComponent);
    auto* contactsFrame = dynamic_cast<TVelContactsFrame*>(AComponent);
    auto* tasksFrame = dynamic_cast<TVelTasksFrame*>(AComponent);
    auto* notesFrame = dynamic_cast<TVelNotesFrame*>(AComponent);
    // A frame already counts as part of its own area, so it gets the same palette as its content.
    const bool calendarArea = ACalendarArea || calendarFrame != nullptr;
    const bool pimArea = APimArea || calendarFrame || contactsFrame || tasksFrame || notesFrame;
    const QString name = AComponent->objectName();
    bool sidebar = ASidebar;
    // The sidebars are known by object name alone. Renaming one of these four controls would give
    // it the colours of the content area.
    for (const char* sidebarName : { "CalendarSidebar", "ContactSidebar", "TaskSidebar", "NoteSidebar" })
        sidebar = sidebar || name.compare(QLatin1String(sidebarName), Qt::CaseInsensitive) == 0;
    // The narrowest area wins: sidebar, then calendar, then the other PIM frames, then the main
    // window. A list in "TaskSidebar" is also in the PIM area, but takes the navigation colours.
    const TVelmoraThemePalette& L = sidebar ? N : calendarArea ? APalettes.Calendar : pimArea ? APalettes.Pim : M;

    auto* control = qobject_cast<QWidget*>(AComponent);
    // The hints ride on the palette pass, so controls created since the last one get theirs here.
    if (control != nullptr)
        ApplyDefaultHint(control);

    // A frame needs two palettes at once, L for its content and N for its sidebar. The argument
    // order differs between the frames: tasks takes no secondary and no muted colour, and notes
    // takes no accent.
    if (calendarFrame != nullptr)
        calendarFrame->ApplyPalette(L.ContentColor, N.ContentColor, L.SecondaryColor, L.TextColor, L.MutedTextColor,
            L.ListLineColor, L.AccentColor, N.TextColor, N.MutedTextColor, N.BorderColor);
    else if (contactsFrame != nullptr)
        contactsFrame->ApplyPalette(L.ContentColor, N.ContentColor, L.SecondaryColor, L.TextColor, L.MutedTextColor,
            L.ListLineColor, L.AccentColor, N.TextColor, N.MutedTextColor, N.BorderColor);
    else if (tasksFrame != nullptr)
        tasksFrame->ApplyPalette(L.ContentColor, N.ContentColor, L.TextColor, L.ListLineColor, N.TextColor, N.BorderColor);
    else if (notesFrame != nullptr)
        notesFrame->ApplyPalette(L.ContentColor, N.ContentColor, L.SecondaryColor, L.TextColor, L.MutedTextColor,
            L.ListLineColor, N.TextColor, N.MutedTextColor, N.BorderColor);

    // Stands apart from the chain of types below, so that a table derived from QTableView gets its
    // text colour here and can still be matched there.
    if (pimArea)
        if (auto* grid = qobject_cast<QTableView*>(AComponent))
            ColorPimGrid(grid, L.TextColor);

    if (auto* dock = dynamic_cast<velDockManager::TvelDockManager*>(AComponent)) {
        // The mail window's dock manager sits in no sidebar by name, yet takes the navigation
        // colours; other dock managers follow their area.
        const TVelmoraThemePalette& D = name.compare(QLatin1String("MailDockManager"), Qt::CaseInsensitive) == 0 ? N : L;
        velDockManager::TvelDockPalette palette;
        palette.Accent = D.AccentColor;
        palette.Header = D.SecondaryColor;
        palette.Content = D.ContentColor;
        palette.Surface = D.NavigationColor;
        palette.Border = D.BorderColor;
        palette.Line = D.ListLineColor;
        palette.Text = D.TextColor;
        palette.TextMuted = D.MutedTextColor;
        palette.Selection = D.SelectedColor;
        palette.Hover = D.HoverColor;
        // Active tabs and the splitter's grip: white on the light style's deep blue, a dark
        // text on the dark style's lighter accent (white reads about 3:1 there).
        palette.AccentText = ContrastRatio(0xFFFFFFFF, D.AccentColor) >= ContrastRatio(AccentDarkText, D.AccentColor)
            ? 0xFFFFFFFF
            : AccentDarkText;
        dock->Theme().ApplyPalette(palette);
    } else if (auto* tree = dynamic_cast<TVelmoraFolderTree*>(AComponent)) {
        tree->ApplyPalette({ L.ContentColor, L.TextColor, L.MutedTextColor, L.BorderColor, L.SelectedColor, L.HoverColor,
            L.AccentColor });
    } else if (auto* navigation = dynamic_cast<TVelModuleNavigationFrame*>(AComponent)) {
        navigation->ApplyPalette(L.ContentColor, L.ListLineColor, L.SelectedColor, L.HoverColor, L.AccentColor, L.MutedTextColor);
    } else if (auto* list = dynamic_cast<TVelmoraMessageList*>(AComponent)) {
        // The message list uses the navigation palette wherever it stands, not the palette of its
        // area.
        list->ApplyPalette({ N.ContentColor, N.SecondaryColor, N.TextColor, N.MutedTextColor, N.ListLineColor, N.SelectedColor,
            N.HoverColor, N.AccentColor });
    } else if (auto* avatar = dynamic_cast<TMailSenderAvatar*>(AComponent)) {
        avatar->ApplyPalette(L.ListLineColor);
    } else if (auto* stack = dynamic_cast<TMailNotificationStack*>(AComponent)) {
        stack->ApplyPalette(L.ContentColor, L.BorderColor, L.TextColor, L.AccentColor);
    } else if (auto* recipients = dynamic_cast<TMailRecipientEdit*>(AComponent)) {
        recipients->ApplyPalette(L.FieldColor, L.TextColor, L.BorderColor, L.SelectedColor, L.TextColor);
    } else if (auto* strip = dynamic_cast<TVelmoraAttachmentStrip*>(AComponent)) {
        strip->ApplyPalette(L.SecondaryColor, L.TextColor, L.MutedTextColor, L.BorderColor, L.SelectedColor, L.HoverColor);
    } else if (auto* compact = dynamic_cast<TVelCompactCalendar*>(AComponent)) {
        // The compact calendar starts with the colours of its area; a sidebar or a dark calendar
        // area replaces both text and surface, so the pair stays readable together.
        uint32_t text = L.TextColor;
        uint32_t surface = L.ContentColor;
        if (sidebar) {
            text = N.TextColor;
            surface = N.ContentColor;
        } else if (calendarArea && Luma(L.NavigationColor) < 150) {
            // White on the navigation colour when that is dark. With the built-in palettes its
            // Luma is 69 in the dark look, below 150, and 242 in the light look (0xFFEFF3F7),
            // where the content colour stays.
            text = 0xFFFFFFFF;
            surface = L.NavigationColor;
        }
        compact->SetStyle(APalettes.CalendarStyle);
        compact->ApplyPalette(text);
        compact->SetSurfaceColor(surface);
    } else if (auto* board = dynamic_cast<TVelCalendarBoard*>(AComponent)) {
        board->SetStyle(APalettes.CalendarStyle);
        board->ApplyPalette(L.ContentColor, L.SecondaryColor, L.TextColor, L.MutedTextColor, L.ListLineColor, L.SelectedColor,
            L.HoverColor, L.AccentColor);
    } else if (auto* surface = dynamic_cast<TVelCalendarSurface*>(AComponent)) {
        surface->SetStyle(APalettes.CalendarStyle);
        surface->ApplyPalette(L.ContentColor, L.SecondaryColor, L.TextColor, L.MutedTextColor, L.ListLineColor,
            L.SelectedColor, L.HoverColor, L.AccentColor);
    } else if (auto* notes = dynamic_cast<TVelNoteBoard*>(AComponent)) {
        notes->ApplyPalette(L.ContentColor, L.SecondaryColor, L.TextColor, L.MutedTextColor, L.ListLineColor, L.SelectedColor,
            L.HoverColor, L.AccentColor);
    }

    // The backstage takes its colours from the main palette, even when it is opened over a
    // calendar or another PIM area.
    if (backstage) {
        if (auto* action = dynamic_cast<velRibbon::TVelRibbonBackstageAction*>(AComponent)) {
            action->SetTextColor(M.TextColor);
        } else if (auto* label = qobject_cast<QLabel*>(AComponent)) {
            uint32_t color = M.TextColor;
            // The accent words are asked first: a name that holds both "StatusValue" and "Info"
            // becomes accent, not muted. A label without any of these words keeps the normal text
            // colour.
            if (NameContains(name, { "CurrentVersion", "StatusValue", "ProductTitle", "ProviderTitle", "MailFormatLabel", "LinkSafetyLabel" }))
                color = M.AccentColor;
            else if (NameContains(name, { "Caption", "Hint", "Lead", "Info", "Address" }))
                color = M.MutedTextColor;
            SetLabelColor(label, color);
        } else if (control != nullptr && NameContains(name, { "Backstage" }) && NameContains(name, { "Card" })) {
            // The "#name" selector confines background and border to the card; without it the rule
            // would reach every widget inside. The three arguments are filled in by one call, so a
            // percent sign in the name is not taken for a placeholder.
            control->setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid %3}")
                                       .arg(name, QColor::fromRgba(M.FieldColor).name(QColor::HexArgb),
                                           QColor::fromRgba(M.BorderColor).name(QColor::HexArgb)));
        }
    }

    // Children come after their parent, with the flags worked out above and not those passed in.
    // The list is the live one, so an ApplyPalette called below must not add or remove children of
    // this object.
    for (QObject* child : AComponent->children())
        ApplyPaletteToTree(child, APalettes, pimArea, calendarArea, sidebar);
}

// Hands the main palette to a ribbon styler. The base style is chosen before the single colours
// are set, so that the colours are the last word.
void ApplyStylerAssignments(velRibbon::TVelRibbonStyler& AStyler, const TVelmoraThemePalette& M, bool ADark)
{
    using C = velRibbon::TVelRibbonStyleColors;
    using S = velRibbon::TVelRibbonStylePalette;
    if (ADark) {
        AStyler.SetStyle(velRibbon::vrsStyle2026Black);
        AStyler.SetStyle(velRibbon::vrsCustom);
        AStyler.SetFaceColor(M.SecondaryColor);
        AStyler.SetColor(&C::ButtonColor, M.SecondaryColor);
    } else {
        AStyler.SetStyle(velRibbon::vrsStyle2026White);
        AStyler.SetFaceColor(0);
    }
    AStyler.SetColor(&C::ButtonHotColor, M.HoverColor);
    AStyler.SetColor(&C::ButtonCheckedColor, M.SelectedColor);
    AStyler.SetColor(&C::ButtonPressedColor, M.BorderColor);
    AStyler.SetColor(&C::BorderColor, M.BorderColor);
    AStyler.SetColor(&C::TextColor, M.TextColor);
    AStyler.SetColor(&C::MutedTextColor, M.MutedTextColor);
    AStyler.SetColor(&C::GlyphColor, M.TextColor);
    // In the dark look the status bar uses the navigation and list line colours, in the light look
    // the secondary and border colours.
    AStyler.SetStatusBarColor(&S::StatusBarColor, ADark ? M.NavigationColor : M.SecondaryColor);
    AStyler.SetStatusBarColor(&S::StatusBarBorderColor, ADark ? M.ListLineColor : M.BorderColor);
    // These four share the header colour, so the bar and its buttons at rest merge with the
    // header; the active states below take the accent.
    for (auto field : { &C::HeaderColor, &C::QATColor, &C::QATButtonColor, &C::QATBorderColor })
        AStyler.SetColor(field, M.HeaderColor);
    for (auto field : { &C::QATButtonCheckedColor, &C::QATButtonHotColor, &C::QATButtonPressedColor, &C::ButtonAccentColor })
        AStyler.SetColor(field, M.AccentColor);
    AStyler.SetColor(&C::QATButtonAccentColor, 0xFFFFFFFF);
    AStyler.SetStatusBarColor(&S::StatusBarAccentColor, M.AccentColor);
    AStyler.SetStatusBarColor(&S::StatusBarTopBorderColor, M.AccentColor);
    AStyler.SetColor(&C::SurfaceColor, M.SecondaryColor);
}

// The windows a palette pass covers. Qt's list also holds hidden top-level widgets, so a dialog
// that is closed at the moment has the right colours when it is shown again. Popups and tool tips
// are left out.
std::vector<QWidget*> ApplicationForms()
{
    std::vector<QWidget*> forms;
    // Without an application object there are no widgets to list.
    if (qApp == nullptr)
        return forms;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop)
            forms.push_back(widget);
    }
    return forms;
}

// An answer of the portal is a variant, in older portals a variant inside a variant.
QVariant Unwrap(QVariant AValue)
{
    // Peels off one layer per round and stops at the first plain value: a variant in a variant
    // around 1 takes two rounds and yields 1. The limit of four rounds bounds the work for an
    // answer nested more deeply.
    for (int depth = 0; depth < 4; ++depth) {
        if (AValue.canConvert<QDBusVariant>() && AValue.userType() == qMetaTypeId<QDBusVariant>())
            AValue = qvariant_cast<QDBusVariant>(AValue).variant();
        else if (AValue.userType() == qMetaTypeId<QDBusArgument>()) {
            // A value still in its wire form has to be read through the stream operator before its
            // content can be used.
            QDBusVariant inner;
            qvariant_cast<QDBusArgument>(AValue) >> inner;
            AValue = inner.variant();
        } else
            break;
    }
    return AValue;
}

}

// The WCAG contrast ratio of two colours, from 1 for equal ones to 21 for black and white: (1 +
// 0.05) / (0 + 0.05) = 21. The order of the two does not matter, and alpha is ignored.
double ContrastRatio(uint32_t AFirst, uint32_t ASecond)
{
    const auto luminance = [](uint32_t AColor) {
        // Turns one sRGB channel into linear light. The mask keeps the lowest eight bits, so the
        // caller just shifts the wanted channel down.
        const auto channel = [](uint32_t AValue) {
            const double c = static_cast<double>(AValue & 0xFF) / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(AColor >> 16) + 0.7152 * channel(AColor >> 8) + 0.0722 * channel(AColor);
    };
    const double a = luminance(AFirst), b = luminance(ASecond);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The widget colours for the case that no style resource is loaded. They come from the main
// palette, so plain Qt widgets match the views that get their colours from the tree walk.
QPalette BuiltInWidgetPalette(TVelmoraVisualStyle AStyle)
{
    const bool dark = Resolve(AStyle) == vvsDark;
    // Passes a concrete style on, so that vvsAuto is resolved once and the flag and the palette
    // cannot disagree.
    const TVelmoraThemePalette M = TVelmoraThemeController::PaletteFor(dark ? vvsDark : vvsLight);
    const auto color = [](uint32_t AColor) { return QColor::fromRgba(AColor); };
    // Light: white fields on the light grey surface; dark: the content grey on the header grey.
    const QColor window = color(dark ? M.HeaderColor : M.SecondaryColor);
    // Fusion lightens a button face towards its top: the dark face starts below the surface grey.
    const QColor button = color(dark ? M.NavigationColor : M.FieldColor);
    // This constructor derives the roles not set below, such as the light and dark edges, from the
    // button and window colours.
    QPalette palette(button, window);
    palette.setColor(QPalette::WindowText, color(M.TextColor));
    palette.setColor(QPalette::Base, color(dark ? M.ContentColor : 0xFFFFFFFF));
    palette.setColor(QPalette::AlternateBase, color(dark ? M.NavigationColor : M.FieldColor));
    palette.setColor(QPalette::Text, color(M.TextColor));
    palette.setColor(QPalette::ButtonText, color(M.TextColor));
    palette.setColor(QPalette::BrightText, color(dark ? 0xFFFFFFFF : 0xFF000000));
    palette.setColor(QPalette::PlaceholderText, color(M.MutedTextColor));
    palette.setColor(QPalette::ToolTipBase, color(dark ? M.ContentColor : 0xFFFFFFFF));
    palette.setColor(QPalette::ToolTipText, color(M.TextColor));
    palette.setColor(QPalette::Highlight, color(dark ? M.SelectedColor : M.AccentColor));
    palette.setColor(QPalette::HighlightedText, color(0xFFFFFFFF));
    // The accent blue of the dark look is too dark for links on its fields.
    palette.setColor(QPalette::Link, color(dark ? 0xFF9CCBEE : M.AccentColor));
    palette.setColor(QPalette::LinkVisited, color(dark ? 0xFFC3B1E9 : 0xFF6B3FA0));
    const QColor disabled = color(dark ? 0xFF8A939B : 0xFF9AA5B0);
    // Has to come after the general calls: setColor without a group writes the disabled group as
    // well and would overwrite the grey.
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

// Judges by the window colour in force, not by the chosen style, so it also fits colours set from
// elsewhere. 0xFF343A40 has lightness (64 + 52) / 2 = 58, below 128, and gives the light red. The
// string does not follow a later change of look; the caller has to fetch it again.
QString ErrorTextStyleSheet()
{
    const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    return dark ? QStringLiteral("color:#FFB4A9") : QStringLiteral("color:#B3261E");
}

// Reads a style name in any case and with spaces around it. Anything unknown, an empty text too,
// means light.
TVelmoraVisualStyle ParseVisualStyle(std::string_view AText)
{
    const std::string_view text = Core::Trim(AText);
    if (Core::AsciiEqualsIgnoreCase(text, "Auto") || Core::AsciiEqualsIgnoreCase(text, "System"))
        return vvsAuto;
    if (Core::AsciiEqualsIgnoreCase(text, "Dark") || Core::AsciiEqualsIgnoreCase(text, "Graphite")
        || Core::AsciiEqualsIgnoreCase(text, "OfficeDark"))
        return vvsDark;
    return vvsLight;
}

// The words written to the settings file; ParseVisualStyle reads each of the three back as the
// same style.
const char* VisualStyleText(TVelmoraVisualStyle AStyle)
{
    switch (AStyle) {
    case vvsAuto:
        return "Auto";
    case vvsDark:
        return "Dark";
    default:
        return "Light";
    }
}

// Expects a resolved style: vvsAuto would give the light resource whatever the system says.
const char* StyleResourceName(TVelmoraVisualStyle AStyle) { return AStyle == vvsDark ? "STYLE_DUNKEL" : "STYLE_HELL"; }

// Asks the desktop portal for the preferred colour scheme and blocks the calling thread for up to
// ATimeoutMs. No bus, no portal, an error, a timeout or an unexpected value all end as light, so
// the caller gets a usable style in each case.
TVelmoraVisualStyle ReadPortalVisualStyle(const QString& ABusAddress, int ATimeoutMs)
{
    // Qt keeps connections by name, and a name in use would return the existing connection. The
    // atomic counter gives each call its own name, from several threads too.
    static QAtomicInt sequence;
    const QString connectionName = QStringLiteral("velmora-appearance-%1").arg(sequence.fetchAndAddRelaxed(1));
    // An empty address means the session bus that the whole process shares; an address opens a
    // connection for this call alone.
    QDBusConnection bus = ABusAddress.isEmpty() ? QDBusConnection::sessionBus()
                                                : QDBusConnection::connectToBus(ABusAddress, connectionName);
    TVelmoraVisualStyle result = vvsLight;
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
            QStringLiteral("Read"));
        call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
        // A portal that is not running is not started: the window must not wait for it.
        call.setAutoStartService(false);
        const QDBusMessage reply = bus.call(call, QDBus::Block, ATimeoutMs);
        // color-scheme: 0 no preference, 1 prefer dark, 2 prefer light.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            // The flag tells a real 0 from a value that is no number.
            bool ok = false;
            const uint32_t scheme = Unwrap(reply.arguments().constFirst()).toUInt(&ok);
            if (ok && scheme == 1)
                result = vvsDark;
        }
    }
    // Closes just the connection opened here. The shared session bus must stay open for its other
    // users.
    if (!ABusAddress.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName);
    return result;
}

// Replaces the portal as the source of the system's look; an empty function brings the portal
// back. Nothing is recoloured by this call.
void SetSystemAppearanceSource(std::function<TVelmoraVisualStyle()> ASource) { AppearanceSource() = std::move(ASource); }

// Returns dark or light, never vvsAuto, which is what lets Resolve end with a concrete style.
TVelmoraVisualStyle SystemVisualStyle()
{
    // The source is asked anew on each call, so it can follow the system; an answer of vvsAuto
    // counts as light.
    if (AppearanceSource())
        return AppearanceSource()() == vvsDark ? vvsDark : vvsLight;
    return ReadPortalVisualStyle(QString());
}

namespace {

// The first rule whose word occurs in the name, or null. "SearchDateEdit" becomes "searchdateedit"
// and gets the "search" rule, which stands before "date". The pointer goes into the constant table
// and stays valid.
const THintRule* HintRuleForName(const QString& AName)
{
    const QString lower = AName.toLower();
    for (const THintRule& rule : HintRules)
        if (lower.contains(QLatin1String(rule.Match)))
            return &rule;
    return nullptr;
}

// The rules written for buttons; any other rule's word in a button's name ("NewAccountButton",
// "RememberPasswordCheck") says what the button is about, not what it does.
bool IsButtonRule(const THintRule& ARule)
{
    // Compares through string_view, hence by content; two char pointers would be compared by
    // address.
    for (const char* match : { "favoriteinbox", "folderexpand", "sendsurface", "savesurface" })
        if (std::string_view(ARule.Match) == match)
            return true;
    return false;
}

}

// The German text of the rule for a name, empty without a match. It knows no control, so the
// exception for buttons in DefaultHintFor does not apply here.
QString DefaultHintForName(const QString& AName)
{
    const THintRule* rule = HintRuleForName(AName);
    return rule != nullptr ? QString::fromUtf8(rule->German) : QString();
}

// Renews the hints below a widget without touching colours. The root is handled separately because
// findChildren returns its descendants but not the widget itself.
void RefreshDefaultHints(QWidget* ARoot)
{
    if (ARoot == nullptr)
        return;
    ApplyDefaultHint(ARoot);
    for (QWidget* child : ARoot->findChildren<QWidget*>())
        ApplyDefaultHint(child);
}

// Finds the German or caption text of a control's hint in three steps: the name rule, then the
// caption or the class, then the name rule once more for a button without a caption. Translation
// is left to the caller.
QString DefaultHintFor(const QWidget* AControl)
{
    if (AControl == nullptr)
        return {};
    // A button says what it does by its caption, unless a rule is written for it.
    const bool isButton = dynamic_cast<const velRibbon::TVelRibbonBackstageAction*>(AControl) != nullptr
        || dynamic_cast<const velRibbon::TVelRibbonButton*>(AControl) != nullptr
        || qobject_cast<const QAbstractButton*>(AControl) != nullptr;
    const THintRule* rule = HintRuleForName(AControl->objectName());
    // Kept apart from the text below, because a rule set aside for a button may still be needed at
    // the end.
    const QString byName = rule != nullptr ? QString::fromUtf8(rule->German) : QString();
    // "RememberPasswordCheck" matches "password", which is no button rule, so the text starts
    // empty and the caption is used. "SendSurface" as a button keeps its rule's text.
    QString text = isButton && rule != nullptr && !IsButtonRule(*rule) ? QString() : byName;
    if (text.isEmpty()) {
        if (auto* action = dynamic_cast<const velRibbon::TVelRibbonBackstageAction*>(AControl)) {
            // The heading comes before the caption, and a description is added after a dash, for
            // example "Konto – Einstellungen ändern".
            text = action->Heading().isEmpty() ? action->Caption() : action->Heading();
            if (!action->Description().isEmpty())
                text = (text + QStringLiteral(" – ") + action->Description()).trimmed();
        } else if (auto* ribbonButton = dynamic_cast<const velRibbon::TVelRibbonButton*>(AControl)) {
            text = ribbonButton->Caption();
        } else if (auto* button = qobject_cast<const QAbstractButton*>(AControl)) {
            text = button->text();
        } else if (qobject_cast<const QTimeEdit*>(AControl) != nullptr) {
            // ClassHints is read by position: 0 time, 1 date, 2 list entry, 3 text. Its rows must
            // keep this order.
            text = QString::fromUtf8(ClassHints[0].German);
        } else if (qobject_cast<const QDateEdit*>(AControl) != nullptr) {
            text = QString::fromUtf8(ClassHints[1].German);
        } else if (qobject_cast<const QComboBox*>(AControl) != nullptr) {
            text = QString::fromUtf8(ClassHints[2].German);
        } else if (qobject_cast<const QLineEdit*>(AControl) != nullptr) {
            text = QString::fromUtf8(ClassHints[3].German);
        }
    }
    // A button without a caption of its own keeps the rule's text.
    if (text.trimmed().isEmpty())
        text = byName;
    // A caption broken over two lines becomes one line: "Neue\r\nMail" gives "Neue Mail".
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return text.trimmed();
}

TVelmoraThemeController::TVelmoraThemeController(const std::string& ADataFolder)
{
    // The data root is private: missing folders are made 0700.
    Core::CreatePrivateFolders(ADataFolder);
    // The look is kept in a settings file of its own in the data folder; the file is made when a
    // style is first saved.
    FConfigFileName = (std::filesystem::path(ADataFolder) / "velmora-ui.ini").string();
    FPreferredStyle = vvsAuto;
    // Gives a concrete style from the start, so palettes can be built before a preference is
    // loaded. Without a source this waits for the portal.
    FCurrentStyle = SystemVisualStyle();
    // Kept as a function, not as a list, so each pass sees the windows that exist at that time.
    FForms = ApplicationForms;
}

// Reads the saved choice and remembers it, but changes nothing on the screen; ApplyGlobalStyle
// does that.
TVelmoraVisualStyle TVelmoraThemeController::LoadPreferredStyle()
{
    // Without a settings file both members stay as they are.
    if (!std::filesystem::exists(FConfigFileName))
        return vvsAuto;
    TIniFile ini(FConfigFileName);
    // The default applies to a missing entry. An entry with an unknown word is read as light
    // instead.
    const TVelmoraVisualStyle style = ParseVisualStyle(ini.ReadString("Appearance", "Style", "Auto"));
    FPreferredStyle = style;
    FCurrentStyle = Resolve(style);
    return style;
}

// Puts a style into force for the whole program. True means that the style resource is active,
// false that the built-in Fusion look stands in for it. The views' own colours are not touched:
// ApplyPaletteToAllForms has to follow, and it must come second because the palettes read the
// active style.
bool TVelmoraThemeController::ApplyGlobalStyle(TVelmoraVisualStyle AStyle, bool APersist)
{
    FPreferredStyle = AStyle;
    FCurrentStyle = Resolve(AStyle);
    const std::string resource = StyleResourceName(FCurrentStyle);
    bool result = false;
    std::vector<uint8_t> bytes;
    if (Core::TryReadLibraryResource(resource, bytes)) {
        // The resource is in force already, so it is not parsed and set a second time.
        if (Core::AsciiEqualsIgnoreCase(resource, LoadedStyleName())) {
            result = true;
        } else {
            try {
                std::unique_ptr<TVelStyle> style = LoadStyleFromBytes(bytes);
                if (style) {
                    // The name is recorded after the style has been set, so it does not name a
                    // style that failed to load.
                    SetActiveStyle(std::move(style));
                    LoadedStyleName() = resource;
                    result = true;
                }
            } catch (...) {
                // With the name cleared, the next call tries the resource again instead of taking
                // it for loaded.
                LoadedStyleName().clear();
                result = false;
            }
        }
    }
    // Without a style resource the widgets still follow the chosen look: Fusion with the
    // built-in colours, as a loaded style would set them.
    if (!result && qApp != nullptr) {
        // Each only where it differs from the one in force: a new style unpolishes and
        // polishes every widget of every window, the hidden dialogs among them, and a start
        // applies the same look three times (before the first window, on the main window's
        // creation and on its first show).
        const QStyle* current = QApplication::style();
        const bool newStyle = current == nullptr || current->name().compare(QLatin1String("Fusion"), Qt::CaseInsensitive) != 0;
        if (newStyle)
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        const QPalette palette = BuiltInWidgetPalette(FCurrentStyle);
        // A new widget style may bring its own palette, so after a change of style the palette is
        // set even if it compares equal.
        if (newStyle || !(QApplication::palette() == palette))
            QApplication::setPalette(palette);
    }
    // Saves what was chosen, not what it resolved to: "Auto" stays "Auto" and follows the system
    // at the next start. It is saved even when the resource could not be loaded.
    if (APersist) {
        TIniFile ini(FConfigFileName);
        ini.WriteString("Appearance", "Style", VisualStyleText(AStyle));
        ini.Commit();
    }
    return result;
}

// Built-in colours first, then the overrides of "velmorastyle". The overrides come from the active
// style whatever AStyle asks for, so the matching style should be in force.
TVelmoraThemePalette TVelmoraThemeController::PaletteFor(TVelmoraVisualStyle AStyle)
{
    TVelmoraThemePalette palette = Resolve(AStyle) == vvsDark ? MainDark : MainLight;
    ApplyStyleColors("velmorastyle", palette);
    return palette;
}

TVelmoraThemePalette TVelmoraThemeController::PimPaletteFor(TVelmoraVisualStyle AStyle)
{
    const TVelmoraVisualStyle style = Resolve(AStyle);
    // The light look starts from the main palette with its style overrides; the dark one starts
    // from PimDark, so "velmorastyle" has no effect on it. In both, "velpimstyle" is applied last.
    TVelmoraThemePalette palette = style == vvsDark ? PimDark : PaletteFor(vvsLight);
    ApplyStyleColors("velpimstyle", palette);
    return palette;
}

TVelmoraThemePalette TVelmoraThemeController::CalendarPaletteFor(TVelmoraVisualStyle AStyle)
{
    const TVelmoraVisualStyle style = Resolve(AStyle);
    TVelmoraThemePalette palette = PimPaletteFor(style);
    // Set after the overrides, so a "secondary" in "velpimstyle" does not reach the dark calendar.
    if (style == vvsDark)
        palette.SecondaryColor = CalendarDarkSecondary;
    return palette;
}

// The palette of sidebars, the message list and the mail dock; its overrides come from an object
// of their own, independent of the main palette.
TVelmoraThemePalette TVelmoraThemeController::NavigationPaletteFor(TVelmoraVisualStyle AStyle)
{
    TVelmoraThemePalette palette = Resolve(AStyle) == vvsDark ? NavigationDark : NavigationLight;
    ApplyStyleColors("velmoranavigationstyle", palette);
    return palette;
}

// Brings all windows to the current style: the ribbon parts first, then the tree walk, then what a
// window colours by itself. Call it after ApplyGlobalStyle.
void TVelmoraThemeController::ApplyPaletteToAllForms()
{
    // Built once before the loop, so all windows share one set of colours.
    const TPalettes palettes = BuildPalettes(FCurrentStyle);
    const bool dark = FCurrentStyle == vvsDark;
    // An empty function means no windows rather than an exception from calling it.
    const std::vector<QWidget*> forms = FForms ? FForms() : std::vector<QWidget*> {};
    for (QWidget* form : forms) {
        if (form == nullptr)
            continue;
        // The ribbon classes carry no meta-object of their own: found by their C++ type.
        for (QObject* component : form->findChildren<QObject*>()) {
            if (auto* styler = dynamic_cast<velRibbon::TVelRibbonStyler*>(component))
                ApplyStylerAssignments(*styler, palettes.Main, dark);
            else if (auto* ribbon = dynamic_cast<velRibbon::TVelRibbon*>(component)) {
                ribbon->SetUseStyleGlyphColors(true);
                // White, because the header takes the palette's header colour, which is a deep
                // blue or a dark grey in the built-in palettes.
                ribbon->SetHeaderTextColor(0xFFFFFFFF);
            }
        }
        // A window starts in no area; the flags are set by the frames and sidebars found on the
        // way down.
        ApplyPaletteToTree(form, palettes, false, false, false);
        // Comes after the tree walk, so the dialog's own colours are not overwritten by the
        // general ones.
        if (auto* noteDialog = dynamic_cast<TVelNoteDialog*>(form))
            noteDialog->ApplyVisualPalette();
        form->update();
    }
}

// Colours one part, for example one created after the last full pass. The area flags start as
// false and are not looked up in the parents: a control from within a calendar or a sidebar,
// passed alone, gets the main colours. Pass the frame or the sidebar itself to keep its area.
// Ribbon stylers are not handled here.
void TVelmoraThemeController::ApplyCurrentPalette(QObject* ARoot)
{
    if (ARoot == nullptr)
        return;
    ApplyPaletteToTree(ARoot, BuildPalettes(FCurrentStyle), false, false, false);
}

}
