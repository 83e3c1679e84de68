/*
 * Edits one note in a window of its own and stores it without asking. The editor class holds the
 * note, its texts and its attachments and knows no widgets; the dialog passes typing to
 * TrackChange and redraws itself from the editor in ShowEditorState. Data runs from BeginNew or
 * BeginEdit through LoadEditor into the fields, and back through TrackChange, which marks the note
 * dirty and starts the timer whose timeout calls SaveIfDirty. Bind has to come first, because
 * changes are not tracked without a repository. Closing, Ctrl+S and loading another note also call
 * SaveIfDirty, so a pending change does not have to wait for the timer.
 */
#include "UI/Notes/NoteDialog.h"

#include "Application/Contracts.h"
#include "Application/Outlook/OutlookFeatureService.h"
#include "Application/OutlookContracts.h"
#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Views/ItemWindowStyle.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Window/RibbonLayout.h"
#include "velRibbon/Window/StatusBar.h"

#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Velmora::UI {

using Domain::TNote;
using Domain::TOutlookItemAttachment;

namespace {

// Built on each call instead of being kept, so RefreshTexts can fetch it again after a change of
// language.
std::string SavedText() { return LocalizedText("notes.saved", "Alle Änderungen gespeichert"); }

// The file a path names, as this system resolves it: the same file has one form, and two
// names that differ only in letter case are two files.
std::string CanonicalPath(const std::string& APath)
{
    // The overload with an error code does not throw when the file system refuses the lookup. The
    // path is then only tidied as text, so "/a/./b.png" still becomes "/a/b.png", but symbolic
    // links stay unresolved.
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(APath, error);
    return error ? std::filesystem::path(APath).lexically_normal().string() : canonical.string();
}

// Gives the editor its save delay through an interface, so the editor itself needs no QTimer. The
// timer is borrowed: the dialog owns it as a child object and must keep it alive as long as the
// editor can call Stop.
class TQtNoteTimer final : public IVelNoteTimer {
public:
    explicit TQtNoteTimer(QTimer* ATimer) : FTimer(ATimer) {}
    void Restart() override
    {
        // Each change puts the deadline back to the full interval, so a run of keystrokes leads to
        // one save after the last of them.
        FTimer->stop();
        FTimer->start();
    }
    void Stop() override { FTimer->stop(); }
    bool Active() const override { return FTimer->isActive(); }

private:
    QTimer* FTimer;
};

}

// The colours that go with a note's background. The default branch serves yellow and also every
// value that is none of the other three, so a note with an unexpected colour still gets a complete
// set.
TVelNotePalette NotePaletteFor(uint32_t AColor)
{
    switch (AColor) {
    case NoteBlue:
        return { 0xFF86BADD, 0xFF17364B, 0xFF3D5C70 };
    case NoteGreen:
        return { 0xFF8FC17F, 0xFF243D1F, 0xFF4C6445 };
    case NotePink:
        return { 0xFFDFA1BA, 0xFF51283A, 0xFF7B5263 };
    default:
        return { 0xFFD6C65B, 0xFF403800, 0xFF73691F };
    }
}

// Decides by the last extension of the name, not by the file's content, and ignores letter case:
// "Foto.JPG" gives ".jpg" and so "image/jpeg". An empty result means the file is not a supported
// image, and AddImages skips it.
std::string NoteImageContentType(const std::string& APath)
{
    const std::string extension = Core::AsciiLowerCase(std::filesystem::path(APath).extension().string());
    if (extension == ".png")
        return "image/png";
    if (extension == ".jpg" || extension == ".jpeg")
        return "image/jpeg";
    if (extension == ".gif")
        return "image/gif";
    if (extension == ".bmp")
        return "image/bmp";
    return {};
}

// The timer must not be null, since the methods call it without a check. The clock is a
// replaceable function, so the stored times do not depend directly on the system time.
TVelNoteEditor::TVelNoteEditor(std::unique_ptr<IVelNoteTimer> ATimer)
    : FTimer(std::move(ATimer))
    , FNow([] { return Core::TDateTime::Now(); })
    , FStateText(SavedText())
{
}

// The repositories are shared, but the service is a plain pointer that the editor does not own; it
// has to stay valid until Unbind or the next Bind. The service and the attachment repository may
// be null, in which case SaveIfDirty leaves out their steps.
void TVelNoteEditor::Bind(std::shared_ptr<Application::INoteRepository> ARepository,
    std::shared_ptr<Application::IOutlookFeatureRepository> AOutlookRepository, Application::TOutlookFeatureService* AService)
{
    FRepository = std::move(ARepository);
    FOutlookRepository = std::move(AOutlookRepository);
    FOutlookFeatureService = AService;
}

