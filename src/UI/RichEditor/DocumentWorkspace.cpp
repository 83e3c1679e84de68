/*
 * Builds a document editor widget: a ribbon on top, an HTML editing surface below it and a status
 * line at the bottom. Static tables describe pages, groups and items; the constructor has
 * BuildRibbon turn them into widgets and creates the controller once the editor, the boxes and the
 * status label exist. A click travels from a ribbon button through its Tag number to the
 * controller, which works on the editor and reports back through ShowStatus and
 * ShowLineSpacingIndex. Captions are remembered with their table keys, so a change of language
 * sets new texts on the existing controls. The last function registers the library's classes and
 * then this widget.
 */
#include "UI/RichEditor/DocumentWorkspace.h"

#include "UI/Views/VelComboBox.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Group/QuickAccessBar.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Ribbon/Styler.h"
#include "velRichEditor/DocumentSurface/FileDialogs.h"
#include "velRichEditor/Printing/DocumentPrinting.h"
#include "velRichEditor/Registration/SuiteRegistry.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace Velmora::UI {

namespace {

using velRichEditor::TVelDocumentWorkspaceController;

// The ribbon and the status line have fixed heights and the editor takes the rest: in a workspace
// 800 pixels high it gets 800 - 164 - 26 = 610.
constexpr int WorkspaceRibbonHeight = 164;
constexpr int WorkspaceStatusHeight = 26;
constexpr int WorkspaceBoxHeight = 26;

// One entry of a ribbon group: a button (command 0 or more) or one of the three boxes.
enum TWorkspaceItemKind : uint8_t { wikButton, wikFontFamily, wikFontSize, wikLineSpacing };

// One row of the tables below. The strings are plain pointers that FCaptions keeps after the
// ribbon is built, so they must point to literals or other storage that lives as long as the
// widget.
struct TWorkspaceItem {
    TWorkspaceItemKind Kind;
    const char* Key;
    // The German text is the fallback handed to the translation lookup together with the key. With
    // a null key it is the beginning of a composed caption instead.
    const char* German;
    // The catalogue's glyph for what the command does.
    const char* Glyph;
    bool Large;
    // Becomes the button's Tag and is passed unchanged to the controller's RibbonButtonClick, so a
    // number may only change together with the controller. The same number may stand in several
    // rows, as 2 does in the quick access bar and on the first page.
    int Command;
};

// A group's items are created in the order of this list, which also sets the running number in the
// buttons' object names.
struct TWorkspaceGroup {
    const char* Key;
    const char* German;
    std::vector<TWorkspaceItem> Items;
};

struct TWorkspacePage {
    const char* Key;
    const char* German;
    const char* Glyph;
    std::vector<TWorkspaceGroup> Groups;
};

// Fills a button row. Pass a null key only for a caption that WorkspaceCaption is to complete with
// the decimal mark.
TWorkspaceItem WorkspaceButton(const char* AKey, const char* AGerman, const char* AGlyph, bool ALarge, int ACommand)
{
    return { wikButton, AKey, AGerman, AGlyph, ALarge, ACommand };
}

// A box has no caption, glyph or command. The nulls and the -1 are never read, because BuildRibbon
// hands only wikButton rows to addButton.
TWorkspaceItem WorkspaceBox(TWorkspaceItemKind AKind) { return { AKind, nullptr, nullptr, nullptr, false, -1 }; }

const std::vector<TWorkspaceItem>& WorkspaceQuickAccessItems()
{
    // Built on the first call and kept until the program ends, which keeps the returned reference
    // valid. These three commands run through the same path as the page buttons.
    static const std::vector<TWorkspaceItem> items = {
        WorkspaceButton("richEditor.workspace.button.save", "Speichern", "document_save", false, 2),
        WorkspaceButton("richEditor.workspace.button.undo", "Rückgängig", "arrow_undo", false, 3),
        WorkspaceButton("richEditor.workspace.button.redo", "Wiederholen", "arrow_redo", false, 4),
    };
    return items;
}

// The pages in the order they stand; the "− 0,1" and "+ 0,1" captions are made with the
// language's decimal mark (a null key). "Start" is the same word in every language the
// program has, as the main window's page, and has no row of its own.
const std::vector<TWorkspacePage>& WorkspacePages()
{
    // Each of the three box kinds must stand exactly once in this table. BuildRibbon stores a box
    // in one member per kind: a second one would replace the first and leave it unconnected, and a
    // missing one would leave a member without a widget that the palette loop and the constructor
    // then use.
    static const std::vector<TWorkspacePage> pages = {
        { "richEditor.workspace.page.start", "Start", "text_font",
            {
                { "richEditor.workspace.group.file", "Datei",
                    {
                        WorkspaceButton("richEditor.workspace.button.new", "Neu", "document_add", false, 0),
                        WorkspaceButton("richEditor.workspace.button.open", "Öffnen", "folder_open", false, 1),
                        WorkspaceButton("richEditor.workspace.button.save", "Speichern", "document_save", false, 2),
                    } },
                { "richEditor.workspace.group.clipboard", "Zwischenablage",
                    {
                        WorkspaceButton("richEditor.workspace.button.paste", "Einfügen", "clipboard_paste", true, 7),
                        WorkspaceButton("richEditor.workspace.button.cut", "Ausschneiden", "Cut", false, 5),
                        WorkspaceButton("richEditor.workspace.button.copy", "Kopieren", "Copy", false, 6),
                        WorkspaceButton("richEditor.workspace.button.selectAll", "Alles markieren", "select_all_on", false, 8),
                    } },
                { "richEditor.workspace.group.font", "Schrift",
                    {
                        WorkspaceBox(wikFontFamily),
                        WorkspaceBox(wikFontSize),
                        WorkspaceButton("richEditor.workspace.button.bold", "Fett", "text_bold", false, 9),
                        WorkspaceButton("richEditor.workspace.button.italic", "Kursiv", "text_italic", false, 10),
                        WorkspaceButton("richEditor.workspace.button.underline", "Unterstrichen", "text_underline", false, 11),
                        WorkspaceButton("richEditor.workspace.button.strike", "Durchgestrichen", "text_strikethrough", false, 12),
                        WorkspaceButton("richEditor.workspace.button.clearFormat", "Format löschen", "text_clear_formatting", false, 13),
                    } },
                { "richEditor.workspace.group.paragraph", "Absatz",
                    {
                        WorkspaceButton("richEditor.workspace.button.alignLeft", "Links", "text_align_left", false, 14),
                        WorkspaceButton("richEditor.workspace.button.alignCenter", "Zentriert", "text_align_center", false, 15),
                        WorkspaceButton("richEditor.workspace.button.alignRight", "Rechts", "text_align_right", false, 16),
                        WorkspaceButton("richEditor.workspace.button.justify", "Blocksatz", "text_align_justify", false, 17),
                        WorkspaceButton("richEditor.workspace.button.bullets", "Aufzählung", "text_bullet_list_ltr", false, 18),
                        WorkspaceButton("richEditor.workspace.button.numbering", "Nummerierung", "clipboard_number_123", false, 19),
                        WorkspaceButton("richEditor.workspace.button.outdentParagraph", "Einzug verringern", "text_indent_decrease", false, 20),
                        WorkspaceButton("richEditor.workspace.button.indentParagraph", "Einzug vergrößern", "text_indent_increase", false, 21),
                    } },
            } },
        { "richEditor.workspace.page.insert", "Einfügen", "Image",
            {
                { "richEditor.workspace.group.objects", "Objekte",
                    {
                        WorkspaceButton("richEditor.workspace.button.table", "Tabelle", "table_simple", true, 26),
                        WorkspaceButton("richEditor.workspace.button.picture", "Bild", "Image", true, 27),
                        WorkspaceButton("richEditor.workspace.textBox", "Textfeld", "slide_text", true, 28),
                        WorkspaceButton("richEditor.workspace.button.rule", "Trennlinie", "line_horizontal_1", false, 30),
                        WorkspaceButton("richEditor.workspace.button.pageBreak", "Seitenumbruch", "document_page_break", false, 29),
                    } },
            } },
        { "richEditor.workspace.page.layout", "Layout", "text_line_spacing",
            {
                { "richEditor.workspace.group.spacing", "Absatzabstand",
                    {
                        WorkspaceButton(nullptr, "\u2212 0", "text_line_spacing", false, 22),
                        WorkspaceBox(wikLineSpacing),
                        WorkspaceButton("richEditor.workspace.button.apply", "Anwenden", "text_line_spacing", false, 23),
                        WorkspaceButton(nullptr, "+ 0", "text_line_spacing", false, 24),
                    } },
                { "richEditor.workspace.group.indent", "Einzug",
                    {
                        WorkspaceButton("richEditor.workspace.button.outdent", "Verringern", "text_indent_decrease", false, 20),
                        WorkspaceButton("richEditor.workspace.button.indent", "Vergrößern", "text_indent_increase", false, 21),
                    } },
            } },
        { "richEditor.workspace.page.table", "Tabelle", "table_simple",
            {
                { "richEditor.workspace.group.rows", "Zeilen",
                    {
                        WorkspaceButton("richEditor.workspace.button.rowAbove", "Darüber", "table_insert_row", false, 31),
                        WorkspaceButton("richEditor.workspace.button.rowBelow", "Darunter", "table_insert_row", false, 32),
                        WorkspaceButton("richEditor.workspace.button.delete", "Löschen", "table_delete_row", false, 33),
                    } },
                { "richEditor.workspace.group.columns", "Spalten",
                    {
                        WorkspaceButton("richEditor.workspace.button.columnBefore", "Davor", "table_insert_column", false, 34),
                        WorkspaceButton("richEditor.workspace.button.columnAfter", "Danach", "table_insert_column", false, 35),
                        WorkspaceButton("richEditor.workspace.button.delete", "Löschen", "table_delete_column", false, 36),
                    } },
                { "richEditor.workspace.group.cells", "Zellen",
                    {
                        WorkspaceButton("richEditor.workspace.button.merge", "Verbinden", "table_cells_merge", false, 37),
                        WorkspaceButton("richEditor.workspace.button.split", "Teilen", "table_cells_split", false, 38),
                    } },
            } },
        { "richEditor.workspace.page.output", "Ausgabe", "print",
            {
                { "richEditor.workspace.group.print", "Drucken",
                    {
                        WorkspaceButton("richEditor.workspace.button.print", "Drucken", "print", true, 39),
                        WorkspaceButton("richEditor.workspace.button.pdf", "Als PDF", "document_pdf", true, 40),
                    } },
            } },
    };
    return pages;
}

// Turns a table entry into the text shown in the current language. For the row "+ 0" with a null
// key and a comma as decimal mark, the result is "+ 0" + "," + "1" = "+ 0,1"; where the language
// supplies a point it is "+ 0.1".
QString WorkspaceCaption(const char* AKey, const char* AGerman)
{
    // The step buttons: "− 0,1" and "+ 0,1" with the decimal mark of the line-height box.
    if (AKey == nullptr)
        return QString::fromUtf8(AGerman) + LocalizedQText("richEditor.workspace.decimalMark", ",") + QStringLiteral("1");
    return LocalizedQText(AKey, AGerman);
}

// Creates a filled box of fixed size, owned by its parent. The items go in before the selection,
// since an index can only be selected once its entry exists. An ASelected of -1 leaves the box
// with nothing selected.
TVelComboBox* MakeWorkspaceBox(QWidget* AParent, const char* AName, int AWidth, const QStringList& AItems, int ASelected)
{
    auto* box = new TVelComboBox(AParent);
    box->setObjectName(QString::fromLatin1(AName));
    box->setFixedSize(AWidth, WorkspaceBoxHeight);
    // Reached by Tab and Shift+Tab in the order the boxes stand.
    box->setFocusPolicy(Qt::StrongFocus);
    box->addItems(AItems);
    box->setCurrentIndex(ASelected);
    return box;
}

}  // namespace

