/*
 * Builds the contact window and moves data between its widgets and FEditor, which holds the texts
 * and the record and carries out the commands. The constructor lays out ribbon, fields and preview
 * from the tables below and fills FFields, the map from control name to widget that FillFields and
 * ReadFields walk. Data flows in through the editor's OnLoaded callback and out through
 * ReadFields, while OnChanged redraws the caption, preview and status. A ribbon command goes
 * through Run, which reads the fields first and closes the window once the editor reports cdrOk.
 * FFilling keeps programmatic filling from being taken for typing.
 */
#include "UI/Dialogs/Contact/ContactDialog.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Images/QtImageReading.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Shell/MainFormPimCommands.h"
#include "UI/Views/ItemWindowStyle.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Glyphs/Glyphs.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Window/RibbonLayout.h"
#include "velRibbon/Window/StatusBar.h"

#include <QtGui/QImageReader>
#include <QtGui/QKeyEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace Velmora::UI {

namespace {

// The designed texts whose interface rows the language tables keep in German: read under
// keys of their own, so the program shows them in its language.
constexpr std::pair<std::string_view, const char*> ContactOwnTextKeys[] = {
    { "Email3Label.Text", "contactDialog.email3" },
    { "NotesMemo.TextPrompt", "contactDialog.prompt.notes" },
    { "AddressMemo.TextPrompt", "contactDialog.prompt.address" },
    { "HomeAddressMemo.TextPrompt", "contactDialog.prompt.homeAddress" },
    { "OtherAddressMemo.TextPrompt", "contactDialog.prompt.otherAddress" },
};

// The prompt of a date field: the date format the field reads (the short format of the
// regional settings with a four-digit year) spelt with the language's letters for day,
// month and year ("TT.MM.JJJJ" in German on German settings).
QString ContactDatePrompt()
{
    // Before the language tables are loaded the German letters stand in, so the prompt can be
    // built at any time.
    const QString letters = LocalizationInitialized() ? LocalizedQText("contactDialog.dateLetters", "TMJ")
                                                      : QStringLiteral("TMJ");
    // The letters are picked by position, so a translation that is not exactly three characters
    // long cannot be used, and the plain format such as dd.MM.yyyy is shown instead.
    if (letters.size() != 3)
        return PimPromptDateFormat();
    QString prompt;
    // Letters are swapped one for one and separators pass through: with "TMJ", dd.MM.yyyy becomes
    // TT.MM.JJJJ and yyyy-MM-dd becomes JJJJ-MM-TT.
    for (const QChar each : PimPromptDateFormat())
        prompt += each == u'd' ? letters[0] : each == u'M' ? letters[1] : each == u'y' ? letters[2] : each;
    return prompt;
}

// A designed text of the window's form ("Component.Property") in the current language.
QString ContactFormText(const std::string& AProperty, const char* AGerman)
{
    // Both date prompts follow the regional settings, so the German text passed in for them is
    // ignored here.
    if (AProperty == "BirthdayEdit.TextPrompt" || AProperty == "AnniversaryEdit.TextPrompt")
        return ContactDatePrompt();
    // ContactOwnTextKeys goes along so that the few texts listed there are looked up under their
    // own keys.
    return DesignedFormText("TVelContactDialog", AProperty, AGerman, ContactOwnTextKeys);
}

// A file chooser filter written as "Name|*.a;*.b|Name|*.*" in Qt's form
// "Name (*.a *.b);;Name (*.*)".
QString ContactQtFilter(const QString& AFilter)
{
    const QStringList parts = AFilter.split(QLatin1Char('|'));
    // Without a separator there is no name and pattern pair to convert, so the text goes back as
    // it came.
    if (parts.size() < 2)
        return AFilter;
    QStringList filters;
    // Parts are taken in pairs. "Bilder|*.png;*.jpg|Alle Dateien|*.*" splits into four and gives
    // "Bilder (*.png *.jpg);;Alle Dateien (*.*)"; a last name without a pattern is dropped because
    // i + 1 must still be inside the list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

// A ribbon caption: the name of a page, group or button and its German text. RefreshLocalization
// looks the name up with ".Caption" appended.
struct TContactRibbonText {
    const char* Name;
    const char* German;
};

// The names must match those the constructor gives to the ribbon builder, since that is how a
// caption finds its page, group or button. A new ribbon element needs a row here to get its text.
constexpr TContactRibbonText ContactRibbonTexts[] = { { "ContactPage", "Kontakt" }, { "InsertPage", "Einfügen" },
    { "ActionsGroup", "Aktionen" }, { "CommunicationGroup", "Kommunizieren" }, { "NamesGroup", "Namen" },
    { "ContactTagsGroup", "Kategorien" }, { "InsertGroup", "Einfügen" }, { "SaveButton", "Speichern & schließen" },
    { "CancelButton", "Schließen" }, { "EmailButton", "E-Mail" }, { "MeetingButton", "Besprechung" },
    { "AddressBookButton", "Adressbuch" }, { "CheckNamesButton", "Namen überprüfen" },
    { "CategoriesButton", "Kategorisieren" }, { "FollowUpButton", "Nachverfolgung" }, { "PrivateButton", "Privat" },
    { "PictureButton", "Bild" }, { "AttachmentButton", "Datei anfügen" } };

// A row of the left column: the label (name and German text) and one or two edits with
// their prompts.
struct TContactRow {
    // Null leaves the label column of this row empty, as for the partner and assistant rows.
    const char* Label;
    const char* LabelText;
    const char* First;
    // Null means the edit shows no prompt. For the date edits the text merely has to be present,
    // because ContactFormText replaces it with the regional date prompt.
    const char* FirstPrompt;
    // Null means the first edit takes the whole cell; otherwise the two share it side by side.
    const char* Second;
    const char* SecondPrompt;
};

// The order gives both the rows from top to bottom and the tab order. The edit names are also the
// keys of the editor's texts: they have to match ContactFieldSpecs, or BirthdayEdit and
// AnniversaryEdit, which the editor handles apart. An edit under another name would be read into a
// text that never reaches the contact.
constexpr TContactRow ContactLeftRows[] = {
    { "NameLabel", "Name ...", "DisplayNameEdit", nullptr, nullptr, nullptr },
    { "FirstNameLabel", "Vorname", "FirstNameEdit", nullptr, nullptr, nullptr },
    { "MiddleNameLabel", "Zweiter Vorname", "MiddleNameEdit", nullptr, nullptr, nullptr },
    { "SurnameLabel", "Nachname", "SurnameEdit", nullptr, nullptr, nullptr },
    { "NickNameLabel", "Spitzname", "NickNameEdit", nullptr, nullptr, nullptr },
    { "FileAsLabel", "Speichern unter", "FileAsEdit", nullptr, nullptr, nullptr },
    { "CompanyLabel", "Firma", "CompanyEdit", nullptr, nullptr, nullptr },
    { "DepartmentLabel", "Abteilung", "DepartmentEdit", nullptr, nullptr, nullptr },
    { "JobLabel", "Position", "JobEdit", nullptr, nullptr, nullptr },
    { "OfficeLabel", "Büro", "OfficeEdit", nullptr, nullptr, nullptr },
    { "EmailLabel", "E-Mail ...", "EmailEdit", nullptr, nullptr, nullptr },
    { "Email2Label", "E-Mail 2 ...", "Email2Edit", nullptr, nullptr, nullptr },
    { "Email3Label", "E-Mail 3 ...", "Email3Edit", nullptr, nullptr, nullptr },
    { "PhoneLabel", "Geschäftlich", "PhoneEdit", nullptr, nullptr, nullptr },
    { "Phone2Label", "Geschäftlich 2", "Phone2Edit", nullptr, nullptr, nullptr },
    { "MobileLabel", "Mobiltelefon", "MobileEdit", nullptr, nullptr, nullptr },
    { "HomePhoneLabel", "Privat", "HomePhoneEdit", nullptr, nullptr, nullptr },
    { "OtherPhoneLabel", "Weitere Nummer", "OtherPhoneEdit", nullptr, nullptr, nullptr },
    { "FaxLabel", "Fax / Pager", "FaxEdit", "Fax", "PagerEdit", "Pager" },
    { "BirthdayLabel", "Geburtstag", "BirthdayEdit", "TT.MM.JJJJ", nullptr, nullptr },
    { "AnniversaryLabel", "Jahrestag", "AnniversaryEdit", "TT.MM.JJJJ", nullptr, nullptr },
    { nullptr, nullptr, "SpouseEdit", "Partner/in", "ManagerEdit", "Vorgesetzte/r" },
    { nullptr, nullptr, "AssistantEdit", "Assistent/in", nullptr, nullptr },
    { "WebLabel", "Web / Chat", "WebEdit", "Webseite", "ImEdit", "Chat-Adresse" },
    { "PhotoPathLabel", "Kontaktbild", "PhotoPathEdit", "Kein Bild ausgewählt", nullptr, nullptr },
};

// A labelled multi-line field of the right column. The memo name is also its key in FFields and in
// the editor's texts.
struct TContactMemo {
    const char* Label;
    const char* LabelText;
    const char* Memo;
    const char* Prompt;
};

// Shown from top to bottom in this order, and the tab order continues here after the last edit of
// the left column. The constructor singles out NotesMemo by name for more height and a larger
// font.
constexpr TContactMemo ContactMemos[] = {
    { "NotesLabel", "Notizen", "NotesMemo", "Notizen zum Kontakt eingeben" },
    { "AddressLabel", "Adresse", "AddressMemo", "Geschäftliche Adresse eingeben" },
    { "HomeAddressLabel", "Privatadresse", "HomeAddressMemo", "Private Adresse eingeben" },
    { "OtherAddressLabel", "Weitere Adresse", "OtherAddressMemo", "Weitere Adresse eingeben" },
};

}

// The order of the steps matters. Ribbon, fields, preview labels and status bar have to exist
// before RefreshLocalization, because that ends in ShowEditorState, which uses them without a null
// check. The editor's callbacks are set before BeginNew so that the first, empty contact reaches
// the widgets.
TVelContactDialog::TVelContactDialog(QWidget* AParent)
    : QDialog(AParent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("VelContactDialog"));
    SetDesignClassName(this, "TVelContactDialog");
    setWindowTitle(QStringLiteral("Kontakt"));
    setModal(true);
    resize(1060, 680);
    setMinimumSize(760, 540);

