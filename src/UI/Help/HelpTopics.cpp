#include "UI/Help/HelpTopics.h"

#include "UI/Views/UiLocalization.h"

namespace Velmora::UI {

namespace {

struct THelpTopicRow {
    const char* Id;
    const char* GroupKey;
    const char* GroupDefault;
    const char* TitleKey;
    const char* TitleDefault;
    const char* Body;
    const char* Questions;
};

const char* const HelpBodyStart
    = "<p>Velmora vereint E-Mail, Kalender, Kontakte, Aufgaben und Notizen in einem lokalen Programm: "
      "Ihre Daten liegen verschlüsselt auf Ihrem Rechner.</p>"
      "<h2>Schnell starten</h2>"
      "<ol><li>Richten Sie Ihr Postfach ein: Velmora erkennt Anbieter und Server meist selbst "
      "(<a href=\"help:accounts\">Konten einrichten</a>).</li>"
      "<li>Drücken Sie F9, um alle Konten zu senden und zu empfangen.</li>"
      "<li>Mit Strg+1 bis Strg+5 wechseln Sie zwischen E-Mail, Kalender, Kontakten, Aufgaben und Notizen.</li></ol>"
      "<p>Alle Tasten finden Sie unter <a href=\"help:shortcuts\">Tastenkürzel</a>.</p>";

const char* const HelpBodyMail
    = "<p>Der Bereich E-Mail hat drei Teile: links die Ordner Ihrer Konten, in der Mitte die Liste der "
      "Nachrichten des gewählten Ordners und rechts die Leseansicht der gewählten Nachricht.</p>"
      "<h2>Wichtige Befehle</h2>"
      "<table><tr><th>Taste</th><th>Funktion</th></tr>"
      "<tr><td>Strg+N</td><td>Neue Nachricht</td></tr>"
      "<tr><td>Strg+R</td><td>Antworten</td></tr>"
      "<tr><td>Strg+Umschalt+R</td><td>Allen antworten</td></tr>"
      "<tr><td>Strg+F</td><td>Weiterleiten</td></tr>"
      "<tr><td>Entf</td><td>Löschen</td></tr></table>";

const char* const HelpBodyAccounts
    = "<p>Konten richten Sie unter <b>Datei &gt; Kontoeinstellungen</b> ein. Geben Sie Ihre E-Mail-Adresse ein; "
      "Velmora sucht den Anbieter und seine sicheren Server und zeigt sie Ihnen, bevor Sie sich anmelden.</p>"
      "<h2>Kontoarten</h2>"
      "<ul><li><a href=\"help:imap\">IMAP und SMTP</a>: für fast jeden E-Mail-Anbieter.</li>"
      "<li><a href=\"help:microsoft365\">Microsoft 365</a>: E-Mail, Kalender, Kontakte, Aufgaben und Notizen über Microsoft Graph.</li>"
      "<li><a href=\"help:exchange\">Exchange</a>: das Postfach Ihres Unternehmens über Exchange Web Services.</li></ul>";

const char* const HelpBodyImap
    = "<p>Velmora empfängt über IMAP und sendet über SMTP. Die Server werden automatisch gesucht; "
      "Sie können sie auch von Hand eintragen.</p>"
      "<h2>Was funktioniert</h2>"
      "<ul><li>Alle Ordner mit ihren Markierungen (gelesen, markiert, beantwortet).</li>"
      "<li>Schneller Abgleich mit CONDSTORE und QRESYNC, neue Nachrichten sofort über IDLE.</li>"
      "<li>Senden über SMTP mit HTML-Text und Anlagen.</li></ul>"
      "<h2>Grenzen</h2>"
      "<p>IMAP überträgt nur E-Mail. Für Kalender und Kontakte brauchen Sie ein Exchange- oder "
      "Microsoft-365-Konto oder ein CalDAV/CardDAV-Konto.</p>";

const char* const HelpBodyMicrosoft365
    = "<p>Microsoft-365- und Office-365-Konten verbindet Velmora über Microsoft Graph. Sie melden sich im "
      "Browser Ihres Systems an (OAuth mit PKCE); Velmora sieht und speichert kein Kennwort.</p>"
      "<h2>Unterstützte Bereiche</h2>"
      "<p>E-Mail, Kalender, Kontakte, Aufgaben (To Do) und Notizen.</p>"
      "<h2>Grenzen von Graph</h2>"
      "<ul><li>Anlagen an Kalenderelementen bis 150 MB.</li>"
      "<li>Anlagen an Aufgaben in To Do bis 25 MB.</li>"
      "<li>Bilder in kurzen Notizen bis 3 MB.</li></ul>";

const char* const HelpBodyExchange
    = "<p>Exchange-Postfächer verbindet Velmora über Exchange Web Services (EWS); die Adresse findet "
      "Autodiscover selbst.</p>"
      "<h2>Anmeldung</h2>"
      "<p>Velmora meldet Sie mit Ihrem Kerberos-Ticket an (integrierte Anmeldung), mit gespeicherten "
      "Zugangsdaten aus dem sicheren Schlüsselbund des Systems oder mit moderner Authentifizierung (OAuth).</p>"
      "<h2>Unterstützte Bereiche</h2>"
      "<p>E-Mail, Kalender, Kontakte, Aufgaben und Notizen, dazu freigegebene Postfächer und Kalender.</p>"
      "<h2>Rechte und Grenzen</h2>"
      "<p>Bei freigegebenen Postfächern, Kalendern und Räumen sehen Sie nur, was Ihnen der Besitzer oder "
      "Ihr Administrator erlaubt hat.</p>";

const char* const HelpBodyProviderLimits
    = "<p>Velmora zeigt nur an, was Ihr Anbieter und die Ihnen gewährten Rechte unterstützen: Befehle, die ein "
      "Konto nicht kann, erscheinen für dieses Konto nicht.</p>"
      "<ul><li>S/MIME verwendet den eigenen Zertifikatsspeicher von Velmora.</li>"
      "<li>Kalender und Kontakte anderer Anbieter binden Sie als CalDAV/CardDAV-Konto ein.</li>"
      "<li>Velmora ist ein persönliches Programm für E-Mail und Termine und bietet keine CRM-Funktionen.</li></ul>";

const char* const HelpBodySynchronization
    = "<h2>Reihenfolge</h2>"
      "<ol><li>Zuerst der gewählte Ordner und die Posteingänge.</li>"
      "<li>Dann die übrigen Ordner.</li>"
      "<li>Zuletzt Kalender, Kontakte, Aufgaben und Notizen.</li></ol>"
      "<h2>Automatisch und von Hand</h2>"
      "<p>Velmora gleicht regelmäßig von selbst ab; mit F9 starten Sie Senden und Empfangen sofort.</p>"
      "<p>Was Sie ändern, sehen Sie sofort; Velmora überträgt es danach an Ihren Anbieter.</p>";

const char* const HelpBodyCalendar
    = "<p>Strg+2 öffnet den Kalender. Sie wählen die Ansicht Tag, Arbeitswoche, Woche, Monat oder "
      "Terminplan.</p>"
      "<p>Mit <b>Neuer Termin</b> tragen Sie einen Termin für sich ein; mit <b>Neue Besprechung</b> laden Sie "
      "andere ein, die die Einladung per E-Mail erhalten.</p>";

const char* const HelpBodyContacts
    = "<p>Strg+3 öffnet die Kontakte. Dort legen Sie Kontakte und Kontaktgruppen an.</p>"
      "<p>Aus einem Kontakt heraus schreiben Sie ihm eine E-Mail oder laden ihn zu einer Besprechung ein. "
      "Beim Schreiben einer Nachricht wählen Sie Empfänger aus dem Adressbuch.</p>";

const char* const HelpBodyTasks
    = "<p>Strg+4 öffnet die Aufgaben. Jede Aufgabe kann ein Fälligkeitsdatum und eine Priorität haben; "
      "erledigte Aufgaben haken Sie ab.</p>"
      "<p>Die Ansichten zeigen aktive, überfällige und erledigte Aufgaben.</p>";

const char* const HelpBodyNotes
    = "<p>Strg+5 öffnet die Notizen. Notizen können Sie einfärben, speichern und als E-Mail versenden.</p>";

const char* const HelpBodyShortcuts
    = "<table><tr><th>Taste</th><th>Funktion</th></tr>"
      "<tr><td>F1</td><td>sprigAI-Hilfe zum aktuellen Bereich</td></tr>"
      "<tr><td>Umschalt+F1</td><td>vollständige Hilfe</td></tr>"
      "<tr><td>F9</td><td>Senden und empfangen</td></tr>"
      "<tr><td>Strg+N</td><td>neues Element</td></tr>"
      "<tr><td>Strg+1 … Strg+5</td><td>Bereich wechseln</td></tr>"
      "<tr><td>Entf</td><td>Auswahl löschen</td></tr></table>";

const char* const HelpBodyPrivacy
    = "<p>Der Hilfe-Chat arbeitet lokal mit den eingebauten Hilfetexten. Er sendet weder Ihre Fragen noch "
      "Inhalte Ihres Postfachs an einen Onlinedienst.</p>"
      "<p>Nur eine Antwort, die Sie mit <b>Hat geholfen</b> bestätigen, wird im verschlüsselten lokalen "
      "Lernmodell in Ihrem Profil gespeichert.</p>"
      "<p>Nur eine Rückmeldung, die Sie selbst absenden, überträgt ihren Titel, ihre Beschreibung und "
      "technische Programmdaten an den Support-Dienst des Herstellers.</p>";

const THelpTopicRow HelpTopicRows[] = {
    {"start", "help.group.basics", "Erste Schritte", "help.start.title", "Willkommen bei Velmora", HelpBodyStart,
        "wie fange ich an;erste schritte;velmora benutzen;übersicht;hilfe"},
    {"mail", "help.group.modules", "Bereiche", "help.mail.title", "E-Mail lesen und schreiben", HelpBodyMail,
        "mail schreiben;email schreiben;nachricht lesen;antworten;weiterleiten;posteingang;senden empfangen"},
    {"accounts", "help.group.setup", "Einrichtung", "help.accounts.title", "Konten einrichten", HelpBodyAccounts,
        "konto einrichten;konto hinzufügen;postfach einrichten;kontoeinstellungen;kontoart"},
    {"imap", "help.group.accounts", "Konten und Anbieter", "help.imap.title", "IMAP und SMTP", HelpBodyImap,
        "imap;smtp;server;posteingangsserver;postausgangsserver;idle"},
    {"microsoft365", "help.group.accounts", "Konten und Anbieter", "help.microsoft365.title",
        "Microsoft 365 und Office 365", HelpBodyMicrosoft365, "microsoft 365;office 365;graph;outlook.com;anmeldung im browser"},
    {"exchange", "help.group.accounts", "Konten und Anbieter", "help.exchange.title", "Exchange und EWS", HelpBodyExchange,
        "exchange;ews;autodiscover;firmenpostfach;freigegebenes postfach"},
    {"provider-limits", "help.group.accounts", "Konten und Anbieter", "help.providerLimits.title",
        "Was Velmora anbietet – und was nicht", HelpBodyProviderLimits, "was geht nicht;grenzen;s/mime;caldav;carddav;crm"},
    {"synchronization", "help.group.accounts", "Konten und Anbieter", "help.synchronization.title",
        "Synchronisierung und Reihenfolge", HelpBodySynchronization, "synchronisieren;abgleich;reihenfolge;f9;senden und empfangen"},
    {"calendar", "help.group.modules", "Bereiche", "help.calendar.title", "Kalender und Termine", HelpBodyCalendar,
        "kalender;termin anlegen;besprechung;einladung;monat woche tag"},
    {"contacts", "help.group.modules", "Bereiche", "help.contacts.title", "Kontakte und Adressbuch", HelpBodyContacts,
        "kontakt anlegen;kontaktgruppe;adressbuch;verteiler"},
    {"tasks", "help.group.modules", "Bereiche", "help.tasks.title", "Aufgaben verwalten", HelpBodyTasks,
        "aufgabe anlegen;fälligkeit;erledigt;priorität;überfällig"},
    {"notes", "help.group.modules", "Bereiche", "help.notes.title", "Notizen verwenden", HelpBodyNotes,
        "notiz anlegen;notizen speichern;farbe;notiz mailen"},
    {"shortcuts", "help.group.basics", "Erste Schritte", "help.shortcuts.title", "Tastenkürzel", HelpBodyShortcuts,
        "tastenkürzel;shortcut;f1;umschalt f1;f9;strg n;bereich wechseln"},
    {"privacy", "help.group.setup", "Einrichtung", "help.privacy.title", "Datenschutz der Hilfe", HelpBodyPrivacy,
        "datenschutz;was wird gespeichert;online;daten senden;lernmodell"},
};

bool HelpTopicIdEquals(const std::string& A, const std::string& B)
{
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i) {
        auto lower = [](char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; };
        if (lower(A[i]) != lower(B[i]))
            return false;
    }
    return true;
}

std::string HelpTopicEscape(const std::string& AText)
{
    std::string out;
    out.reserve(AText.size());
    for (char c : AText) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}

std::vector<TVelmoraHelpTopic> BuiltInHelpTopics()
{
    std::vector<TVelmoraHelpTopic> topics;
    topics.reserve(std::size(HelpTopicRows));
    for (const THelpTopicRow& row : HelpTopicRows)
        topics.push_back({row.Id, LocalizedText(row.GroupKey, row.GroupDefault), LocalizedText(row.TitleKey, row.TitleDefault),
            row.Body, row.Questions});
    return topics;
}

bool TryGetHelpTopic(const std::string& AId, TVelmoraHelpTopic& ATopic)
{
    for (const THelpTopicRow& row : HelpTopicRows) {
        if (HelpTopicIdEquals(row.Id, AId)) {
            ATopic = {row.Id, LocalizedText(row.GroupKey, row.GroupDefault), LocalizedText(row.TitleKey, row.TitleDefault),
                row.Body, row.Questions};
            return true;
        }
    }
    return false;
}

std::string HelpTopicHtml(const TVelmoraHelpTopic& ATopic)
{
    return "<html><head><meta charset=\"utf-8\"><style>"
           "body{font-family:\"Tervane Sans\",Arial,sans-serif;color:#202124;background:#fff;margin:24px;line-height:1.48}"
           "h1{font-size:25px;color:#174a7e;margin:0 0 16px 0}h2{font-size:18px;color:#2b579a;margin-top:24px}"
           "p,li,td,th{font-size:14px}a{color:#0067b8;text-decoration:none}table{border-collapse:collapse}"
           "td,th{padding:7px 12px;border-bottom:1px solid #dfe3e8;text-align:left}code{background:#f1f3f5;padding:2px 4px}"
           "</style></head><body><h1>"
        + HelpTopicEscape(ATopic.Title) + "</h1>" + ATopic.BodyHtml + "</body></html>";
}

}
