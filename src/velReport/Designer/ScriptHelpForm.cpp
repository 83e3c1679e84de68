/*
 * Puts the script help catalogue into the catalogue's language and shows it in a single searchable
 * window. The browser turns the entries and a search text into a flat list of group headers and
 * entry items and holds the selection; the form mirrors that list row by row, so a list row and a
 * browser index are the same number. User input goes to the browser first, then back to the list
 * and the detail labels, with FFilling muting the list's own signals meanwhile. The open window
 * and the palette for the next one live in function statics, so SetPalette has to run before
 * Execute makes the window.
 */
#include "velReport/Designer/ScriptHelpForm.h"

#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Designer/DialogForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <optional>

namespace velReport {

namespace {

// Holds the one open window. The QPointer turns null by itself when the widget is destroyed, so a
// window that deletes itself on closing leaves no dangling pointer here.
QPointer<TvrScriptHelpForm>& SharedScriptHelpForm()
{
    static QPointer<TvrScriptHelpForm> form;
    return form;
}

std::optional<velDockManager::TvelDockPalette>& StoredScriptHelpPalette()
{
    static std::optional<velDockManager::TvelDockPalette> palette;
    return palette;
}

// AKey is only the last part: "close" is looked up as "reportDesigner.scriptHelp.close", with
// AGerman passed along as its text.
QString ScriptHelpText(const char* AKey, const char* AGerman)
{
    return QString::fromStdString(VrDesignerText(TvrDialogForm::Catalog(), std::string("reportDesigner.scriptHelp.") + AKey, AGerman));
}

// Gives the colour as #aarrggbb, a form style sheets accept; 0xFF1F1F1F becomes "#ff1f1f1f".
QString ScriptHelpColorName(QRgb AColor)
{
    return QColor::fromRgba(AColor).name(QColor::HexArgb);
}

// The catalogue's texts in words have keys of their own in the language tables: the groups
// in catalogue order and every entry's description; names where they are words, and the
// signatures of the examples (which tell where an example belongs). Code stays as it is.
const char* const ScriptHelpGroupKeys[] = {
    "groupEvents", "groupElements", "groupReportData", "groupTextFunctions", "groupNumberFunctions", "groupDateFunctions",
    "groupLanguage", "groupExamples",
};

// Matched to the catalogue by position alone: key i belongs to entry i. An entry added or moved in
// the catalogue needs the same change here. A different count switches translation off, but a mere
// swap goes unnoticed and puts descriptions under the wrong entries.
const char* const ScriptHelpEntryKeys[] = {
    "onBeforePrint", "onAfterPrint", "sender", "name", "visible", "text",
    "left", "fontSize", "bold", "color", "displayFormat", "getProp",
    "setProp", "report", "value", "page", "line", "rgb",
    "globals", "copy", "pos", "length", "trim", "upperCase",
    "stringReplace", "containsText", "intToStr", "floatToStr", "format", "quotedStr",
    "formatFloat", "round", "abs", "min", "power", "odd",
    "now", "formatDateTime", "incDay", "daysBetween", "yearOf", "encodeDate",
    "dateToStr", "if", "case", "for", "while", "procedure",
    "comment", "negativeRed", "hideEmptyRows", "zebra", "countInFooter", "joinText",
    "boldAbove", "notFirstPage", "formatAmount", "propertyByKey",
};

// The nine examples plus "globals" and "comment"; the other entries keep their names, which are
// code. A key here must be spelled as in ScriptHelpEntryKeys to have an effect.
const char* const ScriptHelpNameKeys[] = {
    "globals", "comment", "negativeRed", "hideEmptyRows", "zebra", "countInFooter",
    "joinText", "boldAbove", "notFirstPage", "formatAmount", "propertyByKey",
};

const char* const ScriptHelpSignatureKeys[] = {
    "negativeRed", "hideEmptyRows", "zebra", "countInFooter", "joinText", "boldAbove",
    "notFirstPage", "formatAmount", "propertyByKey",
};

// std::string against const char* compares the characters, not the addresses, so equal keys from
// different tables match.
bool IsScriptHelpKeyIn(const char* const* AFirst, const char* const* ALast, const std::string& AKey)
{
    return std::find_if(AFirst, ALast, [&](const char* AItem) { return AKey == AItem; }) != ALast;
}

} // namespace

std::vector<TvrScriptHelpEntry> VrLocalizedScriptHelp(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog)
{
    std::vector<TvrScriptHelpEntry> entries = VrScriptHelpEntries();
    // With a count that differs from the key table the positions can't be trusted, so the entries
    // go back untranslated rather than with shifted texts.
    if (ACatalog == nullptr || entries.size() != std::size(ScriptHelpEntryKeys))
        return entries;
    const std::string prefix = "reportDesigner.scriptHelp.";
    std::string group;
    size_t groupIndex = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        TvrScriptHelpEntry& entry = entries[i];
        // A group is recognised by the change of its name from one entry to the next, so the
        // entries of a group must stand together. A group that came up again later would take the
        // next key.
        if (i > 0 && entry.Group != group)
            ++groupIndex;
        // Keep the untranslated name, and do it before the next lines overwrite it: the following
        // entry still carries the original, and comparing that with a translation would start a
        // new group at each entry.
        group = entry.Group;
        if (groupIndex < std::size(ScriptHelpGroupKeys))
            entry.Group = ACatalog->Translate(prefix + ScriptHelpGroupKeys[groupIndex], entry.Group);
        // The description under the entry's key, its name under the key with "Name"
        // appended, and an example's signature (where it belongs) with "Where".
        const std::string key = ScriptHelpEntryKeys[i];
        // For "negativeRed" the three lookups end in "negativeRed", "negativeRedName" and
        // "negativeRedWhere". Each passes the present text along as the default.
        entry.Description = ACatalog->Translate(prefix + key, entry.Description);
        if (IsScriptHelpKeyIn(std::begin(ScriptHelpNameKeys), std::end(ScriptHelpNameKeys), key))
            entry.Name = ACatalog->Translate(prefix + key + "Name", entry.Name);
        if (IsScriptHelpKeyIn(std::begin(ScriptHelpSignatureKeys), std::end(ScriptHelpSignatureKeys), key))
            entry.Signature = ACatalog->Translate(prefix + key + "Where", entry.Signature);
    }
    return entries;
}

