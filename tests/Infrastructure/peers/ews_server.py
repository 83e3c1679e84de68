#!/usr/bin/python3
"""Scripted Exchange Web Services server for the EWS client tests (Python standard library).

usage: ews_server.py PORT CERT KEY
HTTPS (HTTP/1.1, keep-alive) on 127.0.0.1:PORT over an in-memory mailbox.

Control (no sign-in):
  POST /__reset            empties mailbox, log, queued answers; sign-in "none"
  POST /__config  JSON     merges keys into the configuration:
       auth: "none" | "basic" | "ntlm" | "bearer" | "reject"   (reject: every request 401)
       user, password, domain, token;  offers: WWW-Authenticate values sent with a 401
  POST /__mailbox JSON     replaces the mailbox: {"folders": [...], "messages": [...],
       "sync": {state: inner XML}, "events": {watermark: [[kind, watermark], ...]},
       "autodiscover": "<xml>"}
  POST /__queue   JSON     {"operation": "GetItem", "status": 500, "body": "...",
       "headers": {...}, "delay": 2.0, "count": 1}: the next matching request(s) get this
       answer (after sign-in) instead of the mailbox's; "drop": true closes the connection
       without any answer instead; "dropAnswer": true carries the request out as ever and
       then closes the connection without its answer (the answer lost on the way back);
       "after": n lets n matching requests pass first; "hold": true carries the request out
       ("acted": false: not) and answers nothing until POST /__release (the program killed
       between its request and the answer; the log's status is "held" meanwhile);
       {"clear": true} forgets every queued answer
  GET  /__mailbox          JSON: the mailbox as it stands (another client reads it, changes
       it and posts it back)
A mailbox with "live": true answers SyncFolderItems and SyncFolderHierarchy with the changes
since the state given (a snapshot per state answered), copies a folder's messages and
subfolders with CopyFolder, and a hard DeleteFolder removes the folder's subtree and items.
  GET  /__state            JSON {pim: the PIM items as they stand, messages, responses, deleted}
  GET  /__log              JSON list of every request: operation, path, headers, body, status
  GET  /__sent             JSON list of the messages sent: subject, body, bodyType, importance,
       to, cc, bcc, from, replyTo, mime (base64 as sent), attachments [{name, contentType,
       contentId, isInline, content (decoded, latin-1), base64}]

Operations answered from the mailbox: FindItem (IndexedPageItemView, newest first; a
Restriction IsEqualTo on an ExtendedFieldURI with PropertySetId and PropertyName against a
Constant finds the PIM items of the folder carrying that extended property with that value),
GetItem (per-id ErrorItemNotFound), GetAttachment, FindFolder (Deep/Shallow, paged),
GetFolder (distinguished ids), SyncFolderItems, SyncFolderHierarchy, Subscribe, GetEvents,
Unsubscribe, CreateItem (SendAndSaveCopy sends, SaveOnly keeps a draft), CreateAttachment
and SendItem (both check the draft's change key), UpdateItem (checks and bumps the item's change key;
read state, flag, categories), DeleteItem, MoveItem, CreateFolder (also search folders, their
SearchParameters kept as "search"), UpdateFolder (a new name, or a PermissionSet kept as
"permissions" and answered by GetFolder), MoveFolder, CopyFolder, DeleteFolder, EmptyFolder,
ResolveNames ("directory": [{name, email, type, company, jobTitle, business, mobile}]),
Get/SetUserOofSettings ("oof": inner XML of OofSettings), GetUserAvailability ("availability":
{address: [{start, end, busy, subject?, location?}]}, "workingPeriod": inner XML; config
freeBusyLimit answers only the first n), GetRoomLists/GetRooms ("roomLists": [{name, email,
rooms: [{name, email}]}]), and autodiscover (POST /autodiscover/autodiscover.xml).
PIM items live in the mailbox's "pim" list: {id, folder, kind (CalendarItem, Contact,
DistributionList, Task, Message for notes, MeetingRequest), changeKey, xml (the inner XML of
the item's properties with the t: prefix), attachments [{id, name, contentType, size,
isInline, isContactPhoto, content (base64), kind}]}. They answer FindItem (CalendarView over
Start/End with MaxEntriesReturned, lowered by config "calendarLimit", and IncludesLastItemInRange, or IndexedPageItemView; config
"pimPagingOffset" fixes the IndexedPagingOffset answered), GetItem (BodyType "Text" strips an
HTML body's markup), CreateItem (elements checked against the EWS schema order: an element
out of order or unknown is rejected with ErrorSchemaValidation, as Exchange does),
UpdateItem (Set/DeleteItemField with plain, indexed and extended field URIs; config
"rejectFields": [field URI, ...] answers ErrorInvalidPropertySet naming the first such field
of a request), DeleteItem, CreateAttachment, DeleteAttachment and GetAttachment. Meeting
responses (AcceptItem and the others) land in "responses".
Outlook features: Get/Create/UpdateUserConfiguration ("userConfigurations": {name: base64}),
Get/Add/Update/RemoveDelegate ("delegates": [{address, name, calendar, tasks, inbox, contacts, notes,
copies, private}], "deliverMeetingRequests"), GetInboxRules/UpdateInboxRules ("rules": [Rule XML],
"rulesNamespaces": declarations the answer adds to xmlns:t), GetMailTips ("mailTips":
{address: inner XML}).
SyncFolderItems answers from "itemSync": {folder id or distinguished id: {state: inner XML}}
when the mailbox has it, else from "sync"."""
import base64, hashlib, hmac, json, os, re, ssl, struct, sys, threading, time
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

port, cert, key = int(sys.argv[1]), sys.argv[2], sys.argv[3]
lock = threading.Lock()
held = threading.Event()
state = {}

M = "http://schemas.microsoft.com/exchange/services/2006/messages"
T = "http://schemas.microsoft.com/exchange/services/2006/types"


def reset():
    state.clear()
    state.update(config={"auth": "none", "user": "", "password": "", "domain": "", "token": "", "offers": None},
                 mailbox={"folders": [], "messages": []}, queue=[], log=[], sent=[], drafts={},
                 draftXml={})


reset()


# ---- NTLM (MS-NLMP): challenge and NTLMv2 verification with the configured password

def md4(data):
    def f(x, y, z): return (x & y) | (~x & z)
    def g(x, y, z): return (x & y) | (x & z) | (y & z)
    def h(x, y, z): return x ^ y ^ z
    def rol(v, s): v &= 0xFFFFFFFF; return ((v << s) | (v >> (32 - s))) & 0xFFFFFFFF
    msg = bytearray(data) + b"\x80"
    while len(msg) % 64 != 56:
        msg += b"\0"
    msg += struct.pack("<Q", len(data) * 8)
    a, b, c, d = 0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476
    for off in range(0, len(msg), 64):
        X = struct.unpack("<16I", msg[off:off + 64])
        aa, bb, cc, dd = a, b, c, d
        for i in range(16):
            k, s = i, (3, 7, 11, 19)[i % 4]
            if i % 4 == 0: a = rol(a + f(b, c, d) + X[k], s)
            elif i % 4 == 1: d = rol(d + f(a, b, c) + X[k], s)
            elif i % 4 == 2: c = rol(c + f(d, a, b) + X[k], s)
            else: b = rol(b + f(c, d, a) + X[k], s)
        for i in range(16):
            k, s = (i % 4) * 4 + i // 4, (3, 5, 9, 13)[i % 4]
            if i % 4 == 0: a = rol(a + g(b, c, d) + X[k] + 0x5A827999, s)
            elif i % 4 == 1: d = rol(d + g(a, b, c) + X[k] + 0x5A827999, s)
            elif i % 4 == 2: c = rol(c + g(d, a, b) + X[k] + 0x5A827999, s)
            else: b = rol(b + g(c, d, a) + X[k] + 0x5A827999, s)
        order = (0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15)
        for i in range(16):
            k, s = order[i], (3, 9, 11, 15)[i % 4]
            if i % 4 == 0: a = rol(a + h(b, c, d) + X[k] + 0x6ED9EBA1, s)
            elif i % 4 == 1: d = rol(d + h(a, b, c) + X[k] + 0x6ED9EBA1, s)
            elif i % 4 == 2: c = rol(c + h(d, a, b) + X[k] + 0x6ED9EBA1, s)
            else: b = rol(b + h(c, d, a) + X[k] + 0x6ED9EBA1, s)
        a, b, c, d = (a + aa) & 0xFFFFFFFF, (b + bb) & 0xFFFFFFFF, (c + cc) & 0xFFFFFFFF, (d + dd) & 0xFFFFFFFF
    return struct.pack("<4I", a, b, c, d)


CHALLENGE = b"\x01\x23\x45\x67\x89\xab\xcd\xef"


def ntlm_type2(domain):
    name = domain.encode("utf-16-le")
    info = struct.pack("<HH", 2, len(name)) + name + struct.pack("<HH", 0, 0)
    flags = 0x00000001 | 0x00000004 | 0x00000200 | 0x00008000 | 0x00080000 | 0x00800000 | 0x00010000
    header_len = 48
    msg = b"NTLMSSP\0" + struct.pack("<I", 2)
    msg += struct.pack("<HHI", len(name), len(name), header_len)
    msg += struct.pack("<I", flags) + CHALLENGE + b"\0" * 8
    msg += struct.pack("<HHI", len(info), len(info), header_len + len(name))
    return base64.b64encode(msg + name + info).decode()


def ntlm_check_type3(token, user, password, domain):
    msg = base64.b64decode(token)
    if msg[:8] != b"NTLMSSP\0" or struct.unpack("<I", msg[8:12])[0] != 3:
        return None

    def field(offset):
        length, _, start = struct.unpack("<HHI", msg[offset:offset + 8])
        return msg[start:start + length]
    nt = field(20)
    got_domain = field(28).decode("utf-16-le")
    got_user = field(36).decode("utf-16-le")
    if len(nt) <= 24:
        return None
    ntowf = hmac.new(md4(password.encode("utf-16-le")), (got_user.upper() + got_domain).encode("utf-16-le"), hashlib.md5).digest()
    proof = hmac.new(ntowf, CHALLENGE + nt[16:], hashlib.md5).digest()
    name, realm = got_user, got_domain
    if not realm and "@" in name:  # the user principal name form carries the domain
        name, realm = name.rsplit("@", 1)
    ok = hmac.compare_digest(proof, nt[:16]) and name.lower() == user.lower() and realm.lower() == domain.lower()
    return (realm + "\\" + name) if ok else None


# ---- SOAP answers

def envelope(body):
    return ('<?xml version="1.0" encoding="utf-8"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">'
            '<s:Body>' + body + '</s:Body></s:Envelope>')


def esc(text):
    return str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def error_message(op, code, text="Fehler"):
    return envelope(f'<m:{op}Response xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessages><m:{op}ResponseMessage ResponseClass="Error">'
                    f'<m:MessageText>{esc(text)}</m:MessageText><m:ResponseCode>{code}</m:ResponseCode></m:{op}ResponseMessage>'
                    f'</m:ResponseMessages></m:{op}Response>')


def local(tag):
    return tag.rsplit("}", 1)[-1]


def find(node, name):
    for e in node.iter():
        if local(e.tag) == name:
            return e
    return None


def findall(node, name):
    return [e for e in node.iter() if local(e.tag) == name]


def folder_ref(node):
    """The folder a request names: (distinguished id or folder id, mailbox)."""
    for e in node.iter():
        if local(e.tag) in ("DistinguishedFolderId", "FolderId"):
            mailbox = find(e, "EmailAddress")
            return e.get("Id"), (mailbox.text if mailbox is not None else "")
    return None, ""


