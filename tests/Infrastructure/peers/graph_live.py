"""The live mailbox of the fake Microsoft Graph (graph_server.py): the signed-in user's mail
folders and messages, changed by the requests as Microsoft Graph changes them, and the
faults a test queues for them.

The mailbox text (POST /_control/mailbox):
  {"folders": [{"id", "name", "parent" (a folder id, "" for the top), "wellKnown" (inbox,
               drafts, sentitems, deleteditems, junkemail, archive, msgfolderroot)}],
   "messages": [{"id", "folder", "subject", "isRead", "flagged", "categories" (list),
                "internetMessageId", "received" (ISO 8601), "body"}]}
The root folder ("msgfolderroot") is added when the text has none. The delta query of a
folder lists what changed since the state its token names: a message of the folder new or
changed since (its whole text compared), and as "@removed" one that left it (deleted or
moved away: a moved message has a new id, as Graph gives it). A token the mailbox never
gave is answered 410 with "syncStateNotFound".
"""
import copy as copying
import hashlib
import json
import re
import threading
from urllib.parse import parse_qs, unquote

BASE = "https://graph.test/v1.0/me/"
WELL_KNOWN = ("inbox", "drafts", "sentitems", "deleteditems", "junkemail", "archive", "msgfolderroot")


def error(status, code, message):
    return status, {"error": {"code": code, "message": message}}


