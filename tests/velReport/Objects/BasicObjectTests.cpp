/*
 * Checks the text, line, rectangle and image objects mainly through their string interface:
 * GetProperties fills a list of rows, and SetProperty parses a string and stores it or throws an
 * EvrError with a German message. Rows carry a Value in storage form and a Display for the user,
 * and the tests compare both as exact strings. Small helpers turn a refusal or a row into a plain
 * string for that purpose. Objects stand alone where a name and change reports do not matter;
 * otherwise a ReportHostFake adopts them first.
 */
#include "velReport/Objects/Model.h"

#include "Core/Base64.h"

#include "ReportHostFake.h"
#include "ReportTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velReport;
using namespace velReportTest;

namespace {

class ReportBasicObjects : public ::testing::Test {
protected:
    // Displays such as "0,2 mm" and the limits in the messages need the decimal comma, so the
    // German settings are in force before each test body runs.
    void SetUp() override { VrSetNumberSettings(VrGermanNumberSettings()); }
};

// Returns the message of the EvrError raised by the action. If nothing is raised, the fixed text
// returned matches no expected message, so a missing refusal fails the comparison. Other exception
// types pass through and fail the test.
std::string ObjectRefusal(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const EvrError& e) {
        return e.what();
    }
    return "(nothing raised)";
}

// The pointer returned leads into ARows, so it holds only while that list lives unchanged. A key
// that is not there gives nullptr.
const TvrProperty* ObjectRow(const TvrPropertyList& ARows, const std::string& AKey)
{
    for (const TvrProperty& row : ARows)
        if (row.Key == AKey)
            return &row;
    return nullptr;
}

// Builds the rows anew at each call, so it shows the current state. The text is returned as a copy
// because the list ends with the function.
std::string ObjectDisplay(const TvrElement& AElement, const std::string& AKey)
{
    TvrPropertyList rows;
    AElement.GetProperties(rows);
    const TvrProperty* row = ObjectRow(rows, AKey);
    return row != nullptr ? row->Display : "(no row)";
}

// The first bytes of a PNG file: what the sniffer needs to call data PNG.
const std::string ObjectPngStart("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);

}

