#include "Languages/BuiltinLanguages.h"

// The user-interface map: from the path of a localisable form property (form or frame
// class, component name and property name joined by ".") to the message key of its
// text. A "ui." key is "ui." followed by the first 16 lower-case hexadecimal digits of
// the SHA-256 digest of the property's German design text in UTF-8, so properties with
// the same design text share one key.

namespace Velmora::Languages {

namespace {

constexpr TMessageRow UiMapRows[] = {
    { u"TVelWritingTemplateDialog.DefaultCheck.Text", u"ui.ac84b7808a1c4fa2" },
    { u"TVelAppointmentDialog.SaveButton.Caption", u"ui.9f09ecd998fc6556" },
    { u"TVelmoraFrame.SortButton.Hint", u"ui.356a2f0778ad46a5" },
    { u"TVelAddressBookDialog.SearchEdit.TextPrompt", u"ui.5642a2cd25e11bb5" },
    { u"TVelmoraMainForm.BackstageSyncButton.Heading", u"ui.bb75e9366dfad242" },
    { u"TVelmoraMainForm.BackstageSyncButton.Description", u"ui.03c5122a97ec24fa" },
    { u"TVelTasksFrame.SubjectColumn.Header", u"ui.ec93bf68500700ac" },
    { u"TVelComposeForm.Ribbon.AppButtonCaption", u"ui.e9028a569297f9f3" },
    { u"TVelComposeForm.StatusBar.LeftText", u"ui.8d4d4830b4da5aa0" },
    { u"TVelReportManagerDialog.PdfSaveDialog.Title", u"ui.7324923477c6f6a7" },
    { u"TVelComposeForm.BodyPreview.EmptyDocumentPrompt", u"ui.1cf17922636c3ec7" },
    { u"TVelReportManagerDialog.PdfSaveDialog.Filter", u"ui.086fc37a4e53a627" },
};

// The German design text of every key of the map.
constexpr TMessageRow UiDesignTexts[] = {
    { u"ui.ac84b7808a1c4fa2", u"Als Standard markieren" },
    { u"ui.9f09ecd998fc6556", u"Speichern & schließen" },
    { u"ui.356a2f0778ad46a5", u"Sortierung ändern" },
    { u"ui.5642a2cd25e11bb5", u"Kontakte durchsuchen" },
    { u"ui.bb75e9366dfad242", u"Senden und Empfangen" },
    { u"ui.03c5122a97ec24fa", u"Ruft neue Nachrichten für alle Konten ab und sendet wartende Nachrichten sofort." },
    { u"ui.ec93bf68500700ac", u"Betreff" },
    { u"ui.e9028a569297f9f3", u"Datei" },
    { u"ui.8d4d4830b4da5aa0", u"Bereit" },
    { u"ui.7324923477c6f6a7", u"Bericht als PDF speichern" },
    { u"ui.1cf17922636c3ec7", u"Schreiben Sie hier Ihre Nachricht." },
    { u"ui.086fc37a4e53a627", u"PDF-Dateien (*.pdf)|*.pdf|Alle Dateien (*.*)|*.*" },
};

}

void BuildBuiltinUiMap(TStringDictionary& dictionary)
{
    AddMessages(dictionary, UiMapRows);
}

void AddUiDesignTexts(TStringDictionary& dictionary)
{
    AddMessages(dictionary, UiDesignTexts);
}

}