    const TVelItemWindowFrame itemFrame = BuildItemWindowFrame(this, 0xFFFFFFFF);
    FWindowLayout = itemFrame.Layout;
    QVBoxLayout* root = itemFrame.Column;
    FRibbon = itemFrame.Ribbon;
    FRibbon->SetCaption(QStringLiteral("Unbenannt – Kontakt"));
    // The builder is given the three lists, through which RefreshLocalization and Button() later
    // find the ribbon's parts by name.
    TVelItemRibbonBuilder ribbon(FRibbon, FPages, FGroups, FRibbonButtons);
    velRibbon::TVelRibbonPage* contactPage = ribbon.Page("ContactPage", 0);
    velRibbon::TVelRibbonPage* insertPage = ribbon.Page("InsertPage", 1);
    velRibbon::TVelRibbonGroup* actions = ribbon.Group(contactPage, "ActionsGroup");
    velRibbon::TVelRibbonGroup* communicate = ribbon.Group(contactPage, "CommunicationGroup");
    velRibbon::TVelRibbonGroup* names = ribbon.Group(contactPage, "NamesGroup");
    velRibbon::TVelRibbonGroup* tags = ribbon.Group(contactPage, "ContactTagsGroup");
    // The picture command sits in the contact page's names; the insert page keeps its
    // file button without action, and its tab is not shown.
    velRibbon::TVelRibbonGroup* insert = ribbon.Group(insertPage, "InsertGroup");
    ribbon.Button(actions, "SaveButton", "document_save_thin", true, [this] { Run(&TVelContactEditor::Save); });
    // Closing takes the same path as Escape, so the question about unsaved changes is asked here
    // too.
    ribbon.Button(actions, "CancelButton", "dismiss_thin", true, [this] { reject(); });
    ribbon.Button(communicate, "EmailButton", "person_mail_thin", true, [this] { Run(&TVelContactEditor::Email); });
    ribbon.Button(communicate, "MeetingButton", "calendar_people_thin", true, [this] { Run(&TVelContactEditor::Meeting); });
    ribbon.Button(names, "AddressBookButton", "book_contacts_thin", true, [this] { AddressBookButtonClick(); });
    ribbon.Button(names, "CheckNamesButton", "people_checkmark_thin", true, [this] { Run(&TVelContactEditor::CheckNames); });
    ribbon.Button(names, "PictureButton", "image_add_thin", true, [this] { PictureButtonClick(); });
    ribbon.Button(tags, "CategoriesButton", "tag_thin", false, [this] { Run(&TVelContactEditor::Categorize); });
    ribbon.Button(tags, "FollowUpButton", "flag_thin", false, [this] { Run(&TVelContactEditor::ToggleFollowUp); });
    ribbon.Button(tags, "PrivateButton", "lock_closed", false, [this] { Run(&TVelContactEditor::TogglePrivate); });
    ribbon.Button(insert, "AttachmentButton", "attach_thin", true, nullptr)->setEnabled(false);
    contactPage->setVisible(true);
    insertPage->setVisible(false);
    PlaceItemRibbon(itemFrame);