def mailbox_folder(ref):
    for f in state["mailbox"]["folders"]:
        if f.get("id") == ref or f.get("distinguished") == ref:
            return f
    return None


def message_xml(m, full):
    kind = m.get("kind", "Message")
    parts = [f'<t:{kind}><t:ItemId Id="{esc(m["id"])}" ChangeKey="{esc(m.get("changeKey", "ck-" + m["id"]))}"/>']
    if m.get("folder"):
        parts.append(f'<t:ParentFolderId Id="{esc(m["folder"])}"/>')
    simple = [("Subject", "subject"), ("DateTimeReceived", "received"), ("DateTimeSent", "sent"), ("IsRead", "isRead"),
              ("Importance", "importance"), ("HasAttachments", "hasAttachments"), ("ReminderIsSet", "reminder"), ("Preview", "preview")]
    for element, field in simple:
        if field in m:
            value = m[field]
            if isinstance(value, bool):
                value = "true" if value else "false"
            parts.append(f"<t:{element}>{esc(value)}</t:{element}>")
    if m.get("categories"):
        parts.append("<t:Categories>" + "".join(f"<t:String>{esc(c)}</t:String>" for c in m["categories"]) + "</t:Categories>")
    if m.get("flagged"):
        parts.append("<t:Flag><t:FlagStatus>Flagged</t:FlagStatus></t:Flag>")
    if full:
        body_type = m.get("bodyType", "Text")
        parts.append(f'<t:Body BodyType="{body_type}">{esc(m.get("body", ""))}</t:Body>')
        if m.get("attachments"):
            parts.append("<t:Attachments>")
            for a in m["attachments"]:
                tag = a.get("kind", "FileAttachment")
                parts.append(f'<t:{tag}><t:AttachmentId Id="{esc(a["id"])}"/><t:Name>{esc(a.get("name", ""))}</t:Name>'
                             f'<t:ContentType>{esc(a.get("contentType", ""))}</t:ContentType>'
                             f'<t:ContentId>{esc(a.get("contentId", ""))}</t:ContentId><t:Size>{a.get("size", 0)}</t:Size>'
                             f'<t:IsInline>{"true" if a.get("isInline") else "false"}</t:IsInline></t:{tag}>')
            parts.append("</t:Attachments>")
        if m.get("headers"):
            parts.append('<t:ExtendedProperty><t:ExtendedFieldURI PropertyTag="0x7D" PropertyType="String"/>'
                         f'<t:Value>{esc(m["headers"])}</t:Value></t:ExtendedProperty>')
        if m.get("from"):
            parts.append(f'<t:From><t:Mailbox><t:Name>{esc(m["from"][0])}</t:Name><t:EmailAddress>{esc(m["from"][1])}</t:EmailAddress></t:Mailbox></t:From>')
        for element, field in (("ToRecipients", "to"), ("CcRecipients", "cc")):
            if m.get(field):
                parts.append(f"<t:{element}>" + "".join(f"<t:Mailbox><t:EmailAddress>{esc(a)}</t:EmailAddress></t:Mailbox>" for a in m[field]) + f"</t:{element}>")
        if m.get("internetMessageId"):
            parts.append(f'<t:InternetMessageId>{esc(m["internetMessageId"])}</t:InternetMessageId>')
    parts.append(f"</t:{kind}>")
    return "".join(parts)


def op_find_item(req):
    view = find(req, "IndexedPageItemView")
    ref, _ = folder_ref(find(req, "ParentFolderIds"))
    marked = find(find(req, "Restriction"), "ExtendedFieldURI") if find(req, "Restriction") is not None else None
    if marked is not None and ref == "drafts":
        return op_find_marked(None, marked, find(find(req, "Restriction"), "Constant").get("Value", ""), req)
    folder = mailbox_folder(ref)
    if folder is None:
        return error_message("FindItem", "ErrorFolderNotFound", "Der Ordner wurde nicht gefunden.")
    if marked is not None:
        return op_find_marked(folder, marked, find(find(req, "Restriction"), "Constant").get("Value", ""), req)
    if find(req, "CalendarView") is not None or folder.get("distinguished") in PIM_FOLDERS or folder.get("pim"):
        return op_find_pim(req, folder)
    maximum, offset = int(view.get("MaxEntriesReturned", "10")), int(view.get("Offset", "0"))
    since = find(req, "Constant")
    items = [m for m in state["mailbox"]["messages"] if m.get("folder") == folder["id"]]
    if since is not None:
        items = [m for m in items if m.get("received", "") >= since.get("Value", "")[:19]]
    items.sort(key=lambda m: m.get("received", ""), reverse=True)
    page = items[offset:offset + maximum]
    last = offset + len(page) >= len(items)
    paging = "" if state["config"].get("omitPagingOffset") else f' IndexedPagingOffset="{offset + len(page)}"'
    body = "".join(message_xml(m, False) for m in page)
    return envelope(f'<m:FindItemResponse xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessages><m:FindItemResponseMessage ResponseClass="Success">'
                    f'<m:ResponseCode>NoError</m:ResponseCode><m:RootFolder TotalItemsInView="{len(items)}"{paging} '
                    f'IncludesLastItemInRange="{"true" if last else "false"}"><t:Items>{body}</t:Items></m:RootFolder>'
                    '</m:FindItemResponseMessage></m:ResponseMessages></m:FindItemResponse>')


def op_find_marked(folder, uri, value, req):
    """The PIM items of the folder (the drafts for None) whose extended property of that set
    and name has the value; asked for in the ItemShape's AdditionalProperties, each item
    carries that property. Config "findIgnoresRestriction": every item of the folder is
    listed, those without the value first, as a server that passes over the restriction."""
    def mark_of(item):
        for p in props_of(item):
            if local(p.tag) != "ExtendedProperty":
                continue
            field = find(p, "ExtendedFieldURI")
            if (field is not None and field.get("PropertySetId", "").lower() == uri.get("PropertySetId", "").lower()
                    and field.get("PropertyName") == uri.get("PropertyName")):
                return text_of(p, "Value")
        return None
    shape = find(req, "AdditionalProperties")
    asked = shape is not None and find(shape, "ExtendedFieldURI") is not None
    loose = state["config"].get("findIgnoresRestriction")

    def listed(pairs):
        chosen = [(k, x) for k, x in pairs if mark_of(x) == value]
        if loose:
            chosen = [(k, x) for k, x in pairs if mark_of(x) != value] + chosen
        return chosen

    def with_mark(xml, item):
        mark = mark_of(item)
        if not asked or mark is None:
            return xml
        close = xml.rindex("</t:")
        return (xml[:close] + f'<t:ExtendedProperty><t:ExtendedFieldURI PropertySetId="{esc(uri.get("PropertySetId", ""))}" '
                f'PropertyName="{esc(uri.get("PropertyName", ""))}" PropertyType="String"/><t:Value>{esc(mark)}</t:Value>'
                f'</t:ExtendedProperty>' + xml[close:])
    if folder is None:
        items = listed([(draft_id, state["draftXml"].get(draft_id, {})) for draft_id in state["drafts"]])
        body = "".join(with_mark(f'<t:Message><t:ItemId Id="{esc(draft_id)}" ChangeKey="{esc(state["drafts"][draft_id]["changeKey"])}"/>'
                                 '</t:Message>', x) for draft_id, x in items)
    else:
        items = listed([(x["id"], x) for x in state["mailbox"].get("pim", []) if x.get("folder") == folder["id"]])
        body = "".join(with_mark(pim_xml(x, id_only=True), x) for _, x in items)
    return envelope(f'<m:FindItemResponse xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessages><m:FindItemResponseMessage ResponseClass="Success">'
                    f'<m:ResponseCode>NoError</m:ResponseCode><m:RootFolder TotalItemsInView="{len(items)}" IncludesLastItemInRange="true">'
                    f'<t:Items>{body}</t:Items></m:RootFolder></m:FindItemResponseMessage></m:ResponseMessages></m:FindItemResponse>')


def op_get_item(req):
    out = []
    for item_id in findall(find(req, "ItemIds"), "ItemId"):
        pim = pim_by_id(item_id.get("Id"))
        if pim is not None:
            out.append(f'<m:GetItemResponseMessage ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode><m:Items>'
                       f'{pim_xml(pim, shape_body_type(req))}</m:Items></m:GetItemResponseMessage>')
            continue
        m = next((x for x in state["mailbox"]["messages"] if x["id"] == item_id.get("Id")), None)
        if m is None:
            out.append('<m:GetItemResponseMessage ResponseClass="Error"><m:MessageText>Das Element wurde nicht gefunden.</m:MessageText>'
                       '<m:ResponseCode>ErrorItemNotFound</m:ResponseCode><m:Items/></m:GetItemResponseMessage>')
            continue
        mime = ""
        if find(req, "IncludeMimeContent") is not None and find(req, "IncludeMimeContent").text == "true" and m.get("mime"):
            mime = f'<t:MimeContent CharacterSet="UTF-8">{m["mime"]}</t:MimeContent>'
        xml = message_xml(m, True)
        if mime:
            xml = xml.replace("/>", "/>" + mime, 1)
        out.append(f'<m:GetItemResponseMessage ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode><m:Items>{xml}</m:Items></m:GetItemResponseMessage>')
    return envelope(f'<m:GetItemResponse xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessages>{"".join(out)}</m:ResponseMessages></m:GetItemResponse>')


def op_get_attachment(req):
    out = []
    for ref in findall(find(req, "AttachmentIds"), "AttachmentId"):
        pim = pim_attachment_content(ref.get("Id"))
        if pim:
            out.append(pim)
        for m in state["mailbox"]["messages"]:
            for a in m.get("attachments", []):
                if a["id"] == ref.get("Id"):
                    out.append(f'<m:GetAttachmentResponseMessage ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode><m:Attachments>'
                               f'<t:FileAttachment><t:AttachmentId Id="{esc(a["id"])}"/><t:Name>{esc(a.get("name", ""))}</t:Name>'
                               f'<t:Content>{a.get("content", "")}</t:Content></t:FileAttachment></m:Attachments></m:GetAttachmentResponseMessage>')
    return envelope(f'<m:GetAttachmentResponse xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessages>{"".join(out)}</m:ResponseMessages></m:GetAttachmentResponse>')


def folder_xml(f):
    kind = f.get("kind", "Folder")
    parts = [f'<t:{kind}><t:FolderId Id="{esc(f["id"])}"/>']
    if f.get("parent"):
        parts.append(f'<t:ParentFolderId Id="{esc(f["parent"])}"/>')
    if f.get("class"):
        parts.append(f'<t:FolderClass>{esc(f["class"])}</t:FolderClass>')
    total, unread = f.get("total", 0), f.get("unread", 0)
    if state["mailbox"].get("live"):
        held = [m for m in state["mailbox"]["messages"] if m.get("folder") == f["id"]]
        total, unread = len(held), sum(1 for m in held if not m.get("isRead"))
    parts.append(f'<t:DisplayName>{esc(f.get("name", ""))}</t:DisplayName><t:TotalCount>{total}</t:TotalCount>'
                 f'<t:UnreadCount>{unread}</t:UnreadCount>')
    if "hidden" in f:
        parts.append('<t:ExtendedProperty><t:ExtendedFieldURI PropertyTag="0x10f4" PropertyType="Boolean"/>'
                     f'<t:Value>{"true" if f["hidden"] else "false"}</t:Value></t:ExtendedProperty>')
    if "permissions" in f:
        parts.append(f["permissions"])
    if "rights" in f:
        parts.append("<t:EffectiveRights>" + "".join(f"<t:{k}>{'true' if v else 'false'}</t:{k}>" for k, v in f["rights"].items()) + "</t:EffectiveRights>")
    parts.append(f"</t:{kind}>")
    return "".join(parts)


