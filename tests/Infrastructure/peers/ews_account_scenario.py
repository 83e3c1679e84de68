"""One scripted Exchange account for the end-to-end runs of the EWS fake (ews_server.py).

account_scenario(ews_url) returns the fake's mailbox for anna@example.test ("Anna"):

  own mailbox   inbox (3 messages), drafts, sent items (1), deleted items, junk e-mail, the custom mail
                folder "Projekte" (2), the calendars "Kalender" (3 appointments) and "Urlaub" (1), contacts
                (2), tasks (1), notes (1), the search-folder root, "Common Views" with a navigation
                shortcut to Clara Chef's calendar
  archive       "archivemsgfolderroot" with "Posteingang" (2), "2025" (1) and the empty "Leer"
  public        "publicfoldersroot" with "Firma" and below it "Ankündigungen" (1)
  recoverable   "recoverableitemsroot" (1 message) with its deletions, versions and purges folders
  team@example.test     "Team Postfach", an autodiscover delegate with full access: standard folders
                (inbox 2 messages), the custom folder "Aufträge" (1), calendars "Kalender" (2) and
                "Team-Termine" (1), contacts (1), tasks (1), notes (1)
  empfang@example.test  "Empfang", a second shared mailbox: inbox (1), calendar (1)
  chef@example.test     "Clara Chef", a calendar-only share: default calendar (2, read-only) and a
                second calendar "Privat" (1) that a calendar-only share never reads
  bert@example.test     "Bert Berg", whose contacts (2), tasks (1) and notes (1) folders are shared

Times are relative to the current UTC day, so the appointments fall into the PIM window and the
messages into every mail window. The other mailboxes live under "mailboxes" (address: mailbox).
Every mail folder of the own, the team and the Empfang mailbox answers SyncFolderItems with no
changes; the hierarchy's first SyncFolderHierarchy answer names one change.
"""
import datetime


STANDARD_NAMES = (("inbox", "Posteingang"), ("drafts", "Entwürfe"), ("sentitems", "Gesendete Elemente"),
                  ("deleteditems", "Gelöschte Elemente"), ("junkemail", "Junk-E-Mail"))


