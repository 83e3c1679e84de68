// The code editor over a report script for the mail print template: a breakpoint, an error
// line and a selection, in the light or the dark code palette.

#include "../GalleryScene.h"

#include "velCodingEditor/Control.h"

#include <QWidget>

#include <memory>

namespace {

// Fills a code editor with a short Pascal-like script and then puts a breakpoint, an error mark
// and a selection on it. These refer to lines by number, so the text has to be set first, and a
// line added or removed in the script moves what they hit.
const GalleryScenes::Registration codeEditorScript("codeeditor.script",
    "code editor 560 x 320 on a mail template script: breakpoint on line 4, error on line 9, a selection on line 12",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto editor = std::make_unique<velCodingEditor::TvelCodingEditor>();
        editor->ApplyPalette(AOptions.Dark ? velCodingEditor::DarkCodePalette() : velCodingEditor::LightCodePalette());
        editor->SetHostNames({"Sender", "Report", "Value", "Page", "Line", "RGB", "Visible", "Text", "Color", "titel", "betreff"});
        editor->SetText(QStringLiteral(
            "{ Mail-Druck: Betreff und Anhänge }\r\n"
            "var Anzahl: Integer;\r\n"
            "\r\n"
            "procedure TitelVorher(Sender: TObject);\r\n"
            "begin\r\n"
            "  if Trim(Value('Brimvale.Subtitle')) = '' then\r\n"
            "    Sender.Visible := False\r\n"
            "  else\r\n"
            "    Sender.Text := Value('Brimvale.Title') + ' - ' + Value('Brimvale.Subtitle')\r\n"
            "end;\r\n"
            "\r\n"
            "procedure AnhaengeVorher(Sender: TObject);\r\n"
            "begin\r\n"
            "  (* mehr als drei Anhänge\r\n"
            "     werden hervorgehoben *)\r\n"
            "  if Value('Brimvale.Anhänge') > 3 then\r\n"
            "    Sender.Color := RGB(200, 0, 0);\r\n"
            "  Inc(Anzahl);\r\n"
            "end;\r\n"
            "\r\n"
            "begin\r\n"
            "end."));
        // Lines count from 0 here: 3 is the fourth line, the head of TitelVorher.
        editor->ToggleBreakpoint(3);
        // MarkError counts from 1 instead: 9 is the assignment to Sender.Text, which ends without
        // a semicolon.
        editor->MarkError(9, QStringLiteral("';' erwartet"));
        // From 0 again: 11 is the twelfth line, and column 10 is just after "procedure ".
        editor->GoToLine(11, 10);
        // Moving the caret on to column 23 with true keeps the start at column 10, which makes the
        // selection.
        editor->Document().SetCaret(11, 23, true);
        editor->resize(AOptions.Width > 0 ? AOptions.Width : 560, AOptions.Height > 0 ? AOptions.Height : 320);
        return std::unique_ptr<QWidget>(std::move(editor));
    });

}