TVelDocumentWorkspace::TVelDocumentWorkspace(QWidget* AParent)
    : QWidget(AParent)
{
    setObjectName(QStringLiteral("TVelDocumentWorkspace"));
    SetDesignClassName(this, "TVelDocumentWorkspace");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Has to run first: it creates FRibbon for the layout and the three boxes that the
    // controller's view calls and the connections below rely on. The buttons' click handlers reach
    // for FController, which is set only later, so nothing may trigger a click before then.
    BuildRibbon();
    layout->addWidget(FRibbon);

    FEditor = new velRichEditor::TVelHtmlEditorSurface(this);
    FEditor->setObjectName(QStringLiteral("Editor"));
    // The keys are the canvas's: focus given to the editor (after a command, by Tab) goes
    // there, not to the control or its scroll area, where typing would reach nothing.
    FEditor->Viewport()->EnsureCanvas();
    // Canvas() is asked for only after EnsureCanvas, because a null proxy would simply mean no
    // proxy, and the focus would stay on the outer control.
    FEditor->setFocusProxy(FEditor->Viewport()->Canvas());
    FEditor->Viewport()->setFocusProxy(FEditor->Viewport()->Canvas());
    // The stretch factor 1 gives the editor all the height the two fixed rows leave.
    layout->addWidget(FEditor, 1);

    FStatusLabel = new QLabel(this);
    FStatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    FStatusLabel->setFixedHeight(WorkspaceStatusHeight);
    FStatusLabel->setContentsMargins(8, 0, 0, 0);
    FStatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(FStatusLabel);

    // The controller puts the editor in document profile and starts a new document.
    FController = std::make_unique<TVelDocumentWorkspaceController>(*FEditor);
    // OnChange is looked up at each call, so the host may set or replace it after construction.
    // While it is empty, changes pass without notice.
    FController->SetOnChange([this] {
        if (OnChange)
            OnChange(this);
    });
    // The view is set after the status label and the boxes exist, since ShowStatus and
    // ShowLineSpacingIndex use them without a null check. It is also set before the boxes are
    // connected, so the line spacing shown at the start is not sent back to the controller as a
    // user's choice.
    FController->SetView(this);
    // The system's file and print dialogs, modal over the workspace's window.
    FController->SetFileDialog(velRichEditor::CreateSystemFileDialog(this));
    FController->SetPrintDialog(velRichEditor::CreateSystemPrintDialog(this));

    // The boxes received their first selection above; from here on a change applies.
    connect(FFontFamily, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int AIndex) { FController->FontFamilyChange(AIndex); });
    connect(FFontSize, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int AIndex) { FController->FontSizeChange(AIndex); });
    connect(FLineSpacing, qOverload<int>(&QComboBox::currentIndexChanged), this,
        [this](int AIndex) { FController->SetLineSpacingIndex(AIndex); });
    // Tab runs from font family to font size, on to line spacing and then into the editor. The
    // calls form a chain, each starting from the widget the one before ended on, so keep their
    // order.
    setTabOrder(FFontFamily, FFontSize);
    setTabOrder(FFontSize, FLineSpacing);
    setTabOrder(FLineSpacing, FEditor);
}