TEST_F(ReportBasicObjects, TextObjectRowsInTheirOrder)
{
    // key, kind, category, caption
    struct Golden {
        const char* Key;
        TvrPropertyKind Kind;
        const char* Category;
        const char* Caption;
    };
    // The order is part of what is checked: row i must match entry i. The first seven entries,
    // name to height, are the general part that the rectangle test below skips.
    const Golden golden[] = {
        {"name", pkName, "Allgemein", "Name"},
        {"type", pkReadOnly, "Allgemein", "Typ"},
        {"visible", pkBool, "Allgemein", "Sichtbar"},
        {"left", pkLength, "Position", "Links"},
        {"top", pkLength, "Position", "Oben"},
        {"width", pkLength, "Position", "Breite"},
        {"height", pkLength, "Position", "Höhe"},
        {"text", pkText, "Text", "Text"},
        {"html", pkBool, "Text", "HTML-Formatierung"},
        {"wordWrap", pkBool, "Text", "Zeilenumbruch"},
        {"displayFormat", pkText, "Text", "Anzeigeformat"},
        {"canGrow", pkBool, "Text", "Wächst mit"},
        {"canShrink", pkBool, "Text", "Schrumpft"},
        {"textDirection", pkEnum, "Text", "Textrichtung"},
        {"hyperlink", pkText, "Text", "Hyperlink (PDF)"},
        {"anchor", pkText, "Text", "Sprungziel"},
        {"fontFamily", pkFont, "Schrift", "Schriftart"},
        {"fontSize", pkNumber, "Schrift", "Größe"},
        {"bold", pkBool, "Schrift", "Fett"},
        {"italic", pkBool, "Schrift", "Kursiv"},
        {"underline", pkBool, "Schrift", "Unterstrichen"},
        {"color", pkColor, "Schrift", "Farbe"},
        {"align", pkEnum, "Ausrichtung", "Waagerecht"},
        {"vAlign", pkEnum, "Ausrichtung", "Senkrecht"},
        {"fillColor", pkColor, "Füllung", "Hintergrund"},
        {"borderLeft", pkBool, "Rahmen", "Links"},
        {"borderTop", pkBool, "Rahmen", "Oben"},
        {"borderRight", pkBool, "Rahmen", "Rechts"},
        {"borderBottom", pkBool, "Rahmen", "Unten"},
        {"borderColor", pkColor, "Rahmen", "Farbe"},
        {"borderWidth", pkLength, "Rahmen", "Stärke"},
        {"borderStyle", pkEnum, "Rahmen", "Stil"},
        {"paddingLeft", pkLength, "Innenabstand", "Links"},
        {"paddingTop", pkLength, "Innenabstand", "Oben"},
        {"paddingRight", pkLength, "Innenabstand", "Rechts"},
        {"paddingBottom", pkLength, "Innenabstand", "Unten"},
        {"highlights", pkDialog, "Hervorhebung", "Bedingte Formatierung"},
        {"onBeforePrint", pkEvent, "Ereignisse", "Vor der Ausgabe"},
    };
    TvrTextObject text;
    TvrPropertyList rows;
    text.GetProperties(rows);
    // This has to stop the test on a mismatch: the loop runs over the rows and indexes golden, so
    // a 39th row would read past the end of the array.
    ASSERT_EQ(rows.size(), 38u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Key, golden[i].Key) << i;
        EXPECT_EQ(rows[i].Kind, golden[i].Kind) << golden[i].Key;
        EXPECT_EQ(rows[i].Category, golden[i].Category) << golden[i].Key;
        EXPECT_EQ(rows[i].Caption, golden[i].Caption) << golden[i].Key;
    }
    // The defaults as the rows show them.
    EXPECT_EQ(ObjectRow(rows, "fontSize")->Display, "10 pt");
    // Value is the bare number that goes back into SetProperty, without the unit the Display adds.
    // "10 pt" itself would be refused there, as "12pt" is in the next test.
    EXPECT_EQ(ObjectRow(rows, "fontSize")->Value, "10");
    EXPECT_EQ(ObjectRow(rows, "fontSize")->MinValue, 1.0);
    EXPECT_EQ(ObjectRow(rows, "fontSize")->MaxValue, 400.0);
    // For a choice, Value is the English key and Display its German caption. Options lists the
    // keys, OptionCaptions the captions.
    EXPECT_EQ(ObjectRow(rows, "vAlign")->Value, "center");
    EXPECT_EQ(ObjectRow(rows, "vAlign")->Display, "Mitte");
    EXPECT_EQ(ObjectRow(rows, "vAlign")->Options, (std::vector<std::string>{"top", "center", "bottom"}));
    EXPECT_EQ(ObjectRow(rows, "align")->OptionCaptions.size(), 4u);
    EXPECT_EQ(ObjectRow(rows, "textDirection")->Value, "ltr");
    EXPECT_EQ(ObjectRow(rows, "textDirection")->Display, "Links nach rechts");
    EXPECT_EQ(ObjectRow(rows, "fontFamily")->Value, "Roboto");
    EXPECT_EQ(ObjectRow(rows, "wordWrap")->Value, "true");
    // Colours are #AARRGGBB, so an alpha of 00 makes the default background fully transparent.
    EXPECT_EQ(ObjectRow(rows, "fillColor")->Value, "#00FFFFFF");
    // Lengths are held in thousandths of a millimetre: the default of 200 shows as 0,2 mm, and the
    // limit of 10000 in the next line is 10 mm.
    EXPECT_EQ(ObjectRow(rows, "borderWidth")->Display, "0,2 mm");
    EXPECT_EQ(ObjectRow(rows, "borderWidth")->MaxValue, 10000.0);
    EXPECT_EQ(ObjectRow(rows, "paddingTop")->MaxValue, 100000.0);
    EXPECT_EQ(ObjectRow(rows, "borderStyle")->Display, "Durchgezogen");
    EXPECT_EQ(ObjectRow(rows, "highlights")->Value, "");
    EXPECT_EQ(ObjectRow(rows, "highlights")->Display, "(keine)");
    // The highlights are named here for a text object, while a line object has no such key.
    EXPECT_EQ(text.StoredExtKeys(), (std::vector<std::string>{"highlights"}));
    EXPECT_TRUE(TvrLineObject().StoredExtKeys().empty());
}