def descendants(root_id, deep):
    folders = state["mailbox"]["folders"]
    result, queue = [], [root_id]
    while queue:
        parent = queue.pop(0)
        for f in folders:
            if f.get("parent") == parent:
                result.append(f)
                if deep:
                    queue.append(f["id"])
    return result


def op_find_folder(req):
    ref, mailbox = folder_ref(find(req, "ParentFolderIds"))
    root = mailbox_folder(ref)
    view = find(req, "IndexedPageFolderView")
    maximum, offset = int(view.get("MaxEntriesReturned", "500")), int(view.get("Offset", "0"))
    folders = descendants(root["id"], req.get("Traversal") == "Deep") if root else []
    page_size = state["config"].get("folderPageSize", maximum)
    page = folders[offset:offset + page_size]
    last = offset + len(page) >= len(folders)
    paging = "" if state["config"].get("omitPagingOffset") else f' IndexedPagingOffset="{offset + len(page)}"'
    return envelope(f'<m:FindFolderResponse xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessages><m:FindFolderResponseMessage ResponseClass="Success">'
                    f'<m:ResponseCode>NoError</m:ResponseCode><m:RootFolder{paging} TotalItemsInView="{len(folders)}" '
                    f'IncludesLastItemInRange="{"true" if last else "false"}"><t:Folders>{"".join(folder_xml(f) for f in page)}</t:Folders>'
                    '</m:RootFolder></m:FindFolderResponseMessage></m:ResponseMessages></m:FindFolderResponse>')


def op_get_folder(req):
    out = []
    for e in find(req, "FolderIds"):
        mailbox = find(e, "EmailAddress")
        f = mailbox_folder(e.get("Id"))
        denied = state["config"].get("deniedMailboxes", [])
        if mailbox is not None and mailbox.text in denied:
            out.append('<m:GetFolderResponseMessage ResponseClass="Error"><m:ResponseCode>ErrorAccessDenied</m:ResponseCode></m:GetFolderResponseMessage>')
        elif f is None:
            out.append('<m:GetFolderResponseMessage ResponseClass="Error"><m:MessageText>nicht gefunden</m:MessageText>'
                       '<m:ResponseCode>ErrorFolderNotFound</m:ResponseCode></m:GetFolderResponseMessage>')
        else:
            out.append(f'<m:GetFolderResponseMessage ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode><m:Folders>{folder_xml(f)}</m:Folders></m:GetFolderResponseMessage>')
    return envelope(f'<m:GetFolderResponse xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessages>{"".join(out)}</m:ResponseMessages></m:GetFolderResponse>')


def live_snapshot(op, ref):
    """What a live mailbox's delta compares: a folder's items (id -> read state and change
    key) or the folder tree (id -> parent and name)."""
    box = state["mailbox"]
    if op == "SyncFolderHierarchy":
        # A folder's counts are properties of it: Exchange reports their change as an update.
        held = {}
        for m in box["messages"]:
            held.setdefault(m.get("folder"), []).append(bool(m.get("isRead")))
        return {f["id"]: [f.get("parent", ""), f.get("name", ""), len(held.get(f["id"], [])), held.get(f["id"], []).count(False)]
                for f in box["folders"]}
    folder = mailbox_folder(ref)
    if folder is None:
        return None
    return {m["id"]: [bool(m.get("isRead")), m.get("changeKey", "ck-" + m["id"])] for m in box["messages"] if m.get("folder") == folder["id"]}


def op_sync_live(req, op):
    """SyncFolderItems and SyncFolderHierarchy of a live mailbox: the changes since the state
    given, from a snapshot kept under each state answered; a state never answered is
    ErrorInvalidSyncStateData, as Exchange answers a forgotten one."""
    ref, _ = folder_ref(find(req, "SyncFolderId")) if op == "SyncFolderItems" else (None, "")
    given = find(req, "SyncState")
    key = (given.text or "") if given is not None else ""
    snapshots = state.setdefault("snapshots", {})
    before = {} if key == "" else snapshots.get(key)
    now = live_snapshot(op, ref)
    if now is None:
        return error_message(op, "ErrorFolderNotFound", "Der Ordner wurde nicht gefunden.")
    if before is None or (key and not key.startswith(f"{op}:{ref}:")):
        return error_message(op, "ErrorInvalidSyncStateData", "Ungültiger Synchronisierungsstatus.")
    changes = []
    if op == "SyncFolderHierarchy":
        folders = {f["id"]: f for f in state["mailbox"]["folders"]}
        for fid, value in now.items():
            if fid not in before or before[fid] != value:
                changes.append(f'<t:{"Create" if fid not in before else "Update"}>{folder_xml(folders[fid])}'
                               f'</t:{"Create" if fid not in before else "Update"}>')
        changes += [f'<t:Delete><t:FolderId Id="{esc(fid)}"/></t:Delete>' for fid in before if fid not in now]
    else:
        for mid, value in now.items():
            m = message_by_id(mid)
            if mid not in before:
                changes.append(f"<t:Create>{message_xml(m, False)}</t:Create>")
            elif before[mid][1] != value[1]:
                changes.append(f"<t:Update>{message_xml(m, False)}</t:Update>")
            elif before[mid][0] != value[0]:
                changes.append(f'<t:ReadFlagChange><t:ItemId Id="{esc(mid)}"/><t:IsRead>{"true" if value[0] else "false"}</t:IsRead></t:ReadFlagChange>')
        changes += [f'<t:Delete><t:ItemId Id="{esc(mid)}"/></t:Delete>' for mid in before if mid not in now]
    state["syncCounter"] = state.get("syncCounter", 0) + 1
    token = f"{op}:{ref}:{state['syncCounter']}"
    snapshots[token] = now
    last = "IncludesLastFolderInRange" if op == "SyncFolderHierarchy" else "IncludesLastItemInRange"
    return envelope(f'<m:{op}Response xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessages><m:{op}ResponseMessage ResponseClass="Success">'
                    f'<m:ResponseCode>NoError</m:ResponseCode><m:SyncState>{esc(token)}</m:SyncState><m:{last}>true</m:{last}>'
                    f'<m:Changes>{"".join(changes)}</m:Changes></m:{op}ResponseMessage></m:ResponseMessages></m:{op}Response>')


def op_sync(req, op):
    if state["mailbox"].get("live"):
        return op_sync_live(req, op)
    sync = state["mailbox"].get("sync", {})
    if op == "SyncFolderItems" and "itemSync" in state["mailbox"]:
        ref, _ = folder_ref(find(req, "SyncFolderId"))
        sync = state["mailbox"]["itemSync"].get(ref, {})
    given = find(req, "SyncState")
    key = given.text if given is not None else ""
    answer = sync.get(key)
    if answer is None:
        return error_message(op, "ErrorInvalidSyncStateData", "Ungültiger Synchronisierungsstatus.")
    return envelope(f'<m:{op}Response xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessages><m:{op}ResponseMessage ResponseClass="Success">'
                    f'<m:ResponseCode>NoError</m:ResponseCode>{answer}</m:{op}ResponseMessage></m:ResponseMessages></m:{op}Response>')


def op_subscribe(req):
    return envelope(f'<m:SubscribeResponse xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessages><m:SubscribeResponseMessage ResponseClass="Success">'
                    '<m:ResponseCode>NoError</m:ResponseCode><m:SubscriptionId>sub-1</m:SubscriptionId><m:Watermark>wm-0</m:Watermark>'
                    '</m:SubscribeResponseMessage></m:ResponseMessages></m:SubscribeResponse>')


def op_get_events(req):
    watermark = find(req, "Watermark").text
    pending = state["mailbox"].get("events", {}).get(watermark, [])
    notes = "".join(f'<t:{kind}><t:Watermark>{mark}</t:Watermark></t:{kind}>' for kind, mark in pending)
    if not pending:
        notes = f'<t:StatusEvent><t:Watermark>{watermark}</t:Watermark></t:StatusEvent>'
    return envelope(f'<m:GetEventsResponse xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessages><m:GetEventsResponseMessage ResponseClass="Success">'
                    f'<m:ResponseCode>NoError</m:ResponseCode><m:Notification><t:SubscriptionId>sub-1</t:SubscriptionId>'
                    f'<t:PreviousWatermark>{watermark}</t:PreviousWatermark><t:MoreEvents>false</t:MoreEvents>{notes}</m:Notification>'
                    '</m:GetEventsResponseMessage></m:ResponseMessages></m:GetEventsResponse>')


def op_unsubscribe(req):
    return envelope(f'<m:UnsubscribeResponse xmlns:m="{M}"><m:ResponseMessages><m:UnsubscribeResponseMessage ResponseClass="Success">'
                    '<m:ResponseCode>NoError</m:ResponseCode></m:UnsubscribeResponseMessage></m:ResponseMessages></m:UnsubscribeResponse>')


# ---- Sending: drafts live in state["drafts"], sent messages in state["sent"]

def addresses(node, name):
    element = find(node, name) if node is not None else None
    return [e.text for e in findall(element, "EmailAddress")] if element is not None else []


def text_of(node, name):
    element = find(node, name)
    return element.text or "" if element is not None else None


def read_message(m):
    body = find(m, "Body")
    mime = find(m, "MimeContent")
    return {"subject": text_of(m, "Subject"), "body": (body.text or "") if body is not None else None,
            "bodyType": body.get("BodyType") if body is not None else None, "importance": text_of(m, "Importance"),
            "to": addresses(m, "ToRecipients"), "cc": addresses(m, "CcRecipients"), "bcc": addresses(m, "BccRecipients"),
            "from": addresses(m, "From"), "replyTo": addresses(m, "ReplyTo"),
            "readReceipt": text_of(m, "IsReadReceiptRequested"), "deliveryReceipt": text_of(m, "IsDeliveryReceiptRequested"),
            "mime": "".join((mime.text or "").split()) if mime is not None else None,
            "mimeCharset": mime.get("CharacterSet") if mime is not None else None, "attachments": []}


def sent_folder_ok(req):
    ref, _ = folder_ref(find(req, "SavedItemFolderId"))
    return ref


def op_create_item(req):
    disposition = req.get("MessageDisposition")
    first = find(req, "Items")[0]
    if local(first.tag) != "Message" or (text_of(first, "ItemClass") or "").startswith("IPM.StickyNote"):
        return op_create_pim(req, first)
    m = read_message(find(find(req, "Items"), "Message"))
    m["savedTo"] = sent_folder_ok(req)
    if disposition == "SendAndSaveCopy":
        state["sent"].append(m)
        items = ""
    else:
        draft_id = f"draft-{len(state['drafts']) + 1}"
        m["changeKey"] = "ck-1"
        # The draft's elements as sent, for a FindItem by an extended property.
        state["draftXml"][draft_id] = {"xml": "".join(bare(p) for p in first)}
        state["drafts"][draft_id] = m
        items = f'<t:Message><t:ItemId Id="{draft_id}" ChangeKey="ck-1"/></t:Message>'
    return envelope(f'<m:CreateItemResponse xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessages><m:CreateItemResponseMessage ResponseClass="Success">'
                    f'<m:ResponseCode>NoError</m:ResponseCode><m:Items>{items}</m:Items></m:CreateItemResponseMessage>'
                    '</m:ResponseMessages></m:CreateItemResponse>')


