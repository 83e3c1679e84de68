/*
 * Carries out the backstage's file commands: each asks the host for a path, has the host or its
 * file services do the work and reports the outcome as status text. Mail import and PST export run
 * on a file worker, the rest directly in the click. A worker job captures copies and a shared
 * result but not this object; its completion and progress functions do use this object, which must
 * therefore outlive them. FImportRunning and FExportRunning are set before a job starts and
 * cleared by its completion, and the busy checks and the cancel button rely on them.
 */
#include "UI/Shell/FileCommands.h"

#include "Core/Exceptions.h"
#include "UI/Views/UiLocalization.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>

namespace Velmora::UI {

namespace {

std::string FileCommandText(const char* AKey, const char* AGerman) { return LocalizedText(AKey, AGerman); }

// The canonical form of a path for comparing files: realpath of the file, or of its folder
// with the name appended when the file does not exist yet.
std::string CanonicalStorePath(const std::string& APath)
{
    char resolved[PATH_MAX];
    // realpath follows symbolic links and removes "." and "..", so two spellings of one existing
    // file compare equal. It fails for a file that does not exist, which is the usual case for a
    // new save target.
    if (::realpath(APath.c_str(), resolved) != nullptr)
        return resolved;
    const size_t slash = APath.find_last_of('/');
    // "a.vmp" gives the folder ".", "/a.vmp" gives "/" and "/x/a.vmp" gives "/x". The root needs
    // its own case because the text before its slash is empty.
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : APath.substr(0, slash));
    const std::string name = slash == std::string::npos ? APath : APath.substr(slash + 1);
    // The folder is resolved and the name is appended as typed. A root folder already ends in a
    // slash, so none is added there.
    if (::realpath(folder.c_str(), resolved) != nullptr)
        return std::string(resolved) + (std::string(resolved) == "/" ? "" : "/") + name;
    // Not even the folder resolves: the path stays as typed, and a comparison with it is one of
    // plain text.
    return APath;
}

}

// ATemplateExport matters for fdpExportMessage alone and AOutlookExport for fdpExportFolder alone;
// the other purposes ignore both. Filters are written as label and pattern in turn, separated by
// bars, the form FileFilterPairs takes apart, so a localized label must not contain a bar.
TVelFileDialogRequest FileDialogFor(TVelFileDialogPurpose APurpose, bool ATemplateExport, bool AOutlookExport)
{
    const std::string openTitle = FileCommandText("backstage.openDialog.title", "Datei importieren");
    const std::string saveTitle = FileCommandText("backstage.saveDialog.title", "Datei speichern unter");
    switch (APurpose) {
    case fdpImportMail:
        return { openTitle,
            "E-Mail- und Outlook-Dateien (*.eml;*.msg;*.oft;*.pst)|*.eml;*.msg;*.oft;*.pst|Internetnachrichten (*.eml)|*.eml|"
            "Outlook-Nachrichten (*.msg)|*.msg|Outlook-Vorlagen (*.oft)|*.oft|Outlook-Datendateien (*.pst)|*.pst|Alle Dateien "
            "(*.*)|*.*",
            "eml", "" };
    case fdpImportCalendar: return { openTitle, "Kalenderdateien (*.ics)|*.ics|Alle Dateien (*.*)|*.*", "ics", "" };
    case fdpExportMessage:
        return { saveTitle,
            ATemplateExport
                ? "Outlook-Nachrichten (*.msg)|*.msg|Outlook-Vorlagen (*.oft)|*.oft|Internetnachrichten (*.eml)|*.eml"
                : "Outlook-Nachrichten (*.msg)|*.msg|Internetnachrichten (*.eml)|*.eml",
            "eml", "Nachricht.eml" };
    case fdpExportFolder: {
        const std::string csv = FileCommandText("backstage.exportFolder.csvFilter", "CSV-Dateien (*.csv)") + "|*.csv";
        const std::string name = FileCommandText("backstage.exportFolder.fileName", "Velmora-Ordner.csv");
        if (AOutlookExport)
            return { saveTitle, FileCommandText("backstage.exportFolder.pstFilter", "Outlook-Datendateien (*.pst)") + "|*.pst|" + csv,
                "csv", name };
        // Without a PST writer a typed ".pst" name would only reach the export's refusal
        // after the dialog closed.
        return { saveTitle, csv, "csv", name, { ".pst" },
            FileCommandText("backstage.exportFolder.pstRefused",
                "Der Ordner wird hier nur als CSV-Tabelle exportiert, nicht als PST-Datei. Bitte wählen Sie einen Namen mit der Endung .csv.") };
    }
    case fdpBackup: return { saveTitle, "Velmora-Profildateien (*.vmp)|*.vmp", "vmp", "velmora-profil-sicherung.vmp" };
    case fdpSaveHtml: return { saveTitle, "HTML-Dateien (*.html)|*.html", "html", "Nachricht.html" };
    case fdpSaveText: return { saveTitle, "Textdateien (*.txt)|*.txt", "txt", "Nachricht.txt" };
    }
    // Reached by a value outside the listed purposes, which gets an empty request.
    return {};
}