TEST_F(ReportBasicObjects, TextObjectSettersCheckEveryValue)
{
    TvrTextObject text;
    // Both limits belong to the range: 400 and 1 are taken here, 400.5 and 0.5 are refused below.
    EXPECT_TRUE(text.SetProperty("fontSize", "400"));
    EXPECT_EQ(text.FontSize, 400);
    EXPECT_TRUE(text.SetProperty("fontSize", "1"));
    // Blanks around a font name or a hyperlink are cut off, whereas the display format further
    // down keeps its own.
    EXPECT_TRUE(text.SetProperty("fontFamily", "  DejaVu Sans "));
    EXPECT_EQ(text.FontFamily, "DejaVu Sans");
    // Choices are matched without regard to case, and so is the "TRUE" for italic below.
    EXPECT_TRUE(text.SetProperty("textDirection", "RTL"));
    EXPECT_EQ(text.TextDirection, tdRightToLeft);
    EXPECT_TRUE(text.SetProperty("align", "Justify"));
    EXPECT_EQ(text.Align, haJustify);
    EXPECT_TRUE(text.SetProperty("hyperlink", " https://example.org/ "));
    EXPECT_EQ(text.Hyperlink, "https://example.org/");
    EXPECT_TRUE(text.SetProperty("displayFormat", " #,##0.00 "));
    EXPECT_EQ(text.DisplayFormat, " #,##0.00 ");  // taken as it is
    EXPECT_TRUE(text.SetProperty("text", "Summe: [Betrag]"));
    EXPECT_EQ(text.Text(), "Summe: [Betrag]");
    EXPECT_TRUE(text.SetProperty("paddingRight", "100000"));
    EXPECT_EQ(text.PaddingRight, 100000);
    EXPECT_TRUE(text.SetProperty("italic", "TRUE"));
    EXPECT_TRUE(text.Italic);

    struct Case {
        const char* Key;
        const char* Value;
        const char* Message;
    };
    // The refused values show what the parsers do not accept: German captions in place of keys
    // ("mitte", "oben"), a number with its unit, "1" or "ja" for a yes/no value, and valid JSON
    // that is no list. The caption in a message may be longer than the one in the row: "Senkrecht"
    // becomes "Senkrechte Ausrichtung".
    const Case cases[] = {
        {"fontSize", "400.5", "Schriftgröße: erlaubt sind 1 bis 400 pt."},
        {"fontSize", "0.5", "Schriftgröße: erlaubt sind 1 bis 400 pt."},
        {"fontSize", "12pt", "Schriftgröße: \"12pt\" ist keine gültige Zahl."},
        {"fontFamily", "   ", "Schriftart: bitte eine Schrift angeben."},
        {"textDirection", "up", "Textrichtung: unbekannter Wert \"up\"."},
        {"align", "mitte", "Ausrichtung: unbekannter Wert \"mitte\"."},
        {"vAlign", "oben", "Senkrechte Ausrichtung: unbekannter Wert \"oben\"."},
        {"color", "rot", "Schriftfarbe: \"rot\" ist keine gültige Farbe (#AARRGGBB)."},
        {"fillColor", "#12", "Hintergrund: \"#12\" ist keine gültige Farbe (#AARRGGBB)."},
        {"borderColor", "", "Rahmenfarbe: \"\" ist keine gültige Farbe (#AARRGGBB)."},
        {"borderWidth", "10001", "Rahmenstärke: erlaubt sind 0,0 mm bis 10,0 mm."},
        {"borderStyle", "wavy", "Rahmenstil: unbekannter Linienstil \"wavy\"."},
        {"borderTop", "ja", "Rahmen Oben: \"ja\" ist kein Ja/Nein-Wert."},
        {"paddingLeft", "100001", "Innenabstand links: erlaubt sind 0,0 mm bis 100,0 mm."},
        {"paddingBottom", "-1", "Innenabstand unten: erlaubt sind 0,0 mm bis 100,0 mm."},
        {"canGrow", "1", "Wächst mit: \"1\" ist kein Ja/Nein-Wert."},
        {"highlights", "{}", "Bedingte Formatierung: ungültiger Wert (JSON-Liste erwartet)."},
    };
    // All cases run against the same object, so a value stored in spite of its refusal would show
    // in the checks after the loop.
    for (const Case& c : cases)
        EXPECT_EQ(ObjectRefusal([&] { text.SetProperty(c.Key, c.Value); }), c.Message) << c.Key << " " << c.Value;
    // Nothing refused was stored.
    EXPECT_EQ(text.FontSize, 1);
    EXPECT_EQ(text.FontFamily, "DejaVu Sans");
    EXPECT_EQ(text.TextDirection, tdRightToLeft);
    // The border width was not set successfully in this test, so it still has its default of 200.
    EXPECT_EQ(text.BorderWidth, 200);
    EXPECT_EQ(text.PaddingLeft, 0);
}