def draft_of(op, ref):
    draft = state["drafts"].get(ref.get("Id")) if ref is not None else None
    if draft is None:
        return None, error_message(op, "ErrorItemNotFound", "Das Element wurde nicht gefunden.")
    if ref.get("ChangeKey") != draft["changeKey"]:
        return None, error_message(op, "ErrorIrresolvableConflict", "Der Änderungsschlüssel ist veraltet.")
    return draft, None


def op_create_attachment(req):
    parent = find(req, "ParentItemId")
    if pim_by_id(parent.get("Id")) is not None:
        return op_pim_attachment("CreateAttachment", req)
    draft, error = draft_of("CreateAttachment", parent)
    if error:
        return error
    out = []
    for a in findall(find(req, "Attachments"), "FileAttachment"):
        content = base64.b64decode("".join((text_of(a, "Content") or "").split()))
        draft["attachments"].append({"name": text_of(a, "Name"), "contentType": text_of(a, "ContentType"),
                                     "contentId": text_of(a, "ContentId"), "isInline": text_of(a, "IsInline"),
                                     "content": content.decode("latin-1"),
                                     "base64": "".join((text_of(a, "Content") or "").split())})
        draft["changeKey"] = f"ck-{int(draft['changeKey'][3:]) + 1}"
        out.append(f'<m:CreateAttachmentResponseMessage ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode><m:Attachments>'
                   f'<t:FileAttachment><t:AttachmentId Id="att-{len(draft["attachments"])}" RootItemId="{parent.get("Id")}" '
                   f'RootItemChangeKey="{draft["changeKey"]}"/></t:FileAttachment></m:Attachments></m:CreateAttachmentResponseMessage>')
    return envelope(f'<m:CreateAttachmentResponse xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessages>{"".join(out)}</m:ResponseMessages>'
                    '</m:CreateAttachmentResponse>')


def op_send_item(req):
    ref = find(find(req, "ItemIds"), "ItemId")
    draft, error = draft_of("SendItem", ref)
    if error:
        return error
    del state["drafts"][ref.get("Id")]
    draft["savedTo"] = sent_folder_ok(req)
    state["sent"].append(draft)
    return envelope(f'<m:SendItemResponse xmlns:m="{M}"><m:ResponseMessages><m:SendItemResponseMessage ResponseClass="Success">'
                    '<m:ResponseCode>NoError</m:ResponseCode></m:SendItemResponseMessage></m:ResponseMessages></m:SendItemResponse>')


# ---- Changes of messages and folders

def response(op, inner="", code="NoError"):
    cls = "Success" if code == "NoError" else "Error"
    return envelope(f'<m:{op}Response xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessages><m:{op}ResponseMessage ResponseClass="{cls}">'
                    f'<m:ResponseCode>{code}</m:ResponseCode>{inner}</m:{op}ResponseMessage></m:ResponseMessages></m:{op}Response>')


def message_by_id(item_id):
    return next((x for x in state["mailbox"]["messages"] if x["id"] == item_id), None)


def bump(m):
    key = m.get("changeKey", "ck-" + m["id"])
    m["changeKey"] = key + "+"


def op_update_item(req):
    ref = find(find(req, "ItemChanges"), "ItemId")
    if pim_by_id(ref.get("Id")) is not None:
        return op_update_pim(req, pim_by_id(ref.get("Id")))
    m = message_by_id(ref.get("Id"))
    if m is None:
        return error_message("UpdateItem", "ErrorItemNotFound", "Das Element wurde nicht gefunden.")
    if ref.get("ChangeKey") != m.get("changeKey", "ck-" + m["id"]):
        return error_message("UpdateItem", "ErrorIrresolvableConflict", "Der Änderungsschlüssel ist veraltet.")
    for change in find(req, "Updates"):
        field = find(change, "FieldURI").get("FieldURI")
        if local(change.tag) == "DeleteItemField" and field == "item:Categories":
            m["categories"] = []
        elif field == "message:IsRead":
            m["isRead"] = text_of(change, "IsRead") == "true"
        elif field == "item:Flag":
            m["flagged"] = text_of(change, "FlagStatus") == "Flagged"
        elif field == "item:Categories":
            m["categories"] = [e.text for e in findall(find(change, "Categories"), "String")]
    bump(m)
    return response("UpdateItem", f'<m:Items><t:Message><t:ItemId Id="{esc(m["id"])}" ChangeKey="{esc(m["changeKey"])}"/></t:Message></m:Items>')


def op_delete_item(req):
    ref = find(find(req, "ItemIds"), "ItemId")
    pim = pim_by_id(ref.get("Id"))
    if pim is not None:
        state["mailbox"]["pim"].remove(pim)
        state.setdefault("deleted", []).append({"id": pim["id"], "deleteType": req.get("DeleteType"),
                                                "cancellations": req.get("SendMeetingCancellations")})
        return response("DeleteItem")
    m = message_by_id(ref.get("Id"))
    if m is None:
        return error_message("DeleteItem", "ErrorItemNotFound", "Das Element wurde nicht gefunden.")
    state["mailbox"]["messages"].remove(m)
    return response("DeleteItem")


def op_move_item(req):
    target, _ = folder_ref(find(req, "ToFolderId"))
    folder = mailbox_folder(target)
    if folder is None:
        return error_message("MoveItem", "ErrorFolderNotFound", "Der Ordner wurde nicht gefunden.")
    m = message_by_id(find(find(req, "ItemIds"), "ItemId").get("Id"))
    if m is None:
        return error_message("MoveItem", "ErrorItemNotFound", "Das Element wurde nicht gefunden.")
    # As Exchange does, the moved item gets an id of its own in the target folder.
    m["folder"] = folder["id"]
    m["id"] = f'{m["id"]}-moved{state.setdefault("moves", 0) + 1}'
    state["moves"] += 1
    m["changeKey"] = "ck-" + m["id"]
    return response("MoveItem", f'<m:Items><t:Message><t:ItemId Id="{esc(m["id"])}" ChangeKey="{esc(m["changeKey"])}"/></t:Message></m:Items>')


def new_folder_id():
    state["folderCounter"] = state.get("folderCounter", 0) + 1
    return f"AAMkNewFolder{state['folderCounter']}="


def op_create_folder(req):
    parent, _ = folder_ref(find(req, "ParentFolderId"))
    folder = mailbox_folder(parent)
    if folder is None:
        return error_message("CreateFolder", "ErrorFolderNotFound", "Der Ordner wurde nicht gefunden.")
    created = find(req, "Folders")[0]
    f = {"id": new_folder_id(), "parent": folder["id"], "name": text_of(created, "DisplayName"), "class": "IPF.Note"}
    if local(created.tag) == "SearchFolder":
        f["search"] = ET.tostring(find(created, "SearchParameters"), encoding="unicode")
    state["mailbox"]["folders"].append(f)
    return response("CreateFolder", f'<m:Folders><t:Folder><t:FolderId Id="{esc(f["id"])}" ChangeKey="fk"/></t:Folder></m:Folders>')


def folder_op(op, req):
    ids = find(req, "FolderIds")
    f = mailbox_folder(find(ids, "FolderId").get("Id")) if ids is not None and find(ids, "FolderId") is not None else None
    if op == "UpdateFolder":
        f = mailbox_folder(find(find(req, "FolderChange"), "FolderId").get("Id"))
    if op == "EmptyFolder":
        ref, _ = folder_ref(ids)
        f = mailbox_folder(ref)
    if f is None:
        return error_message(op, "ErrorFolderNotFound", "Der Ordner wurde nicht gefunden.")
    folders = state["mailbox"]["folders"]
    if op == "UpdateFolder":
        permissions = find(find(req, "Updates"), "PermissionSet")
        if permissions is not None:
            f["permissions"] = ET.tostring(permissions, encoding="unicode")
        else:
            f["name"] = text_of(find(req, "Updates"), "DisplayName")
    elif op in ("MoveFolder", "CopyFolder"):
        target, _ = folder_ref(find(req, "ToFolderId"))
        destination = mailbox_folder(target)
        if destination is None:
            return error_message(op, "ErrorFolderNotFound", "Der Zielordner wurde nicht gefunden.")
        if op == "MoveFolder":
            f["parent"] = destination["id"]
        else:
            copy = dict(f, id=new_folder_id(), parent=destination["id"])
            folders.append(copy)
            if state["mailbox"].get("live"):
                copy_contents(f, copy)
            return response(op, f'<m:Folders><t:Folder><t:FolderId Id="{esc(copy["id"])}"/></t:Folder></m:Folders>')
    elif op == "DeleteFolder":
        if req.get("DeleteType") == "HardDelete" and state["mailbox"].get("live"):
            gone = {x["id"] for x in descendants(f["id"], True)} | {f["id"]}
            state["mailbox"]["folders"] = [x for x in folders if x["id"] not in gone]
            state["mailbox"]["messages"] = [m for m in state["mailbox"]["messages"] if m.get("folder") not in gone]
        elif req.get("DeleteType") == "HardDelete":
            folders.remove(f)
        else:
            f["parent"] = mailbox_folder("deleteditems")["id"]
    elif op == "EmptyFolder":
        gone = {x["id"] for x in descendants(f["id"], True)}
        state["mailbox"]["folders"] = [x for x in folders if x["id"] not in gone]
        state["mailbox"]["messages"] = [m for m in state["mailbox"]["messages"] if m.get("folder") not in gone | {f["id"]}]
    return response(op)


def copy_contents(source, copy):
    """A live mailbox's folder copy takes the folder's messages and subfolders along, each
    with an id of its own, as Exchange copies them."""
    for m in [x for x in state["mailbox"]["messages"] if x.get("folder") == source["id"]]:
        state["copies"] = state.get("copies", 0) + 1
        made = dict(m, id=f'{m["id"]}-copy{state["copies"]}', folder=copy["id"])
        made["changeKey"] = "ck-" + made["id"]
        state["mailbox"]["messages"].append(made)
    for child in descendants(source["id"], False):
        sub = dict(child, id=new_folder_id(), parent=copy["id"])
        state["mailbox"]["folders"].append(sub)
        copy_contents(child, sub)


# ---- PIM items: appointments, contacts, tasks, notes

ET.register_namespace("t", T)
ET.register_namespace("m", M)

ITEM_ORDER = ["MimeContent", "ItemId", "ParentFolderId", "ItemClass", "Subject", "Sensitivity", "Body", "Attachments", "DateTimeReceived",
              "Size", "Categories", "Importance", "InReplyTo", "IsSubmitted", "IsDraft", "IsFromMe", "IsResend", "IsUnmodified",
              "InternetMessageHeaders", "DateTimeSent", "DateTimeCreated", "ResponseObjects", "ReminderDueBy", "ReminderIsSet",
              "ReminderNextTime", "ReminderMinutesBeforeStart", "DisplayCc", "DisplayTo", "HasAttachments", "ExtendedProperty", "Culture"]
