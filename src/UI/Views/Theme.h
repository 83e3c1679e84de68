#pragma once

// The theme controller (module Velmora.UI.Theme): decides between the light and the dark
// style, loads the matching style resource ("STYLE_HELL", "STYLE_DUNKEL") from the resource
// library into the program's style, remembers the user's choice under "Appearance" /
// "Style" in "velmora-ui.ini", and colours every open window: four palettes (main, PIM,
// calendar, navigation) are built from built-in values and the active style's colour
// objects and pushed through every form to the ribbon styler, the views and frames it knows
// by class, the PIM grids, the backstage and the dock themes. On the same walk every
// control without a tooltip gets a German default one.
//
// The system appearance comes from the desktop portal's "color-scheme" setting
// (org.freedesktop.portal.Settings over the session bus), read at each call.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QObject;
class QPalette;
class QString;
class QWidget;

namespace Velmora::UI {

struct TVelCalendarStyle;

enum TVelmoraVisualStyle : uint8_t { vvsAuto, vvsLight, vvsDark };

struct TVelmoraThemePalette {
    uint32_t AccentColor = 0;
    uint32_t HeaderColor = 0;
    uint32_t ContentColor = 0;
    uint32_t FieldColor = 0;
    uint32_t NavigationColor = 0;
    uint32_t SecondaryColor = 0;
    uint32_t BorderColor = 0;
    uint32_t ListLineColor = 0;
    uint32_t TextColor = 0;
    uint32_t MutedTextColor = 0;
    uint32_t NoteColor = 0;
    uint32_t SelectedColor = 0;
    uint32_t HoverColor = 0;
    bool operator==(const TVelmoraThemePalette&) const = default;
};

// "Auto"/"System" automatic; "Dark"/"Graphite"/"OfficeDark" dark; anything else light
// (letters compared without regard to case).
TVelmoraVisualStyle ParseVisualStyle(std::string_view AText);
// "Auto", "Light", "Dark".
const char* VisualStyleText(TVelmoraVisualStyle AStyle);
// "STYLE_DUNKEL" for dark, else "STYLE_HELL".
const char* StyleResourceName(TVelmoraVisualStyle AStyle);

// The desktop's appearance: vvsDark when the portal reports "prefer dark", vvsLight for
// "prefer light", no preference and no answer. Asks the bus at ABusAddress (the session
// bus when empty) without starting a portal that is not running, and waits at most
// ATimeoutMs for it.
TVelmoraVisualStyle ReadPortalVisualStyle(const QString& ABusAddress, int ATimeoutMs = 500);
// The appearance the controller follows: the session bus's portal unless replaced (tests
// point it at a bus of their own); an empty function restores the default.
void SetSystemAppearanceSource(std::function<TVelmoraVisualStyle()> ASource);
TVelmoraVisualStyle SystemVisualStyle();

// The contrast ratio of two colours after WCAG 2 (1 for equal colours, 21 for black on
// white); the alpha channel is ignored.
double ContrastRatio(uint32_t AFirst, uint32_t ASecond);
// The widgets' palette of a style where no style resource is in force: Fusion's roles from
// the main palette, every text role readable on the background it is drawn on.
QPalette BuiltInWidgetPalette(TVelmoraVisualStyle AStyle);

// The style sheet of an error text on the widgets' surfaces: a red that reads 4.5:1 on the
// application palette's window and fields, dark on a light palette, light on a dark one.
QString ErrorTextStyleSheet();

// The default tooltip of a control by its name alone; empty when no rule matches.
QString DefaultHintForName(const QString& AName);
// The name rule, else the one of the control's class; line breaks become blanks.
QString DefaultHintFor(const QWidget* AControl);
// Gives every control below ARoot without a hint of its own its default hint in the
// current language, also anew where the default one shows (after a language change).
void RefreshDefaultHints(QWidget* ARoot);

// The calendar views' overrides from the active style's object "velcalendarstyle": each
// child of the right kind (a colour, or a font for the font sizes and families) sets its
// field, the others stay unset. Nothing is set without an active style or that object.
TVelCalendarStyle ActiveCalendarStyle();

class TVelmoraThemeController {
public:
    // Creates the data folder (with missing parents); preferred style automatic, the
    // current one the system's.
    explicit TVelmoraThemeController(const std::string& ADataFolder);

    TVelmoraVisualStyle CurrentStyle() const { return FCurrentStyle; }
    TVelmoraVisualStyle PreferredStyle() const { return FPreferredStyle; }
    const std::string& ConfigFileName() const { return FConfigFileName; }

    // The stored choice (automatic when the key is missing); a missing file gives vvsAuto
    // and changes nothing.
    TVelmoraVisualStyle LoadPreferredStyle();
    // Chooses and loads the style; true when a matching style is in force. With APersist the
    // requested style is written to the preference file whatever the result (a write that
    // fails raises EInOutError).
    bool ApplyGlobalStyle(TVelmoraVisualStyle AStyle, bool APersist);

    static TVelmoraThemePalette PaletteFor(TVelmoraVisualStyle AStyle);
    static TVelmoraThemePalette PimPaletteFor(TVelmoraVisualStyle AStyle);
    static TVelmoraThemePalette CalendarPaletteFor(TVelmoraVisualStyle AStyle);
    static TVelmoraThemePalette NavigationPaletteFor(TVelmoraVisualStyle AStyle);

    // Colours every form for the current style.
    void ApplyPaletteToAllForms();
    // Colours ARoot's tree alone (no ribbon styler pass, no repaint); nothing for none.
    void ApplyCurrentPalette(QObject* ARoot);

    // The forms ApplyPaletteToAllForms walks: the application's windows (tests replace it).
    std::function<std::vector<QWidget*>()> FForms;

private:
    std::string FConfigFileName;
    TVelmoraVisualStyle FCurrentStyle = vvsLight;
    TVelmoraVisualStyle FPreferredStyle = vvsAuto;
};

}