    auto* columns = new QWidget(FWindowLayout);
    columns->setObjectName(QStringLiteral("ContactSurface"));
    auto* columnRow = new QHBoxLayout(columns);
    columnRow->setContentsMargins(12, 8, 12, 8);
    columnRow->setSpacing(14);
    // Adds one scrolling column and returns the inner widget, on which the caller puts its layout.
    // A positive width fixes the column, and zero lets it take the remaining space: the left one
    // stays 494 pixels wide while the right one grows with the window.
    auto scrolling = [&](const char* AName, int AWidth) {
        auto* area = new QScrollArea(columns);
        area->setObjectName(QString::fromLatin1(AName));
        // The inner widget follows the width of the area; with the horizontal bar switched off,
        // content that did not follow would be cut off out of reach.
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (AWidth > 0)
            area->setFixedWidth(AWidth);
        auto* inner = new QWidget(area);
        area->setWidget(inner);
        columnRow->addWidget(area, AWidth > 0 ? 0 : 1);
        return inner;
    };
    QWidget* left = scrolling("IdentityScroll", 494);
    QWidget* right = scrolling("DetailsScroll", 0);

    // Notes a widget whose text depends on the language. Nothing is shown yet; RefreshLocalization
    // sets the texts, at the end of the constructor and again at each change of language. The
    // German text is kept as a bare pointer, so it has to be a literal or otherwise outlive the
    // window.
    auto designed = [this](QWidget* AWidget, std::string AProperty, const char* AGerman) {
        FDesigned.push_back({ AWidget, std::move(AProperty), AGerman });
    };
    auto* grid = new QGridLayout(left);
    grid->setContentsMargins(0, 0, 8, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(5);
    int row = 0;
    // The last field created. It chains the tab order through the edits and on into the memos,
    // whatever column they are in.
    QWidget* previous = nullptr;
    auto edit = [&](const char* AName, const char* APrompt) {
        auto* result = new QLineEdit(left);
        result->setObjectName(QString::fromLatin1(AName));
        if (APrompt != nullptr)
            designed(result, std::string(AName) + ".TextPrompt", APrompt);
        // Registering the edit here is what includes it in filling, reading and the change
        // signals; a widget left out of FFields would be shown but never loaded or saved.
        FFields[AName] = result;
        if (previous != nullptr)
            setTabOrder(previous, result);
        previous = result;
        return result;
    };
    for (const TContactRow& each : ContactLeftRows) {
        if (each.Label != nullptr) {
            auto* label = new QLabel(left);
            label->setObjectName(QString::fromLatin1(each.Label));
            designed(label, std::string(each.Label) + ".Text", each.LabelText);
            grid->addWidget(label, row, 0);
        }
        QLineEdit* first = edit(each.First, each.FirstPrompt);
        if (each.Second != nullptr) {
            auto* pair = new QHBoxLayout;
            pair->addWidget(first);
            pair->addWidget(edit(each.Second, each.SecondPrompt));
            grid->addLayout(pair, row, 1);
        } else {
            grid->addWidget(first, row, 1);
        }
        ++row;
    }
    // After the loop, row is the index just past the last row. Stretching that empty row takes up
    // the spare height and keeps the fields together at the top.
    grid->setRowStretch(row, 1);

    auto* details = new QVBoxLayout(right);
    details->setContentsMargins(0, 0, 8, 0);
    details->setSpacing(6);
    auto* card = new QWidget(right);
    card->setObjectName(QStringLiteral("PreviewCard"));
    card->setFixedHeight(96);
    card->setAutoFillBackground(true);
    QPalette cardPalette = card->palette();
    // The automatic background is painted with the Window colour, so the card gets its tint by
    // putting the alternate base colour in that role.
    cardPalette.setColor(QPalette::Window, cardPalette.color(QPalette::AlternateBase));
    card->setPalette(cardPalette);
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(12, 8, 12, 8);
    FPreviewGlyph = new QLabel(card);
    FPreviewGlyph->setObjectName(QStringLiteral("PreviewGlyph"));
    FPreviewGlyph->setFixedSize(72, 72);
    // The glyph may come back as null, in which case the label stays empty.
    if (const QImage* glyph = velRibbon::RenderGlyphBitmapSquare("person", { "RibbonIconsColor", "RibbonIconsWhite" }, 64,
            0xFF2B579A, 0xFF5F6B7A))
        FPreviewGlyph->setPixmap(QPixmap::fromImage(*glyph));
    FPreviewPicture = new QLabel(card);
    FPreviewPicture->setObjectName(QStringLiteral("PreviewPicture"));
    FPreviewPicture->setFixedSize(72, 72);
    // A picture of any size is scaled into the 72 by 72 label, the same space the glyph takes, so
    // the title beside it does not move when the two are exchanged.
    FPreviewPicture->setScaledContents(true);
    FPreviewPicture->hide();
    FPreviewTitle = new QLabel(card);
    FPreviewTitle->setObjectName(QStringLiteral("PreviewTitle"));
    QFont titleFont = FPreviewTitle->font();
    titleFont.setPixelSize(18);
    FPreviewTitle->setFont(titleFont);
    FPreviewTitle->setWordWrap(true);
    cardRow->addWidget(FPreviewGlyph);
    cardRow->addWidget(FPreviewPicture);
    cardRow->addWidget(FPreviewTitle, 1);
    details->addWidget(card);

    auto* summaries = new QGridLayout;
    // Adds a caption and value pair. The caption is registered for translation, but the value is
    // not, because ShowEditorState fills it with text the editor has already put in the current
    // language.
    auto summary = [&](int ARow, const char* ALabel, const char* AGerman, const char* AValue) {
        auto* label = new QLabel(right);
        label->setObjectName(QString::fromLatin1(ALabel));
        designed(label, std::string(ALabel) + ".Text", AGerman);
        auto* value = new QLabel(right);
        value->setObjectName(QString::fromLatin1(AValue));
        summaries->addWidget(label, ARow, 0);
        summaries->addWidget(value, ARow, 1);
        return value;
    };
    FCertificateValueLabel = summary(0, "CertificateLabel", "Zertifikate", "CertificateValueLabel");
    FBusinessCardValueLabel = summary(1, "BusinessCardLabel", "Visitenkarte", "BusinessCardValueLabel");
    summaries->setColumnStretch(1, 1);
    details->addLayout(summaries);
    for (const TContactMemo& each : ContactMemos) {
        auto* label = new QLabel(right);
        label->setObjectName(QString::fromLatin1(each.Label));
        designed(label, std::string(each.Label) + ".Text", each.LabelText);
        auto* memo = new QPlainTextEdit(right);
        memo->setObjectName(QString::fromLatin1(each.Memo));
        // Tab moves on to the next field instead of being typed into the text, so the keyboard
        // chain runs through the memos.
        memo->setTabChangesFocus(true);
        // The string_view makes this a comparison of characters; comparing two char pointers would
        // compare addresses.
        memo->setMinimumHeight(each.Memo == std::string_view("NotesMemo") ? 120 : 64);
        if (each.Memo == std::string_view("NotesMemo")) {
            QFont memoFont = memo->font();
            // Integer arithmetic from left to right: 15 * 4 is 60, divided by 3 is 20 pixels. Put
            // as 15 * (4 / 3) it would give 15.
            memoFont.setPixelSize(15 * 4 / 3);
            memo->setFont(memoFont);
        }
        designed(memo, std::string(each.Memo) + ".TextPrompt", each.Prompt);
        FFields[each.Memo] = memo;
        // The left column has been built by now, so previous is its last edit and not null for the
        // first memo.
        setTabOrder(previous, memo);
        previous = memo;
        details->addWidget(label);
        // Spare height is shared by weight, so the notes grow twice as fast as each address.
        details->addWidget(memo, each.Memo == std::string_view("NotesMemo") ? 2 : 1);
    }
    root->addWidget(columns, 1);

    FStatusBar = AddItemStatusBar(itemFrame);
    StyleItemWindow(this, FWindowLayout, FRibbon, FStatusBar, 0xFF0072C6);

    // Typing goes into the editor at once. A line edit also refreshes the caption and the rest of
    // the state, since the caption follows the name being typed; a memo changes nothing shown
    // there and is just read.
    for (auto& [name, widget] : FFields) {
        if (auto* line = qobject_cast<QLineEdit*>(widget))
            connect(line, &QLineEdit::textChanged, this, [this] {
                // While FillFields runs, the fields not yet filled still hold the previous
                // contact. Reading them at the first change signal would overwrite the new texts
                // in the editor with the old ones.
                if (!FFilling) {
                    ReadFields();
                    ShowEditorState();
                }
            });
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
            connect(memo, &QPlainTextEdit::textChanged, this, [this] {
                if (!FFilling)
                    ReadFields();
            });
    }
    FEditor.OnLoaded = [this] { FillFields(); };
    FEditor.OnChanged = [this] { ShowEditorState(); };
    RefreshLocalization();
    // The editor's own BeginNew gives the window an empty contact to show before anyone opens one.
    FEditor.BeginNew();
}

// The callbacks capture this window and work on its widgets, so they are cut before anything is
// torn down.
TVelContactDialog::~TVelContactDialog()
{
    FEditor.OnLoaded = nullptr;
    FEditor.OnChanged = nullptr;
    FEditor.Unbind();
}

velRibbon::TVelRibbonButton* TVelContactDialog::Button(const char* AName) const
{
    // ShowEditorState uses the result without checking it, so the names it asks for have to exist
    // in the ribbon.
    return FindItemRibbonButton(FRibbonButtons, AName);
}

// Null for an unknown name, and so for an empty one. Run relies on this when the editor has asked
// for no focus, and FillFields when a text has no widget.
QWidget* TVelContactDialog::Field(const std::string& AControl) const
{
    auto found = FFields.find(AControl);
    return found == FFields.end() ? nullptr : found->second;
}

void TVelContactDialog::RefreshLocalization()
{
    for (const TContactRibbonText& each : ContactRibbonTexts)
        SetItemRibbonText(FPages, FGroups, FRibbonButtons, each.Name,
            ContactFormText(std::string(each.Name) + ".Caption", each.German));
    setWindowTitle(ContactFormText("VelContactDialog.Caption", "Kontakt"));
    // Labels take the text itself, edits and memos take it as their placeholder, so a change of
    // language leaves what the user has typed alone.
    for (const TDesignedText& each : FDesigned) {
        const QString text = ContactFormText(each.Property, each.German);
        if (auto* label = qobject_cast<QLabel*>(each.Widget))
            label->setText(text);
        else if (auto* line = qobject_cast<QLineEdit*>(each.Widget))
            line->setPlaceholderText(text);
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(each.Widget))
            memo->setPlaceholderText(text);
    }
    // Caption, preview and summaries are put together by the editor in the current language, so
    // they are fetched again.
    ShowEditorState();
}