SCHEMA = {
    "CalendarItem": ITEM_ORDER + ["UID", "RecurrenceId", "DateTimeStamp", "Start", "End", "OriginalStart", "IsAllDayEvent",
                                  "LegacyFreeBusyStatus", "Location", "When", "IsMeeting", "IsCancelled", "IsRecurring",
                                  "MeetingRequestWasSent", "IsResponseRequested", "CalendarItemType", "MyResponseType", "Organizer",
                                  "RequiredAttendees", "OptionalAttendees", "Resources", "ConflictingMeetingCount",
                                  "AdjacentMeetingCount", "ConflictingMeetings", "AdjacentMeetings", "Duration", "TimeZone",
                                  "AppointmentReplyTime", "AppointmentSequenceNumber", "AppointmentState", "Recurrence",
                                  "FirstOccurrence", "LastOccurrence", "ModifiedOccurrences", "DeletedOccurrences", "MeetingTimeZone",
                                  "StartTimeZone", "EndTimeZone", "ConferenceType", "AllowNewTimeProposal", "IsOnlineMeeting",
                                  "MeetingWorkspaceUrl", "NetShowUrl"],
    "Contact": ITEM_ORDER + ["FileAs", "FileAsMapping", "DisplayName", "GivenName", "Initials", "MiddleName", "Nickname", "CompleteName",
                             "CompanyName", "EmailAddresses", "PhysicalAddresses", "PhoneNumbers", "AssistantName", "Birthday",
                             "BusinessHomePage", "Children", "Companies", "ContactSource", "Department", "Generation", "ImAddresses",
                             "JobTitle", "Manager", "Mileage", "OfficeLocation", "PostalAddressIndex", "Profession", "SpouseName",
                             "Surname", "WeddingAnniversary"],
    "Task": ITEM_ORDER + ["ActualWork", "AssignedTime", "BillingInformation", "ChangeCount", "Companies", "CompleteDate", "Contacts",
                          "DelegationState", "Delegator", "DueDate", "IsAssignmentEditable", "IsComplete", "IsRecurring", "IsTeamTask",
                          "Mileage", "Owner", "PercentComplete", "Recurrence", "StartDate", "Status", "StatusDescription", "TotalWork"],
    "Message": ITEM_ORDER,
}
ADDRESS_ORDER = ["Street", "City", "State", "CountryOrRegion", "PostalCode"]
PIM_FOLDERS = ("calendar", "contacts", "tasks", "notes")


def schema_error(item):
    """The first element of a new item that breaks the schema's sequence, or None."""
    order = SCHEMA.get(local(item.tag))
    if order is None:
        return local(item.tag)
    position = -1
    for child in item:
        name = local(child.tag)
        if name not in order or order.index(name) < position:
            return name
        position = order.index(name)
        if name == "PhysicalAddresses":
            for entry in child:
                last = -1
                for part in entry:
                    if local(part.tag) not in ADDRESS_ORDER or ADDRESS_ORDER.index(local(part.tag)) < last:
                        return local(part.tag)
                    last = ADDRESS_ORDER.index(local(part.tag))
    return None


def props_of(item):
    return list(ET.fromstring(f'<r xmlns:t="{T}" xmlns:m="{M}">{item.get("xml", "")}</r>'))


def bare(element):
    """The element's XML without the namespace declarations ElementTree repeats on it."""
    return ET.tostring(element, encoding="unicode").replace(f' xmlns:t="{T}"', "").replace(f' xmlns:m="{M}"', "")


def store_props(item, props):
    item["xml"] = "".join(bare(p) for p in props)


def pim_by_id(item_id):
    return next((x for x in state["mailbox"].get("pim", []) if x["id"] == item_id), None)


def strip_html(text):
    import html
    return html.unescape(re.sub(r"<[^>]+>", "", text))


def pim_xml(item, body_type=None, id_only=False):
    kind = item.get("kind", "Message")
    parts = [f'<t:{kind}><t:ItemId Id="{esc(item["id"])}" ChangeKey="{esc(item.get("changeKey", "ck-" + item["id"]))}"/>']
    if not id_only:
        for p in props_of(item):
            if local(p.tag) == "Body" and body_type == "Text" and (p.get("BodyType") or "").upper() == "HTML":
                p.text = strip_html(p.text or "")
                p.set("BodyType", "Text")
            parts.append(ET.tostring(p, encoding="unicode"))
        if item.get("attachments"):
            parts.append("<t:Attachments>")
            for a in item["attachments"]:
                tag = a.get("kind", "FileAttachment")
                parts.append(f'<t:{tag}><t:AttachmentId Id="{esc(a["id"])}"/><t:Name>{esc(a.get("name", ""))}</t:Name>'
                             f'<t:ContentType>{esc(a.get("contentType", ""))}</t:ContentType><t:Size>{a.get("size", 0)}</t:Size>'
                             f'<t:IsInline>{"true" if a.get("isInline") else "false"}</t:IsInline>'
                             f'<t:IsContactPhoto>{"true" if a.get("isContactPhoto") else "false"}</t:IsContactPhoto></t:{tag}>')
            parts.append("</t:Attachments>")
    parts.append(f"</t:{kind}>")
    return "".join(parts)


def shape_body_type(req):
    shape = find(req, "ItemShape")
    body = find(shape, "BodyType") if shape is not None else None
    return body.text if body is not None else None


def iso(text):
    return (text or "").replace("Z", "").split(".")[0]


def op_find_pim(req, folder):
    items = [x for x in state["mailbox"].get("pim", []) if x.get("folder") == folder["id"]]
    body_type = shape_body_type(req)
    id_only = (text_of(find(req, "ItemShape"), "BaseShape") or "") == "IdOnly"
    calendar = find(req, "CalendarView")
    if calendar is not None:
        start, end = iso(calendar.get("StartDate")), iso(calendar.get("EndDate"))
        maximum = min(int(calendar.get("MaxEntriesReturned", "1000")), state["config"].get("calendarLimit", 1000))

        def times(x):
            # An unreadable time does not hide the item from the view.
            props = {local(p.tag): p.text for p in props_of(x)}
            begin, finish = iso(props.get("Start")), iso(props.get("End"))
            return (begin if begin[:1].isdigit() else ""), (finish if finish[:1].isdigit() else "9999")
        inside = sorted((x for x in items if x.get("kind") == "CalendarItem" and times(x)[0] < end and times(x)[1] > start),
                        key=lambda x: times(x)[0])
        page, last = inside[:maximum], len(inside) <= maximum
        root = f'<m:RootFolder TotalItemsInView="{len(inside)}" IncludesLastItemInRange="{"true" if last else "false"}">'
    else:
        view = find(req, "IndexedPageItemView")
        maximum, offset = int(view.get("MaxEntriesReturned", "10")), int(view.get("Offset", "0"))
        page = items[offset:offset + maximum]
        last = offset + len(page) >= len(items)
        next_offset = state["config"].get("pimPagingOffset", offset + len(page))
        paging = "" if state["config"].get("omitPagingOffset") else f' IndexedPagingOffset="{next_offset}"'
        root = f'<m:RootFolder TotalItemsInView="{len(items)}"{paging} IncludesLastItemInRange="{"true" if last else "false"}">'
    body = "".join(pim_xml(x, body_type, id_only) for x in page)
    return envelope(f'<m:FindItemResponse xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessages><m:FindItemResponseMessage ResponseClass="Success">'
                    f'<m:ResponseCode>NoError</m:ResponseCode>{root}<t:Items>{body}</t:Items></m:RootFolder>'
                    '</m:FindItemResponseMessage></m:ResponseMessages></m:FindItemResponse>')


def new_pim_id():
    state["pimCounter"] = state.get("pimCounter", 0) + 1
    return f"AAMkPim{state['pimCounter']}="


def op_create_pim(req, item):
    if local(item.tag) in ("AcceptItem", "TentativelyAcceptItem", "DeclineItem"):
        state.setdefault("responses", []).append({"kind": local(item.tag), "xml": bare(item),
                                                  "children": [local(c.tag) for c in item]})
        return response("CreateItem", "<m:Items/>")
    bad = schema_error(item)
    if bad:
        return error_message("CreateItem", "ErrorSchemaValidation", f"The element '{bad}' is unexpected at this position.")
    ref, mailbox = folder_ref(find(req, "SavedItemFolderId"))
    folder = mailbox_folder(ref)
    if folder is None:
        return error_message("CreateItem", "ErrorFolderNotFound", "Der Ordner wurde nicht gefunden.")
    new = {"id": new_pim_id(), "folder": folder["id"], "kind": local(item.tag), "changeKey": "ck-1", "mailbox": mailbox,
           "invitations": req.get("SendMeetingInvitations")}
    store_props(new, list(item))
    state["mailbox"].setdefault("pim", []).append(new)
    return response("CreateItem", f'<m:Items><t:{new["kind"]}><t:ItemId Id="{new["id"]}" ChangeKey="ck-1"/></t:{new["kind"]}></m:Items>')


def field_name(uri):
    return uri.split(":")[-1]


def apply_update(props, change):
    deleting = local(change.tag) == "DeleteItemField"
    plain, indexed, extended = find(change, "FieldURI"), find(change, "IndexedFieldURI"), find(change, "ExtendedFieldURI")
    if indexed is not None:
        uri, key = indexed.get("FieldURI"), indexed.get("FieldIndex")
        lists = {"contacts:EmailAddress": "EmailAddresses", "contacts:PhoneNumber": "PhoneNumbers", "contacts:ImAddress": "ImAddresses"}
        list_name = "PhysicalAddresses" if uri.startswith("contacts:PhysicalAddress:") else lists.get(uri)
        container = next((p for p in props if local(p.tag) == list_name), None)
        if container is None:
            container = ET.Element(f"{{{T}}}{list_name}")
            props.append(container)
        entry = next((e for e in container if e.get("Key") == key), None)
        if list_name == "PhysicalAddresses":
            part = uri.split(":")[-1]
            if entry is None:
                entry = ET.SubElement(container, f"{{{T}}}Entry", Key=key)
            old = next((c for c in entry if local(c.tag) == part), None)
            if old is not None:
                entry.remove(old)
            if not deleting:
                entry.append(find(find(change, "Entry"), part))
                entry[:] = sorted(entry, key=lambda c: ADDRESS_ORDER.index(local(c.tag)))
            if not len(entry):
                container.remove(entry)
        else:
            if entry is not None:
                container.remove(entry)
            if not deleting:
                container.append(find(change, "Entry"))
        return
    if extended is not None:
        pid = extended.get("PropertyId")
        props[:] = [p for p in props if not (local(p.tag) == "ExtendedProperty" and find(p, "ExtendedFieldURI").get("PropertyId") == pid)]
        if not deleting:
            props.append(find(change, "ExtendedProperty"))
        return
    name = field_name(plain.get("FieldURI"))
    props[:] = [p for p in props if local(p.tag) != name]
    if not deleting:
        wrapper = [c for c in change if local(c.tag) != "FieldURI"][0]
        props.append(wrapper[0])


def op_update_pim(req, item):
    ref = find(find(req, "ItemChanges"), "ItemId")
    if ref.get("ChangeKey") != item.get("changeKey", "ck-" + item["id"]):
        return error_message("UpdateItem", "ErrorIrresolvableConflict", "Der Änderungsschlüssel ist veraltet.")
    updates = list(find(req, "Updates"))
    rejected = state["config"].get("rejectFields", [])
    for change in updates:
        uri = next((e.get("FieldURI") for e in change.iter() if local(e.tag) in ("FieldURI", "IndexedFieldURI") and e.get("FieldURI")), None)
        if uri in rejected:
            return envelope(f'<m:UpdateItemResponse xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessages><m:UpdateItemResponseMessage '
                            'ResponseClass="Error"><m:MessageText>Die Eigenschaft kann nicht gesetzt werden.</m:MessageText>'
                            '<m:ResponseCode>ErrorInvalidPropertySet</m:ResponseCode><m:DescriptiveLinkKey>0</m:DescriptiveLinkKey>'
                            f'<m:MessageXml><t:FieldURI FieldURI="{esc(uri)}"/></m:MessageXml></m:UpdateItemResponseMessage>'
                            '</m:ResponseMessages></m:UpdateItemResponse>')
    props = props_of(item)
    for change in updates:
        apply_update(props, change)
    store_props(item, props)
    item["invitations"] = req.get("SendMeetingInvitationsOrCancellations")
    bump(item)
    return response("UpdateItem", f'<m:Items><t:{item["kind"]}><t:ItemId Id="{esc(item["id"])}" ChangeKey="{esc(item["changeKey"])}"/>'
                                  f'</t:{item["kind"]}></m:Items>')