void TVelNoteEditor::Unbind()
{
    // The timer stops before the repositories go, so no late timeout starts a save while the
    // editor is being detached.
    FTimer->Stop();
    FRepository.reset();
    FOutlookRepository.reset();
    FOutlookFeatureService = nullptr;
    OnStored = nullptr;
    FAttachments.clear();
    FAttachmentIndexes.clear();
}

// Fields not reset here, such as the AccountId that SaveIfDirty hands to the attachment service,
// come from the template. The note gets its id at once and not at the first save, because
// AddImages writes that id into each attachment.
void TVelNoteEditor::BeginNew(const TNote& ATemplate)
{
    // A change to the previous note is stored first, because the lines below overwrite its texts
    // and attachments.
    if (FDirty)
        SaveIfDirty();
    FNote = ATemplate;
    FNote.Id = Core::NewEntityId();
    FNote.ServerId.clear();
    FNote.IsReadOnly = false;
    FNote.Subject.clear();
    FNote.Body.clear();
    FNote.Color = NoteYellow;
    // UTC, like the change times the servers report for synchronised notes.
    FNote.CreatedUtc = FNow();
    // Copied instead of asking the clock again, so a new note starts with two identical times.
    FNote.UpdatedUtc = FNote.CreatedUtc;
    FNote.HasAttachments = false;
    FAttachments.clear();
    FIsNew = true;
    LoadEditor();
}

void TVelNoteEditor::BeginEdit(const TNote& ANote)
{
    if (FDirty)
        SaveIfDirty();
    FNote = ANote;
    // Attachments are looked up by the note's id, so an id that is not a valid entity id starts
    // with an empty list instead of a query.
    if (FOutlookRepository && Core::IsEntityId(FNote.Id))
        FAttachments = FOutlookRepository->GetItemAttachments(FNote.Id, "note");
    else
        FAttachments.clear();
    FIsNew = false;
    LoadEditor();
}

// Puts FNote into the editing state shared by new and existing notes. FNote and FAttachments must
// be set before the call, since the texts, the rows and the read-only message are taken from them.
void TVelNoteEditor::LoadEditor()
{
    FTimer->Stop();
    FLoading = true;
    // The destructor clears the flag on every way out, even if a callback throws. A flag left set
    // would make TrackChange ignore all later typing.
    struct TEnd {
        bool& Flag;
        ~TEnd() { Flag = false; }
    } end { FLoading };
    FSubject = FNote.Subject;
    FBody = FNote.Body;
    RebuildAttachmentList();
    // The state is reset before OnLoaded runs, so the window fills its fields from a note that
    // already counts as unchanged.
    FDirty = false;
    FStateIsError = false;
    FStateText = FNote.IsReadOnly
        ? LocalizedText("pim.readOnlyExplanation", "Dieses freigegebene Element ist schreibgeschützt.")
        : SavedText();
    if (OnLoaded)
        OnLoaded();
    Changed();
}

void TVelNoteEditor::RefreshTexts()
{
    // A failed save's message and the notice of a running save must survive a change of language,
    // so only the redraw is triggered. The message of a failed save comes from the exception and
    // could not be looked up again.
    if (FStateIsError || FDirty)
        return Changed();
    FStateText = FNote.IsReadOnly
        ? LocalizedText("pim.readOnlyExplanation", "Dieses freigegebene Element ist schreibgeschützt.")
        : SavedText();
    Changed();
}

std::string TVelNoteEditor::WindowCaption() const
{
    // A title of blanks counts as no title. " Einkauf " gives "Einkauf – Velmora" here and, with
    // the German suffix, "Einkauf – Notiz" in the ribbon.
    const std::string title = Core::TrimCopy(FSubject);
    return title.empty() ? LocalizedText("notes.window.untitled", "Notiz \u2013 Velmora") : title + " \u2013 Velmora";
}

std::string TVelNoteEditor::RibbonCaption() const
{
    const std::string title = Core::TrimCopy(FSubject);
    return title.empty() ? LocalizedText("notes.caption.untitled", "Unbenannt \u2013 Notiz")
                         : title + LocalizedText("notes.caption.suffix", " \u2013 Notiz");
}

void TVelNoteEditor::Changed()
{
    if (OnChanged)
        OnChanged();
}