// The entries are translated once, here. A change of language shows up only in a browser made
// afterwards.
TvrScriptHelpBrowser::TvrScriptHelpBrowser() : FEntries(VrLocalizedScriptHelp(TvrDialogForm::Catalog())) {}

// Rebuilds the items from scratch. Two entries of group G and one of group H give G (-1), first
// (0), second (1), H (-1), third (2), and the selection lands on item 1.
void TvrScriptHelpBrowser::Refresh(const std::string& ASearch)
{
    FItems.clear();
    FSelected = -1;
    // Null means that no header has been written yet, which keeps an empty group name distinct
    // from the start. The pointer refers into FEntries, which doesn't change during the loop.
    const std::string* group = nullptr;
    for (size_t i = 0; i < FEntries.size(); ++i) {
        const TvrScriptHelpEntry& entry = FEntries[i];
        if (!VrScriptHelpMatches(entry, ASearch))
            continue;
        // Only matching entries get this far, so a group without a match leaves no header behind.
        if (group == nullptr || *group != entry.Group) {
            FItems.push_back({entry.Group, -1});
            group = &entry.Group;
        }
        FItems.push_back({entry.Name, int(i)});
    }
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i].Tag >= 0) {
            FSelected = int(i);
            break;
        }
    }
}

int TvrScriptHelpBrowser::VisibleCount() const
{
    int count = 0;
    for (const TItem& item : FItems)
        count += item.Tag >= 0 ? 1 : 0;
    return count;
}

// An index outside the list, such as the -1 of a list without a current row, clears the selection.
void TvrScriptHelpBrowser::Select(int AIndex)
{
    if (AIndex < 0 || AIndex >= int(FItems.size())) {
        FSelected = -1;
        return;
    }
    // Refresh writes a header only together with an entry after it, so one step down reaches an
    // entry. The bound keeps the index inside the list.
    if (FItems[size_t(AIndex)].Tag < 0 && AIndex < int(FItems.size()) - 1)
        ++AIndex;
    FSelected = AIndex;
}