TVelDocumentWorkspace::~TVelDocumentWorkspace()
{
    // The controller holds a plain pointer to this view and is itself destroyed only after this
    // body, so it is detached first and cannot call back into a half-destroyed widget. The editor
    // it refers to is a child widget, which QWidget's destructor deletes after the members are
    // gone.
    FController->SetView(nullptr);
}

// Creates the ribbon from the tables in one pass, collecting buttons and captions on the way, and
// then colours the boxes, sets the texts and lays the ribbon out. It is meant to run once: another
// run would append to FRibbonButtons and FCaptions.
void TVelDocumentWorkspace::BuildRibbon()
{
    FRibbonStyler = new velRibbon::TVelRibbonStyler(this);
    FRibbonStyler->setObjectName(QStringLiteral("RibbonStyler"));
    FRibbonStyler->SetStyle(velRibbon::vrsStyle2026White);
    FRibbon = new velRibbon::TVelRibbon(this);
    FRibbon->setObjectName(QStringLiteral("Ribbon"));
    FRibbon->SetCaption(QStringLiteral("velRichEditor"));
    // The file button would open a backstage, and the workspace has none.
    FRibbon->SetAppButtonVisible(false);
    FRibbon->SetHelpButtonVisible(false);
    FRibbon->SetShowWindowButtons(false);
    FRibbon->SetStyle(velRibbon::vrsStyle2026White);
    FRibbon->SetUseStyleGlyphColors(true);
    // Ribbon and styler refer to each other, so both must exist before they are linked. Both are
    // children of the workspace.
    FRibbon->SetStyleManager(FRibbonStyler);
    FRibbonStyler->SetRibbon(FRibbon);

    // Shared by the quick access bar and the groups, so both kinds of button get the same click
    // path. The lambda keeps only this, not its own locals, so the click handler stays usable
    // after BuildRibbon returns.
    auto addButton = [this](QWidget* AParent, const TWorkspaceItem& AItem) {
        auto* button = new velRibbon::TVelRibbonButton(AParent);
        // The number is the count of buttons made so far. The quick access bar is filled first and
        // takes 0 to 2, so "Neu" on the first page is RibbonButton3. Boxes do not count. A row
        // inserted in the tables shifts the names of all buttons after it.
        button->setObjectName(QStringLiteral("RibbonButton%1").arg(FRibbonButtons.size()));
        button->setProperty("Tag", AItem.Command);
        button->SetLayout(AItem.Large ? velRibbon::blLarge : velRibbon::blSmall);
        button->SetGlyph(QString::fromLatin1(AItem.Glyph));
        button->OnClick = [this](velRibbon::TVelRibbonButton* ASender) { RibbonButtonClick(ASender); };
        FRibbonButtons.push_back(button);
        // No text is set here; the control is noted with its key and RefreshLocalization fills it
        // in at the end of the build.
        FCaptions.push_back({ button, AItem.Key, AItem.German });
    };

    auto* quickAccess = new velRibbon::TVelRibbonQuickAccessBar(FRibbon);
    quickAccess->setObjectName(QStringLiteral("QuickAccessBar"));
    for (const TWorkspaceItem& item : WorkspaceQuickAccessItems())
        addButton(quickAccess, item);

    int pageIndex = 0;
    for (const TWorkspacePage& pageEntry : WorkspacePages()) {
        auto* page = new velRibbon::TVelRibbonPage(FRibbon);
        page->setObjectName(QStringLiteral("RibbonPage%1").arg(pageIndex));
        // The increment comes after the object name is made, so name and tab index agree: the
        // first page is RibbonPage0 with index 0.
        page->SetTabIndex(pageIndex++);
        page->SetGlyph(QString::fromLatin1(pageEntry.Glyph));
        FCaptions.push_back({ page, pageEntry.Key, pageEntry.German });
        for (const TWorkspaceGroup& groupEntry : pageEntry.Groups) {
            auto* group = new velRibbon::TVelRibbonGroup(page);
            FCaptions.push_back({ group, groupEntry.Key, groupEntry.German });
            for (const TWorkspaceItem& item : groupEntry.Items) {
                switch (item.Kind) {
                case wikButton:
                    addButton(group, item);
                    break;
                case wikFontFamily:
                    FFontFamily = MakeWorkspaceBox(group, "FontFamilyBox", 150, TVelDocumentWorkspaceController::FontFamilyItems(), 0);
                    break;
                case wikFontSize: {
                    const QStringList sizes = TVelDocumentWorkspaceController::FontSizeItems();
                    // The start size is found by its text, so the list may change order. If "12"
                    // were not in it, indexOf would give -1 and the box would start without a
                    // selection.
                    FFontSize = MakeWorkspaceBox(group, "FontSizeBox", 64, sizes, static_cast<int>(sizes.indexOf(QStringLiteral("12"))));
                    break;
                }
                case wikLineSpacing: {
                    const QStringList heights = TVelDocumentWorkspaceController::LineSpacingItems();
                    // The controller starts on "Normal" and shows its entry when the view is set.
                    FLineSpacing = MakeWorkspaceBox(group, "LineSpacingBox", 110, heights, 5);
                    break;
                }
                }
            }
        }
    }
    // The boxes stand on the ribbon's face, which keeps its own light colours whatever the
    // program's palette: their face and text take the ribbon's.
    const QColor face = QColor::fromRgba(FRibbon->EffectiveFaceColor());
    // fromRgba keeps the alpha byte, unlike the QColor constructor that takes a QRgb: 0xFF000000
    // is opaque black, 0x00000000 fully transparent.
    const QColor text = QColor::fromRgba(FRibbon->TextColor());
    // Starts from each box's own palette and replaces only the face and text roles, so roles such
    // as the highlight keep their colours.
    for (TVelComboBox* box : { FFontFamily, FFontSize, FLineSpacing }) {
        QPalette palette = box->palette();
        for (QPalette::ColorRole role : { QPalette::Button, QPalette::Base, QPalette::Window })
            palette.setColor(role, face);
        for (QPalette::ColorRole role : { QPalette::ButtonText, QPalette::Text, QPalette::WindowText })
            palette.setColor(role, text);
        box->setPalette(palette);
        // The text colour is given to the box itself as well as to its palette.
        box->SetStyleForeground(text);
    }
    // Needs the complete FCaptions list, and comes before UpdateLayout so that the layout is made
    // with the real captions rather than empty ones.
    RefreshLocalization();
    FRibbon->SetActivePageIndex(0);
    FRibbon->RefreshPages();
    FRibbon->UpdateLayout();
    FRibbon->setFixedHeight(WorkspaceRibbonHeight);
}