// Takes over both texts and schedules a save. Changes to the colour or the attachments also come
// through here with the texts unchanged, so there is one place that sets the dirty flag and starts
// the timer.
void TVelNoteEditor::TrackChange(const std::string& ASubject, const std::string& ABody)
{
    // While LoadEditor runs, the fields are filled by the program and not by the user; counting
    // that as a change would store each note merely for being opened.
    if (FLoading || FNote.IsReadOnly || !FRepository)
        return;
    FSubject = ASubject;
    FBody = ABody;
    FDirty = true;
    FTimer->Restart();
    FStateIsError = false;
    FStateText = "Wird gespeichert \u2026";
    Changed();
}

// Stores the note if it has a pending change and otherwise only stops the timer. It does not throw
// for a std::exception from the store: callers look at the dirty flag afterwards, which is still
// set when the save failed.
void TVelNoteEditor::SaveIfDirty()
{
    FTimer->Stop();
    if (FNote.IsReadOnly || !FDirty || !FRepository)
        return;
    // The title is trimmed for the store only; FSubject keeps what was typed, so a blank at the
    // end does not vanish under the user's cursor during an automatic save.
    const std::string subject = Core::TrimCopy(FSubject);
    if (FIsNew && subject.empty() && Core::Trim(FBody).empty()) {
        // A new note without content is never stored.
        FDirty = false;
        return;
    }
    // Works on copies of the note and the attachment list. If a call below throws, FNote and
    // FAttachments are as they were, and the next attempt starts from the same state.
    TNote note = FNote;
    note.Subject = subject;
    note.Body = FBody;
    // Counts the visible rows and not the whole list: a note whose single attachment is marked for
    // deletion is stored as having none.
    note.HasAttachments = !FAttachmentIndexes.empty();
    note.UpdatedUtc = FNow();
    std::vector<TOutlookItemAttachment> attachments = FAttachments;
    try {
        if (FOutlookRepository) {
            // The service sees the attachments before the repository takes them, so the list that
            // is written is the prepared one.
            if (FOutlookFeatureService != nullptr)
                FOutlookFeatureService->PrepareItemAttachments(note.AccountId, note.Id, "note", attachments);
            FOutlookRepository->ReplaceItemAttachments(note.Id, "note", attachments);
        }
        FRepository->SaveNote(note);
    } catch (const std::exception& AError) {
        // The timer is not started again here, so a store that keeps failing is not called in a
        // loop. The next change, Ctrl+S or an attempt to close tries again.
        FDirty = true;
        FStateIsError = true;
        FStateText = AError.what();
        Changed();
        return;
    }
    FNote = note;
    // The rows hold positions in FAttachments, so they are rebuilt as soon as the list is
    // replaced.
    FAttachments = std::move(attachments);
    RebuildAttachmentList();
    FDirty = false;
    FIsNew = false;
    FStateIsError = false;
    FStateText = SavedText();
    Changed();
    // Called last, when the editor already shows the stored state, so a listener that reads the
    // editor finds the saved note.
    if (OnStored)
        OnStored();
}

void TVelNoteEditor::SetNoteColor(uint32_t AColor)
{
    if (FNote.IsReadOnly)
        return;
    FNote.Color = AColor;
    // Without a repository TrackChange returns at once; this call makes the new colour visible in
    // that case too.
    Changed();
    TrackChange(FSubject, FBody);
}

// Maps visible rows to positions in FAttachments and leaves out entries marked for deletion. With
// A marked and B and C not, the map is {1, 2}, so row 0 is B. It must run after every change to
// the list or to an entry's state.
void TVelNoteEditor::RebuildAttachmentList()
{
    FAttachmentIndexes.clear();
    for (size_t i = 0; i < FAttachments.size(); ++i)
        if (FAttachments[i].SyncState != Domain::oassPendingDelete)
            FAttachmentIndexes.push_back(static_cast<int>(i));
}

std::vector<std::string> TVelNoteEditor::AttachmentRows() const
{
    std::vector<std::string> rows;
    QLocale locale;
    for (int index : FAttachmentIndexes) {
        const auto& attachment = FAttachments[static_cast<size_t>(index)];
        // The size is written with the locale's digit grouping; in a German locale 12345 bytes
        // appear as "bild.png  (12.345 Bytes)".
        rows.push_back(attachment.FileName + "  (" + locale.toString(static_cast<qlonglong>(attachment.SizeBytes)).toStdString() + " Bytes)");
    }
    return rows;
}