def op_pim_attachment(op, req):
    if op == "CreateAttachment":
        parent = find(req, "ParentItemId")
        item = pim_by_id(parent.get("Id"))
        if item is None:
            return error_message(op, "ErrorItemNotFound", "Das Element wurde nicht gefunden.")
        out = []
        for a in findall(find(req, "Attachments"), "FileAttachment"):
            state["pimCounter"] = state.get("pimCounter", 0) + 1
            content = "".join((text_of(a, "Content") or "").split())
            new = {"id": f"AAMkAtt{state['pimCounter']}=", "name": text_of(a, "Name"), "contentType": text_of(a, "ContentType"),
                   "size": len(base64.b64decode(content)), "isInline": text_of(a, "IsInline") == "true",
                   "isContactPhoto": text_of(a, "IsContactPhoto") == "true", "content": content}
            item.setdefault("attachments", []).append(new)
            bump(item)
            attachment_id = "" if state["config"].get("emptyAttachmentId") else new["id"]
            out.append(f'<m:CreateAttachmentResponseMessage ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode><m:Attachments>'
                       f'<t:FileAttachment><t:AttachmentId Id="{attachment_id}" RootItemId="{esc(item["id"])}" '
                       f'RootItemChangeKey="{esc(item["changeKey"])}"/></t:FileAttachment></m:Attachments></m:CreateAttachmentResponseMessage>')
        return envelope(f'<m:CreateAttachmentResponse xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessages>{"".join(out)}</m:ResponseMessages>'
                        '</m:CreateAttachmentResponse>')
    ref = find(find(req, "AttachmentIds"), "AttachmentId").get("Id")
    for item in state["mailbox"].get("pim", []):
        for a in item.get("attachments", []):
            if a["id"] == ref:
                item["attachments"].remove(a)
                bump(item)
                return response(op)
    return error_message(op, "ErrorAttachmentNotFound", "Die Anlage wurde nicht gefunden.")


def pim_attachment_content(ref):
    for item in state["mailbox"].get("pim", []):
        for a in item.get("attachments", []):
            if a["id"] == ref:
                content = a.get("content", "")
                if a.get("wrapContent"):
                    content = "\r\n".join(content[i:i + 20] for i in range(0, len(content), 20))
                return (f'<m:GetAttachmentResponseMessage ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode><m:Attachments>'
                        f'<t:FileAttachment><t:AttachmentId Id="{esc(a["id"])}"/><t:Name>{esc(a.get("name", ""))}</t:Name>'
                        f'<t:Content>{content}</t:Content></t:FileAttachment></m:Attachments></m:GetAttachmentResponseMessage>')
    return None


# ---- Directory, automatic replies, availability and rooms

def op_resolve_names(req):
    text = (find(req, "UnresolvedEntry").text or "").lower()
    found = [d for d in state["mailbox"].get("directory", []) if text in d.get("name", "").lower() or text in d.get("email", "").lower()]
    if not found:
        return error_message("ResolveNames", "ErrorNameResolutionNoResults", "Keine Ergebnisse.")
    resolutions = ""
    for d in found:
        phones = "".join(f'<t:Entry Key="{k}">{esc(v)}</t:Entry>' for k, v in (("BusinessPhone", d.get("business")), ("MobilePhone", d.get("mobile"))) if v)
        name = f'<t:Name>{esc(d["name"])}</t:Name>' if d.get("name") else ""
        resolutions += (f'<t:Resolution><t:Mailbox>{name}<t:EmailAddress>{esc(d["email"])}</t:EmailAddress><t:RoutingType>SMTP</t:RoutingType>'
                        f'<t:MailboxType>{d.get("type", "Mailbox")}</t:MailboxType></t:Mailbox><t:Contact>'
                        f'<t:CompanyName>{esc(d.get("company", ""))}</t:CompanyName><t:PhoneNumbers>{phones}</t:PhoneNumbers>'
                        f'<t:JobTitle>{esc(d.get("jobTitle", ""))}</t:JobTitle></t:Contact></t:Resolution>')
    code, cls = ("NoError", "Success") if len(found) == 1 else ("ErrorNameResolutionMultipleResults", "Warning")
    return envelope(f'<m:ResolveNamesResponse xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessages><m:ResolveNamesResponseMessage ResponseClass="{cls}">'
                    f'<m:ResponseCode>{code}</m:ResponseCode><m:ResolutionSet TotalItemsInView="{len(found)}">{resolutions}</m:ResolutionSet>'
                    '</m:ResolveNamesResponseMessage></m:ResponseMessages></m:ResolveNamesResponse>')


def op_get_oof(req):
    oof = state["mailbox"].get("oof")
    if oof is None:
        return envelope(f'<m:GetUserOofSettingsResponse xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessage ResponseClass="Success">'
                        '<m:ResponseCode>NoError</m:ResponseCode></m:ResponseMessage></m:GetUserOofSettingsResponse>')
    return envelope(f'<m:GetUserOofSettingsResponse xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessage ResponseClass="Success">'
                    f'<m:ResponseCode>NoError</m:ResponseCode></m:ResponseMessage><t:OofSettings>{oof}</t:OofSettings>'
                    '</m:GetUserOofSettingsResponse>')


def op_set_oof(req):
    settings = find(req, "UserOofSettings")
    state["mailbox"]["oof"] = "".join(ET.tostring(child, encoding="unicode") for child in settings)
    return envelope(f'<m:SetUserOofSettingsResponse xmlns:m="{M}"><m:ResponseMessage ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode>'
                    '</m:ResponseMessage></m:SetUserOofSettingsResponse>')


def op_availability(req):
    calendars = state["mailbox"].get("availability", {})
    limit = state["config"].get("freeBusyLimit")
    out = []
    for data in findall(find(req, "MailboxDataArray"), "MailboxData")[:limit]:
        address = text_of(data, "Address")
        events = ""
        for e in calendars.get(address, []):
            details = ""
            if "subject" in e:
                details = (f'<t:CalendarEventDetails><t:Subject>{esc(e["subject"])}</t:Subject>'
                           f'<t:Location>{esc(e.get("location", ""))}</t:Location></t:CalendarEventDetails>')
            events += (f'<t:CalendarEvent><t:StartTime>{e["start"]}</t:StartTime><t:EndTime>{e["end"]}</t:EndTime>'
                       f'<t:BusyType>{e["busy"]}</t:BusyType>{details}</t:CalendarEvent>')
        working = state["mailbox"].get("workingPeriod", "")
        if working:
            working = f'<t:WorkingHours><t:WorkingPeriodArray><t:WorkingPeriod>{working}</t:WorkingPeriod></t:WorkingPeriodArray></t:WorkingHours>'
        out.append('<m:FreeBusyResponse><m:ResponseMessage ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode></m:ResponseMessage>'
                   f'<m:FreeBusyView><t:FreeBusyViewType>Detailed</t:FreeBusyViewType><t:CalendarEventArray>{events}</t:CalendarEventArray>'
                   f'{working}</m:FreeBusyView></m:FreeBusyResponse>')
    return envelope(f'<m:GetUserAvailabilityResponse xmlns:m="{M}" xmlns:t="{T}"><m:FreeBusyResponseArray>{"".join(out)}'
                    '</m:FreeBusyResponseArray></m:GetUserAvailabilityResponse>')


def op_room_lists(req):
    lists = "".join(f'<t:Address><t:Name>{esc(r["name"])}</t:Name><t:EmailAddress>{esc(r["email"])}</t:EmailAddress>'
                    '<t:RoutingType>SMTP</t:RoutingType><t:MailboxType>PublicDL</t:MailboxType></t:Address>'
                    for r in state["mailbox"].get("roomLists", []))
    return envelope(f'<m:GetRoomListsResponse xmlns:m="{M}" xmlns:t="{T}" ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode>'
                    f'<m:RoomLists>{lists}</m:RoomLists></m:GetRoomListsResponse>')


def op_rooms(req):
    address = text_of(find(req, "RoomList"), "EmailAddress")
    room_list = next((r for r in state["mailbox"].get("roomLists", []) if r["email"] == address), None)
    if room_list is None:
        return envelope(f'<m:GetRoomsResponse xmlns:m="{M}" ResponseClass="Error"><m:MessageText>unbekannt</m:MessageText>'
                        '<m:ResponseCode>ErrorNameResolutionNoResults</m:ResponseCode></m:GetRoomsResponse>')
    rooms = "".join(f'<t:Room><t:Id><t:Name>{esc(r["name"])}</t:Name><t:EmailAddress>{esc(r["email"])}</t:EmailAddress>'
                    '<t:RoutingType>SMTP</t:RoutingType><t:MailboxType>Mailbox</t:MailboxType></t:Id></t:Room>' for r in room_list["rooms"])
    return envelope(f'<m:GetRoomsResponse xmlns:m="{M}" xmlns:t="{T}" ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode>'
                    f'<m:Rooms>{rooms}</m:Rooms></m:GetRoomsResponse>')


OPERATIONS = {"FindItem": op_find_item, "GetItem": op_get_item, "GetAttachment": op_get_attachment, "FindFolder": op_find_folder,
              "GetFolder": op_get_folder, "SyncFolderItems": lambda r: op_sync(r, "SyncFolderItems"),
              "SyncFolderHierarchy": lambda r: op_sync(r, "SyncFolderHierarchy"), "Subscribe": op_subscribe,
              "GetEvents": op_get_events, "Unsubscribe": op_unsubscribe,
              "CreateItem": op_create_item, "CreateAttachment": op_create_attachment,
              "DeleteAttachment": lambda r: op_pim_attachment("DeleteAttachment", r), "SendItem": op_send_item,
              "UpdateItem": op_update_item, "DeleteItem": op_delete_item, "MoveItem": op_move_item, "CreateFolder": op_create_folder,
              "UpdateFolder": lambda r: folder_op("UpdateFolder", r), "MoveFolder": lambda r: folder_op("MoveFolder", r),
              "CopyFolder": lambda r: folder_op("CopyFolder", r), "DeleteFolder": lambda r: folder_op("DeleteFolder", r),
              "EmptyFolder": lambda r: folder_op("EmptyFolder", r), "ResolveNames": op_resolve_names,
              "GetUserOofSettingsRequest": op_get_oof, "SetUserOofSettingsRequest": op_set_oof,
              "GetUserAvailabilityRequest": op_availability, "GetRoomLists": op_room_lists, "GetRooms": op_rooms}



# ---- Outlook features: user configurations, delegates, inbox rules, mail tips

def op_get_user_configuration(req):
    name = find(req, "UserConfigurationName").get("Name")
    data = state["mailbox"].setdefault("userConfigurations", {}).get(name)
    if data is None:
        return response("GetUserConfiguration", code="ErrorItemNotFound")
    return response("GetUserConfiguration", f'<m:UserConfiguration><t:UserConfigurationName Name="{esc(name)}"/>'
                    f'<t:BinaryData>{esc(data)}</t:BinaryData></m:UserConfiguration>')


def op_write_user_configuration(req, op):
    name = find(req, "UserConfigurationName").get("Name")
    store = state["mailbox"].setdefault("userConfigurations", {})
    if (op == "CreateUserConfiguration") == (name in store):
        return response(op, code="ErrorItemSave" if name in store else "ErrorItemNotFound")
    data = find(req, "BinaryData")
    store[name] = data.text if data is not None and data.text else ""
    return response(op)