// Copies the editor's texts into the widgets; it runs as the editor's OnLoaded callback. Setting a
// text emits textChanged, which is why FFilling is raised around the loop.
void TVelContactDialog::FillFields()
{
    FFilling = true;
    for (const auto& [name, text] : FEditor.Texts()) {
        QWidget* widget = Field(name);
        // For a text without a widget both casts give null, and it is skipped.
        if (auto* line = qobject_cast<QLineEdit*>(widget))
            line->setText(QString::fromStdString(text));
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
            memo->setPlainText(QString::fromStdString(text));
    }
    FFilling = false;
    // The picture follows the path among the texts, so the preview is renewed with each load.
    ShowPicture();
}

// The way back from FillFields: copies all registered widgets into the editor's texts as UTF-8.
// The contact record itself is not touched until the editor applies the texts in a command.
void TVelContactDialog::ReadFields()
{
    for (const auto& [name, widget] : FFields) {
        if (auto* line = qobject_cast<QLineEdit*>(widget))
            FEditor.Text(name) = line->text().toStdString();
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
            FEditor.Text(name) = memo->toPlainText().toStdString();
    }
}

void TVelContactDialog::ShowPicture()
{
    // The path stays whatever happens; only the preview falls back to the glyph.
    const std::string path = Core::TrimCopy(FEditor.Texts().count("PhotoPathEdit") ? FEditor.Texts().at("PhotoPathEdit") : "");
    // The previous contact's picture goes first, so it cannot remain in the label if the new one
    // fails to load.
    FPreviewPicture->clear();
    bool shown = false;
    if (!path.empty()) {
        try {
            QImageReader reader(QString::fromStdString(Infrastructure::ReadableAttachmentPath(path)));
            // The reader is checked before anything is decoded. One that is refused gives a null
            // image and so ends at the glyph, as an unreadable file does.
            const QImage image = HtmlViewer::ImageReaderMayRead(reader) ? reader.read() : QImage();
            if (!image.isNull()) {
                FPreviewPicture->setPixmap(QPixmap::fromImage(image));
                shown = true;
            }
        } catch (const std::exception&) {
            shown = false;
        }
    }
    // Exactly one of the two is visible, depending on whether a picture was loaded.
    FPreviewPicture->setVisible(shown);
    FPreviewGlyph->setVisible(!shown);
}