// Adds image files by path and silently skips whatever is no regular file, already attached or not
// a supported image. Nothing is copied here; the entry keeps the local path and is marked for
// upload.
void TVelNoteEditor::AddImages(const std::vector<std::string>& APaths)
{
    if (FNote.IsReadOnly)
        return;
    for (const auto& path : APaths) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error))
            continue;
        const std::string canonical = CanonicalPath(path);
        // The list grows inside the loop, so a file named twice in one call is added once. Entries
        // without a local path cannot be compared and are passed over.
        if (std::any_of(FAttachments.begin(), FAttachments.end(),
                [&](const TOutlookItemAttachment& A) { return !A.LocalPath.empty() && CanonicalPath(A.LocalPath) == canonical; }))
            continue;
        const std::string type = NoteImageContentType(path);
        if (type.empty())
            continue;
        TOutlookItemAttachment attachment;
        attachment.Id = Core::NewEntityId();
        attachment.ItemId = FNote.Id;
        attachment.ItemKind = "note";
        attachment.FileName = std::filesystem::path(path).filename().string();
        attachment.ContentType = type;
        const auto size = std::filesystem::file_size(path, error);
        // The file may vanish after the check above; -1 then stands for an unknown size.
        attachment.SizeBytes = error ? -1 : static_cast<int64_t>(size);
        attachment.LocalPath = path;
        attachment.SyncState = Domain::oassPendingUpload;
        attachment.IsInline = true;
        FAttachments.push_back(std::move(attachment));
    }
    RebuildAttachmentList();
    Changed();
    TrackChange(FSubject, FBody);
}

void TVelNoteEditor::RemoveAttachment(int ARow)
{
    // The row is the list widget's current row, which is -1 when nothing is selected, so both ends
    // are checked.
    if (FNote.IsReadOnly || ARow < 0 || ARow >= static_cast<int>(FAttachmentIndexes.size()))
        return;
    const size_t index = static_cast<size_t>(FAttachmentIndexes[static_cast<size_t>(ARow)]);
    // An attachment with a server id stays in the list as marked for deletion, so the next save
    // still passes it on; one without is simply dropped. Erasing shifts the later positions, which
    // is why the rows are rebuilt below.
    if (!Core::Trim(FAttachments[index].ServerId).empty())
        FAttachments[index].SyncState = Domain::oassPendingDelete;
    else
        FAttachments.erase(FAttachments.begin() + static_cast<ptrdiff_t>(index));
    RebuildAttachmentList();
    Changed();
    TrackChange(FSubject, FBody);
}

// Tells whether the window may close. True after a successful save, with nothing to save, or for
// an empty new note; false after a failed save, so the text stays on screen with the error
// message.
bool TVelNoteEditor::RequestClose()
{
    SaveIfDirty();
    return !FDirty;
}

void TVelNoteEditor::DeleteNote()
{
    if (FNote.IsReadOnly)
        return;
    // A save still waiting in the timer would write the note back after its deletion.
    FTimer->Stop();
    // A new note that was never saved is not in the store, so there is nothing to delete there.
    if (FRepository && !FIsNew && Core::IsEntityId(FNote.Id))
        FRepository->DeleteNote(FNote.Id);
    FDirty = false;
    if (OnStored)
        OnStored();
}

// --- The window ------------------------------------------------------------------------------

