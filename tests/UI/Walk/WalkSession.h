#pragma once

// The walk: the real program on a private X display with openbox, driven by xdotool as a
// user would drive it, over servers of its own on 127.0.0.1 (Dovecot with a self-signed
// certificate for localhost, aiosmtpd keeping every message it accepts, Radicale). One
// profile lives through all steps of a run, in one interface language (VELMORA_WALK_LANGUAGE,
// "de" or "en"). Every check looks at the servers through walk_server.py (imaplib and the
// email package), not only at the screen; every wait is an event wait with the tests'
// shared deadline.

#include "../Shell/ProgramRun.h"

#include "../../Infrastructure/Net/TestPeers.h"
#include "../../Infrastructure/Storage/SecretServiceSession.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {
class TVelmoraContext;
}

namespace Velmora::UI::Walk {

// Dovecot on fixed ports of its own, so that a stop and a start find the same server with
// the same mail.
class TWalkDovecot {
public:
    static constexpr const char* User = "walker";
    explicit TWalkDovecot(const std::string& AFolder);
    ~TWalkDovecot();
    bool Start();
    void Stop();
    bool Running() const { return static_cast<bool>(FProcess); }
    void SetPassword(const std::string& APassword);
    // One more user of the server, with a mailbox of its own (the second account's).
    void AddUser(const std::string& AUser, const std::string& APassword);
    const std::string& Password() const { return FPassword; }
    uint16_t ImapsPort() const { return FImapsPort; }
    std::string CertFile() const { return FFolder + "/tls/cert.pem"; }
    std::string KeyFile() const { return FFolder + "/tls/key.pem"; }
    int Doveadm(const std::vector<std::string>& AArguments, std::string* AOutput = nullptr, const std::string& AInput = {});
    // Saves one message into a mailbox (created when missing).
    bool Save(const std::string& AMailbox, const std::string& AMessage);
    std::string Log() const;
    std::string Problem;

private:
    std::string FFolder;
    std::string FConfig;
    std::string FPassword = "testpass";
    // The passwd lines of the users AddUser added.
    std::string FOtherUsers;
    uint16_t FImapPort = 0;
    uint16_t FImapsPort = 0;
    std::unique_ptr<Infrastructure::Testing::TPeerProcess> FProcess;
};

// One message on the server as walk_server.py saw it.
struct TServerMessage {
    int64_t Uid = 0;
    std::string Subject;
    std::string MessageId;
    std::vector<std::string> Flags;
    bool Has(const std::string& AFlag) const;
};

struct TServerState {
    std::map<std::string, std::vector<TServerMessage>> Folders;
    std::map<std::string, std::vector<std::string>> Special;
    bool Valid = false;
    // The messages of a folder with that subject.
    std::vector<TServerMessage> WithSubject(const std::string& AFolder, const std::string& ASubject) const;
    // The folder that holds a message with that subject, empty for none.
    std::string FolderOf(const std::string& ASubject) const;
    // Whether the message with that subject is in one folder only, not the inbox: one that
    // carries that special-use attribute, or (on a server without CREATE-SPECIAL-USE) one
    // whose name begins with the name the program gives that standard folder.
    bool Filed(const std::string& ASubject, const std::string& ASpecialUse, const std::string& ANameStart) const;
    std::string Describe() const;
};

// A received mail as the email package parsed it.
struct TReceived {
    std::string File;
    std::string Raw;
    nlohmann::json Mime;
    nlohmann::json Envelope;
    std::string Header(const std::string& AName) const;
};

// The window of the program that xdotool found, by id.
struct TWindow {
    std::string Id;
    explicit operator bool() const { return !Id.empty(); }
};

class TWalkSession {
public:
    // Starts the peers and the keyring; Problem() says why the walk cannot run.
    static TWalkSession& Get();
    const std::string& Problem() const { return FProblem; }
    const std::string& Language() const { return FLanguage; }
    bool German() const { return FLanguage == "de"; }
    // A text by language: the German of the program's design, the English of its catalogue.
    std::string Text(const std::string& AGerman, const std::string& AEnglish) const { return German() ? AGerman : AEnglish; }

    TWalkDovecot& Imap() { return *FImap; }
    uint16_t SmtpPort() const { return FSmtpPort; }
    uint16_t DavPort() const { return FDavPort; }
    // Every text the DAV server keeps (its collections' files), for a search.
    std::string DavContent();
    // The text of one resource the DAV server keeps (a path below the user's folder,
    // "calendar/x.ics"), empty when it has none.
    std::string DavItem(const std::string& APath);
    // Every resource of one collection ("calendar", "contacts"): its file name and text.
    std::map<std::string, std::string> DavItems(const std::string& ACollection);
    // Writes one resource as another device would (PUT below the user's folder); false with
    // the server's answer in AProblem when it refused.
    bool DavPut(const std::string& APath, const std::string& AText, const std::string& AContentType, std::string* AProblem = nullptr);
    // Any request below the user's folder as another device or the server's administration
    // would send it (REPORT with depth 1); false when the server refused. AAnswer receives
    // the answer's body, or the refusal.
    bool DavRequest(const std::string& AMethod, const std::string& APath, const std::string& ABody, const std::string& AContentType,
        std::string* AAnswer = nullptr);
    // Stops the DAV server and starts it again on its port, with what it kept.
    void StopDav();
    bool StartDav();
    std::string DataRoot() const { return FFolder + "/data"; }
    std::string Address() const { return "walker@localhost.test"; }
    // Where screenshots and program logs of the run are kept for a person to look at.
    const std::string& OutputFolder() const { return FOutput; }