// Brings everything derived from the editor up to date: caption, preview title, summaries, checked
// buttons and status. It does not write to the input fields, so it can run at each keystroke
// without moving the cursor.
void TVelContactDialog::ShowEditorState()
{
    FRibbon->SetCaption(QString::fromStdString(FEditor.RibbonCaption()));
    FPreviewTitle->setText(QString::fromStdString(FEditor.PreviewTitle()));
    FCertificateValueLabel->setText(QString::fromStdString(FEditor.CertificatesSummary()));
    FBusinessCardValueLabel->setText(QString::fromStdString(FEditor.BusinessCardSummary()));
    Button("CategoriesButton")->SetChecked(FEditor.CategoriesOn());
    Button("FollowUpButton")->SetChecked(FEditor.FollowUpOn());
    Button("PrivateButton")->SetChecked(FEditor.PrivateOn());
    // "Besprechung" hands the contact to the appointment window of its owner: without one
    // bound it has nothing to do.
    Button("MeetingButton")->setEnabled(static_cast<bool>(FEditor.OnMeeting));
    // An empty status means that no command has reported anything for this contact, and the
    // default text is shown.
    const std::string& status = FEditor.StatusText();
    FStatusBar->SetLeftText(status.empty() ? ContactFormText("StatusBar.LeftText", "Kontakte") : QString::fromStdString(status));
}