def _iso(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


def account_scenario(ews_url):
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    today = now.replace(hour=0, minute=0, second=0)

    def message(ident, folder, subject, hours_ago, read=False):
        received = _iso(now - datetime.timedelta(hours=hours_ago))
        return {"id": ident, "folder": folder, "subject": subject, "received": received, "sent": received, "isRead": read,
                "body": "Text von " + subject, "from": ["Absender", "absender@example.test"]}

    def appointment(ident, folder, subject, day, hour=9):
        start = today + datetime.timedelta(days=day, hours=hour)
        return {"id": ident, "folder": folder, "kind": "CalendarItem", "changeKey": "ck-" + ident,
                "xml": f"<t:Subject>{subject}</t:Subject><t:Start>{_iso(start)}</t:Start>"
                       f"<t:End>{_iso(start + datetime.timedelta(hours=1))}</t:End>"}

    def contact(ident, folder, name):
        return {"id": ident, "folder": folder, "kind": "Contact", "changeKey": "ck-" + ident,
                "xml": f"<t:DisplayName>{name}</t:DisplayName>"}

    def task(ident, folder, subject):
        return {"id": ident, "folder": folder, "kind": "Task", "changeKey": "ck-" + ident, "xml": f"<t:Subject>{subject}</t:Subject>"}

    def note(ident, folder, subject):
        return {"id": ident, "folder": folder, "kind": "Message", "changeKey": "ck-" + ident,
                "xml": f"<t:ItemClass>IPM.StickyNote</t:ItemClass><t:Subject>{subject}</t:Subject>"}

    def folder(ident, parent, name, distinguished=None, kind=None, folder_class="IPF.Note", **extra):
        entry = {"id": ident, "parent": parent, "name": name, "class": folder_class}
        if distinguished:
            entry["distinguished"] = distinguished
        if kind:
            entry["kind"] = kind
        entry.update(extra)
        return entry

    def standard_tree(prefix):
        """Root, message root and the five standard mail folders of one mailbox."""
        root, top = f"AAMk{prefix}Root=", f"AAMk{prefix}Top="
        folders = [folder(root, "", "Root", "root", folder_class=""),
                   folder(top, root, "Top of Information Store", "msgfolderroot", folder_class="")]
        for name, shown in STANDARD_NAMES:
            folders.append(folder(f"AAMk{prefix}{name}=", top, shown, name))
        return folders, root, top

    def pim_folders(prefix, top):
        """The default calendar, contacts, tasks and notes folders of one mailbox."""
        return [folder(f"AAMk{prefix}Calendar=", top, "Kalender", "calendar", "CalendarFolder", "IPF.Appointment"),
                folder(f"AAMk{prefix}Contacts=", top, "Kontakte", "contacts", "ContactsFolder", "IPF.Contact"),
                folder(f"AAMk{prefix}Tasks=", top, "Aufgaben", "tasks", "TasksFolder", "IPF.Task"),
                folder(f"AAMk{prefix}Notes=", top, "Notizen", "notes", None, "IPF.StickyNote")]

    def item_changes(folders):
        """Every mail folder of a mailbox (and of its stores) answers item changes: none."""
        answer = "<m:SyncState>s1</m:SyncState><m:IncludesLastItemInRange>true</m:IncludesLastItemInRange><m:Changes/>"
        changes = {}
        for f in folders:
            for key in (f["id"], f.get("distinguished")):
                if key and f.get("class") in ("IPF.Note", ""):
                    changes[key] = {"": answer, "s1": answer}
        return changes

    def counted(folders, messages):
        """Each folder's total and unread count from its messages."""
        for f in folders:
            mine = [m for m in messages if m["folder"] == f["id"]]
            f.setdefault("total", len(mine))
            f.setdefault("unread", sum(1 for m in mine if not m.get("isRead")))
        return folders

    # ---- the own mailbox
    folders, root, top = standard_tree("Anna")
    folders += pim_folders("Anna", top) + [
        folder("AAMkAnnaProjekte=", top, "Projekte"),
        folder("AAMkAnnaUrlaub=", top, "Urlaub", None, "CalendarFolder", "IPF.Appointment"),
        folder("AAMkAnnaSearch=", root, "Suchordner", "searchfolders", folder_class=""),
        folder("AAMkAnnaCommonViews=", root, "Common Views", folder_class="",
               associated=[{"id": "AAMkShortcutChef=", "itemClass": "IPM.Microsoft.WunderBar.Link", "subject": "Clara Chef",
                            "group": "Kalender anderer Personen", "section": 3, "wlinkType": 0, "flags": 0,
                            "ownerDn": "/o=Example/ou=Exchange/cn=Recipients/cn=chef"}]),
        # The online archive, the public folders and the recoverable-items store with its parts.
        folder("AAMkArchiveRoot=", "", "Online-Archiv", "archivemsgfolderroot", folder_class=""),
        folder("AAMkArchiveInbox=", "AAMkArchiveRoot=", "Posteingang"),
        folder("AAMkArchive2025=", "AAMkArchiveInbox=", "2025"),
        folder("AAMkArchiveEmpty=", "AAMkArchiveRoot=", "Leer"),
        folder("AAMkPublicRoot=", "", "Öffentliche Ordner", "publicfoldersroot", folder_class=""),
        folder("AAMkPublicFirma=", "AAMkPublicRoot=", "Firma"),
        folder("AAMkPublicNews=", "AAMkPublicFirma=", "Ankündigungen"),
        folder("AAMkRecoverableRoot=", "", "Wiederherstellbare Elemente", "recoverableitemsroot", folder_class=""),
        folder("AAMkRecoverableDeletions=", "AAMkRecoverableRoot=", "Deletions", "recoverableitemsdeletions", folder_class=""),
        folder("AAMkRecoverableVersions=", "AAMkRecoverableRoot=", "Versions", "recoverableitemsversions", folder_class=""),
        folder("AAMkRecoverablePurges=", "AAMkRecoverableRoot=", "Purges", "recoverableitemspurges", folder_class=""),
    ]
    messages = [
        message("AAMkMsgInbox1=", "AAMkAnnainbox=", "Willkommen", 1),
        message("AAMkMsgInbox2=", "AAMkAnnainbox=", "Angebot", 2, read=True),
        message("AAMkMsgInbox3=", "AAMkAnnainbox=", "Rückfrage", 3),
        message("AAMkMsgSent1=", "AAMkAnnasentitems=", "Antwort", 4, read=True),
        message("AAMkMsgProjekte1=", "AAMkAnnaProjekte=", "Plan", 5),
        message("AAMkMsgProjekte2=", "AAMkAnnaProjekte=", "Budget", 6, read=True),
        message("AAMkMsgArchive1=", "AAMkArchiveInbox=", "Alt eins", 30, read=True),
        message("AAMkMsgArchive2=", "AAMkArchiveInbox=", "Alt zwei", 31, read=True),
        message("AAMkMsgArchive3=", "AAMkArchive2025=", "Alt drei", 32, read=True),
        message("AAMkMsgPublic1=", "AAMkPublicNews=", "Kantine", 8, read=True),
        message("AAMkMsgRecoverable1=", "AAMkRecoverableRoot=", "Gelöscht", 7, read=True),
    ]
    pim = [
        appointment("AAMkApptAnna1=", "AAMkAnnaCalendar=", "Planung", 1),
        appointment("AAMkApptAnna2=", "AAMkAnnaCalendar=", "Review", 2),
        appointment("AAMkApptAnna3=", "AAMkAnnaCalendar=", "Rückblick", -3),
        appointment("AAMkApptUrlaub1=", "AAMkAnnaUrlaub=", "Ferien", 10),
        contact("AAMkContactAnna1=", "AAMkAnnaContacts=", "Dora Dach"),
        contact("AAMkContactAnna2=", "AAMkAnnaContacts=", "Emil Eck"),
        task("AAMkTaskAnna1=", "AAMkAnnaTasks=", "Bericht schreiben"),
        note("AAMkNoteAnna1=", "AAMkAnnaNotes=", "Einkauf"),
    ]
    item_sync = item_changes(folders)
    hierarchy = ("<m:SyncState>h1</m:SyncState><m:IncludesLastItemInRange>true</m:IncludesLastItemInRange><m:Changes>"
                 "<t:Update><t:Folder><t:FolderId Id=\"AAMkAnnaProjekte=\"/><t:DisplayName>Projekte</t:DisplayName></t:Folder></t:Update>"
                 "</m:Changes>")
    unchanged = "<m:SyncState>h1</m:SyncState><m:IncludesLastItemInRange>true</m:IncludesLastItemInRange><m:Changes/>"

    # ---- the other mailboxes
    team_folders, _, team_top = standard_tree("Team")
    team_folders += pim_folders("Team", team_top) + [
        folder("AAMkTeamAuftraege=", team_top, "Aufträge"),
        folder("AAMkTeamTermine=", team_top, "Team-Termine", None, "CalendarFolder", "IPF.Appointment"),
    ]
    team_messages = [message("AAMkMsgTeam1=", "AAMkTeaminbox=", "Teamsitzung", 2),
                     message("AAMkMsgTeam2=", "AAMkTeaminbox=", "Urlaubsplan", 3, read=True),
                     message("AAMkMsgTeamAuftrag1=", "AAMkTeamAuftraege=", "Auftrag 17", 4)]
    team_pim = [appointment("AAMkApptTeam1=", "AAMkTeamCalendar=", "Teamrunde", 1, 11),
                appointment("AAMkApptTeam2=", "AAMkTeamCalendar=", "Sprint", 4, 14),
                appointment("AAMkApptTeamTermine1=", "AAMkTeamTermine=", "Betriebsausflug", 20),
                contact("AAMkContactTeam1=", "AAMkTeamContacts=", "Fritz Feld"),
                task("AAMkTaskTeam1=", "AAMkTeamTasks=", "Team-Aufgabe"),
                note("AAMkNoteTeam1=", "AAMkTeamNotes=", "Team-Notiz")]

    empfang_folders, _, empfang_top = standard_tree("Empfang")
    empfang_folders.append(folder("AAMkEmpfangCalendar=", empfang_top, "Kalender", "calendar", "CalendarFolder", "IPF.Appointment"))
    empfang_messages = [message("AAMkMsgEmpfang1=", "AAMkEmpfanginbox=", "Besucher", 1)]
    empfang_pim = [appointment("AAMkApptEmpfang1=", "AAMkEmpfangCalendar=", "Lieferung", 2, 8)]

    read_only = {"CreateContents": False, "Modify": False, "Read": True}
    chef_folders, _, chef_top = standard_tree("Chef")
    chef_folders += [folder("AAMkChefCalendar=", chef_top, "Kalender", "calendar", "CalendarFolder", "IPF.Appointment", rights=read_only),
                     folder("AAMkChefPrivat=", chef_top, "Privat", None, "CalendarFolder", "IPF.Appointment", rights=read_only)]
    chef_pim = [appointment("AAMkApptChef1=", "AAMkChefCalendar=", "Vorstand", 1, 15),
                appointment("AAMkApptChef2=", "AAMkChefCalendar=", "Kundentermin", 3, 10),
                appointment("AAMkApptChefPrivat1=", "AAMkChefPrivat=", "Arzt", 2)]

    bert_folders, _, bert_top = standard_tree("Bert")
    bert_folders += pim_folders("Bert", bert_top)
    bert_pim = [contact("AAMkContactBert1=", "AAMkBertContacts=", "Gerda Gold"),
                contact("AAMkContactBert2=", "AAMkBertContacts=", "Hans Hof"),
                task("AAMkTaskBert1=", "AAMkBertTasks=", "Bert-Aufgabe"),
                note("AAMkNoteBert1=", "AAMkBertNotes=", "Bert-Notiz")]

    directory = [
        {"name": "Anna", "email": "anna@example.test"},
        {"name": "Team Postfach", "email": "team@example.test"},
        {"name": "Empfang", "email": "empfang@example.test"},
        {"name": "Clara Chef", "email": "chef@example.test", "legacyDn": "/o=Example/ou=Exchange/cn=Recipients/cn=chef"},
        {"name": "Bert Berg", "email": "bert@example.test"},
    ]
    autodiscover = ("<?xml version='1.0'?><Autodiscover xmlns='http://schemas.microsoft.com/exchange/autodiscover/responseschema/2006'>"
                    f"<Response><Account><Protocol><Type>EXCH</Type></Protocol><Protocol><EwsUrl>{ews_url}</EwsUrl></Protocol>"
                    "<AlternativeMailbox><Type>Delegate</Type><DisplayName>Team Postfach</DisplayName>"
                    "<SmtpAddress>team@example.test</SmtpAddress></AlternativeMailbox></Account></Response></Autodiscover>")
    working = ("<t:DayOfWeek>Monday Tuesday Wednesday Thursday</t:DayOfWeek><t:StartTimeInMinutes>450</t:StartTimeInMinutes>"
               "<t:EndTimeInMinutes>990</t:EndTimeInMinutes>")
    return {
        "folders": counted(folders, messages), "messages": messages, "pim": pim, "itemSync": item_sync,
        "sync": {"": hierarchy, "h1": unchanged}, "directory": directory, "autodiscover": autodiscover, "workingPeriod": working,
        "mailboxes": {
            "team@example.test": {"folders": counted(team_folders, team_messages), "messages": team_messages, "pim": team_pim,
                                  "itemSync": item_changes(team_folders)},
            "empfang@example.test": {"folders": counted(empfang_folders, empfang_messages), "messages": empfang_messages, "pim": empfang_pim,
                                     "itemSync": item_changes(empfang_folders)},
            "chef@example.test": {"folders": counted(chef_folders, []), "messages": [], "pim": chef_pim},
            "bert@example.test": {"folders": counted(bert_folders, []), "messages": [], "pim": bert_pim},
        },
    }