// Searches the listed items only: an entry hidden by the present search text isn't found. The name
// is the translated one, compared through QString so that case is also ignored beyond ASCII.
// Without a hit the selection stays as it was.
bool TvrScriptHelpBrowser::SelectEntry(const std::string& AName)
{
    const QString name = QString::fromStdString(AName);
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i].Tag >= 0 && QString::fromStdString(FItems[i].Text).compare(name, Qt::CaseInsensitive) == 0) {
            FSelected = int(i);
            return true;
        }
    }
    return false;
}

// The pointer refers into the browser's own entries and is valid only as long as the browser
// lives.
const TvrScriptHelpEntry* TvrScriptHelpBrowser::SelectedEntry() const
{
    if (FSelected < 0 || FSelected >= int(FItems.size()))
        return nullptr;
    const int tag = FItems[size_t(FSelected)].Tag;
    if (tag < 0 || tag >= int(FEntries.size()))
        return nullptr;
    return &FEntries[size_t(tag)];
}

bool TvrScriptHelpBrowser::CanInsert() const
{
    const TvrScriptHelpEntry* entry = SelectedEntry();
    return entry != nullptr && !entry->Example.empty();
}

TvrScriptHelpForm* TvrScriptHelpForm::Execute(const std::string& ASearch, TInsertCallback AOnInsert)
{
    QPointer<TvrScriptHelpForm>& shared = SharedScriptHelpForm();
    if (shared.isNull()) {
        shared = new TvrScriptHelpForm;
        // Centred on the active window only when newly made; later calls leave the window where
        // the user has put it. At 900 by 560 the top left corner lies 450 left of and 280 above
        // the centre.
        if (QWidget* main = QApplication::activeWindow(); main != nullptr && main != shared) {
            const QRect frame = main->frameGeometry();
            shared->move(frame.center() - QPoint(shared->width() / 2, shared->height() / 2));
        }
    }
    TvrScriptHelpForm* form = shared;
    // Replaced on every call, so an open window hands its examples to whoever asked last.
    form->FOnInsert = std::move(AOnInsert);
    // setText doesn't emit textEdited, the signal the search box is connected to, so the list has
    // to be refreshed by hand.
    form->FSearch->setText(QString::fromStdString(ASearch));
    form->RefreshList();
    if (form->VisibleCount() == 0) {
        form->FSearch->clear();
        form->RefreshList();
    }
    form->show();
    // show alone does nothing for a window that is already open behind others.
    form->raise();
    form->activateWindow();
    return form;
}

void TvrScriptHelpForm::SetPalette(const velDockManager::TvelDockPalette& APalette)
{
    StoredScriptHelpPalette() = APalette;
}

TvrScriptHelpForm* TvrScriptHelpForm::Current()
{
    return SharedScriptHelpForm();
}

TvrScriptHelpForm::TvrScriptHelpForm() : QWidget(nullptr, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ScriptHelpText("caption", "Was kann das Berichtsskript?"));
    resize(900, 560);
    // The order matters: colouring and filling both use the widgets made by BuildControls.
    BuildControls();
    ApplyColors();
    RefreshList();
}

TvrScriptHelpForm::~TvrScriptHelpForm()
{
    // Cleared only when it points to this window, so that a different shared window would be left
    // alone.
    if (SharedScriptHelpForm() == this)
        SharedScriptHelpForm() = nullptr;
}