// The common path of the editor commands. Save, Email and Meeting set cdrOk when they succeed,
// which closes the window; the others leave the result alone and the window stays open.
void TVelContactDialog::Run(void (TVelContactEditor::*ACommand)())
{
    ReadFields();
    (FEditor.*ACommand)();
    if (FEditor.Result() == cdrOk) {
        accept();
        return;
    }
    // A command that lacks something names the field to fill in: saving without any name puts the
    // focus on DisplayNameEdit, next to the message in the status bar.
    if (QWidget* focus = Field(FEditor.FocusRequest()))
        focus->setFocus(Qt::OtherFocusReason);
}

void TVelContactDialog::PictureButtonClick()
{
    std::string path;
    if (ChoosePicture) {
        path = ChoosePicture();
    } else {
        path = QFileDialog::getOpenFileName(this, ContactFormText("PhotoOpenDialog.Title", "Kontaktbild auswählen"), QString(),
            ContactQtFilter(ContactFormText("PhotoOpenDialog.Filter", "Bilder|*.png;*.jpg;*.jpeg;*.bmp;*.gif|Alle Dateien|*.*")))
                   .toStdString();
    }
    // An empty path means the choice was cancelled, and the present picture stays.
    if (path.empty())
        return;
    // PictureChosen reloads all widgets from the editor's texts, so the editor must have the
    // current input before that.
    ReadFields();
    std::string error;
    QImageReader reader(QString::fromStdString(path));
    // Two reasons for refusal are told apart: a reader that could read the file but is not allowed
    // to gets the message about SVG, one that cannot read it gives its own error text.
    if (!HtmlViewer::ImageReaderMayRead(reader))
        error = reader.canRead() ? "Dieses SVG-Bild wird nicht gelesen." : reader.errorString().toStdString();
    else if (reader.read().isNull())
        error = reader.errorString().toStdString();
    // The path is handed over even with an error; the editor keeps it and shows the error as its
    // status.
    FEditor.PictureChosen(path, error);
}