    // The set-up that stands in for the wizard's certificate question: the server's
    // certificate becomes the anchor of the host localhost alone, as velaccount does it.
    void TrustServerCertificate();
    // The account as the wizard would save it (IMAP, SMTP, CalDAV, CardDAV), without a run.
    void SeedAccount();
    // A second account, of the server's user "wilma" (IMAP and SMTP), without a run; its id.
    std::string SeedSecondAccount();
    std::string SecondAddress() const { return "wilma@localhost.test"; }
    // The stored interface language and a window that fills the display.
    void PrepareProfile();

    // The profile's store, opened by the test while the program is not running.
    void WithStore(const std::function<void(Infrastructure::TVelmoraContext&)>& AUse);
    // A file for the walk to attach (its path).
    std::string MakeFile(const std::string& AName, const std::string& AContent);

    // The program: started, its main window mapped; Stop closes it through its window and
    // waits for its end.
    void StartProgram();
    // A variable of the environment the next starts give the program (an empty value: none).
    void SetProgramEnvironment(const std::string& AName, const std::string& AValue);
    bool ProgramRunning();
    void CloseProgram();
    void KillProgram();
    TWindow MainWindow();

    // The server's state (walk_server.py imap), the mails the SMTP server accepted.
    TServerState Server();
    std::vector<TReceived> Received();
    // Waits until the server state holds ACondition; the last state in ALast.
    // ABetween, when given, runs between two looks at the server.
    bool WaitServer(const char* AWhat, const std::function<bool(const TServerState&)>& ACondition, TServerState* ALast = nullptr,
        const std::function<void()>& ABetween = {});
    bool WaitReceived(const char* AWhat, size_t ACount);
    // The SMTP server's marks (a file of its folder, written when it holds a message back
    // before its reply: "delay-started"): removed, and waited for.
    void ClearSmtpMark(const std::string& AName);
    bool WaitSmtpMark(const char* AWhat, const std::string& AName);
    // Writes a mark the server waits for ("hold-release" lets it answer a mail to hold@).
    void SetSmtpMark(const std::string& AName);

    // X: windows by name, keys, text, clicks, screenshots.
    // ABetween, when given, runs between two looks for the window.
    TWindow WaitWindow(const std::string& ANamePart, const char* AWhat, const std::function<void()>& ABetween = {});
    // The window the manager made active once it is another than AOther (a dialog the
    // program opened over it).
    // AMeanwhile runs between two looks (a user's repeated click, say).
    TWindow WaitActiveOther(const TWindow& AOther, const char* AWhat, const std::function<void()>& AMeanwhile = {});
    bool WaitWindowGone(const TWindow& AWindow, const char* AWhat);
    bool WindowViewable(const TWindow& AWindow);
    std::vector<std::string> WindowNames();
    // How many windows of the program are mapped (popup menus included).
    size_t MappedWindows();
    void Activate(const TWindow& AWindow);
    void Keys(const std::string& AKeys);
    void Type(const std::string& AText);
    // Clicks at a point of a window (its client area's coordinates).
    void Click(const TWindow& AWindow, int AX, int AY, int AButton = 1, int ACount = 1);
    void Drag(const TWindow& AWindow, int AFromX, int AFromY, int AToX, int AToY);
    // Whether a rectangle of the display shows more than one plain colour (text, icons).
    bool RegionHasContent(int AX, int AY, int AWidth, int AHeight);
    // A digest of the region's pixels on the screen, to tell whether it changed.
    std::string RegionDigest(int AX, int AY, int AWidth, int AHeight);
    bool WaitRegionContent(int AX, int AY, int AWidth, int AHeight, const char* AWhat);
    // The colours (0xRRGGBB) of a row of the display's pixels from AX on; empty when the
    // display could not be read.
    std::vector<uint32_t> PixelRow(int AX, int AY, int AWidth);
    // Keeps a screenshot of the whole display under the output folder; its path.
    std::string Screenshot(const std::string& AName);

    std::string ProgramOutput();

private:
    TWalkSession();
    std::string FProblem;
    std::string FLanguage;
    std::string FFolder;
    std::string FOutput;
    std::string FBusFolder;
    std::unique_ptr<Infrastructure::StorageTesting::TSecretServiceSession> FKeyring;
    std::unique_ptr<Infrastructure::Testing::TTempFolder> FPeers;
    std::unique_ptr<TWalkDovecot> FImap;
    std::unique_ptr<Infrastructure::Testing::TPeerProcess> FSmtp;
    std::unique_ptr<Infrastructure::Testing::TPeerProcess> FDav;
    std::string FDavFolder;
    int FDavPuts = 0;
    std::unique_ptr<ShellTesting::TProgramRun> FProgram;
    std::map<std::string, std::string> FProgramEnvironment;
    uint16_t FSmtpPort = 0;
    uint16_t FDavPort = 0;
    std::string FSmtpOut;
    int FShots = 0;
};

// The mails of the seeded inbox: every kind a user meets on the first day.
std::vector<std::string> SeedMessages();

}
