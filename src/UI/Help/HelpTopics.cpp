/*
 * Builds the help topics from one constant table and wraps a topic as a complete HTML page. A row
 * becomes a topic only when it is asked for, in a walk over the whole table or in a search by id,
 * and both ways use the same conversion. The interface language is read at that moment, so a topic
 * already handed out keeps its old language and has to be fetched again after a switch. Titles are
 * plain text and are escaped on the way into the page, while bodies are finished markup and go in
 * unchanged.
 */
#include "UI/Help/HelpTopics.h"

#include "UI/Views/UiLocalization.h"

namespace Velmora::UI {

namespace {

// One page of the manual as pointers to string literals. The table fills the fields by position,
// so their order must match its rows: two swapped texts would still compile. A row that stops
// early compiles too and leaves its last pointers null, which must not reach the std::string
// fields of a topic.
struct THelpTopicRow {
    // Must be unique, because the search stops at the first match and a second row with the same
    // id could not be reached by it. Links inside the pages use it as well, as in help:accounts.
    const char* Id;
    // Rows of one group repeat the same key and default text, and nothing checks that they agree.
    const char* GroupKey;
    const char* GroupDefault;
    const char* TitleKey;
    // The default titles and group names are German for every interface. The table holds no
    // English ones, so other languages depend on what LocalizedText returns for the key.
    const char* TitleDefault;
    // Inserted into the page as it stands, so a literal angle bracket or ampersand in the text
    // must already be written as an entity.
    const char* Body;
    // The semicolon is the only separator and has no spaces around it, so a phrase cannot contain
    // one itself: "imap;smtp;server" holds three phrases.
    const char* Questions;
    // Used together with the English phrases below; a topic takes both from the same language.
    const char* BodyEnglish;
    const char* QuestionsEnglish;
};

// The link targets are topic ids, here accounts and shortcuts. When an id changes in the table,
// the links in this page and in its English twin must change with it.
const char* const HelpBodyStart
    = "<p>Velmora vereint E-Mail, Kalender, Kontakte, Aufgaben und Notizen in einem lokalen Programm: "
      "Ihre Daten liegen verschlüsselt auf Ihrem Rechner.</p>"
      "<h2>Schnell starten</h2>"
      "<ol><li>Richten Sie Ihr Postfach ein: Velmora erkennt Anbieter und Server meist selbst "
      "(<a href=\"help:accounts\">Konten einrichten</a>).</li>"
      "<li>Drücken Sie F9, um alle Konten zu senden und zu empfangen.</li>"
      "<li>Mit Strg+1 bis Strg+5 wechseln Sie zwischen E-Mail, Kalender, Kontakten, Aufgaben und Notizen.</li></ol>"
      "<p>Alle Tasten finden Sie unter <a href=\"help:shortcuts\">Tastenkürzel</a>.</p>";

// Strg+N and Entf appear again in HelpBodyShortcuts with wider wording, because there they apply
// to more than messages. The keys for replying and forwarding are listed only here and in the
// English twin.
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

// Links to three of the five pages in the accounts group: imap, microsoft365 and exchange. The
// menu path occurs twice in the text, so a renamed menu entry has to be changed in both places.
const char* const HelpBodyAccounts
    = "<p>Konten richten Sie unter <b>Datei &gt; Kontoeinstellungen</b> ein. Geben Sie Ihre E-Mail-Adresse ein; "
      "Velmora sucht den Anbieter und seine sicheren Server und zeigt sie Ihnen, bevor Sie sich anmelden.</p>"
      "<h2>Kontoarten</h2>"
      "<ul><li><a href=\"help:imap\">IMAP und SMTP</a>: für fast jeden E-Mail-Anbieter.</li>"
      "<li><a href=\"help:microsoft365\">Microsoft 365</a>: E-Mail, Kalender, Kontakte, Aufgaben und Notizen über Microsoft Graph.</li>"
      "<li><a href=\"help:exchange\">Exchange</a>: das Postfach Ihres Unternehmens über Exchange Web Services.</li></ul>"
      "<h2>Kennwort ändern</h2>"
      "<p>Hat sich das Kennwort eines Kontos geändert, wählen Sie das Konto unter <b>Datei &gt; Kontoeinstellungen</b>, "
      "geben das neue Kennwort ein und speichern.</p>";

// The advice to use a CalDAV/CardDAV account for calendars and contacts is also given in
// HelpBodyProviderLimits; the two should keep saying the same.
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

// The sizes are prose and are not taken from any constant: 150 MB for calendar items, 25 MB for
// tasks, 3 MB for pictures in notes. A changed limit must be entered by hand here and in the
// English twin.
const char* const HelpBodyMicrosoft365
    = "<p>Microsoft-365- und Office-365-Konten verbindet Velmora über Microsoft Graph. Sie melden sich im "
      "Browser Ihres Systems an (OAuth mit PKCE); Velmora sieht und speichert kein Kennwort.</p>"
      "<h2>Unterstützte Bereiche</h2>"
      "<p>E-Mail, Kalender, Kontakte, Aufgaben (To Do) und Notizen.</p>"
      "<h2>Grenzen von Graph</h2>"
      "<ul><li>Anlagen an Kalenderelementen bis 150 MB.</li>"
      "<li>Anlagen an Aufgaben in To Do bis 25 MB.</li>"
      "<li>Bilder in kurzen Notizen bis 3 MB.</li></ul>";

// Sign-in is described differently from the Microsoft 365 page: that one says no password is
// stored, while this one names stored credentials as one of three ways. The two paragraphs cannot
// be exchanged.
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

// The list items have their words among the phrases of the table row (s/mime, caldav, carddav,
// crm), so a new item here calls for a new phrase there.
const char* const HelpBodyProviderLimits
    = "<p>Velmora zeigt nur an, was Ihr Anbieter und die Ihnen gewährten Rechte unterstützen: Befehle, die ein "
      "Konto nicht kann, erscheinen für dieses Konto nicht.</p>"
      "<ul><li>S/MIME verwendet den eigenen Zertifikatsspeicher von Velmora.</li>"
      "<li>Kalender und Kontakte anderer Anbieter binden Sie als CalDAV/CardDAV-Konto ein.</li>"
      "<li>Velmora ist ein persönliches Programm für E-Mail und Termine und bietet keine CRM-Funktionen.</li></ul>";

// The first list is numbered because the sequence is what it tells the reader, so its items must
// not be rearranged for style. F9 is also named on the start and shortcuts pages; a changed key
// affects all three.
const char* const HelpBodySynchronization
    = "<h2>Reihenfolge</h2>"
      "<ol><li>Zuerst der gewählte Ordner und die Posteingänge.</li>"
      "<li>Dann die übrigen Ordner.</li>"
      "<li>Zuletzt Kalender, Kontakte, Aufgaben und Notizen.</li></ol>"
      "<h2>Automatisch und von Hand</h2>"
      "<p>Velmora gleicht regelmäßig von selbst ab; mit F9 starten Sie Senden und Empfangen sofort.</p>"
      "<p>Was Sie ändern, sehen Sie sofort; Velmora überträgt es danach an Ihren Anbieter.</p>";

// The number follows the sequence on the start page: 1 email, 2 calendar, 3 contacts, 4 tasks, 5
// notes. The calendar, contacts, tasks and notes pages each repeat their own number, so a new
// module order means changing all of them as well as the start page.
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

// A lone paragraph is enough for a page, since HelpTopicHtml puts the title above it as the main
// heading.
const char* const HelpBodyNotes
    = "<p>Strg+5 öffnet die Notizen. Notizen können Sie einfärben, speichern und als E-Mail versenden.</p>";

// A bare table without a heading of its own; its lines and spacing come from the style sheet in
// HelpTopicHtml. One row covers all five module keys, so it need not change when modules trade
// places.
const char* const HelpBodyShortcuts
    = "<table><tr><th>Taste</th><th>Funktion</th></tr>"
      "<tr><td>F1</td><td>sprigAI-Hilfe zum aktuellen Bereich</td></tr>"
      "<tr><td>Umschalt+F1</td><td>vollständige Hilfe</td></tr>"
      "<tr><td>F9</td><td>Senden und empfangen</td></tr>"
      "<tr><td>Strg+N</td><td>neues Element</td></tr>"
      "<tr><td>Strg+1 … Strg+5</td><td>Bereich wechseln</td></tr>"
      "<tr><td>Entf</td><td>Auswahl löschen</td></tr></table>";

// These sentences are statements to the user about what the chat, the learning model and the
// feedback keep or send. They are fixed text that nothing here ties to the behaviour, so a change
// in what is stored or sent must be carried over to this page and its English twin.
const char* const HelpBodyPrivacy
    = "<p>Der Hilfe-Chat arbeitet lokal mit den eingebauten Hilfetexten. Er sendet weder Ihre Fragen noch "
      "Inhalte Ihres Postfachs an einen Onlinedienst.</p>"
      "<p>Nur eine Antwort, die Sie mit <b>Hat geholfen</b> bestätigen, wird im verschlüsselten lokalen "
      "Lernmodell in Ihrem Profil gespeichert.</p>"
      "<p>Nur eine Rückmeldung, die Sie selbst absenden, überträgt ihren Titel, ihre Beschreibung und "
      "technische Programmdaten an den Support-Dienst des Herstellers.</p>";

// The same pages in English, for every interface language that is not German.
const char* const HelpBodyStartEnglish
    = "<p>Velmora brings email, calendar, contacts, tasks and notes together in one local program: "
      "your data is stored encrypted on your computer.</p>"
      "<h2>Quick start</h2>"
      "<ol><li>Set up your mailbox: Velmora usually finds the provider and its servers by itself "
      "(<a href=\"help:accounts\">Setting up accounts</a>).</li>"
      "<li>Press F9 to send and receive for all accounts.</li>"
      "<li>Ctrl+1 to Ctrl+5 switch between email, calendar, contacts, tasks and notes.</li></ol>"
      "<p>All keys are listed under <a href=\"help:shortcuts\">Keyboard shortcuts</a>.</p>";

// Key names are translated along with the text: Strg becomes Ctrl, Umschalt becomes Shift and Entf
// becomes Del. The combinations themselves must stay the same as in the German table.
const char* const HelpBodyMailEnglish
    = "<p>The email module has three parts: on the left the folders of your accounts, in the middle the list of "
      "messages in the chosen folder, and on the right the reading pane of the chosen message.</p>"
      "<h2>Important commands</h2>"
      "<table><tr><th>Key</th><th>Function</th></tr>"
      "<tr><td>Ctrl+N</td><td>New message</td></tr>"
      "<tr><td>Ctrl+R</td><td>Reply</td></tr>"
      "<tr><td>Ctrl+Shift+R</td><td>Reply all</td></tr>"
      "<tr><td>Ctrl+F</td><td>Forward</td></tr>"
      "<tr><td>Del</td><td>Delete</td></tr></table>";

// Only the words between the tags are translated. The link targets stay as they are, because both
// languages share one set of ids.
const char* const HelpBodyAccountsEnglish
    = "<p>You set up accounts under <b>File &gt; Account settings</b>. Enter your email address; "
      "Velmora looks up the provider and its secure servers and shows them to you before you sign in.</p>"
      "<h2>Account types</h2>"
      "<ul><li><a href=\"help:imap\">IMAP and SMTP</a>: for almost every email provider.</li>"
      "<li><a href=\"help:microsoft365\">Microsoft 365</a>: email, calendar, contacts, tasks and notes through Microsoft Graph.</li>"
      "<li><a href=\"help:exchange\">Exchange</a>: your company's mailbox through Exchange Web Services.</li></ul>"
      "<h2>Changing a password</h2>"
      "<p>When the password of an account has changed, choose the account under <b>File &gt; Account settings</b>, "
      "enter the new password and save.</p>";

// CONDSTORE, QRESYNC and IDLE are names of IMAP extensions and stay the same in every language.
const char* const HelpBodyImapEnglish
    = "<p>Velmora receives by IMAP and sends by SMTP. The servers are looked up automatically; "
      "you can also enter them by hand.</p>"
      "<h2>What works</h2>"
      "<ul><li>All folders with their flags (read, flagged, answered).</li>"
      "<li>Fast synchronisation with CONDSTORE and QRESYNC, new messages at once through IDLE.</li>"
      "<li>Sending by SMTP with HTML text and attachments.</li></ul>"
      "<h2>Limits</h2>"
      "<p>IMAP carries email only. For calendars and contacts you need an Exchange or "
      "Microsoft 365 account or a CalDAV/CardDAV account.</p>";

// Must give the same three sizes as the German page.
const char* const HelpBodyMicrosoft365English
    = "<p>Velmora connects Microsoft 365 and Office 365 accounts through Microsoft Graph. You sign in in "
      "your system's browser (OAuth with PKCE); Velmora neither sees nor stores a password.</p>"
      "<h2>Supported areas</h2>"
      "<p>Email, calendar, contacts, tasks (To Do) and notes.</p>"
      "<h2>Limits of Graph</h2>"
      "<ul><li>Attachments on calendar items up to 150 MB.</li>"
      "<li>Attachments on tasks in To Do up to 25 MB.</li>"
      "<li>Images in short notes up to 3 MB.</li></ul>";

const char* const HelpBodyExchangeEnglish
    = "<p>Velmora connects Exchange mailboxes through Exchange Web Services (EWS); Autodiscover finds "
      "the address by itself.</p>"
      "<h2>Sign-in</h2>"
      "<p>Velmora signs you in with your Kerberos ticket (integrated sign-in), with stored "
      "credentials from the system's secure keyring or with modern authentication (OAuth).</p>"
      "<h2>Supported areas</h2>"
      "<p>Email, calendar, contacts, tasks and notes, as well as shared mailboxes and calendars.</p>"
      "<h2>Rights and limits</h2>"
      "<p>In shared mailboxes, calendars and rooms you see only what the owner or "
      "your administrator has allowed you.</p>";

// Has to list the same points as the German page, since one table row carries both and a reader
// sees only one of them.
const char* const HelpBodyProviderLimitsEnglish
    = "<p>Velmora shows only what your provider and the rights granted to you support: commands an "
      "account cannot carry out do not appear for that account.</p>"
      "<ul><li>S/MIME uses Velmora's own certificate store.</li>"
      "<li>You add calendars and contacts of other providers as a CalDAV/CardDAV account.</li>"
      "<li>Velmora is a personal program for email and appointments and offers no CRM functions.</li></ul>";

// The text uses the British spelling, while the phrases in the table row carry both "synchronise"
// and "synchronize", so that either way of writing is covered.
const char* const HelpBodySynchronizationEnglish
    = "<h2>Order</h2>"
      "<ol><li>First the chosen folder and the inboxes.</li>"
      "<li>Then the other folders.</li>"
      "<li>Last calendar, contacts, tasks and notes.</li></ol>"
      "<h2>Automatic and by hand</h2>"
      "<p>Velmora synchronises regularly by itself; F9 starts sending and receiving at once.</p>"
      "<p>What you change shows at once; Velmora sends it to your provider afterwards.</p>";

// The bold words name the commands the user looks for, so they should match the English wording
// shown in the program.
const char* const HelpBodyCalendarEnglish
    = "<p>Ctrl+2 opens the calendar. You choose the view day, work week, week, month or "
      "schedule.</p>"
      "<p>With <b>New appointment</b> you enter an appointment for yourself; with <b>New meeting</b> you invite "
      "others, who receive the invitation by email.</p>";

const char* const HelpBodyContactsEnglish
    = "<p>Ctrl+3 opens the contacts. There you create contacts and contact groups.</p>"
      "<p>From a contact you write them an email or invite them to a meeting. "
      "While writing a message you choose recipients from the address book.</p>";

const char* const HelpBodyTasksEnglish
    = "<p>Ctrl+4 opens the tasks. Every task can have a due date and a priority; "
      "you tick off tasks that are done.</p>"
      "<p>The views show active, overdue and completed tasks.</p>";

const char* const HelpBodyNotesEnglish
    = "<p>Ctrl+5 opens the notes. You can colour notes, save them and send them as email.</p>";

// Ctrl+1 to Ctrl+5 must agree with the numbers given on the separate module pages.
const char* const HelpBodyShortcutsEnglish
    = "<table><tr><th>Key</th><th>Function</th></tr>"
      "<tr><td>F1</td><td>sprigAI help for the current module</td></tr>"
      "<tr><td>Shift+F1</td><td>the whole help</td></tr>"
      "<tr><td>F9</td><td>Send and receive</td></tr>"
      "<tr><td>Ctrl+N</td><td>new item</td></tr>"
      "<tr><td>Ctrl+1 … Ctrl+5</td><td>switch module</td></tr>"
      "<tr><td>Del</td><td>delete the selection</td></tr></table>";

// The bold words stand for the same confirmation as "Hat geholfen" in the German page, so both
// change when that wording does.
const char* const HelpBodyPrivacyEnglish
    = "<p>The help chat works locally with the built-in help texts. It sends neither your questions nor "
      "contents of your mailbox to an online service.</p>"
      "<p>Only an answer that you confirm with <b>That helped</b> is stored in the encrypted local "
      "learning model in your profile.</p>"
      "<p>Only feedback that you send yourself transmits its title, its description and "
      "technical program data to the maker's support service.</p>";

// The order here is the order of BuiltInHelpTopics and of the search by id. Rows of a group do not
// all stand together: the basics group has the first and the thirteenth row, setup the third and
// the last. Code that shows groups must therefore gather rows by name over the whole list and not
// start a new group at each change. A new page needs a body in each language above the table and
// then a row with all nine values.
const THelpTopicRow HelpTopicRows[] = {
    {"start", "help.group.basics", "Erste Schritte", "help.start.title", "Willkommen bei Velmora", HelpBodyStart,
        "wie fange ich an;erste schritte;velmora benutzen;übersicht;hilfe",
        HelpBodyStartEnglish, "how do i start;getting started;first steps;use velmora;overview;help"},
    {"mail", "help.group.modules", "Bereiche", "help.mail.title", "E-Mail lesen und schreiben", HelpBodyMail,
        "mail schreiben;email schreiben;nachricht lesen;antworten;weiterleiten;posteingang;senden empfangen",
        HelpBodyMailEnglish, "write an email;write a mail;read a message;reply;reply to an email;answer an email;forward;inbox;send and receive"},
    {"accounts", "help.group.setup", "Einrichtung", "help.accounts.title", "Konten einrichten", HelpBodyAccounts,
        "konto einrichten;konto hinzufügen;postfach einrichten;kontoeinstellungen;kontoart;kennwort ändern;passwort ändern",
        HelpBodyAccountsEnglish, "set up an account;add an account;set up a mailbox;account settings;account type;change my password;change the password;new password"},
    {"imap", "help.group.accounts", "Konten und Anbieter", "help.imap.title", "IMAP und SMTP", HelpBodyImap,
        "imap;smtp;server;posteingangsserver;postausgangsserver;idle",
        HelpBodyImapEnglish, "imap;smtp;server;incoming mail server;outgoing mail server;idle"},
    {"microsoft365", "help.group.accounts", "Konten und Anbieter", "help.microsoft365.title",
        "Microsoft 365 und Office 365", HelpBodyMicrosoft365, "microsoft 365;office 365;graph;outlook.com;anmeldung im browser",
        HelpBodyMicrosoft365English, "microsoft 365;office 365;graph;outlook.com;sign in in the browser"},
    {"exchange", "help.group.accounts", "Konten und Anbieter", "help.exchange.title", "Exchange und EWS", HelpBodyExchange,
        "exchange;ews;autodiscover;firmenpostfach;freigegebenes postfach",
        HelpBodyExchangeEnglish, "exchange;ews;autodiscover;company mailbox;shared mailbox"},
    {"provider-limits", "help.group.accounts", "Konten und Anbieter", "help.providerLimits.title",
        "Was Velmora anbietet – und was nicht", HelpBodyProviderLimits, "was geht nicht;grenzen;s/mime;caldav;carddav;crm",
        HelpBodyProviderLimitsEnglish, "what does not work;limits;s/mime;caldav;carddav;crm"},
    {"synchronization", "help.group.accounts", "Konten und Anbieter", "help.synchronization.title",
        "Synchronisierung und Reihenfolge", HelpBodySynchronization, "synchronisieren;abgleich;reihenfolge;f9;senden und empfangen",
        HelpBodySynchronizationEnglish, "synchronise;synchronize;sync;order;f9;send and receive"},
    {"calendar", "help.group.modules", "Bereiche", "help.calendar.title", "Kalender und Termine", HelpBodyCalendar,
        "kalender;termin anlegen;besprechung;einladung;monat woche tag",
        HelpBodyCalendarEnglish, "calendar;create an appointment;new appointment;meeting;invitation;month week day"},
    {"contacts", "help.group.modules", "Bereiche", "help.contacts.title", "Kontakte und Adressbuch", HelpBodyContacts,
        "kontakt anlegen;kontaktgruppe;adressbuch;verteiler",
        HelpBodyContactsEnglish, "create a contact;contact group;address book;distribution list"},
    {"tasks", "help.group.modules", "Bereiche", "help.tasks.title", "Aufgaben verwalten", HelpBodyTasks,
        "aufgabe anlegen;fälligkeit;erledigt;priorität;überfällig",
        HelpBodyTasksEnglish, "create a task;due date;done;priority;overdue"},
    {"notes", "help.group.modules", "Bereiche", "help.notes.title", "Notizen verwenden", HelpBodyNotes,
        "notiz anlegen;notizen speichern;farbe;notiz mailen",
        HelpBodyNotesEnglish, "create a note;save notes;colour;color;mail a note"},
    {"shortcuts", "help.group.basics", "Erste Schritte", "help.shortcuts.title", "Tastenkürzel", HelpBodyShortcuts,
        "tastenkürzel;shortcut;f1;umschalt f1;f9;strg n;bereich wechseln",
        HelpBodyShortcutsEnglish, "keyboard shortcuts;shortcut;f1;shift f1;f9;ctrl n;switch module"},
    {"privacy", "help.group.setup", "Einrichtung", "help.privacy.title", "Datenschutz der Hilfe", HelpBodyPrivacy,
        "datenschutz;was wird gespeichert;online;daten senden;lernmodell",
        HelpBodyPrivacyEnglish, "privacy;what is stored;online;send data;learning model"},
};

// A row as a topic: group and title in the current language, the page and its phrases in
// German for a German interface and in English for every other one.
TVelmoraHelpTopic HelpTopicOf(const THelpTopicRow& ARow)
{
    // Read once for the whole topic, so body and phrases cannot end up in different languages.
    const bool german = InterfaceTextsInGerman();
    // Follows the field order of TVelmoraHelpTopic and copies the texts into strings the topic
    // owns. For a French interface the row "mail" gives HelpBodyMailEnglish with "write an
    // email;…", while its title is what LocalizedText returns for help.mail.title.
    return {ARow.Id, LocalizedText(ARow.GroupKey, ARow.GroupDefault), LocalizedText(ARow.TitleKey, ARow.TitleDefault),
        german ? ARow.Body : ARow.BodyEnglish, german ? ARow.Questions : ARow.QuestionsEnglish};
}

// Compares byte by byte and folds only A to Z, so the result does not depend on the locale.
// "Provider-Limits" equals "provider-limits", but "help:mail" does not equal "mail": a caller that
// holds a link has to cut off the prefix first.
bool HelpTopicIdEquals(const std::string& A, const std::string& B)
{
    // The loop indexes B by the length of A, so unequal lengths must leave before it. This also
    // means that an empty id matches no row, as every row has a non-empty one.
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i) {
        // std::tolower would follow the C locale and is undefined for negative char values, which
        // the bytes of an umlaut can be. Here such bytes stay as they are, and 'M' becomes 77 - 65
        // + 97 = 109, which is 'm'.
        auto lower = [](char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; };
        if (lower(A[i]) != lower(B[i]))
            return false;
    }
    return true;
}

// Makes plain text fit between tags or inside a double-quoted attribute. The single quote is left
// alone, so the result does not suit a single-quoted attribute.
std::string HelpTopicEscape(const std::string& AText)
{
    std::string out;
    // Only a lower bound: an ampersand grows from one character to five, and the string then
    // enlarges itself.
    out.reserve(AText.size());
    // A single pass over the input, so an ampersand written as part of an entity is not escaped a
    // second time: "R&D" becomes "R&amp;D". Text that is already escaped must not be passed in,
    // because its ampersands would be replaced again.
    for (char c : AText) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // The bytes of a multi-byte UTF-8 character never equal one of the four ASCII cases, so
        // umlauts pass through whole.
        default: out += c;
        }
    }
    return out;
}

}