TVelNoteDialog::TVelNoteDialog(QWidget* AParent)
    : QDialog(AParent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("VelNoteDialog"));
    SetDesignClassName(this, "TVelNoteDialog");
    setWindowTitle(QStringLiteral("Notiz – Velmora"));
    resize(760, 640);
    setMinimumSize(520, 440);
    FAutoSaveTimer = new QTimer(this);
    FAutoSaveTimer->setObjectName(QStringLiteral("AutoSaveTimer"));
    FAutoSaveTimer->setSingleShot(true);
    FAutoSaveTimer->setInterval(TVelNoteEditor::AutoSaveDelayMs);
    FEditor = std::make_unique<TVelNoteEditor>(std::make_unique<TQtNoteTimer>(FAutoSaveTimer));
    // The timer is created first because the editor's adapter needs it, and connected last because
    // the slot needs the editor.
    connect(FAutoSaveTimer, &QTimer::timeout, this, [this] { FEditor->SaveIfDirty(); });

    // A ribbon window: the ribbon is the caption bar (drag, double-click, window buttons),
    // the window layout the border and the resize edges, the status bar the bottom edge
    // with its size grip.
    const TVelItemWindowFrame itemFrame = BuildItemWindowFrame(this, 0xFFFFFFFF);
    FWindowLayout = itemFrame.Layout;
    QVBoxLayout* root = itemFrame.Column;
    FRibbon = itemFrame.Ribbon;
    FRibbon->SetCaption(QString::fromStdString(FEditor->RibbonCaption()));
    // Pages, groups and buttons are collected in lists as they are made. RefreshLocalization and
    // Button find them there by object name, so the names here must match those tables.
    auto page = [&](const char* AName, const char* ACaption, int AIndex) {
        auto* result = new velRibbon::TVelRibbonPage(FRibbon);
        result->setObjectName(QString::fromLatin1(AName));
        result->SetCaption(QString::fromUtf8(ACaption));
        result->SetTabIndex(AIndex);
        FPages.push_back(result);
        return result;
    };
    auto group = [&](velRibbon::TVelRibbonPage* APage, const char* AName, const char* ACaption) {
        auto* result = new velRibbon::TVelRibbonGroup(APage);
        result->setObjectName(QString::fromLatin1(AName));
        result->SetCaption(QString::fromUtf8(ACaption));
        FGroups.push_back(result);
        return result;
    };
    velRibbon::TVelRibbonPage* notePage = page("NotePage", "Notiz", 0);
    velRibbon::TVelRibbonPage* insertPage = page("InsertPage", "Einfuegen", 1);
    velRibbon::TVelRibbonGroup* actions = group(notePage, "ActionsGroup", "Aktionen");
    velRibbon::TVelRibbonGroup* colourGroup = group(notePage, "NoteColorGroup", "Notizfarbe");
    velRibbon::TVelRibbonGroup* insertGroup = group(insertPage, "InsertGroup", "Einfuegen");
    auto button = [&](velRibbon::TVelRibbonGroup* AGroup, const char* AName, const char* AText, const char* AGlyph,
                      bool ALarge, std::function<void()> AClick) {
        auto* result = new velRibbon::TVelRibbonButton(AGroup);
        result->setObjectName(QString::fromLatin1(AName));
        result->SetLayout(ALarge ? velRibbon::blLarge : velRibbon::blSmall);
        result->SetCaption(QString::fromUtf8(AText));
        result->SetGlyph(QString::fromLatin1(AGlyph));
        result->SetHint(QString::fromUtf8(AText));
        result->OnClick = [AClick](velRibbon::TVelRibbonButton*) { AClick(); };
        FRibbonButtons.push_back(result);
        return result;
    };
    button(actions, "SaveButton", "Speichern & schliessen", "document_save_thin", true, [this] {
        // The window is hidden only when the save went through. After a failure it stays open and
        // shows the message.
        FEditor->SaveIfDirty();
        if (!FEditor->Dirty())
            hide();
    });
    // close() leads to closeEvent and so to RequestClose: this button saves pending changes too.
    button(actions, "CancelButton", "Schliessen", "dismiss_thin", true, [this] { close(); });
    button(actions, "DeleteButton", "Loeschen", "delete_thin", true, [this] {
        if (FEditor->ReadOnly())
            return;
        FEditor->DeleteNote();
        hide();
    });
    // The three arrays belong together by position: i = 1 gives BlueButton, "Blau", NoteBlue and
    // the swatch 0xFF3A96DD. A new colour needs an entry in each of them and in the tables of
    // ShowEditorState and RefreshLocalization.
    const std::pair<const char*, const char*> colours[] = { { "YellowButton", "Gelb" }, { "BlueButton", "Blau" },
        { "GreenButton", "Gruen" }, { "PinkButton", "Rosa" } };
    const uint32_t values[] = { NoteYellow, NoteBlue, NoteGreen, NotePink };
    const uint32_t swatches[] = { 0xFFE1B900, 0xFF3A96DD, 0xFF4CAF50, 0xFFE7669A };
    for (size_t i = 0; i < 4; ++i) {
        // The value is copied into the lambda, since the array is gone when the button is clicked.
        velRibbon::TVelRibbonButton* colour = button(colourGroup, colours[i].first, colours[i].second, "note", false,
            [this, value = values[i]] { FEditor->SetNoteColor(value); });
        colour->SetGlyphAccentColor(swatches[i]);
    }
    button(insertGroup, "AttachmentButton", "Bild anfügen", "image_add_thin", true, [this] {
        if (FEditor->ReadOnly())
            return;
        std::vector<std::string> files;
        // A chooser function, if set, takes the place of the file dialog, so the action can run
        // without a modal window.
        if (ChooseImageFiles) {
            files = ChooseImageFiles();
        } else {
            for (const QString& file : QFileDialog::getOpenFileNames(this, QString(), QString(),
                     QStringLiteral("Bilder (*.png *.jpg *.jpeg *.gif *.bmp)")))
                files.push_back(file.toStdString());
            // AddImages reports a change even for an empty list, so a cancelled dialog must end
            // here or it would schedule a save.
            if (files.empty())
                return;
        }
        FEditor->AddImages(files);
    });
    for (velRibbon::TVelRibbonPage* each : FPages)
        each->setVisible(true);
    PlaceItemRibbon(itemFrame);
    auto* divider = new QWidget(FWindowLayout);
    divider->setObjectName(QStringLiteral("RibbonContentDivider"));
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:#D0D0D0"));
    root->addWidget(divider);

    FNoteSurface = new QWidget(FWindowLayout);
    FNoteSurface->setObjectName(QStringLiteral("NoteSurface"));
    FNoteSurface->setAutoFillBackground(true);
    auto* surface = new QVBoxLayout(FNoteSurface);
    surface->setContentsMargins(14, 10, 14, 10);
    FSubjectEdit = new QLineEdit(FNoteSurface);
    FSubjectEdit->setObjectName(QStringLiteral("SubjectEdit"));
    FSubjectEdit->setPlaceholderText(QStringLiteral("Notiztitel"));
    FSubjectEdit->setFrame(false);
    QFont subjectFont = FSubjectEdit->font();
    // Integer arithmetic from left to right: 64 / 3 gives 21 pixels. Written as 16 * (4 / 3) it
    // would give 16.
    subjectFont.setPixelSize(16 * 4 / 3);
    FSubjectEdit->setFont(subjectFont);
    surface->addWidget(FSubjectEdit);
    FBodyMemo = new QPlainTextEdit(FNoteSurface);
    FBodyMemo->setObjectName(QStringLiteral("BodyMemo"));
    FBodyMemo->setPlaceholderText(QStringLiteral("Notiz eingeben"));
    FBodyMemo->setFrameShape(QFrame::NoFrame);
    QFont bodyFont = FBodyMemo->font();
    bodyFont.setPixelSize(15 * 4 / 3);
    FBodyMemo->setFont(bodyFont);
    surface->addWidget(FBodyMemo, 1);
    FAttachmentPanel = new QWidget(FNoteSurface);
    FAttachmentPanel->setObjectName(QStringLiteral("AttachmentPanel"));
    FAttachmentPanel->setFixedHeight(72);
    auto* panel = new QHBoxLayout(FAttachmentPanel);
    panel->setContentsMargins(0, 6, 0, 0);
    FAttachmentsList = new QListWidget(FAttachmentPanel);
    FAttachmentsList->setObjectName(QStringLiteral("AttachmentsList"));
    panel->addWidget(FAttachmentsList, 1);
    auto* removeAttachment = new QToolButton(FAttachmentPanel);
    removeAttachment->setObjectName(QStringLiteral("RemoveAttachmentButton"));
    removeAttachment->setText(QStringLiteral("Entfernen"));
    removeAttachment->setFixedSize(112, 28);
    FRemoveAttachmentButton = removeAttachment;
    connect(removeAttachment, &QToolButton::clicked, this, [this] { FEditor->RemoveAttachment(FAttachmentsList->currentRow()); });
    panel->addWidget(removeAttachment);
    FAttachmentPanel->hide();
    surface->addWidget(FAttachmentPanel);
    FSaveStateLabel = new QLabel(QStringLiteral("Alle Aenderungen gespeichert"), FNoteSurface);
    FSaveStateLabel->setObjectName(QStringLiteral("SaveStateLabel"));
    FSaveStateLabel->setFixedHeight(32);
    surface->addWidget(FSaveStateLabel);
    root->addWidget(FNoteSurface, 1);
    FStatusBar = new velRibbon::TVelRibbonStatusBar(FWindowLayout);
    FStatusBar->setObjectName(QStringLiteral("StatusBar"));
    FStatusBar->SetLeftText(QStringLiteral("Notizen"));
    FStatusBar->SetRibbon(FRibbon);
    root->addWidget(FStatusBar);
    StyleItemWindow(this, FWindowLayout, FRibbon, FStatusBar, 0xFF0072C6);

    auto track = [this] {
        if (!FFilling)
            FEditor->TrackChange(FSubjectEdit->text().toStdString(), FBodyMemo->toPlainText().toStdString());
    };
    connect(FSubjectEdit, &QLineEdit::textChanged, this, track);
    connect(FBodyMemo, &QPlainTextEdit::textChanged, this, track);
    FSubjectEdit->installEventFilter(this);
    FBodyMemo->installEventFilter(this);
    FEditor->OnLoaded = [this] {
        // setText and setPlainText emit textChanged. Without the flag, the first would send the
        // new title together with the previous note's body.
        FFilling = true;
        FSubjectEdit->setText(QString::fromStdString(FEditor->Note().Subject));
        FBodyMemo->setPlainText(QString::fromStdString(FEditor->Note().Body));
        FFilling = false;
    };
    // Set only now, because ShowEditorState uses the ribbon, the fields and the attachment panel
    // and needs all of them to exist.
    FEditor->OnChanged = [this] { ShowEditorState(); };
    RegisterForm(this);
    ShowEditorState();
}