TEST_F(ReportBasicObjects, BorderSidesAndHighlights)
{
    ReportHostFake report;
    TvrTextObject text;
    report.Adopt(text, "text1");
    EXPECT_TRUE(text.SetProperty("borderTop", "true"));
    EXPECT_TRUE(text.SetProperty("borderLeft", "true"));
    // The four sides share one field with a bit for each, and the order in which they are set does
    // not matter.
    EXPECT_EQ(text.BorderSides, VrBorderSideBit(bsLeft) | VrBorderSideBit(bsTop));
    EXPECT_EQ(text.GetPropertyValue("borderTop"), "true");
    // Switching a side off must clear its own bit and leave the left one standing.
    EXPECT_TRUE(text.SetProperty("borderTop", "false"));
    EXPECT_EQ(text.BorderSides, VrBorderSideBit(bsLeft));
    EXPECT_TRUE(text.SetProperty("borderWidth", "10000"));
    EXPECT_EQ(text.BorderWidth, 10000);

    // The rule given names only bold. Reading the value back writes italic and underline as false
    // too, so the stored form is complete and differs from the input.
    EXPECT_TRUE(text.SetProperty("highlights", "[{\"condition\":\"[a] > 1\",\"bold\":true}]"));
    EXPECT_EQ(ObjectDisplay(text, "highlights"), "1 Regel");
    EXPECT_EQ(text.GetPropertyValue("highlights"),
              "[{\"condition\":\"[a] > 1\",\"bold\":true,\"italic\":false,\"underline\":false}]");
    // Setting the highlights replaces the list: three rules remain, not four. It also covers the
    // plural in the display.
    EXPECT_TRUE(text.SetProperty("highlights", "[{\"condition\":\"a\"},{\"condition\":\"b\"},{\"condition\":\"c\"}]"));
    EXPECT_EQ(ObjectDisplay(text, "highlights"), "3 Regeln");
    // The empty string is accepted and clears the rules, although "{}" is refused. It is also what
    // the row shows as Value when there are no rules.
    EXPECT_TRUE(text.SetProperty("highlights", ""));
    EXPECT_TRUE(text.Highlights.empty());
    EXPECT_EQ(ObjectDisplay(text, "highlights"), "(keine)");
    // One change is reported for each successful SetProperty: borderTop twice, borderLeft,
    // borderWidth and highlights three times make 7. Reading values and rows adds none.
    EXPECT_EQ(report.ChangeCount, 7);

    // Without a text the name stands alone; the colon appears once there is something to put after
    // it.
    EXPECT_EQ(text.DisplayText(), "text1");
    text.SetText("Hallo");
    EXPECT_EQ(text.DisplayText(), "text1: Hallo");
}