DELEGATE_LEVELS = ("Calendar", "Tasks", "Inbox", "Contacts", "Notes")


def delegate_xml(d):
    levels = "".join(f'<t:{k}FolderPermissionLevel>{esc(d.get(k.lower(), "None"))}</t:{k}FolderPermissionLevel>' for k in DELEGATE_LEVELS)
    address = f'<t:PrimarySmtpAddress>{esc(d["address"])}</t:PrimarySmtpAddress>' if d.get("address") else ""
    return (f'<m:DelegateUserResponseMessageType ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode><m:DelegateUser>'
            f'<t:UserId>{address}<t:DisplayName>{esc(d.get("name", ""))}</t:DisplayName></t:UserId>'
            f'<t:DelegatePermissions>{levels}</t:DelegatePermissions>'
            f'<t:ReceiveCopiesOfMeetingMessages>{str(d.get("copies", False)).lower()}</t:ReceiveCopiesOfMeetingMessages>'
            f'<t:ViewPrivateItems>{str(d.get("private", False)).lower()}</t:ViewPrivateItems></m:DelegateUser>'
            '</m:DelegateUserResponseMessageType>')


def op_delegates(req, op):
    box = state["mailbox"]
    delegates = box.setdefault("delegates", [])
    def known(address):
        return next((d for d in delegates if d.get("address", "").lower() == (address or "").lower()), None)
    if op == "GetDelegate":
        delivery = f'<m:DeliverMeetingRequests>{box["deliverMeetingRequests"]}</m:DeliverMeetingRequests>' if "deliverMeetingRequests" in box else ""
        return envelope(f'<m:GetDelegateResponse xmlns:m="{M}" xmlns:t="{T}" ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode>'
                        f'<m:ResponseMessages>{"".join(delegate_xml(d) for d in delegates)}</m:ResponseMessages>{delivery}</m:GetDelegateResponse>')
    if op == "RemoveDelegate":
        for address in [e.text for e in findall(find(req, "UserIds"), "PrimarySmtpAddress")]:
            if known(address) is None:
                return response(op, code="ErrorNotDelegate")
            delegates.remove(known(address))
        return response(op)
    for user in findall(req, "DelegateUser"):
        address = text_of(user, "PrimarySmtpAddress")
        if (op == "AddDelegate") == (known(address) is not None):
            return response(op, code="ErrorDelegateAlreadyExists" if op == "AddDelegate" else "ErrorNotDelegate")
        entry = {"address": address, "name": address}
        for k in DELEGATE_LEVELS:
            entry[k.lower()] = text_of(user, k + "FolderPermissionLevel")
        entry["copies"] = text_of(user, "ReceiveCopiesOfMeetingMessages") == "true"
        entry["private"] = text_of(user, "ViewPrivateItems") == "true"
        if op == "AddDelegate":
            delegates.append(entry)
        else:
            delegates[delegates.index(known(address))] = entry
    delivery = find(req, "DeliverMeetingRequests")
    if delivery is not None:
        box["deliverMeetingRequests"] = delivery.text
    return response(op)


def op_get_inbox_rules(req):
    box = state["mailbox"]
    declarations = f'xmlns:t="{T}" ' + box.get("rulesNamespaces", "")
    return envelope(f'<m:GetInboxRulesResponse xmlns:m="{M}" {declarations} ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode>'
                    f'<m:OutlookRuleBlobExists>false</m:OutlookRuleBlobExists><m:InboxRules>{"".join(box.get("rules", []))}</m:InboxRules>'
                    '</m:GetInboxRulesResponse>')


def op_update_inbox_rules(req):
    # The rules are kept as XML text with the t: prefix (declared by the answer).
    ET.register_namespace("t", T)
    rules = state["mailbox"].setdefault("rules", [])
    def rule_id(xml):
        return text_of(ET.fromstring(f'<r xmlns:t="{T}" {state["mailbox"].get("rulesNamespaces", "")}>{xml}</r>'), "RuleId")
    for operation in list(find(req, "Operations")):
        kind = local(operation.tag)
        if kind == "DeleteRuleOperation":
            target = text_of(operation, "RuleId")
            if not any(rule_id(r) == target for r in rules):
                return envelope(f'<m:UpdateInboxRulesResponse xmlns:m="{M}" ResponseClass="Error"><m:ResponseCode>ErrorInboxRulesValidationError'
                                '</m:ResponseCode></m:UpdateInboxRulesResponse>')
            rules[:] = [r for r in rules if rule_id(r) != target]
            continue
        rule = find(operation, "Rule")
        if kind == "CreateRuleOperation":
            state["ruleCounter"] = state.get("ruleCounter", 0) + 1
            ident = ET.Element(f"{{{T}}}RuleId")
            ident.text = f"rule-new-{state['ruleCounter']}"
            rule.insert(0, ident)
        text = ET.tostring(rule, encoding="unicode").replace(f' xmlns:t="{T}"', "")
        target = text_of(rule, "RuleId")
        index = next((i for i, r in enumerate(rules) if rule_id(r) == target), None)
        if index is None:
            rules.append(text)
        else:
            rules[index] = text
    return envelope(f'<m:UpdateInboxRulesResponse xmlns:m="{M}" ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode>'
                    '</m:UpdateInboxRulesResponse>')


def op_get_mail_tips(req):
    tips = state["mailbox"].get("mailTips", {})
    out = []
    for address in [e.text for e in findall(find(req, "Recipients"), "EmailAddress")]:
        out.append(f'<m:MailTipsResponseMessageType ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode><m:MailTips>'
                   f'<t:RecipientAddress><t:Name>{esc(address)}</t:Name><t:EmailAddress>{esc(address)}</t:EmailAddress></t:RecipientAddress>'
                   f'{tips.get(address, "")}</m:MailTips></m:MailTipsResponseMessageType>')
    return envelope(f'<m:GetMailTipsResponse xmlns:m="{M}" xmlns:t="{T}" ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode>'
                    f'<m:ResponseMessages>{"".join(out)}</m:ResponseMessages></m:GetMailTipsResponse>')


OPERATIONS.update({"GetUserConfiguration": op_get_user_configuration,
                   "CreateUserConfiguration": lambda r: op_write_user_configuration(r, "CreateUserConfiguration"),
                   "UpdateUserConfiguration": lambda r: op_write_user_configuration(r, "UpdateUserConfiguration"),
                   "GetDelegate": lambda r: op_delegates(r, "GetDelegate"), "AddDelegate": lambda r: op_delegates(r, "AddDelegate"),
                   "UpdateDelegate": lambda r: op_delegates(r, "UpdateDelegate"),
                   "RemoveDelegate": lambda r: op_delegates(r, "RemoveDelegate"),
                   "GetInboxRules": op_get_inbox_rules, "UpdateInboxRules": op_update_inbox_rules, "GetMailTips": op_get_mail_tips})


# ---- Calendar navigation shortcuts, legacy DNs and the mailboxes of other users
#
# Mailbox keys of this section:
#   folders[].associated: the associated items of a folder (FindItem Traversal="Associated"), as Outlook
#       keeps its calendar navigation in the folder "Common Views": {id, itemClass, subject,
#       normalizedSubject, group, section, wlinkType, flags (numbers, or texts such as "0x10", sent as they
#       stand), ownerDn (wrapped into an address-book entry id) or entryId (base64 as it stands), element
#       ("Message" or "Item")}; config "associatedPageSize" pages them
#   directory[].legacyDn: ResolveNames of exactly that DN (any case) answers the entry
#   mailboxes: {address: {"folders": [...], "messages": [...], "pim": [...]}}: another user's mailbox;
#       a request naming the address in a t:Mailbox, or the id of one of its folders, messages or items,
#       is answered from that mailbox as from the own one
# FindFolder honours a t:IsEqualTo restriction on folder:DisplayName.

def address_book_entry_id(dn):
    """An address-book entry id (MS-OXCDATA 2.2.5.2): flags, provider id, version, type, the DN."""
    provider = bytes.fromhex("DCA740C8C042101AB4B908002B2FE182")
    return base64.b64encode(b"\0\0\0\0" + provider + struct.pack("<II", 1, 0) + dn.encode("ascii") + b"\0").decode()


def associated_item_xml(item):
    element = item.get("element", "Message")
    parts = [f'<t:{element}><t:ItemId Id="{esc(item["id"])}" ChangeKey="ck-{esc(item["id"])}"/>']
    if "itemClass" in item:
        parts.append(f'<t:ItemClass>{esc(item["itemClass"])}</t:ItemClass>')
    if "subject" in item:
        parts.append(f'<t:Subject>{esc(item["subject"])}</t:Subject>')
    entry_id = item.get("entryId")
    if entry_id is None and item.get("ownerDn"):
        entry_id = address_book_entry_id(item["ownerDn"])
    # Exchange names the tags without leading zeros.
    properties = (("0xe1d", "String", item.get("normalizedSubject")), ("0x6849", "Integer", item.get("wlinkType")),
                  ("0x684a", "Integer", item.get("flags")), ("0x6851", "String", item.get("group")),
                  ("0x6852", "Integer", item.get("section")), ("0x6854", "Binary", entry_id))
    for tag, kind, value in properties:
        if value is not None:
            parts.append(f'<t:ExtendedProperty><t:ExtendedFieldURI PropertyTag="{tag}" PropertyType="{kind}"/>'
                         f'<t:Value>{esc(value)}</t:Value></t:ExtendedProperty>')
    parts.append(f"</t:{element}>")
    return "".join(parts)


def op_find_associated_items(req):
    ref, _ = folder_ref(find(req, "ParentFolderIds"))
    folder = mailbox_folder(ref)
    if folder is None:
        return error_message("FindItem", "ErrorFolderNotFound", "Der Ordner wurde nicht gefunden.")
    view = find(req, "IndexedPageItemView")
    maximum, offset = int(view.get("MaxEntriesReturned", "10")), int(view.get("Offset", "0"))
    items = folder.get("associated", [])
    page = items[offset:offset + min(maximum, state["config"].get("associatedPageSize", maximum))]
    last = offset + len(page) >= len(items)
    paging = "" if state["config"].get("omitPagingOffset") else f' IndexedPagingOffset="{offset + len(page)}"'
    return envelope(f'<m:FindItemResponse xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessages><m:FindItemResponseMessage ResponseClass="Success">'
                    f'<m:ResponseCode>NoError</m:ResponseCode><m:RootFolder TotalItemsInView="{len(items)}"{paging} '
                    f'IncludesLastItemInRange="{"true" if last else "false"}"><t:Items>{"".join(associated_item_xml(i) for i in page)}'
                    '</t:Items></m:RootFolder></m:FindItemResponseMessage></m:ResponseMessages></m:FindItemResponse>')


def find_item_with_associated(base):
    def run(req):
        return op_find_associated_items(req) if req.get("Traversal") == "Associated" else base(req)
    return run


def find_folder_with_name_restriction(base):
    def run(req):
        restriction = find(req, "Restriction")
        constant = find(restriction, "Constant") if restriction is not None else None
        uri = find(restriction, "FieldURI") if restriction is not None else None
        if constant is None or uri is None or uri.get("FieldURI") != "folder:DisplayName":
            return base(req)
        ref, _ = folder_ref(find(req, "ParentFolderIds"))
        root = mailbox_folder(ref)
        wanted = constant.get("Value", "").lower()
        folders = [f for f in descendants(root["id"], req.get("Traversal") == "Deep") if f.get("name", "").lower() == wanted] if root else []
        return envelope(f'<m:FindFolderResponse xmlns:m="{M}" xmlns:t="{T}"><m:ResponseMessages><m:FindFolderResponseMessage '
                        f'ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode><m:RootFolder IndexedPagingOffset="{len(folders)}" '
                        f'TotalItemsInView="{len(folders)}" IncludesLastItemInRange="true"><t:Folders>{"".join(folder_xml(f) for f in folders)}'
                        '</t:Folders></m:RootFolder></m:FindFolderResponseMessage></m:ResponseMessages></m:FindFolderResponse>')
    return run