// Looks each remembered caption up again and sets it on the existing control; nothing is rebuilt,
// so the active page and the boxes' selections stay. It serves the first build as well as later
// language changes.
void TVelDocumentWorkspace::RefreshLocalization()
{
    for (const TWorkspaceCaption& caption : FCaptions) {
        const QString text = WorkspaceCaption(caption.Key, caption.German);
        // FCaptions holds buttons, pages and groups under a common base type, so the cast finds
        // out which setter applies. A button also gets the text as its hint. A new kind of control
        // in the list needs its own branch, or its text is silently left unset.
        if (auto* button = dynamic_cast<velRibbon::TVelRibbonButton*>(caption.Control)) {
            button->SetCaption(text);
            button->SetHint(text);
        } else if (auto* page = dynamic_cast<velRibbon::TVelRibbonPage*>(caption.Control)) {
            page->SetCaption(text);
        } else if (auto* group = dynamic_cast<velRibbon::TVelRibbonGroup*>(caption.Control)) {
            group->SetCaption(text);
        }
    }
}

// Returns a list because one command can have several buttons, and a change of state has to reach
// all of them. Command 2 gives RibbonButton0 from the quick access bar and RibbonButton5 from the
// first page; 20 gives the outdent buttons of the first and the layout page. An unused number
// gives an empty list.
std::vector<velRibbon::TVelRibbonButton*> TVelDocumentWorkspace::ButtonsOfCommand(int ACommand) const
{
    std::vector<velRibbon::TVelRibbonButton*> buttons;
    for (velRibbon::TVelRibbonButton* button : FRibbonButtons)
        if (button->property("Tag").toInt() == ACommand)
            buttons.push_back(button);
    return buttons;
}