// Splits at every bar and joins the parts two by two: "CSV|*.csv|Text|*.txt" gives (CSV, *.csv)
// and (Text, *.txt). A last part without a partner is dropped, so an empty filter gives no pairs.
std::vector<std::pair<std::string, std::string>> FileFilterPairs(const std::string& AFilter)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The comparison includes the end of the text so that a closing bar still yields an empty last
    // part: "CSV|" gives "CSV" and "", which makes one pair.
    while (start <= AFilter.size()) {
        const size_t bar = AFilter.find('|', start);
        parts.push_back(AFilter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

// The result keeps its dot, so callers compare with ".eml" and not "eml"; "Mail.EML" gives ".eml".
// A name without a dot gives an empty text.
std::string LowerFileExtension(const std::string& AFileName)
{
    const size_t slash = AFileName.find_last_of("/\\");
    const size_t dot = AFileName.find_last_of('.');
    // A dot before the last separator belongs to a folder: "/daten.alt/mail" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = AFileName.substr(dot);
    // tolower is undefined for negative values other than EOF, and a char of a non-ASCII name can
    // be negative; hence the step through unsigned char.
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// An empty result means the name is accepted. The typed extension is lowered before the
// comparison, so entries of RefusedExtensions must be lower case and start with the dot: ".pst"
// refuses "Ordner.PST" as well.
std::string RefusedFileName(const TVelFileDialogRequest& ARequest, const std::string& AFileName)
{
    const std::string extension = LowerFileExtension(AFileName);
    for (const std::string& refused : ARequest.RefusedExtensions)
        if (!extension.empty() && extension == refused)
            return ARequest.RefusedText;
    return {};
}

// Keeps just what follows the last separator of either kind, so "C:\tmp\a.pdf" and "../a.pdf" both
// become "a.pdf". A name ending in a separator leaves nothing and falls back to the id.
std::string AttachmentSaveName(const std::string& AFileName, const std::string& AId)
{
    const size_t slash = AFileName.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? AFileName : AFileName.substr(slash + 1);
    // A name that would climb out of the folder or name the folder itself is no file name.
    if (name.empty() || name == "." || name == "..")
        return AId;
    return name;
}

// Returns the wanted path when it is free, else the first free numbered one: with "Bericht.pdf"
// and "Bericht (2).pdf" present the result is "Bericht (3).pdf". Nothing is created here, and
// AExists alone decides what counts as taken.
std::string FreeSavePath(const std::string& AFolder, const std::string& AName, const std::function<bool(const std::string&)>& AExists)
{
    const std::string folder = !AFolder.empty() && AFolder.back() == '/' ? AFolder : AFolder + "/";
    std::string candidate = folder + AName;
    if (!AExists(candidate))
        return candidate;
    const size_t dot = AName.find_last_of('.');
    // A leading dot does not start an extension here: a taken ".profil" becomes ".profil (2)" and
    // not " (2).profil". The last dot counts, so "a.tar.gz" becomes "a.tar (2).gz".
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? AName.substr(0, dot) : AName;
    const std::string extension = hasExtension ? AName.substr(dot) : std::string();
    // Numbering starts at 2 because the plain name stands for the first copy. The loop has no
    // upper bound and ends when AExists answers false.
    for (int number = 2;; ++number) {
        candidate = folder + stem + " (" + std::to_string(number) + ")" + extension;
        if (!AExists(candidate))
            return candidate;
    }
}

// Import

void TVelFileCommands::BackstageImportEmlButtonClick()
{
    std::string file;
    if (!FHost.ChooseOpenFile(FileDialogFor(fdpImportMail, false, false), file))
        return;
    // Asked after the dialog closes, so the flag's state at that moment decides and not its state
    // at the click.
    if (FImportRunning) {
        FHost.Status(FileCommandText("backstage.import.busy", "Ein Dateiimport läuft bereits."));
        return;
    }
    // The target is the folder shown now, whatever the user picks meanwhile.
    const std::string extension = LowerFileExtension(file);
    const Core::TEntityId account = FHost.CurrentAccountId();
    const Core::TEntityId folder = FHost.CurrentFolderId();
    FHost.Status(FileCommandText("backstage.import.running", "Datei wird importiert …"));
    // The worker fills this object and the completion reads it. Both hold a share because they run
    // after this method's locals may be gone.
    auto result = std::make_shared<Application::TOutlookImportResult>();
    // Set before the worker starts; set afterwards, it could overwrite the false of a completion
    // that had already run and leave the import marked as running.
    FImportRunning = true;
    FHost.ImportStateChanged(true, 0, 0);
    // The ticket is what the cancel button hands back to the host; the completion resets it to 0.
    FImportTicket = FHost.StartFileWorker(
        [file, extension, account, folder, result](IVelFileWorkerContext& AContext, const TVelFileWorkerSignals& ASignals) {
            const std::string root = AContext.AttachmentRoot(account);
            if (extension == ".eml") {
                // ImportEml takes no cancel function, so a single mail can be cancelled just
                // before it begins. The other formats receive the cancel function and can react
                // between items.
                if (ASignals.Cancelled && ASignals.Cancelled()) {
                    result->Cancelled = true;
                    return;
                }
                AContext.ImportEml(file, root, account, folder);
                // Counted after ImportEml returns, so a raised error leaves the count untouched.
                result->MessageCount = 1;
            } else {
                *result = AContext.ImportOutlook(file, account, folder, root, ASignals.Progress, ASignals.Cancelled);
            }
        },
        [this, extension, result](const std::string& AError) {
            // The running state ends before the outcome is looked at, so a failed import also
            // leaves the command usable again.
            FImportRunning = false;
            FImportTicket = 0;
            FHost.ImportStateChanged(false, 0, 0);
            if (!AError.empty()) {
                FHost.Status(FileCommandText("backstage.import.failed", "Import fehlgeschlagen: ") + AError);
                return;
            }
            // Refreshed after a cancelled import too, since the messages imported up to then are
            // kept and counted in the status. The cancelled case is tested before ".eml",
            // otherwise a cancelled single mail would be reported as imported.
            FHost.RefreshMessageList();
            if (result->Cancelled)
                FHost.Status(LocalizedFormat("backstage.import.cancelled",
                    "Import abgebrochen: %d Nachricht(en) und %d Ordner wurden importiert.", { result->MessageCount, result->FolderCount }));
            else if (extension == ".eml")
                FHost.Status(FileCommandText("backstage.import.emlDone", "E-Mail-Datei wurde importiert."));
            else if (result->SkippedItemCount <= 0)
                FHost.Status(LocalizedFormat("backstage.import.done", "%d Nachricht(en) und %d Ordner wurden importiert.",
                    { result->MessageCount, result->FolderCount }));
            else
                FHost.Status(LocalizedFormat("backstage.import.doneSkipped",
                    "%d Nachricht(en) und %d Ordner wurden importiert; %d Element(e) wurden übersprungen: %s",
                    { result->MessageCount, result->FolderCount, result->SkippedItemCount, result->FirstErrorText }));
        },
        [this](const std::string&, int32_t APosition, int32_t ATotal) {
            // A progress report arriving after the completion is dropped; it would otherwise show
            // the import as running again.
            if (!FImportRunning)
                return;
            FHost.ImportStateChanged(true, APosition, ATotal);
            // Without a known total the status keeps its general text instead of showing "0 von
            // 0"; the host's import state is updated either way.
            if (ATotal > 0)
                FHost.Status(LocalizedFormat("backstage.import.progress", "Datei wird importiert … (%d von %d)", { APosition, ATotal }));
        });
}

void TVelFileCommands::BackstageCancelImportButtonClick()
{
    // The status promises a cancellation only when the host accepted it. FImportRunning stays set
    // until the completion runs, so no second import can start in between.
    if (!FImportRunning || !FHost.CancelFileWorker(FImportTicket))
        return;
    FHost.Status(FileCommandText("backstage.import.cancelling", "Der Import wird nach dem aktuellen Element abgebrochen …"));
}

void TVelFileCommands::BackstageImportCalendarButtonClick()
{
    std::string file;
    if (!FHost.ChooseOpenFile(FileDialogFor(fdpImportCalendar, false, false), file))
        return;
    // The import runs within the click. On an error the calendar is not refreshed and the reason
    // is appended to the status.
    try {
        FHost.ImportCalendar(file);
    } catch (const Core::Exception& AError) {
        FHost.Status(FileCommandText("backstage.calendarImport.failed", "Kalenderimport fehlgeschlagen: ") + AError.what());
        return;
    }
    FHost.RefreshCalendar();
    FHost.Status(FileCommandText("backstage.calendarImport.done", "Kalenderdatei wurde importiert."));
}

// Export

void TVelFileCommands::BackstageExportEmlButtonClick()
{
    Domain::TMailMessage message;
    if (!FHost.TryGetSelectedMessage(message)) {
        FHost.Status(FileCommandText("backstage.export.noMessage", "Keine Nachricht zum Exportieren ausgewählt."));
        return;
    }
    Domain::TMailAccount account;
    bool found = false;
    // Only the EML writer takes the account, but it is looked up for every format and before the
    // dialog, so a missing account is reported before a name is chosen.
    for (const Domain::TMailAccount& candidate : FHost.Accounts())
        if (candidate.Id == message.AccountId) {
            account = candidate;
            found = true;
            break;
        }
    if (!found) {
        FHost.Status(FileCommandText("backstage.export.noAccount", "Das Absenderkonto wurde nicht gefunden."));
        return;
    }
    std::string file;
    // The template is written by the .msg writer: it is offered where that one is.
    if (!FHost.ChooseSaveFile(FileDialogFor(fdpExportMessage, FHost.Files().IsMsgExportAvailable(), false), file))
        return;
    // The name's extension picks the writer, not the filter chosen in the dialog: "Notiz.MSG" is
    // written as MSG, while "Notiz" and "Notiz.txt" are written as EML.
    const std::string extension = LowerFileExtension(file);
    try {
        if (extension == ".msg") {
            FHost.Files().ExportMessageToMsg(message, FHost.Attachments(message.Id), file);
            FHost.Status(FileCommandText("backstage.export.msgDone", "Nachricht wurde als MSG exportiert."));
        } else if (extension == ".oft") {
            FHost.Files().ExportOutlookTemplate(message, FHost.Attachments(message.Id), file);
            FHost.Status(FileCommandText("backstage.export.oftDone", "Nachricht wurde als OFT-Vorlage exportiert."));
        } else {
            FHost.ExportEml(account, message, file);
            FHost.Status(FileCommandText("backstage.export.emlDone", "Nachricht wurde als EML exportiert."));
        }
    } catch (const Core::Exception& AError) {
        FHost.Status(FileCommandText("backstage.export.failed", "Export fehlgeschlagen: ") + AError.what());
    }
}

void TVelFileCommands::BackstageExportFolderButtonClick()
{
    std::string file;
    const TVelFileDialogRequest request = FileDialogFor(fdpExportFolder, false, FHost.Files().IsOutlookExportAvailable());
    if (!FHost.ChooseSaveFile(request, file))
        return;
    // The window's dialog refuses such a name itself; a host whose dialog does not still
    // gets the reason instead of an export that cannot run.
    if (const std::string refused = RefusedFileName(request, file); !refused.empty()) {
        FHost.Status(refused);
        return;
    }
    const Core::TEntityId folder = FHost.CurrentFolderId();
    // Any name not ending in ".pst" is written as CSV, "Liste" and "Liste.txt" included. This path
    // finishes within the click and is not held back by a running import or PST export.
    if (LowerFileExtension(file) != ".pst") {
        try {
            FHost.ExportFolderCsv(folder, file);
        } catch (const Core::Exception& AError) {
            FHost.Status(FileCommandText("backstage.exportFolder.failed", "Ordnerexport fehlgeschlagen: ") + AError.what());
            return;
        }
        FHost.Status(FileCommandText("backstage.exportFolder.csvDone", "Der aktuelle Ordner wurde als CSV exportiert."));
        return;
    }
    // A PST export starts only when neither worker job is under way, so a running mail import
    // holds it back as well.
    if (FExportRunning || FImportRunning) {
        FHost.Status(FileCommandText("backstage.exportFolder.busy", "Ein Dateiimport oder -export läuft bereits."));
        return;
    }
    Domain::TMailAccount account;
    bool found = false;
    for (const Domain::TMailAccount& candidate : FHost.Accounts())
        if (candidate.Id == FHost.CurrentAccountId()) {
            account = candidate;
            found = true;
            break;
        }
    if (!found) {
        FHost.Status(FileCommandText("backstage.exportFolder.noAccount", "Das Postfach des Ordners wurde nicht gefunden."));
        return;
    }
    FHost.Status(FileCommandText("backstage.exportFolder.pstRunning", "PST-Datei wird erstellt …"));
    auto result = std::make_shared<Application::TOutlookExportResult>();
    FExportRunning = true;
    // The account and folder are captured as copies, so changing the shown folder during the
    // export does not change what is written. No progress function is passed and the ticket is not
    // kept, so the import's cancel button does not reach this job.
    FHost.StartFileWorker(
        [file, account, folder, result](IVelFileWorkerContext& AContext, const TVelFileWorkerSignals&) {
            *result = AContext.ExportPst(file, account, folder);
        },
        [this, result](const std::string& AError) {
            // Cleared before the error check so that a failed export does not block the next one.
            FExportRunning = false;
            if (!AError.empty()) {
                FHost.Status(FileCommandText("backstage.exportFolder.pstFailed", "PST-Export fehlgeschlagen: ") + AError);
                return;
            }
            FHost.Status(LocalizedFormat("backstage.exportFolder.pstDone", "%d Nachricht(en) aus %d Ordner(n) wurden als PST exportiert.",
                { result->MessageCount, result->FolderCount }));
        },
        {});
}

// Backup

void TVelFileCommands::BackstageBackupButtonClick()
{
    std::string file;
    if (!FHost.ChooseSaveFile(FileDialogFor(fdpBackup, false, false), file))
        return;
    const std::string failed = FileCommandText("backstage.backup.failed", "Datensicherung fehlgeschlagen: ");
    // The copy is renamed over its target: over an open store it would take the place of
    // the file the program writes to.
    const std::string target = CanonicalStorePath(file);
    // The suffixes are those of SQLite's rollback journal, write-ahead log and shared memory
    // files. With "/d/profil.vmp" open, "/d/profil.vmp-wal" is refused too, even when that file
    // does not exist at the moment, because the folder is resolved in its place.
    for (const std::string& store : FHost.OpenStoreFiles())
        for (const char* companion : { "", "-journal", "-wal", "-shm" })
            if (CanonicalStorePath(store + companion) == target) {
                FHost.Status(failed
                    + FileCommandText("backstage.backup.openStore",
                        "Die Sicherung darf keine geöffnete Speicherdatei des Programms ersetzen."));
                return;
            }
    try {
        FHost.Files().ExportDatabaseCopy(file);
    } catch (const Core::Exception& AError) {
        FHost.Status(failed + AError.what());
        return;
    }
    FHost.Status(FileCommandText(
        "backstage.backup.done", "Das verschlüsselte Velmora-Profil wurde gesichert; Postfachspeicher bleiben im Datenordner."));
}

// Save as

void TVelFileCommands::BackstageSaveHtmlButtonClick() { SaveMessageAs(true); }

void TVelFileCommands::BackstageSaveTextButtonClick() { SaveMessageAs(false); }

// Both buttons end here, and AHtml alone chooses filter, writer and status text. Unlike the
// message export, the typed extension has no say: the text button writes text whatever the name
// ends in.
void TVelFileCommands::SaveMessageAs(bool AHtml)
{
    // The message is copied before the dialog opens, so a selection changed meanwhile does not
    // alter what is saved.
    Domain::TMailMessage message;
    if (!FHost.TryGetSelectedMessage(message)) {
        FHost.Status(FileCommandText("backstage.save.noMessage", "Keine Nachricht zum Speichern ausgewählt."));
        return;
    }
    std::string file;
    if (!FHost.ChooseSaveFile(FileDialogFor(AHtml ? fdpSaveHtml : fdpSaveText, false, false), file))
        return;
    try {
        if (AHtml) {
            FHost.ExportHtml(message, file);
            FHost.Status(FileCommandText("backstage.save.htmlDone", "Nachricht wurde als HTML gespeichert."));
        } else {
            FHost.Files().ExportMessageToText(message, file);
            FHost.Status(FileCommandText("backstage.save.textDone", "Nachricht wurde als Text gespeichert."));
        }
    } catch (const Core::Exception& AError) {
        FHost.Status(FileCommandText("backstage.save.failed", "Speichern fehlgeschlagen: ") + AError.what());
    }
}

void TVelFileCommands::BackstageSaveAttachmentsButtonClick()
{
    Domain::TMailMessage message;
    if (!FHost.TryGetSelectedMessage(message)) {
        FHost.Status(FileCommandText("backstage.attachments.noMessage", "Zum Speichern von Anlagen muss eine Nachricht ausgewählt sein."));
        return;
    }
    std::string folder;
    if (!FHost.ChooseFolder(FileCommandText("backstage.attachments.folderTitle", "Ordner zum Speichern der Anlagen auswählen"), folder))
        return;
    int saved = 0;
    for (const Domain::TMailAttachment& attachment : FHost.Attachments(message.Id)) {
        // Inline pictures, attachments without a local file and those whose file is gone are
        // passed over without being counted. The closing message for 0 therefore also covers a
        // message whose attachments exist but are not stored locally.
        if (attachment.IsInline || attachment.LocalPath.empty() || !FHost.FileExists(attachment.LocalPath))
            continue;
        // The name is chosen right before each copy, so files copied earlier in this loop count as
        // taken: two attachments called "a.pdf" end up as "a.pdf" and "a (2).pdf".
        const std::string target = FreeSavePath(folder, AttachmentSaveName(attachment.FileName, attachment.Id),
            [this](const std::string& APath) { return FHost.FileExists(APath); });
        FHost.CopyAttachment(attachment.LocalPath, target);
        ++saved;
    }
    if (saved == 0)
        FHost.Status(FileCommandText("backstage.attachments.none", "Die ausgewählte Nachricht enthält keine speicherbaren Anlagen."));
    else if (saved == 1)
        FHost.Status(FileCommandText("backstage.attachments.one", "Eine Anlage wurde gespeichert."));
    else
        FHost.Status(std::to_string(saved) + FileCommandText("backstage.attachments.many", " Anlagen wurden gespeichert."));
}

}
