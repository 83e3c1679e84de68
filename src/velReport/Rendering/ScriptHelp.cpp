/*
 * Supplies the German help texts for the report script, tests single entries against a search text
 * and lists names for highlighting. The entries are written out in one builder function, whose
 * result is kept in a function-local static and handed out by const reference. A search has no
 * index: the caller walks the entries and asks the match function about each. The name list is a
 * literal of its own and is not derived from the entries, so a new script member has to be added
 * in both places to appear in both.
 */
#include "velReport/Rendering/ScriptHelp.h"

#include <QtCore/QString>

#include <initializer_list>

namespace velReport {

namespace {

// Joins the lines of one example. {"a", "b"} becomes "a", CR LF, "b", and an empty list gives an
// empty string. An empty literal between two others stands for a blank line: the "" after "var
// Anzahl: Integer;" leaves two CR LF in a row.
std::string ScriptHelpLines(std::initializer_list<const char*> ALines)
{
    std::string text;
    // A flag of its own, because text.empty() cannot tell "no line yet" from "the first line was
    // empty": {"", "x"} has to give CR LF and then "x", but a test on the text would lose that
    // line break.
    bool first = true;
    for (const char* line : ALines) {
        // The separator goes in front of each line but the first, which is what keeps the end of
        // the example free of a line break.
        if (!first)
            text += "\r\n";
        text += line;
        first = false;
    }
    return text;
}

// Each entry is filled by position: kind, group, name, signature, description, example. The last
// five are strings, so two swapped texts still compile and show up only as wrong help. Entries of
// the same group stand next to each other in the list, and a new one belongs beside its group if
// that order is to hold. Kind and group are independent: "Bericht und Daten" holds an object,
// functions and a language entry.
std::vector<TvrScriptHelpEntry> VrBuildScriptHelp()
{
    // The texts contain umlauts, "µ", "€" and "…", and the search decodes them as UTF-8. The
    // literals therefore have to reach the program as UTF-8 bytes; in another execution character
    // set a search for "Schlüssel" would no longer find its entries. A {} in last place leaves the
    // example empty.
    return {
        {shkEvent, "Ereignisse", "OnBeforePrint", "procedure Name(Sender: TObject);",
            "Vor der Ausgabe eines Objekts oder Bands, bei Datenbändern je Datensatz. Sender ist das Element; Änderungen (Text, Sichtbar, Farbe, …) gelten nur für die Ausgabe, nie für den Entwurf. Im Objektinspektor unter \"Ereignisse\" eine Routine wählen oder \"(neu)\" anlegen.",
            ScriptHelpLines({"procedure FeldVorher(Sender: TObject);", "begin", "  Sender.Visible := Value('Kunden.Umsatz') <> 0;", "end;"})},
        {shkEvent, "Ereignisse", "OnAfterPrint", "procedure Name(Sender: TObject);",
            "Nach der Ausgabe eines Bands (je Datensatz). Geeignet zum Zählen und Summieren in globalen Variablen.",
            ScriptHelpLines({"var Anzahl: Integer;", "", "procedure ZeileNachher(Sender: TObject);", "begin", "  Inc(Anzahl);", "end;"})},
        {shkObject, "Elemente (Sender oder Schlüssel)", "Sender", "Sender",
            "Das Element, dessen Ereignis gerade läuft. Jedes Element ist außerdem unter seinem Schlüssel erreichbar (z. B. text_3, band_2), auch aus anderen Ereignissen heraus.",
            {}},
        {shkProperty, "Elemente (Sender oder Schlüssel)", "Name", "Sender.Name: String",
            "Schlüssel des Elements (nur lesen).",
            {}},
        {shkProperty, "Elemente (Sender oder Schlüssel)", "Visible", "Sender.Visible: Boolean",
            "Sichtbar. Ein unsichtbares Band nimmt keinen Platz ein.",
            ScriptHelpLines({"procedure ZeileVorher(Sender: TObject);", "begin", "  Sender.Visible := Trim(Value('Kunden.Ort')) <> '';", "end;"})},
        {shkProperty, "Elemente (Sender oder Schlüssel)", "Text", "Sender.Text: String",
            "Inhalt eines Textfelds; [Ausdrücke] darin werden danach noch ausgewertet.",
            {}},
        {shkProperty, "Elemente (Sender oder Schlüssel)", "Left", "Sender.Left, Top, Width, Height: Double",
            "Lage und Größe in Millimetern.",
            {}},
        {shkProperty, "Elemente (Sender oder Schlüssel)", "FontSize", "Sender.FontSize: Double; Sender.FontFamily: String",
            "Schriftgröße in Punkt und Schriftart.",
            {}},
        {shkProperty, "Elemente (Sender oder Schlüssel)", "Bold", "Sender.Bold, Italic, Underline: Boolean",
            "Schriftschnitt.",
            {}},
        {shkProperty, "Elemente (Sender oder Schlüssel)", "Color", "Sender.Color, FillColor: String",
            "Schrift- bzw. Hintergrundfarbe als '#AARRGGBB' (z. B. '#FFFF0000' für Rot) oder über RGB(r, g, b).",
            {}},
        {shkProperty, "Elemente (Sender oder Schlüssel)", "DisplayFormat", "Sender.DisplayFormat: String",
            "Anzeigeformat für Zahlen und Datumswerte (wie im Objektinspektor).",
            {}},
        {shkMethod, "Elemente (Sender oder Schlüssel)", "GetProp", "Sender.GetProp(Schlüssel): String",
            "Rohwert einer beliebigen Eigenschaft über ihren Schlüssel aus dem Objektinspektor (Tooltip am Namen).",
            {}},
        {shkMethod, "Elemente (Sender oder Schlüssel)", "SetProp", "Sender.SetProp(Schlüssel, Wert)",
            "Beliebige Eigenschaft über ihren Schlüssel setzen; Werte wie in der .vrp-Datei (Längen in µm).",
            {}},
        {shkObject, "Bericht und Daten", "Report", "Report.Title: String; Report.Page, Report.PageCount: Integer",
            "Der Bericht: Titel, aktuelle Seite und bisher erzeugte Seiten.",
            {}},
        {shkFunction, "Bericht und Daten", "Value", "Value(Ausdruck): Variant",
            "Wert eines velReport-Ausdrucks im aktuellen Datensatz, z. B. Value('Kunden.Umsatz') oder Value('SUM(Kunden.Umsatz)').",
            {}},
        {shkFunction, "Bericht und Daten", "Page", "Page: Integer",
            "Aktuelle Seitennummer.",
            {}},
        {shkFunction, "Bericht und Daten", "Line", "Line: Integer",
            "Laufende Zeile im aktuellen Datenband (ab 1).",
            {}},
        {shkFunction, "Bericht und Daten", "RGB", "RGB(r, g, b): String",
            "Farbwert aus Rot, Grün, Blau (0–255) für Color und FillColor.",
            {}},
        {shkLanguage, "Bericht und Daten", "Globale Variablen", "var Name: Typ;",
            "Variablen außerhalb von Routinen behalten ihren Wert über die ganze Ausgabe und sind in [Ausdrücken] der Textfelder lesbar, z. B. 'Anzahl: [Anzahl]'.",
            {}},
        {shkFunction, "Funktionen: Text", "Copy", "Copy(S, Index, Anzahl): String",
            "Teil eines Textes (Index ab 1).",
            {}},
        {shkFunction, "Funktionen: Text", "Pos", "Pos(Teil, S): Integer",
            "Position eines Teiltextes, 0 = nicht enthalten.",
            {}},
        {shkFunction, "Funktionen: Text", "Length", "Length(S): Integer",
            "Anzahl der Zeichen.",
            {}},
        {shkFunction, "Funktionen: Text", "Trim", "Trim(S): String",
            "Leerzeichen vorn und hinten entfernen (auch TrimLeft, TrimRight).",
            {}},
        {shkFunction, "Funktionen: Text", "UpperCase", "UpperCase(S), LowerCase(S): String",
            "In Groß- bzw. Kleinbuchstaben.",
            {}},
        {shkFunction, "Funktionen: Text", "StringReplace", "StringReplace(S, Alt, Neu[, Flags]): String",
            "Text ersetzen (auch ReplaceStr, ReplaceText).",
            {}},
        {shkFunction, "Funktionen: Text", "ContainsText", "ContainsText(S, Teil): Boolean",
            "Enthält (Groß/Klein egal); auch StartsText, EndsText.",
            {}},
        {shkFunction, "Funktionen: Text", "IntToStr", "IntToStr(Zahl): String",
            "Ganzzahl als Text; umgekehrt StrToInt, StrToIntDef(S, Vorgabe).",
            {}},
        {shkFunction, "Funktionen: Text", "FloatToStr", "FloatToStr(Zahl): String",
            "Zahl als Text; umgekehrt StrToFloat, StrToFloatDef(S, Vorgabe).",
            {}},
        {shkFunction, "Funktionen: Text", "Format", "Format(Muster, [Werte]): String",
            "Text nach Muster (%s, %d, %.2f …).",
            {}},
        {shkFunction, "Funktionen: Text", "QuotedStr", "QuotedStr(S): String",
            "Text in einfache Anführungszeichen setzen.",
            {}},
        {shkFunction, "Funktionen: Zahlen", "FormatFloat", "FormatFloat(Muster, Zahl): String",
            "Zahl formatieren, z. B. FormatFloat('#,##0.00', X).",
            {}},
        {shkFunction, "Funktionen: Zahlen", "Round", "Round(X), Trunc(X): Integer",
            "Runden bzw. abschneiden; RoundTo(X, -2) auf zwei Stellen.",
            {}},
        {shkFunction, "Funktionen: Zahlen", "Abs", "Abs(X)",
            "Betrag.",
            {}},
        {shkFunction, "Funktionen: Zahlen", "Min", "Min(A, B), Max(A, B)",
            "Kleinerer bzw. größerer Wert.",
            {}},
        {shkFunction, "Funktionen: Zahlen", "Power", "Power(Basis, Exponent), Sqrt(X), Sqr(X)",
            "Potenz, Wurzel, Quadrat.",
            {}},
        {shkFunction, "Funktionen: Zahlen", "Odd", "Odd(N): Boolean",
            "Ungerade (z. B. für jede zweite Zeile).",
            {}},
        {shkFunction, "Funktionen: Datum", "Now", "Now, Date, Time: TDateTime",
            "Jetzt, heute, aktuelle Uhrzeit.",
            {}},
        {shkFunction, "Funktionen: Datum", "FormatDateTime", "FormatDateTime(Muster, D): String",
            "Datum formatieren, z. B. 'dd.mm.yyyy'.",
            {}},
        {shkFunction, "Funktionen: Datum", "IncDay", "IncDay(D[, N]), IncMonth(D[, N]), IncYear(D[, N])",
            "Tage, Monate, Jahre addieren.",
            {}},
        {shkFunction, "Funktionen: Datum", "DaysBetween", "DaysBetween(A, B): Integer",
            "Ganze Tage zwischen zwei Daten.",
            {}},
        {shkFunction, "Funktionen: Datum", "YearOf", "YearOf(D), MonthOf(D), DayOf(D)",
            "Teile eines Datums; DayOfWeek(D) 1 = Sonntag.",
            {}},
        {shkFunction, "Funktionen: Datum", "EncodeDate", "EncodeDate(Jahr, Monat, Tag): TDateTime",
            "Datum aus Teilen; StartOfTheMonth, EndOfTheMonth.",
            {}},
        {shkFunction, "Funktionen: Datum", "DateToStr", "DateToStr(D), DateTimeToStr(D): String",
            "Datum als Text; umgekehrt StrToDate.",
            {}},
        {shkLanguage, "Sprache", "if", "if Bedingung then … else …;",
            "Bedingte Anweisung; mehrere Anweisungen in begin … end.",
            {}},
        {shkLanguage, "Sprache", "case", "case X of 1: …; 2, 3: …; else …; end;",
            "Fallunterscheidung nach einem Wert.",
            {}},
        {shkLanguage, "Sprache", "for", "for I := 1 to N do …;",
            "Zählschleife (auch downto).",
            {}},
        {shkLanguage, "Sprache", "while", "while Bedingung do …;  repeat … until Bedingung;",
            "Schleifen mit Bedingung.",
            {}},
        {shkLanguage, "Sprache", "procedure", "procedure Name(Parameter); var …; begin … end;",
            "Eigene Routine; function Name(…): Typ; liefert über Result einen Wert.",
            {}},
        {shkLanguage, "Sprache", "Kommentar", "// Zeile   { Block }   (* Block *)",
            "Kommentare.",
            {}},
        {shkExample, "Beispiele", "Negative Beträge rot", "OnBeforePrint eines Textfelds",
            "Schriftfarbe nach dem Wert des Datensatzes.",
            ScriptHelpLines({"procedure BetragVorher(Sender: TObject);", "begin", "  if Value('Kunden.Umsatz') < 0 then", "    Sender.Color := RGB(200, 0, 0)", "  else", "    Sender.Color := RGB(0, 0, 0);", "end;"})},
        {shkExample, "Beispiele", "Leere Zeilen ausblenden", "OnBeforePrint eines Datenbands",
            "Das Band erscheint nur, wenn ein Feld gefüllt ist.",
            ScriptHelpLines({"procedure ZeileVorher(Sender: TObject);", "begin", "  Sender.Visible := Trim(Value('Kunden.Ort')) <> '';", "end;"})},
        {shkExample, "Beispiele", "Jede zweite Zeile hinterlegen", "OnBeforePrint eines Textfelds im Datenband",
            "Zebrastreifen über die laufende Zeile.",
            ScriptHelpLines({"procedure FeldVorher(Sender: TObject);", "begin", "  if Odd(Line) then", "    Sender.FillColor := '#FFF0F4F8'", "  else", "    Sender.FillColor := '#00000000';", "end;"})},
        {shkExample, "Beispiele", "Zählen und im Fuß ausgeben", "OnAfterPrint des Datenbands, Textfeld \"[Anzahl]\"",
            "Eine globale Variable zählt; ein Textfeld im Reportfuß zeigt sie mit [Anzahl].",
            ScriptHelpLines({"var Anzahl: Integer;", "", "procedure ZeileNachher(Sender: TObject);", "begin", "  Inc(Anzahl);", "end;"})},
        {shkExample, "Beispiele", "Text zusammensetzen", "OnBeforePrint eines Textfelds",
            "Inhalt aus mehreren Feldern bilden.",
            ScriptHelpLines({"procedure NameVorher(Sender: TObject);", "begin", "  Sender.Text := Value('Kunden.Name') + ' (' + Value('Kunden.Ort') + ')';", "end;"})},
        {shkExample, "Beispiele", "Ab einem Schwellwert fett", "OnBeforePrint eines Textfelds",
            "Große Beträge hervorheben.",
            ScriptHelpLines({"procedure BetragVorher(Sender: TObject);", "begin", "  Sender.Bold := Value('Kunden.Umsatz') >= 10000;", "end;"})},
        {shkExample, "Beispiele", "Nicht auf der ersten Seite", "OnBeforePrint eines Seitenkopf-Objekts",
            "Ein Element erst ab Seite 2 zeigen.",
            ScriptHelpLines({"procedure KopfVorher(Sender: TObject);", "begin", "  Sender.Visible := Report.Page > 1;", "end;"})},
        {shkExample, "Beispiele", "Betrag formatieren", "OnBeforePrint eines Textfelds",
            "Zahl mit Tausenderpunkt und zwei Nachkommastellen.",
            ScriptHelpLines({"procedure BetragVorher(Sender: TObject);", "begin", "  Sender.Text := FormatFloat('#,##0.00', Value('Kunden.Umsatz')) + ' €';", "end;"})},
        {shkExample, "Beispiele", "Eigenschaft über den Schlüssel", "OnBeforePrint eines Textfelds",
            "Jede Eigenschaft aus dem Objektinspektor lässt sich über SetProp setzen.",
            ScriptHelpLines({"procedure FeldVorher(Sender: TObject);", "begin", "  if Value('Kunden.Umsatz') < 0 then", "    Sender.SetProp('align', 'right');", "end;"})},
    };
}

} // namespace

// The reference stays valid until the statics are destroyed at program exit. As the vector is
// const, pointers to single entries and positions in the list stay good for just as long, so a
// caller can keep them instead of copying the texts.
const std::vector<TvrScriptHelpEntry>& VrScriptHelpEntries()
{
    // A local static is initialised by the first call that gets here, and the language makes other
    // threads wait until that is done. A call made while other static objects are still being
    // constructed therefore finds a complete list too.
    static const std::vector<TvrScriptHelpEntry> entries = VrBuildScriptHelp();
    return entries;
}

// Returns a new vector on each call, so the caller may sort or extend its copy. The list can't be
// replaced by the names of the help entries: "Top", "Width" and "PageCount", for example, have no
// entry of their own and appear there only inside the signature of "Left" or "Report", while
// "Copy" or "if" have an entry but belong to the language and not to this list.
std::vector<std::string> VrScriptHostNames()
{
    // A flat list that does not say which object a name belongs to. "Page" is both a function and
    // a member of Report and needs to stand here just once.
    return {"Sender", "Report", "Value", "Page", "Line", "RGB", "GetProp", "SetProp", "Visible", "Text", "Left", "Top", "Width", "Height",
        "FontSize", "FontFamily", "Bold", "Italic", "Underline", "Color", "FillColor", "DisplayFormat", "Title", "PageCount"};
}

// The search text is looked for as one piece and not split into words: "Sender.Text" finds the
// entry for Text, "Sender Text" does not. Kind and example code take no part, so "FeldVorher",
// which occurs in examples alone, finds nothing.
bool VrScriptHelpMatches(const TvrScriptHelpEntry& AEntry, const std::string& ASearch)
{
    // Trimming comes before the test for empty, so a search box holding just blanks counts as
    // empty and shows the whole list. Blanks inside the search text stay and have to occur in the
    // field as typed.
    const QString search = QString::fromStdString(ASearch).trimmed();
    if (search.isEmpty())
        return true;
    // The loop runs over pointers, because an initializer list of strings would copy all four
    // texts for each entry tested. The order of the fields has no effect on the result. A text
    // field added to the entry later is searched only once it is listed here as well.
    for (const std::string* field : {&AEntry.Name, &AEntry.Signature, &AEntry.Description, &AEntry.Group}) {
        // The comparison runs on QString and not on the bytes, so that case is ignored for umlauts
        // too: "SCHLÜSSEL" finds "Schlüssel". A hit in one field is enough; "farbe" finds the
        // entry "Color" through its description.
        if (QString::fromStdString(*field).contains(search, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace velReport