void TVelDocumentWorkspace::RibbonButtonClick(QObject* ASender)
{
    auto* control = qobject_cast<QWidget*>(ASender);
    // A null sender, or one that is not a widget, ends here without reaching the controller.
    if (control == nullptr)
        return;
    bool ok = false;
    // The ok flag matters because toInt gives 0 for a missing or non-numeric Tag, and 0 is the
    // command for a new document. With the flag such a sender becomes -1 instead.
    const int command = control->property("Tag").toInt(&ok);
    // An unknown number runs nothing; the editor has the focus after it all the same.
    FController->RibbonButtonClick(ok ? command : -1);
}

void TVelDocumentWorkspace::ShowStatus(const QString& AText)
{
    FStatusLabel->setText(AText);
}

// Shows the controller's line spacing in the box. Setting a different index makes the box emit its
// change signal, which calls SetLineSpacingIndex again; the comparison lets a repeated call with
// the same index end here.
void TVelDocumentWorkspace::ShowLineSpacingIndex(int AIndex)
{
    if (FLineSpacing->currentIndex() != AIndex)
        FLineSpacing->setCurrentIndex(AIndex);
}

void RegisterProgramEditorClasses()
{
    // The library's classes go first, because the workspace is placed after TVelHtmlEditorSurface
    // by that name.
    velRichEditor::RegisterRichEditorClasses();
    velRichEditor::TVelSuiteRegistry::Instance().RegisterControlAfter(QStringLiteral("TVelDocumentWorkspace"),
        QStringLiteral("TVelHtmlEditorSurface"),
        [](QWidget* AParent) -> std::unique_ptr<QWidget> { return std::make_unique<TVelDocumentWorkspace>(AParent); });
}

}