def resolve_names_with_legacy_dn(base):
    def run(req):
        text = (find(req, "UnresolvedEntry").text or "").strip().lower()
        directory = state["mailbox"].get("directory", [])
        entry = next((d for d in directory if d.get("legacyDn", "").lower() == text), None) if text else None
        if entry is None:
            return base(req)
        probe = ET.fromstring(ET.tostring(req))
        find(probe, "UnresolvedEntry").text = entry["email"]
        state["mailbox"]["directory"] = [entry]
        try:
            return base(probe)
        finally:
            state["mailbox"]["directory"] = directory
    return run


def other_mailbox_of(req):
    """The address of the other user's mailbox a request is about; None for the own one."""
    others = state["mailbox"].get("mailboxes") or {}
    if not others:
        return None
    for e in req.iter():
        if local(e.tag) == "Mailbox":
            address = (text_of(e, "EmailAddress") or "").strip().lower()
            if address in others:
                return address
    ids = {e.get("Id") for e in req.iter() if local(e.tag) in ("FolderId", "ItemId", "ParentItemId", "ParentFolderId", "AttachmentId")}
    ids.discard(None)
    for address, box in others.items():
        for key in ("folders", "messages", "pim"):
            if any(x.get("id") in ids for x in box.get(key, [])):
                return address
        for x in box.get("messages", []) + box.get("pim", []):
            if any(a.get("id") in ids for a in x.get("attachments", [])):
                return address
    return None


def in_other_mailbox(base):
    def run(req):
        address = other_mailbox_of(req)
        if address is None:
            return base(req)
        own = state["mailbox"]
        other = own["mailboxes"][address]
        other.setdefault("folders", [])
        other.setdefault("messages", [])
        state["mailbox"] = other
        try:
            return base(req)
        finally:
            state["mailbox"] = own
    return run


OPERATIONS["FindItem"] = find_item_with_associated(OPERATIONS["FindItem"])
OPERATIONS["FindFolder"] = find_folder_with_name_restriction(OPERATIONS["FindFolder"])
OPERATIONS["ResolveNames"] = resolve_names_with_legacy_dn(OPERATIONS["ResolveNames"])
for _name in ("FindItem", "GetItem", "GetAttachment", "FindFolder", "GetFolder", "SyncFolderItems", "UpdateItem", "DeleteItem",
              "MoveItem", "CreateItem", "CreateAttachment", "DeleteAttachment", "CreateFolder", "UpdateFolder", "MoveFolder",
              "CopyFolder", "DeleteFolder", "EmptyFolder"):
    OPERATIONS[_name] = in_other_mailbox(OPERATIONS[_name])


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body, headers=None, content_type="text/xml; charset=utf-8"):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in (headers or []):
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def read_body(self):
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def do_GET(self):
        self.read_body()
        if self.path == "/__mailbox":
            with lock:
                return self.reply(200, json.dumps(state["mailbox"]), content_type="application/json")
        if self.path in ("/__log", "/__sent", "/__drafts"):
            with lock:
                return self.reply(200, json.dumps(state[self.path[3:]]), content_type="application/json")
        if self.path == "/__state":
            with lock:
                return self.reply(200, json.dumps({"pim": state["mailbox"].get("pim", []), "messages": state["mailbox"].get("messages", []),
                                                   "responses": state.get("responses", []),
                                                   "deleted": state.get("deleted", []),
                                                   "error": state.get("error", "")}), content_type="application/json")
        self.reply(404, "")

    def control(self, body):
        data = json.loads(body or b"{}")
        with lock:
            if self.path == "/__reset":
                reset()
                held.set()
                held.clear()
            elif self.path == "/__config":
                state["config"].update(data)
            elif self.path == "/__mailbox":
                state["mailbox"] = data
            elif self.path == "/__release":
                held.set()
            elif self.path == "/__queue" and data.get("clear"):
                state["queue"].clear()
            elif self.path == "/__queue":
                for _ in range(data.get("count", 1)):
                    state["queue"].append(data)
        self.reply(200, "{}", content_type="application/json")

    def challenge(self, entry):
        cfg = state["config"]
        offers = cfg.get("offers")
        if offers is None:
            offers = {"basic": ['Basic realm="exchange"'], "ntlm": ["Negotiate", "NTLM"], "bearer": ['Bearer realm="exchange"'],
                      "reject": ["Negotiate", "NTLM"]}.get(cfg["auth"], [])
        entry["status"] = 401
        self.reply(401, "<html><body>401 Unauthorized</body></html>", [("WWW-Authenticate", o) for o in offers], "text/html")

    def signed_in(self, entry):
        """True when the request may pass; otherwise an answer has been sent."""
        cfg = state["config"]
        auth = self.headers.get("Authorization", "")
        mode = cfg["auth"]
        if mode == "none" and not auth.startswith("NTLM "):
            return True
        if mode == "basic":
            expected = "Basic " + base64.b64encode(f'{cfg["user"]}:{cfg["password"]}'.encode()).decode()
            if auth == expected:
                return True
        elif mode == "bearer":
            if auth == "Bearer " + cfg["token"]:
                return True
        elif mode in ("ntlm", "none") and auth.startswith("NTLM "):
            # libcurl sends the negotiation leg without the body; it is a step of the
            # sign-in, not a request, and stays out of the log.
            token = auth[5:].strip()
            kind = struct.unpack("<I", base64.b64decode(token)[8:12])[0]
            if kind == 1:
                state["log"].remove(entry)
                self.reply(401, "", [("WWW-Authenticate", "NTLM " + ntlm_type2(cfg["domain"] or "EXCHANGE"))], "text/html")
                return False
            if mode == "none":
                return True
            who = ntlm_check_type3(token, cfg["user"], cfg["password"], cfg["domain"])
            if who:
                entry["ntlmUser"] = who
                return True
        self.challenge(entry)
        return False

    def do_POST(self):
        try:
            self.handle_post()
        except Exception:
            import traceback
            state["error"] = traceback.format_exc()
            self.reply(500, state["error"], content_type="text/plain")

    def handle_post(self):
        body = self.read_body()
        if self.path.startswith("/__"):
            return self.control(body)
        entry = {"path": self.path, "headers": dict(self.headers.items()), "body": body.decode("utf-8", "replace")}
        operation = ""
        request = None
        try:
            root = ET.fromstring(body)
            request = find(root, "Body")
            if request is not None and len(request):
                request = request[0]
                operation = local(request.tag)
            elif local(root.tag) == "Autodiscover":
                operation = "Autodiscover"
        except ET.ParseError:
            operation = "?"
        entry["operation"] = operation
        with lock:
            state["log"].append(entry)
            if not self.signed_in(entry):
                return
            queued = next((q for q in state["queue"] if q.get("operation") in (operation, "*")), None)
            if queued and queued.get("after", 0) > 0:
                queued["after"] -= 1
                queued = None
            elif queued:
                state["queue"].remove(queued)
        if queued:
            if queued.get("hold"):
                # The program killed between its request and the answer: the request is carried
                # out (or not, "acted": false), and the answer waits until /__release.
                with lock:
                    if queued.get("acted", True) and operation in OPERATIONS:
                        OPERATIONS[operation](request)
                    entry["status"] = "held"
                held.wait(120)
                self.close_connection = True
                return
            if queued.get("delay"):
                time.sleep(queued["delay"])
            if queued.get("drop"):
                entry["status"] = 0
                self.close_connection = True
                return
            if queued.get("dropAnswer"):
                with lock:
                    if operation in OPERATIONS:
                        OPERATIONS[operation](request)
                    entry["status"] = 0
                self.close_connection = True
                return
            entry["status"] = queued.get("status", 200)
            return self.reply(entry["status"], queued.get("body", ""), list(queued.get("headers", {}).items()),
                              queued.get("contentType", "text/xml; charset=utf-8"))
        with lock:
            if operation == "Autodiscover":
                answer = state["mailbox"].get("autodiscover")
                status = 200 if answer else 404
                answer = answer or ""
            elif operation in OPERATIONS:
                answer, status = OPERATIONS[operation](request), 200
            else:
                answer, status = error_message(operation or "Unknown", "ErrorInvalidRequest", "Unbekannte Operation"), 500
            entry["status"] = status
        self.reply(status, answer)


# ---- The scripted account of the end-to-end runs, and failures aimed at one folder
#
#   POST /__scenario       JSON {"name": "account"}: the mailbox becomes the scripted account of
#                          ews_account_scenario.py (its EWS URL is this server's)
#   POST /__scenario/drop  JSON {"ids": [...]}: the messages and PIM items of these ids vanish from
#                          every mailbox (the server-side deletions between two runs)
#   config "failFolders": [{"operation", "folder" (id or distinguished id), "code", "text", "mailbox"}]:
#                          every request of that operation naming that folder (with "mailbox": only in
#                          that mailbox, "" the own one) is answered with that error, or with "body"
#                          as it stands
#   config "deniedMailboxes" refuses a request about such a mailbox also when it names its folders
#                          or items by id (ErrorAccessDenied)

def scenario_control(path, data):
    if path == "/__scenario":
        sys.dont_write_bytecode = True
        from ews_account_scenario import account_scenario
        state["mailbox"] = account_scenario(f"https://127.0.0.1:{port}/EWS/Exchange.asmx")
    elif path == "/__scenario/drop":
        gone = set(data.get("ids", []))
        boxes = [state["mailbox"]] + list((state["mailbox"].get("mailboxes") or {}).values())
        for box in boxes:
            for key in ("messages", "pim"):
                box[key] = [x for x in box.get(key, []) if x.get("id") not in gone]


def failing_folder(op, base):
    def run(req):
        named = {e.get("Id") for e in req.iter() if local(e.tag) in ("FolderId", "DistinguishedFolderId")}
        for rule in state["config"].get("failFolders", []):
            if rule.get("operation") != op or rule.get("folder") not in named:
                continue
            if "mailbox" in rule and (other_mailbox_of(req) or "") != rule["mailbox"].lower():
                continue
            if "body" in rule:
                return rule["body"]
            return error_message(op, rule.get("code", "ErrorInternalServerError"), rule.get("text", "Serverfehler"))
        return base(req)
    return run


def denied_mailbox(op, base):
    """Config "deniedMailboxes" also refuses the folders and items of such a mailbox named by id."""
    def run(req):
        denied = {a.lower() for a in state["config"].get("deniedMailboxes", [])}
        if denied and other_mailbox_of(req) in denied:
            return error_message(op, "ErrorAccessDenied", "Zugriff verweigert")
        return base(req)
    return run


for _op in ("FindFolder", "FindItem", "GetFolder", "GetItem", "SyncFolderItems"):
    OPERATIONS[_op] = failing_folder(_op, denied_mailbox(_op, OPERATIONS[_op]))

_plain_control = Handler.control


def control_with_scenario(self, body):
    if not self.path.startswith("/__scenario"):
        return _plain_control(self, body)
    data = json.loads(body or b"{}")
    with lock:
        scenario_control(self.path, data)
    self.reply(200, "{}", content_type="application/json")


Handler.control = control_with_scenario
# Headers and body leave in separate writes; without TCP_NODELAY each answer waits for the
# client's delayed acknowledgement.
Handler.disable_nagle_algorithm = True


server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