// Converts all rows anew on each call and keeps no cache, which is what lets the list follow the
// current language. Each call copies every page body, so a caller that loops should hold on to the
// result.
std::vector<TVelmoraHelpTopic> BuiltInHelpTopics()
{
    std::vector<TVelmoraHelpTopic> topics;
    // Takes the count from the table itself, so a new row needs no change here.
    topics.reserve(std::size(HelpTopicRows));
    for (const THelpTopicRow& row : HelpTopicRows)
        topics.push_back(HelpTopicOf(row));
    return topics;
}

// Walks the table from the top and writes ATopic only on a match. When it returns false, ATopic
// still holds whatever the caller had in it, so the result must be checked before the topic is
// used.
bool TryGetHelpTopic(const std::string& AId, TVelmoraHelpTopic& ATopic)
{
    for (const THelpTopicRow& row : HelpTopicRows) {
        if (HelpTopicIdEquals(row.Id, AId)) {
            // Only the matching row is converted, so no texts are looked up or copied for the rows
            // passed over.
            ATopic = HelpTopicOf(row);
            return true;
        }
    }
    return false;
}

// Gives the title its heading, which is why the bodies start with a paragraph, a second-level
// heading or a table. BodyHtml is not escaped here, so a topic built from any other text must
// bring finished markup.
std::string HelpTopicHtml(const TVelmoraHelpTopic& ATopic)
{
    // The character set is declared because the texts contain umlauts and dashes as UTF-8 bytes.
    // The style sheet is part of the page, which therefore refers to no other file. The adjacent
    // literals merge into one, and the first plus then has the escaped std::string on its right,
    // as two literals could not be added.
    return "<html><head><meta charset=\"utf-8\"><style>"
           "body{font-family:\"Tervane Sans\",Arial,sans-serif;color:#202124;background:#fff;margin:24px;line-height:1.48}"
           "h1{font-size:25px;color:#174a7e;margin:0 0 16px 0}h2{font-size:18px;color:#2b579a;margin-top:24px}"
           "p,li,td,th{font-size:14px}a{color:#0067b8;text-decoration:none}table{border-collapse:collapse}"
           "td,th{padding:7px 12px;border-bottom:1px solid #dfe3e8;text-align:left}code{background:#f1f3f5;padding:2px 4px}"
           "</style></head><body><h1>"
        + HelpTopicEscape(ATopic.Title) + "</h1>" + ATopic.BodyHtml + "</body></html>";
}

}