TEST_F(ReportBasicObjects, LineAndRectangle)
{
    TvrLineObject line;
    EXPECT_EQ(line.TypeKey(), "line");
    EXPECT_EQ(line.TypeCaption(), "Linie");
    // The default thickness of 300 is 0.3 mm. The limit of 20000 is itself allowed, and 20001 is
    // the first value refused.
    EXPECT_EQ(line.GetPropertyValue("thickness"), "300");
    EXPECT_TRUE(line.SetProperty("thickness", "20000"));
    EXPECT_EQ(line.Thickness, 20000);
    EXPECT_EQ(ObjectRefusal([&] { line.SetProperty("thickness", "20001"); }),
              "Linienstärke: erlaubt sind 0,0 mm bis 20,0 mm.");
    // The length of this colour is right, so the refusal comes from the G, which is no hex digit.
    EXPECT_EQ(ObjectRefusal([&] { line.SetProperty("color", "#GG000000"); }),
              "Linienfarbe: \"#GG000000\" ist keine gültige Farbe (#AARRGGBB).");
    EXPECT_TRUE(line.SetProperty("style", "dashDot"));
    EXPECT_EQ(line.Style, lsDashDot);
    EXPECT_EQ(ObjectRefusal([&] { line.SetProperty("style", "x"); }), "Linienstil: unbekannter Linienstil \"x\".");
    EXPECT_EQ(ObjectDisplay(line, "style"), "Strich-Punkt");
    EXPECT_EQ(line.Thickness, 20000);

    TvrRectObject rect;
    EXPECT_EQ(rect.TypeKey(), "rect");
    EXPECT_EQ(rect.TypeCaption(), "Rechteck");
    TvrPropertyList rows;
    rect.GetProperties(rows);
    std::vector<std::string> keys;
    // Starts behind the seven general rows, name to height, so that the list holds what the
    // rectangle adds and the event row at the end. A new general row would shift this start.
    for (size_t i = 7; i < rows.size(); ++i)
        keys.push_back(rows[i].Key);
    EXPECT_EQ(keys, (std::vector<std::string>{"fillColor", "strokeColor", "strokeWidth", "strokeStyle", "cornerRadius",
                                              "onBeforePrint"}));
    EXPECT_EQ(ObjectRow(rows, "fillColor")->Caption, "Füllfarbe");
    EXPECT_TRUE(rect.SetProperty("cornerRadius", "100000"));
    EXPECT_EQ(rect.CornerRadius, 100000);
    EXPECT_EQ(ObjectRefusal([&] { rect.SetProperty("cornerRadius", "100001"); }),
              "Eckenradius: erlaubt sind 0,0 mm bis 100,0 mm.");
    // The caption matches that of the text object's border width, but the limit here is 20 mm
    // instead of 10 mm.
    EXPECT_EQ(ObjectRefusal([&] { rect.SetProperty("strokeWidth", "20001"); }),
              "Rahmenstärke: erlaubt sind 0,0 mm bis 20,0 mm.");
    EXPECT_EQ(ObjectRefusal([&] { rect.SetProperty("fillColor", "weiss"); }),
              "Füllfarbe: \"weiss\" ist keine gültige Farbe (#AARRGGBB).");
    // The eight digits are taken in order as 0xAARRGGBB, so FF is the alpha and 10, 20 and 30 are
    // red, green and blue.
    EXPECT_TRUE(rect.SetProperty("strokeColor", "#FF102030"));
    EXPECT_EQ(rect.StrokeColor, 0xFF102030u);
}

TEST_F(ReportBasicObjects, ImageDataThroughTheImageRow)
{
    ReportHostFake report;
    TvrImageObject image;
    report.Adopt(image, "image1");
    EXPECT_EQ(image.TypeCaption(), "Bild");
    EXPECT_EQ(image.DisplayText(), "image1");
    EXPECT_EQ(ObjectDisplay(image, "image"), "(kein Bild)");
    EXPECT_EQ(image.GetPropertyValue("imageMode"), "fit");

    // Just the first 16 bytes are real PNG; the zeros fill up to 1025 bytes, one more than a
    // kilobyte. The size shown is rounded up, so this gives 2 KB, and the 1024 bytes further down
    // give exactly 1 KB.
    std::string png = ObjectPngStart + std::string(1025 - ObjectPngStart.size(), '\0');
    EXPECT_TRUE(image.SetProperty("image", Velmora::Core::Base64Encode(png)));
    EXPECT_EQ(image.Data(), png);
    // The image row carries bytes and no name, so the display starts with the general word "Bild"
    // until a file name is set.
    EXPECT_EQ(image.FileName(), "");
    EXPECT_EQ(ObjectDisplay(image, "image"), "Bild, PNG, 2 KB");
    EXPECT_EQ(image.GetPropertyValue("image"), Velmora::Core::Base64Encode(png));
    EXPECT_TRUE(image.SetProperty("imageFile", "  logo.png "));
    EXPECT_EQ(image.FileName(), "logo.png");
    EXPECT_EQ(image.DisplayText(), "image1: logo.png");

    std::string kilobyte = ObjectPngStart + std::string(1024 - ObjectPngStart.size(), '\0');
    // New bytes through the row keep the file name set before, which now leads the display.
    EXPECT_TRUE(image.SetProperty("image", Velmora::Core::Base64Encode(kilobyte)));
    EXPECT_EQ(ObjectDisplay(image, "image"), "logo.png, PNG, 1 KB");

    // This text decodes as Base64 and fails afterwards, at the check of the image format. The
    // values below fail earlier, at the decoding, and get a different message.
    EXPECT_EQ(ObjectRefusal([&] { image.SetProperty("image", Velmora::Core::Base64Encode("Nur ein Text.\n")); }),
              "Unbekanntes Bildformat (erlaubt: PNG, JPEG, GIF, BMP, WebP, SVG).");
    // Each value breaks Base64 in another way: signs outside the alphabet, 7 characters where a
    // multiple of 4 is needed, a blank inside, padding followed by more data, and padding at the
    // start.
    const char* unreadable[] = {"@@@@", "iVBORw0", "iVBO Rw0K", "iVBORw0KGgo=AAAA", "=AAA"};
    for (const char* text : unreadable)
        EXPECT_EQ(ObjectRefusal([&] { image.SetProperty("image", text); }), "Bild: Daten nicht lesbar.") << text;
    EXPECT_EQ(image.Data(), kilobyte);  // refused values leave the image as it was

    EXPECT_TRUE(image.SetProperty("imageMode", "STRETCH"));
    EXPECT_EQ(image.Mode, imStretch);
    EXPECT_EQ(ObjectRefusal([&] { image.SetProperty("imageMode", "tile"); }), "Darstellung: unbekannter Wert \"tile\".");
    EXPECT_EQ(ObjectRefusal([&] { image.SetProperty("fillColor", "x"); }),
              "Hintergrund: \"x\" ist keine gültige Farbe (#AARRGGBB).");

    // An empty value removes the data but not the name: FileName stays "logo.png" while the
    // display says that there is no image.
    EXPECT_TRUE(image.SetProperty("image", ""));
    EXPECT_TRUE(image.Data().empty());
    EXPECT_EQ(ObjectDisplay(image, "image"), "(kein Bild)");
    EXPECT_EQ(image.FileName(), "logo.png");
}