void TvrScriptHelpForm::BuildControls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    FRoot = new QWidget(this);
    FRoot->setObjectName("scriptHelpRoot");
    FRoot->setAutoFillBackground(true);
    outer->addWidget(FRoot);

    auto* column = new QVBoxLayout(FRoot);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* searchRow = new QWidget(FRoot);
    searchRow->setFixedHeight(44);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(12, 9, 12, 9);
    searchLayout->setSpacing(0);
    auto* searchLabel = new QLabel(ScriptHelpText("search", "Suchen"), searchRow);
    searchLabel->setFixedWidth(60);
    FSearch = new QLineEdit(searchRow);
    FSearch->setPlaceholderText(ScriptHelpText("searchPrompt", "Name, Funktion oder Stichwort"));
    searchLabel->setBuddy(FSearch);
    searchLayout->addWidget(searchLabel);
    searchLayout->addWidget(FSearch);
    column->addWidget(searchRow);
    // textEdited fires for the user's typing only, so the setText and clear calls in Execute don't
    // refresh the list a second time.
    connect(FSearch, &QLineEdit::textEdited, this, [this] { RefreshList(); });

    FHeaderLine = new QWidget(FRoot);
    FHeaderLine->setFixedHeight(2);
    FHeaderLine->setAutoFillBackground(true);
    column->addWidget(FHeaderLine);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(12, 8, 0, 0);
    middle->setSpacing(0);
    FList = new QListWidget(FRoot);
    FList->setFixedWidth(300);
    // The filter catches Return and Enter before the list handles them.
    FList->installEventFilter(this);
    middle->addWidget(FList);
    // Also fires while the list is cleared and refilled; ListChanged ignores those calls by
    // FFilling.
    connect(FList, &QListWidget::currentRowChanged, this, [this] { ListChanged(); });
    connect(FList, &QListWidget::itemDoubleClicked, this, [this] { InsertSelected(); });

    auto* details = new QWidget(FRoot);
    auto* detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(14, 8, 12, 0);
    detailsLayout->setSpacing(2);
    FSignature = new QLabel(details);
    FSignature->setFixedHeight(28);
    FSignature->setWordWrap(false);
    // Plain text, so that characters such as "<" in a signature are shown and not read as markup.
    FSignature->setTextFormat(Qt::PlainText);
    FSignature->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont signatureFont = FSignature->font();
    signatureFont.setBold(true);
    signatureFont.setPixelSize(14);
    FSignature->setFont(signatureFont);
    FDescription = new QLabel(details);
    FDescription->setFixedHeight(96);
    FDescription->setWordWrap(true);
    FDescription->setTextFormat(Qt::PlainText);
    FDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FExample = new QPlainTextEdit(details);
    FExample->setReadOnly(true);
    // The example can be clicked for selecting and copying, but the Tab key passes it by.
    FExample->setFocusPolicy(Qt::ClickFocus);
    QFont code;
    code.setFamilies({QStringLiteral("Consolas"), QStringLiteral("monospace")});
    code.setStyleHint(QFont::Monospace);
    code.setPixelSize(12);
    FExample->setFont(code);
    detailsLayout->addWidget(FSignature);
    detailsLayout->addWidget(FDescription);
    detailsLayout->addWidget(FExample, 1);
    middle->addWidget(details, 1);
    column->addLayout(middle, 1);

    auto* buttons = new QWidget(FRoot);
    buttons->setFixedHeight(48);
    auto* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(12, 10, 12, 10);
    buttonLayout->setSpacing(8);
    buttonLayout->addStretch(1);
    FInsert = new QPushButton(ScriptHelpText("insert", "Beispiel einfügen"), buttons);
    FInsert->setFixedWidth(150);
    FClose = new QPushButton(ScriptHelpText("close", "Schließen"), buttons);
    FClose->setFixedWidth(110);
    buttonLayout->addWidget(FInsert);
    buttonLayout->addWidget(FClose);
    column->addWidget(buttons);
    connect(FInsert, &QPushButton::clicked, this, [this] { InsertSelected(); });
    connect(FClose, &QPushButton::clicked, this, [this] { close(); });

    // Closes the Tab circle: search, list, insert, close and back to search.
    QWidget::setTabOrder(FSearch, FList);
    QWidget::setTabOrder(FList, FInsert);
    QWidget::setTabOrder(FInsert, FClose);
    QWidget::setTabOrder(FClose, FSearch);
    // A plain QWidget, unlike a QDialog, doesn't close on Escape. The shortcut works whichever
    // control of the window has the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { close(); });
}