// The callbacks capture this window and are dropped before the editor is detached. The timer is a
// child object, destroyed only after this body, so Unbind can still stop it.
TVelNoteDialog::~TVelNoteDialog()
{
    FAutoSaveTimer->stop();
    FEditor->OnChanged = nullptr;
    FEditor->OnLoaded = nullptr;
    FEditor->Unbind();
}

velRibbon::TVelRibbonButton* TVelNoteDialog::Button(const char* AName) const
{
    return FindItemRibbonButton(FRibbonButtons, AName);
}

QString TVelNoteDialog::RibbonCaption() const { return FRibbon->Caption(); }

void TVelNoteDialog::Bind(std::shared_ptr<Application::INoteRepository> ARepository,
    std::shared_ptr<Application::IOutlookFeatureRepository> AOutlookRepository, Application::TOutlookFeatureService* AService)
{
    FEditor->Bind(std::move(ARepository), std::move(AOutlookRepository), AService);
}

void TVelNoteDialog::BeginNew(const TNote& ATemplate) { FEditor->BeginNew(ATemplate); }

void TVelNoteDialog::BeginEdit(const TNote& ANote) { FEditor->BeginEdit(ANote); }

// Runs after every change, thus at each keystroke. It must not write to the title or body field:
// that would move the cursor and emit textChanged, which leads back here.
void TVelNoteDialog::ShowEditorState()
{
    const TNote& note = FEditor->Note();
    setWindowTitle(QString::fromStdString(FEditor->WindowCaption()));
    FRibbon->SetCaption(QString::fromStdString(FEditor->RibbonCaption()));
    FSaveStateLabel->setText(QString::fromStdString(FEditor->StateText()));
    const TVelNotePalette palette = NotePaletteFor(note.Color);
    // name() yields "#rrggbb" without the alpha byte, the form the style sheet takes: 0xFF86BADD
    // becomes "#86badd".
    auto hex = [](uint32_t AColor) { return QColor::fromRgba(AColor).name(); };
    FNoteSurface->setStyleSheet(QStringLiteral("#NoteSurface{background:%1} QLineEdit,QPlainTextEdit{background:transparent;color:%2}"
                                               " #SaveStateLabel{color:%3;border-top:1px solid %4}")
                                    .arg(hex(note.Color), hex(palette.Text), hex(palette.StateLine), hex(palette.Border)));
    const bool readOnly = FEditor->ReadOnly();
    FSubjectEdit->setReadOnly(readOnly);
    FBodyMemo->setReadOnly(readOnly);
    const std::pair<const char*, uint32_t> colours[] = { { "YellowButton", NoteYellow }, { "BlueButton", NoteBlue },
        { "GreenButton", NoteGreen }, { "PinkButton", NotePink } };
    for (const auto& [name, value] : colours) {
        Button(name)->setEnabled(!readOnly);
        Button(name)->SetChecked(note.Color == value);
    }
    // A new note can be deleted only after its first save, which clears IsNew and triggers this
    // method again.
    Button("DeleteButton")->setEnabled(!readOnly && !FEditor->IsNew());
    Button("AttachmentButton")->setEnabled(!readOnly);
    const std::vector<std::string> rows = FEditor->AttachmentRows();
    FAttachmentsList->clear();
    for (const auto& row : rows)
        FAttachmentsList->addItem(QString::fromStdString(row));
    // A selected first row gives the remove button a target straight away, since clear() has
    // dropped the selection.
    if (!rows.empty())
        FAttachmentsList->setCurrentRow(0);
    FAttachmentPanel->setVisible(!rows.empty());
    FRemoveAttachmentButton->setEnabled(!readOnly && !rows.empty());
}