TEST_F(ReportBasicObjects, ImageFilesAndCopies)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.File("bilder/2024"));
    std::string path = folder.File("bilder/2024/kopf.png");
    // 16 bytes of PNG start and 100 filler bytes make the 116 checked below.
    WriteWholeFile(path, ObjectPngStart + std::string(100, 'x'));

    TvrImageObject image;
    image.LoadFromFile(path);
    EXPECT_EQ(image.FileName(), "kopf.png");
    EXPECT_EQ(image.Data().size(), 116u);
    EXPECT_EQ(ObjectRefusal([&] { image.LoadFromFile(folder.File("fehlt.png")); }),
              "Bilddatei nicht gefunden: " + folder.File("fehlt.png"));
    // A folder exists but is no file, so it gets the same message as a missing path.
    EXPECT_EQ(ObjectRefusal([&] { image.LoadFromFile(folder.File("bilder")); }),
              "Bilddatei nicht gefunden: " + folder.File("bilder"));
    // The name ends in .png but the bytes do not match, so this shows that the format is judged by
    // content. The refused load must also leave the earlier file name in place.
    WriteWholeFile(folder.File("text.png"), "kein Bild, nur Text");
    EXPECT_EQ(ObjectRefusal([&] { image.LoadFromFile(folder.File("text.png")); }),
              "Unbekanntes Bildformat (erlaubt: PNG, JPEG, GIF, BMP, WebP, SVG).");
    EXPECT_EQ(image.FileName(), "kopf.png");

    // Bytes without a name keep the old name; LoadFromBytes with a path keeps its last part.
    image.LoadFromBytes(ObjectPngStart, "");
    EXPECT_EQ(image.FileName(), "kopf.png");
    // The path need not exist, as the bytes are passed in. It serves only to give the name.
    image.LoadFromBytes(ObjectPngStart, "/a/b/fuss.png");
    EXPECT_EQ(image.FileName(), "fuss.png");

    // The image row comes before the file name row, so a copy takes both.
    image.SetBounds(10, 20, 30, 40);
    TvrImageObject copy;
    // Copying goes through the property rows, so the bounds travel as well: the width of 30 is the
    // third argument of SetBounds.
    copy.AssignProperties(image);
    EXPECT_EQ(copy.Data(), image.Data());
    EXPECT_EQ(copy.FileName(), "fuss.png");
    EXPECT_EQ(copy.Width(), 30);
}