void TVelContactDialog::AddressBookButtonClick()
{
    if (!RunAddressBook)
        return;
    ReadFields();
    std::string chosen;
    // The address book starts with the first address filled in. The contact changes if it returns
    // true; otherwise the chosen text is ignored.
    if (RunAddressBook(FEditor.PreferredEmail(), chosen))
        FEditor.AddressBookChosen(chosen);
}

void TVelContactDialog::BeginNew(const Core::TEntityId& AAccountId)
{
    FEditor.BeginNew(AAccountId);
    // The texts are read back from the widgets before they are marked unchanged, because a widget
    // may return them in another form: a memo given \r\n returns \n. That way a contact nobody has
    // touched is compared with what its fields really return.
    ReadFields();
    FEditor.MarkUnchanged();
    ScrollToTop();
}

void TVelContactDialog::BeginEdit(const Domain::TContact& AContact)
{
    FEditor.BeginEdit(AContact);
    ReadFields();
    FEditor.MarkUnchanged();
    ScrollToTop();
}

void TVelContactDialog::ScrollToTop()
{
    // One window serves every contact: each opens at its top, not where the last one was left.
    for (QScrollArea* area : findChildren<QScrollArea*>())
        area->verticalScrollBar()->setValue(0);
}

// Reached from the close button of the ribbon and, through QDialog, from Escape and from closing
// the window.
void TVelContactDialog::reject()
{
    // What the user typed is not thrown away without a word.
    ReadFields();
    switch (ItemCloseStep(FEditor.Modified(), AskSaveChanges)) {
    case icsStay: return;
    // Saving goes through Run, which accepts the dialog if it succeeds. If the name is missing,
    // the window stays open with its message and nothing is discarded.
    case icsSave: Run(&TVelContactEditor::Save); return;
    case icsClose: break;
    }
    // The editor is told before the dialog closes, so its state is settled when the caller of the
    // dialog continues.
    FEditor.Cancel();
    QDialog::reject();
}

void TVelContactDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    // The owner may have bound or released OnMeeting since the last showing, and the meeting
    // button depends on it.
    ShowEditorState();
    QDialog::showEvent(AEvent);
    // The window is reused, so the focus is put back on the name each time instead of staying in
    // the field used last.
    if (QWidget* first = Field("DisplayNameEdit"))
        first->setFocus(Qt::OtherFocusReason);
}

void TVelContactDialog::keyPressEvent(QKeyEvent* AEvent)
{
    // Enter in a single-line field does not save: the contact is saved with its command.
    if ((AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) && AEvent->modifiers() == Qt::NoModifier) {
        // Accepting the event ends it here; QDialog would otherwise press its default button. In a
        // memo Enter makes a new line and is used up before it gets this far.
        AEvent->accept();
        return;
    }
    // Other keys keep their usual meaning, among them Escape, which QDialog turns into reject().
    QDialog::keyPressEvent(AEvent);
}

}