void TVelNoteDialog::RefreshLocalization()
{
    // The form localisation has written the designed captions and "Alle Aenderungen
    // gespeichert" back; the note's own texts (and a failed store's message) return.
    // The colour buttons and the status line hold captions the walk does not write.
    // The ribbon's pages, groups and buttons are no properties the walk writes.
    const auto translated = [](const QString& AName, const QString& AGerman) {
        // Builds keys such as "TVelNoteDialog.SaveButton.Caption" and falls back to the German
        // text while no catalogue is loaded.
        if (!LocalizationInitialized())
            return AGerman;
        return QString::fromStdString(WithGermanLetters(Core::ApplyProductNameDisplayForm(LocalizationCatalog().TranslateUiProperty(
            "TVelNoteDialog." + AName.toStdString() + ".Caption", AGerman.toStdString()))));
    };
    const std::pair<const char*, const char*> designed[] = { { "NotePage", "Notiz" }, { "InsertPage", "Einfuegen" },
        { "ActionsGroup", "Aktionen" }, { "NoteColorGroup", "Notizfarbe" }, { "InsertGroup", "Einfuegen" },
        { "SaveButton", "Speichern & schliessen" }, { "CancelButton", "Schliessen" }, { "DeleteButton", "Loeschen" },
        { "YellowButton", "Gelb" }, { "BlueButton", "Blau" }, { "GreenButton", "Gruen" }, { "PinkButton", "Rosa" },
        { "AttachmentButton", "Bild anfügen" } };
    // The pages, groups and actions the tables keep German in every language have texts of
    // the interface's own, spelled with their letters.
    const std::pair<const char*, const char*> own[] = { { "NotePage", "Notiz" }, { "InsertPage", "Einfügen" },
        { "ActionsGroup", "Aktionen" }, { "NoteColorGroup", "Notizfarbe" }, { "InsertGroup", "Einfügen" },
        { "SaveButton", "Speichern & schließen" }, { "CancelButton", "Schließen" }, { "DeleteButton", "Löschen" } };
    for (const auto& [name, german] : designed) {
        QString text = translated(QString::fromLatin1(name), QString::fromUtf8(german));
        // An entry in the second table replaces the translation: InsertPage gets the text of
        // "noteDialog.ribbon.InsertPage", while YellowButton has no entry and keeps the first
        // result. The string_view makes this a comparison of characters and not of pointers.
        for (const auto& [ownName, ownGerman] : own)
            if (std::string_view(ownName) == name)
                text = LocalizedQText(std::string("noteDialog.ribbon.") + name, ownGerman);
        SetItemRibbonText(FPages, FGroups, FRibbonButtons, name, text);
    }
    FStatusBar->SetLeftText(QString::fromStdString(LocalizedDesignText("Notizen")));
    // Comes last and ends in ShowEditorState, which puts the note's captions and save state back
    // into the window.
    FEditor->RefreshTexts();
}

void TVelNoteDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    RememberForegroundForm(this);
    QDialog::showEvent(AEvent);
    FBodyMemo->setFocus();
}

void TVelNoteDialog::closeEvent(QCloseEvent* AEvent)
{
    // Ignoring the event keeps the window open, so text that could not be stored is not lost with
    // it.
    if (FEditor->RequestClose())
        AEvent->accept();
    else
        AEvent->ignore();
}

// Returns true when the key was used. Both the event filter, for keys in the two text fields, and
// keyPressEvent, for keys that reach the window, call it, so the shortcuts work the same wherever
// the focus is.
bool TVelNoteDialog::HandleKey(QKeyEvent* AEvent)
{
    if (AEvent->key() == Qt::Key_S && (AEvent->modifiers() & Qt::ControlModifier)) {
        FEditor->SaveIfDirty();
        return true;
    }
    if (AEvent->key() == Qt::Key_Escape) {
        // Uses close() so that Escape goes through RequestClose; QDialog's own handling of the key
        // would reject the dialog instead.
        close();
        return true;
    }
    return false;
}

void TVelNoteDialog::keyPressEvent(QKeyEvent* AEvent)
{
    if (HandleKey(AEvent))
        AEvent->accept();
    else
        QDialog::keyPressEvent(AEvent);
}

bool TVelNoteDialog::eventFilter(QObject* AObject, QEvent* AEvent)
{
    // Ctrl+S and Escape in the title or the text: consumed, so Ctrl+S types nothing.
    if (AEvent->type() == QEvent::KeyPress && (AObject == FSubjectEdit || AObject == FBodyMemo)
        && HandleKey(static_cast<QKeyEvent*>(AEvent)))
        return true;
    // Qt sends this event before it tries shortcuts. Accepting it claims the key for the field, so
    // it arrives as the KeyPress handled above; returning false lets the event itself go on to the
    // field.
    if (AEvent->type() == QEvent::ShortcutOverride && (AObject == FSubjectEdit || AObject == FBodyMemo)) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if ((key->key() == Qt::Key_S && (key->modifiers() & Qt::ControlModifier)) || key->key() == Qt::Key_Escape) {
            AEvent->accept();
            return false;
        }
    }
    return QDialog::eventFilter(AObject, AEvent);
}

}
