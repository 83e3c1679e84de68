// The text field: text with bracketed expressions, font, alignment, fill, border, padding
// and conditional formatting.

#include "velReport/Objects/Model.h"

#include "Core/Utf8.h"

namespace velReport {

namespace {

// Maps the text field's settings to property rows and back. GetProperties writes the rows out in
// display order, while SetProperty tries the text, then the flag table, then single keys, then the
// border and padding tables, and last the base class. The tables tie a key to a field or a border
// side, so one loop serves several properties. An accepted change ends in Changed, either directly
// or through SetText.
constexpr TvrLength VrTextMaxBorderWidth = 10000;
constexpr TvrLength VrTextMaxPadding = 100000;
constexpr double VrTextMinFontSize = 1;
constexpr double VrTextMaxFontSize = 400;

// Ties a property key to one side. The four sides have no fields of their own but share the bit
// set BorderSides.
struct TvrTextBorderKey {
    const char* Key;
    TvrBorderSide Side;
};
constexpr TvrTextBorderKey VrTextBorderKeys[] = {
    {"borderLeft", bsLeft}, {"borderTop", bsTop}, {"borderRight", bsRight}, {"borderBottom", bsBottom}};

// Caption is the short label under the group heading "Innenabstand"; MessageCaption names the
// padding in full, because an error message appears without that heading. Field points to the
// member to read or write.
struct TvrTextPaddingKey {
    const char* Key;
    const char* Caption;
    const char* MessageCaption;
    TvrLength TvrTextObject::*Field;
};
constexpr TvrTextPaddingKey VrTextPaddingKeys[] = {
    {"paddingLeft", "Links", "Innenabstand links", &TvrTextObject::PaddingLeft},
    {"paddingTop", "Oben", "Innenabstand oben", &TvrTextObject::PaddingTop},
    {"paddingRight", "Rechts", "Innenabstand rechts", &TvrTextObject::PaddingRight},
    {"paddingBottom", "Unten", "Innenabstand unten", &TvrTextObject::PaddingBottom}};

struct TvrTextBoolKey {
    const char* Key;
    const char* Caption;
    bool TvrTextObject::*Field;
};
// This table serves SetProperty only. GetProperties writes the flag rows out one by one to place
// them among other rows, so a new flag needs an entry here and a row there, with matching
// captions.
constexpr TvrTextBoolKey VrTextBoolKeys[] = {
    {"html", "HTML-Formatierung", &TvrTextObject::Html},
    {"wordWrap", "Zeilenumbruch", &TvrTextObject::WordWrap},
    {"canGrow", "Wächst mit", &TvrTextObject::CanGrow},
    {"canShrink", "Schrumpft", &TvrTextObject::CanShrink},
    {"bold", "Fett", &TvrTextObject::Bold},
    {"italic", "Kursiv", &TvrTextObject::Italic},
    {"underline", "Unterstrichen", &TvrTextObject::Underline}};

// Gives "(keine)" for 0, "1 Regel" for 1 and, for example, "3 Regeln" for 3.
std::string VrTextHighlightsDisplay(size_t ACount)
{
    if (ACount == 0)
        return "(keine)";
    if (ACount == 1)
        return "1 Regel";
    return std::to_string(ACount) + " Regeln";
}

// Lists the keys and captions of an enumeration by counting from 0 up to and including ALast. This
// needs enumerators without gaps and the last one passed as ALast. The entries are appended, so a
// caller that reuses its lists must clear them first.
template <typename T>
void VrTextEnumOptions(unsigned ALast, std::string (*AKey)(T), std::string (*ACaption)(T),
                       std::vector<std::string>& AKeys, std::vector<std::string>& ACaptions)
{
    for (unsigned i = 0; i <= ALast; ++i) {
        AKeys.push_back(AKey(static_cast<T>(i)));
        ACaptions.push_back(ACaption(static_cast<T>(i)));
    }
}

}

// Stores the text and reports the change itself, even if the new text equals the old one.
void TvrTextObject::SetText(const std::string& AText)
{
    FText = AText;
    Changed();
}

std::string TvrTextObject::DisplayText() const { return FText.empty() ? Name() : Name() + ": " + FText; }

void TvrTextObject::GetProperties(TvrPropertyList& AList) const
{
    TvrObject::GetProperties(AList);
    std::vector<std::string> keys, captions;
    AList.push_back(TvrProperty::CreateText("Text", "text", "Text", FText));
    AList.push_back(TvrProperty::CreateBool("Text", "html", "HTML-Formatierung", Html));
    AList.push_back(TvrProperty::CreateBool("Text", "wordWrap", "Zeilenumbruch", WordWrap));
    AList.push_back(TvrProperty::CreateText("Text", "displayFormat", "Anzeigeformat", DisplayFormat));
    AList.push_back(TvrProperty::CreateBool("Text", "canGrow", "Wächst mit", CanGrow));
    AList.push_back(TvrProperty::CreateBool("Text", "canShrink", "Schrumpft", CanShrink));
    // tdRightToLeft is passed as the last enumerator; a direction added after it would not be
    // offered until this argument changes.
    VrTextEnumOptions<TvrTextDirection>(tdRightToLeft, VrTextDirectionKey, VrTextDirectionCaption, keys, captions);
    AList.push_back(TvrProperty::CreateEnum("Text", "textDirection", "Textrichtung", VrTextDirectionKey(TextDirection),
                                            keys, captions));
    AList.push_back(TvrProperty::CreateText("Text", "hyperlink", "Hyperlink (PDF)", Hyperlink));
    AList.push_back(TvrProperty::CreateText("Text", "anchor", "Sprungziel", Anchor));
    AList.push_back(TvrProperty::CreateFont("Schrift", "fontFamily", "Schriftart", FontFamily));
    AList.push_back(TvrProperty::CreateNumber("Schrift", "fontSize", "Größe", FontSize, VrTextMinFontSize,
                                              VrTextMaxFontSize, "pt"));
    AList.push_back(TvrProperty::CreateBool("Schrift", "bold", "Fett", Bold));
    AList.push_back(TvrProperty::CreateBool("Schrift", "italic", "Kursiv", Italic));
    AList.push_back(TvrProperty::CreateBool("Schrift", "underline", "Unterstrichen", Underline));
    AList.push_back(TvrProperty::CreateColor("Schrift", "color", "Farbe", Color));
    // Without clearing, the alignment row would also offer the text directions still in the lists.
    // The same holds before the vertical alignment.
    keys.clear();
    captions.clear();
    VrTextEnumOptions<TvrHAlign>(haJustify, VrHAlignKey, VrHAlignCaption, keys, captions);
    AList.push_back(TvrProperty::CreateEnum("Ausrichtung", "align", "Waagerecht", VrHAlignKey(Align), keys, captions));
    keys.clear();
    captions.clear();
    VrTextEnumOptions<TvrVAlign>(vaBottom, VrVAlignKey, VrVAlignCaption, keys, captions);
    AList.push_back(TvrProperty::CreateEnum("Ausrichtung", "vAlign", "Senkrecht", VrVAlignKey(VAlign), keys, captions));
    AList.push_back(TvrProperty::CreateColor("Füllung", "fillColor", "Hintergrund", FillColor));
    // Each side becomes its own yes/no row by testing its bit, so with left and bottom set just
    // those two rows are true.
    for (const TvrTextBorderKey& border : VrTextBorderKeys)
        AList.push_back(TvrProperty::CreateBool("Rahmen", border.Key, VrBorderSideCaption(border.Side),
                                                (BorderSides & VrBorderSideBit(border.Side)) != 0));
    AList.push_back(TvrProperty::CreateColor("Rahmen", "borderColor", "Farbe", BorderColor));
    AList.push_back(TvrProperty::CreateLength("Rahmen", "borderWidth", "Stärke", BorderWidth, 0, VrTextMaxBorderWidth));
    VrLineStyleOptions(keys, captions);
    AList.push_back(TvrProperty::CreateEnum("Rahmen", "borderStyle", "Stil", VrLineStyleKey(BorderStyle), keys, captions));
    for (const TvrTextPaddingKey& padding : VrTextPaddingKeys)
        AList.push_back(TvrProperty::CreateLength("Innenabstand", padding.Key, padding.Caption, this->*padding.Field, 0,
                                                  VrTextMaxPadding));
    // The row carries the whole rule list as JSON for the dialog but shows only the number of
    // rules. SetProperty expects the same JSON back.
    AList.push_back(TvrProperty::CreateDialog("Hervorhebung", "highlights", "Bedingte Formatierung",
                                              VrHighlightsToJson(Highlights),
                                              VrTextHighlightsDisplay(Highlights.size())));
    AddEventProperties(AList);
}

// Fields are written after their value has been parsed, so a value refused with an exception
// leaves the object unchanged and unreported.
bool TvrTextObject::SetProperty(const std::string& AKey, const std::string& AValue)
{
    if (AKey == "text") {
        // SetText already calls Changed, so returning here avoids reporting the change twice.
        SetText(AValue);
        return true;
    }
    for (const TvrTextBoolKey& flag : VrTextBoolKeys)
        if (AKey == flag.Key) {
            // The pointer to member selects the flag: "bold" writes Bold. This path reports the
            // change and returns, so it does not reach the common end.
            this->*flag.Field = VrParseBool(AValue, flag.Caption);
            Changed();
            return true;
        }
    if (AKey == "displayFormat") {
        DisplayFormat = AValue;
    } else if (AKey == "textDirection") {
        // Upper and lower case are both accepted, but a text other than these two keys throws
        // instead of falling back to a default.
        if (Velmora::Core::AsciiEqualsIgnoreCase(AValue, "rtl"))
            TextDirection = tdRightToLeft;
        else if (Velmora::Core::AsciiEqualsIgnoreCase(AValue, "ltr"))
            TextDirection = tdLeftToRight;
        else
            throw EvrError("Textrichtung: unbekannter Wert \"" + AValue + "\".");
    } else if (AKey == "hyperlink") {
        Hyperlink = Velmora::Core::TrimCopy(AValue);
    } else if (AKey == "anchor") {
        Anchor = Velmora::Core::TrimCopy(AValue);
    } else if (AKey == "fontFamily") {
        std::string family = Velmora::Core::TrimCopy(AValue);
        // Checked after trimming, so a name of spaces also counts as empty. The previous font
        // stays in place.
        if (family.empty())
            throw EvrError("Schriftart: bitte eine Schrift angeben.");
        FontFamily = family;
    } else if (AKey == "fontSize") {
        double size = VrParseNumber(AValue, "Schriftgröße");
        // A size outside the range is refused, not clamped: 0.5 and 500 both throw. The message
        // spells the limits out, so it must be edited along with the constants.
        if (size < VrTextMinFontSize || size > VrTextMaxFontSize)
            throw EvrError("Schriftgröße: erlaubt sind 1 bis 400 pt.");
        FontSize = size;
    } else if (AKey == "color") {
        Color = VrParseColor(AValue, "Schriftfarbe");
    } else if (AKey == "align") {
        // Parsed into a local so that the field is untouched on failure. The initial value is no
        // fallback, because a failed parse throws.
        TvrHAlign align = haLeft;
        if (!VrTryParseHAlign(AValue, align))
            throw EvrError("Ausrichtung: unbekannter Wert \"" + AValue + "\".");
        Align = align;
    } else if (AKey == "vAlign") {
        TvrVAlign align = vaCenter;
        if (!VrTryParseVAlign(AValue, align))
            throw EvrError("Senkrechte Ausrichtung: unbekannter Wert \"" + AValue + "\".");
        VAlign = align;
    } else if (AKey == "fillColor") {
        FillColor = VrParseColor(AValue, "Hintergrund");
    } else if (AKey == "borderColor") {
        BorderColor = VrParseColor(AValue, "Rahmenfarbe");
    } else if (AKey == "borderWidth") {
        BorderWidth = VrCheckLengthRange(VrParseLength(AValue, "Rahmenstärke"), 0, VrTextMaxBorderWidth, "Rahmenstärke");
    } else if (AKey == "borderStyle") {
        BorderStyle = VrParseLineStyle(AValue, "Rahmenstil");
    } else if (AKey == "highlights") {
        // Replaces the complete rule list; rules missing from the JSON are gone afterwards.
        Highlights = VrHighlightsFromJson(AValue);
    } else {
        // Records whether a table entry matched, so that a key found in neither table can still go
        // to the base class.
        bool handled = false;
        for (const TvrTextBorderKey& border : VrTextBorderKeys)
            if (AKey == border.Key) {
                bool on = VrParseBool(AValue, "Rahmen " + VrBorderSideCaption(border.Side));
                // Only the bit of this side changes and the other three stay. The cast is there
                // because ~ can widen its operand to int.
                if (on)
                    BorderSides |= VrBorderSideBit(border.Side);
                else
                    BorderSides &= static_cast<TvrBorderSides>(~VrBorderSideBit(border.Side));
                handled = true;
                break;
            }
        for (const TvrTextPaddingKey& padding : VrTextPaddingKeys)
            if (!handled && AKey == padding.Key) {
                // The field comes from the table, so "paddingTop" writes PaddingTop, and the long
                // caption goes into both the parser and the range check.
                this->*padding.Field = VrCheckLengthRange(VrParseLength(AValue, padding.MessageCaption), 0,
                                                          VrTextMaxPadding, padding.MessageCaption);
                handled = true;
                break;
            }
        // The base class decides about the key and its result is returned directly, without the
        // call to Changed below.
        if (!handled)
            return TvrObject::SetProperty(AKey, AValue);
    }
    Changed();
    return true;
}

}