class LiveMailbox:
    def __init__(self):
        self.lock = threading.Lock()
        self.state = None
        self.faults = []
        self.released = threading.Event()
        self.counter = 0

    # ---- control

    def active(self):
        return self.state is not None

    def set_mailbox(self, text):
        with self.lock:
            if text.get("clear"):
                self.state = None
                self.faults = []
                self.release()
                return
            old = self.state or {}
            folders = copying.deepcopy(text.get("folders", []))
            if not any(f.get("wellKnown") == "msgfolderroot" for f in folders):
                folders.append({"id": "root-id", "name": "Oberste Ebene", "parent": "", "wellKnown": "msgfolderroot"})
            self.state = {"folders": folders, "messages": copying.deepcopy(text.get("messages", [])),
                          "deltas": old.get("deltas", {}), "pages": old.get("pages", {}), "marks": old.get("marks", {})}
            self.released.clear()

    def mailbox(self):
        with self.lock:
            if self.state is None:
                return {}
            return {"folders": self.state["folders"], "messages": self.state["messages"]}

    def add_fault(self, fault):
        with self.lock:
            if fault.get("clear"):
                self.faults = []
                return
            if fault.get("hold"):
                # Held until the next release: one given for an earlier hold is spent.
                self.released.clear()
            self.faults.append(dict(fault))

    def release(self):
        self.released.set()

    def take_fault(self, method, path):
        with self.lock:
            for fault in self.faults:
                if fault.get("method", method).upper() != method or fault.get("path", "") not in path:
                    continue
                if fault.get("after", 0) > 0:
                    fault["after"] -= 1
                    return None
                self.faults.remove(fault)
                return fault
        return None

    # ---- the mailbox

    def new_id(self, kind):
        self.counter += 1
        return f"AAMk{kind}{self.counter}="

    def folder(self, ref):
        ref = unquote(ref)
        for f in self.state["folders"]:
            if f["id"] == ref or (f.get("wellKnown") and f["wellKnown"].lower() == ref.lower()):
                return f
        return None

    def root(self):
        return self.folder("msgfolderroot")

    def children(self, folder_id):
        return [f for f in self.state["folders"] if f.get("parent", "") == folder_id
                or (folder_id == self.root()["id"] and not f.get("parent") and f.get("wellKnown") != "msgfolderroot")]

    def below(self, folder_id):
        found = []
        for child in self.children(folder_id):
            found.append(child)
            found.extend(self.below(child["id"]))
        return found

    def message(self, ref):
        ref = unquote(ref)
        for m in self.state["messages"]:
            if m["id"] == ref:
                return m
        return None

    def folder_json(self, f):
        messages = [m for m in self.state["messages"] if m.get("folder") == f["id"]]
        parent = f.get("parent") or (self.root()["id"] if f.get("wellKnown") != "msgfolderroot" else "")
        answer = {"id": f["id"], "displayName": f.get("name", ""), "parentFolderId": parent,
                  "childFolderCount": len(self.children(f["id"])), "totalItemCount": len(messages),
                  "unreadItemCount": sum(1 for m in messages if not m.get("isRead")), "isHidden": False}
        mark = self.state["marks"].get(f["id"])
        if mark:
            answer["singleValueExtendedProperties"] = [mark]
        return answer

    @staticmethod
    def message_json(m):
        answer = {"@odata.type": "#microsoft.graph.message", "id": m["id"], "subject": m.get("subject", ""),
                  "receivedDateTime": m.get("received", "2026-01-01T00:00:00Z"), "sentDateTime": m.get("received", "2026-01-01T00:00:00Z"),
                  "isRead": bool(m.get("isRead")), "flag": {"flagStatus": "flagged" if m.get("flagged") else "notFlagged"},
                  "categories": m.get("categories", []), "parentFolderId": m.get("folder", ""), "hasAttachments": False,
                  "body": {"contentType": "text", "content": m.get("body", "")}, "importance": "normal", "isDraft": False}
        if m.get("internetMessageId"):
            answer["internetMessageId"] = m["internetMessageId"]
        return answer

    @staticmethod
    def version(m):
        return hashlib.sha256(json.dumps(m, sort_keys=True).encode()).hexdigest()

    def conflict(self, parent_id, name, own_id=None):
        return any(f.get("name", "").lower() == name.lower() and f["id"] != own_id for f in self.children(parent_id))

    # ---- requests

    def answer(self, method, url, body):
        with self.lock:
            if self.state is None:
                return error(404, "ErrorItemNotFound", "no live mailbox")
            try:
                data = json.loads(body.decode() or "{}") if body else {}
            except ValueError:
                return error(400, "ErrorInvalidRequest", "the body is no JSON")
            path = url.path
            if not path.startswith("/v1.0/me/"):
                return error(404, "ErrorItemNotFound", f"no resource {path}")
            parts = [p for p in path[len("/v1.0/me/"):].split("/") if p]
            query = parse_qs(url.query, keep_blank_values=True)
            try:
                if parts[0] == "mailFolders":
                    return self.folders(method, parts[1:], query, data)
                if parts[0] == "messages" and len(parts) >= 2:
                    return self.messages(method, parts[1], parts[2:], data)
            except KeyError as missing:
                return error(400, "ErrorInvalidRequest", f"missing {missing}")
            return error(404, "ErrorItemNotFound", f"no resource {path}")

    def folders(self, method, parts, query, data):
        if not parts:
            parent = self.root()
            sub = ["childFolders"]
        else:
            parent = self.folder(parts[0])
            if parent is None:
                return error(404, "ErrorItemNotFound", "Der angegebene Ordner wurde im Speicher nicht gefunden.")
            sub = parts[1:]
        f = parent
        if not sub:
            if method == "GET":
                return 200, self.folder_json(f)
            if method == "PATCH":
                name = data.get("displayName")
                if name is not None:
                    if self.conflict(f.get("parent") or self.root()["id"], name, f["id"]):
                        return error(409, "ErrorFolderExists", "Es ist bereits ein Ordner mit diesem Namen vorhanden.")
                    f["name"] = name
                return 200, self.folder_json(f)
            if method == "DELETE":
                if f.get("wellKnown"):
                    return error(403, "ErrorDeleteDistinguishedFolder", "Standardordner können nicht gelöscht werden.")
                trash = self.folder("deleteditems")
                f["parent"] = trash["id"]
                return 204, None
        if sub == ["childFolders"]:
            if method == "GET":
                listed = [self.folder_json(c) for c in self.children(f["id"])]
                mark = re.search(r"ep/value eq '([^']*)'", " ".join(query.get("$filter", [])))
                if mark:
                    listed = [c for c in listed if any(p.get("value") == mark.group(1) for p in c.get("singleValueExtendedProperties", []))]
                return 200, {"value": listed}
            if method == "POST":
                name = data["displayName"]
                if self.conflict(f["id"], name):
                    return error(409, "ErrorFolderExists", "Es ist bereits ein Ordner mit diesem Namen vorhanden.")
                made = {"id": self.new_id("Folder"), "name": name, "parent": f["id"]}
                self.state["folders"].append(made)
                for prop in data.get("singleValueExtendedProperties", []):
                    self.state["marks"][made["id"]] = prop
                return 201, self.folder_json(made)
        if sub == ["messages"] and method == "GET":
            return 200, self.listing(f, query)
        if sub == ["messages", "delta"] and method == "GET":
            page = self.delta(f, query)
            return (410 if "gone" in query else 200), page
        if len(sub) == 1 and method == "POST" and sub[0] in ("move", "copy", "permanentDelete"):
            if f.get("wellKnown"):
                return error(403, "ErrorDeleteDistinguishedFolder" if sub[0] == "permanentDelete" else "ErrorMoveDistinguishedFolder",
                             "Standardordner können nicht geändert werden.")
            if sub[0] == "permanentDelete":
                gone = {x["id"] for x in self.below(f["id"])} | {f["id"]}
                self.state["folders"] = [x for x in self.state["folders"] if x["id"] not in gone]
                self.state["messages"] = [m for m in self.state["messages"] if m.get("folder") not in gone]
                return 204, None
            destination = self.folder(data["destinationId"])
            if destination is None:
                return error(404, "ErrorItemNotFound", "Der Zielordner wurde nicht gefunden.")
            if destination["id"] == f["id"] or destination in self.below(f["id"]):
                return error(400, "ErrorMoveCopyFailed", "Ein Ordner kann nicht in sich selbst verschoben werden.")
            if sub[0] == "move":
                f["parent"] = destination["id"]
                return 201, self.folder_json(f)
            made = self.copy_folder(f, destination["id"])
            return 201, self.folder_json(made)
        return error(400, "ErrorInvalidRequest", f"unsupported {method} on mailFolders/{'/'.join(parts)}")

    def copy_folder(self, source, parent_id):
        made = {"id": self.new_id("Folder"), "name": source.get("name", ""), "parent": parent_id}
        self.state["folders"].append(made)
        for m in [x for x in self.state["messages"] if x.get("folder") == source["id"]]:
            self.state["messages"].append(dict(m, id=self.new_id("Message"), folder=made["id"]))
        for child in self.children(source["id"]):
            self.copy_folder(child, made["id"])
        return made

    def matching(self, f, since):
        listed = [m for m in self.state["messages"] if m.get("folder") == f["id"] and (not since or m.get("received", "") >= since)]
        listed.sort(key=lambda m: m.get("received", ""), reverse=True)
        return listed

    @staticmethod
    def since_of(query):
        found = re.search(r"receivedDateTime ge (\S+)", " ".join(query.get("$filter", [])))
        return found.group(1).strip("'") if found else ""

    def listing(self, f, query):
        top = int(query.get("$top", ["10"])[0] or 10)
        skip = int(query.get("$skip", ["0"])[0] or 0)
        listed = self.matching(f, self.since_of(query))
        page = {"value": [self.message_json(m) for m in listed[skip:skip + top]]}
        if skip + top < len(listed):
            page["@odata.nextLink"] = (BASE + f"mailFolders/{f['id']}/messages?$top={top}&$skip={skip + top}"
                                       + (f"&$filter=receivedDateTime ge {self.since_of(query)}" if self.since_of(query) else ""))
        return page

    def delta(self, f, query):
        if "$skiptoken" in query:
            pending = self.state["pages"].pop(query["$skiptoken"][0], None)
            if pending is None:
                return {"error": {"code": "syncStateNotFound", "message": "The skip token is unknown."}}
            return self.delta_page(f, pending)
        since = self.since_of(query)
        top = int(query.get("$top", ["10"])[0] or 10)
        seen = {}
        if "$deltatoken" in query:
            known = self.state["deltas"].get(query["$deltatoken"][0])
            if known is None or known["folder"] != f["id"]:
                query["gone"] = True
                return {"error": {"code": "syncStateNotFound", "message": "The sync state is no longer available."}}
            seen, since, top = known["seen"], known["since"], known["top"]
        current = self.matching(f, since)
        items = []
        now = {}
        for m in current:
            version = self.version(m)
            now[m["id"]] = version
            if seen.get(m["id"]) != version:
                items.append(self.message_json(m))
        for gone in seen:
            if gone not in now:
                items.append({"@odata.type": "#microsoft.graph.message", "id": gone, "@removed": {"reason": "deleted"}})
        token = self.new_id("Delta")
        self.state["deltas"][token] = {"folder": f["id"], "seen": now, "since": since, "top": top}
        return self.delta_page(f, {"items": items, "token": token, "top": top})

    def delta_page(self, f, pending):
        top = max(pending["top"], 1)
        page = {"value": pending["items"][:top]}
        rest = pending["items"][top:]
        if rest:
            skip = self.new_id("Skip")
            self.state["pages"][skip] = dict(pending, items=rest)
            page["@odata.nextLink"] = BASE + f"mailFolders/{f['id']}/messages/delta?$skiptoken={skip}"
        else:
            page["@odata.deltaLink"] = BASE + f"mailFolders/{f['id']}/messages/delta?$deltatoken={pending['token']}"
        return page

    def messages(self, method, ref, sub, data):
        m = self.message(ref)
        if m is None:
            return error(404, "ErrorItemNotFound", "Das angegebene Objekt wurde im Speicher nicht gefunden.")
        if not sub:
            if method == "GET":
                return 200, self.message_json(m)
            if method == "PATCH":
                if "isRead" in data:
                    m["isRead"] = bool(data["isRead"])
                if "flag" in data:
                    m["flagged"] = data["flag"].get("flagStatus") == "flagged"
                if "categories" in data:
                    m["categories"] = list(data["categories"])
                return 200, self.message_json(m)
            if method == "DELETE":
                # A deleted message goes to the deleted items (as a new item); deleted there,
                # it leaves the mailbox.
                trash = self.folder("deleteditems")
                if m.get("folder") == trash["id"]:
                    self.state["messages"].remove(m)
                else:
                    m["folder"] = trash["id"]
                    m["id"] = self.new_id("Message")
                return 204, None
        if sub == ["attachments"] and method == "GET":
            return 200, {"value": []}
        if len(sub) == 1 and method == "POST" and sub[0] in ("move", "copy", "permanentDelete"):
            if sub[0] == "permanentDelete":
                self.state["messages"].remove(m)
                return 204, None
            destination = self.folder(data["destinationId"])
            if destination is None:
                return error(404, "ErrorItemNotFound", "Der Zielordner wurde nicht gefunden.")
            if sub[0] == "copy":
                made = dict(m, id=self.new_id("Message"), folder=destination["id"])
                self.state["messages"].append(made)
                return 201, self.message_json(made)
            m["folder"] = destination["id"]
            m["id"] = self.new_id("Message")
            return 201, self.message_json(m)
        return error(400, "ErrorInvalidRequest", f"unsupported {method} on messages/{ref}/{'/'.join(sub)}")