void TvrScriptHelpForm::ApplyColors()
{
    const velDockManager::TvelDockPalette palette = StoredScriptHelpPalette().value_or(velDockManager::LightDockPalette());
    const QColor content = QColor::fromRgba(palette.Content);
    // The dark dock palette's content is light and its text is meant for the dark headers:
    // on a light content the texts are dark, as the designer's band captions are.
    QColor text = QColor::fromRgba(palette.Text);
    // Lightness runs from 0 to 255. Content at 240 with text at 230 would be unreadable and gets
    // the dark text; content at 40 with the same text keeps it.
    if (content.lightness() > 150 && text.lightness() > 150)
        text = QColor(0x1F, 0x1F, 0x1F);
    QPalette windowPalette = this->palette();
    windowPalette.setColor(QPalette::Window, content);
    windowPalette.setColor(QPalette::WindowText, text);
    setPalette(windowPalette);
    // FRoot covers the whole window and fills its own background, so it needs the colours as well
    // as the window.
    QPalette rootPalette = FRoot->palette();
    rootPalette.setColor(QPalette::Window, content);
    rootPalette.setColor(QPalette::WindowText, text);
    FRoot->setPalette(rootPalette);
    QPalette linePalette = FHeaderLine->palette();
    linePalette.setColor(QPalette::Window, QColor::fromRgba(palette.Accent));
    FHeaderLine->setPalette(linePalette);
    FSignature->setStyleSheet(QStringLiteral("color: %1;").arg(ScriptHelpColorName(palette.Accent)));
}

void TvrScriptHelpForm::RefreshList()
{
    FBrowser.Refresh(FSearch->text().toStdString());
    // Set before clear, because clearing, the first row added and setCurrentRow can each report a
    // new current row while list and browser don't yet agree.
    FFilling = true;
    FList->clear();
    for (const TvrScriptHelpBrowser::TItem& item : FBrowser.Items()) {
        auto* row = new QListWidgetItem(QString::fromStdString(item.Text), FList);
        row->setData(Qt::UserRole, item.Tag);
        if (item.Tag < 0) {
            QFont font = row->font();
            font.setBold(true);
            row->setFont(font);
        } else {
            // The indent goes into the row only. The browser's text stays without it, as
            // SelectEntry compares against that.
            row->setText(QStringLiteral("   ") + row->text());
        }
    }
    FList->setCurrentRow(FBrowser.Selected());
    FFilling = false;
    // The signals were muted, so the details have to be brought up to date here.
    ShowSelected();
}

void TvrScriptHelpForm::ListChanged()
{
    if (FFilling)
        return;
    FBrowser.Select(FList->currentRow());
    // The browser has passed a clicked header on to its first entry; the list must follow. It is
    // muted for that, or this method would be entered again.
    if (FList->currentRow() != FBrowser.Selected()) {
        FFilling = true;
        FList->setCurrentRow(FBrowser.Selected());
        FFilling = false;
    }
    ShowSelected();
}

void TvrScriptHelpForm::ShowSelected()
{
    if (const TvrScriptHelpEntry* entry = FBrowser.SelectedEntry()) {
        FSignature->setText(QString::fromStdString(entry->Signature));
        FDescription->setText(QString::fromStdString(entry->Description));
        // The display gets LF line ends; the entry's example itself stays unchanged and is what
        // InsertSelected hands over.
        FExample->setPlainText(QString::fromStdString(entry->Example).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        FInsert->setEnabled(!entry->Example.empty());
        return;
    }
    FSignature->clear();
    FExample->clear();
    FDescription->setText(ScriptHelpText("nothingFound", "Kein Eintrag gefunden."));
    FInsert->setEnabled(false);
}

bool TvrScriptHelpForm::SelectEntry(const std::string& AName)
{
    if (!FBrowser.SelectEntry(AName))
        return false;
    // The row is set muted, as the browser already has the selection; the details follow by the
    // direct call below.
    FFilling = true;
    FList->setCurrentRow(FBrowser.Selected());
    FFilling = false;
    FList->scrollToItem(FList->currentItem());
    ShowSelected();
    return true;
}

void TvrScriptHelpForm::InsertSelected()
{
    const TvrScriptHelpEntry* entry = FBrowser.SelectedEntry();
    // Double click and Return get here without passing the button, so its disabled state is no
    // protection and the conditions are tested again.
    if (entry == nullptr || entry->Example.empty() || !FOnInsert)
        return;
    // The callback may close this window; keep what it needs.
    const TInsertCallback callback = FOnInsert;
    callback(entry->Example);
}

bool TvrScriptHelpForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        // Key_Return is the main key, Key_Enter the one on the number pad. Returning true keeps
        // the key from the list.
        if (AWatched == FList && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            InsertSelected();
            return true;
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

} // namespace velReport
