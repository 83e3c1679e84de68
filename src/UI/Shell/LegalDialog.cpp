/*
 * Turns the Markdown of the legal documents into one HTML page and runs the modal dialog that
 * shows it. Execute calls Prepare, which sets the mode, the buttons and the window frame and ends
 * in ShowDocument; that builds the page through LegalPageHtml and hands it to the viewer. A click
 * in the page comes back through LinkClicked, where a tab link leads to ShowDocument again.
 * FAcceptanceRequired and FClosingByButton together decide whether closeEvent and reject let the
 * window go, so Prepare must set both before the dialog is shown.
 */
#include "UI/Shell/LegalDialog.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Control/HtmlViewer.h"
#include "Infrastructure/Net/BrowserLauncher.h"
#include "UI/Views/UiLocalization.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <regex>

namespace Velmora::UI {

namespace {

// The class names here are the ones LegalPageHtml writes, so rename them in both places. Among the
// tabs, the span rule styles the open document and the a rule the one that can be clicked.
const char* const LegalStyleSheet =
    "body{font-family:\"Tervane Sans\",Arial,sans-serif;color:#1f2933;background:#fff;margin:0;padding:0;font-size:13px;line-height:1.45}"
    ".band{background:#2b5797;color:#fff;padding:12px 22px}"
    ".band b{font-size:18px}"
    ".band span{font-size:13px;color:#d8e6f7}"
    ".tabs{padding:8px 22px 0 22px;border-bottom:1px solid #d0d8e2}"
    ".tabs a,.tabs span{display:inline-block;padding:6px 14px;margin-right:4px;font-weight:bold}"
    ".tabs a{color:#2b5797;text-decoration:none}"
    ".tabs span{border-bottom:3px solid #2b5797}"
    ".doc{padding:6px 24px 16px 24px}"
    "h1{font-size:18px;margin:12px 0 4px 0}"
    "h2{font-size:14px;margin:14px 0 4px 0}"
    "h3{font-size:13px}"
    "p{margin:4px 0}"
    "ol,ul{margin:4px 0 4px 22px;padding:0}"
    "li{margin:2px 0}"
    ".notice{background:#fff7e0;border-left:3px solid #e0a800;padding:6px 10px;margin:8px 0}"
    "a{color:#2b5797}";

// The characters are listed out because std::isspace must not be given a negative char, which the
// bytes of UTF-8 umlauts can be.
bool IsLegalBlank(char AChar) { return AChar == ' ' || AChar == '\t' || AChar == '\n' || AChar == '\r' || AChar == '\f' || AChar == '\v'; }

// Every https:// run becomes a link: up to the first blank, "<" or "&lt;", with at least one
// character after the scheme.
std::string LinkLegalUrls(const std::string& AText)
{
    static const std::string scheme = "https://";
    std::string result;
    size_t position = 0;
    for (;;) {
        size_t start = AText.find(scheme, position);
        if (start == std::string::npos)
            break;
        size_t end = start + scheme.size();
        // The text arrives already encoded, so a typed less-than sign shows up as the four
        // characters of its entity and ends the link there. An encoded ampersand does not end it
        // and is already in the form the href attribute needs.
        while (end < AText.size() && !IsLegalBlank(AText[end]) && AText[end] != '<' && AText.compare(end, 4, "&lt;") != 0)
            ++end;
        result.append(AText, position, start - position);
        // A bare scheme with nothing after it is copied as plain text instead of becoming an empty
        // link.
        if (end == start + scheme.size()) {
            result += scheme;
        } else {
            const std::string link = AText.substr(start, end - start);
            result += "<a href=\"" + link + "\">" + link + "</a>";
        }
        // The search resumes behind the run just handled. As end lies at least eight characters
        // past start, each pass moves forward and the loop ends.
        position = end;
    }
    result.append(AText, position, std::string::npos);
    return result;
}

// The interface's language; German before the catalogue is up.
std::string LegalLanguageTag() { return LocalizationInitialized() ? LocalizationCatalog().CurrentTag() : std::string("de"); }

// The outer trim removes the joining blank when AText is still empty: "" and "  Foo " give "Foo",
// "Foo" and "bar" give "Foo bar".
std::string JoinLegalText(const std::string& AText, const std::string& ALine) { return Core::TrimCopy(AText + " " + Core::TrimCopy(ALine)); }

}

std::string LegalHtmlEncode(const std::string& AText)
{
    // Working byte by byte keeps UTF-8 intact, because the four replaced characters are ASCII and
    // never occur inside a multi-byte sequence. The reserved size is only a lower bound, as each
    // replacement makes the text longer.
    std::string result;
    result.reserve(AText.size());
    for (char c : AText) {
        switch (c) {
        case '"': result += "&quot;"; break;
        case '&': result += "&amp;"; break;
        case '<': result += "&lt;"; break;
        case '>': result += "&gt;"; break;
        default: result += c;
        }
    }
    return result;
}

std::string LegalInlineMarkdown(const std::string& AText)
{
    // The lazy match ends at the nearest closing pair of asterisks, so two bold runs in one line
    // stay two runs.
    static const std::regex bold("\\*\\*(.+?)\\*\\*");
    // Encoding has to come first, or it would escape the strong tags added here. Links come last:
    // a bold address is then followed by the closing strong tag, whose "<" ends the link at the
    // right place.
    std::string html = std::regex_replace(LegalHtmlEncode(Core::TrimCopy(AText)), bold, "<strong>$1</strong>");
    return LinkLegalUrls(html);
}

std::string LegalMarkdownToHtml(const std::string& AMarkdown)
{
    std::string text;
    text.reserve(AMarkdown.size());
    for (size_t i = 0; i < AMarkdown.size(); ++i) {
        // Both CR LF and a lone CR become one LF. Were CR LF to give two, each line would be
        // followed by an empty one, and paragraphs would break at every line.
        if (AMarkdown[i] == '\r') {
            text += '\n';
            if (i + 1 < AMarkdown.size() && AMarkdown[i + 1] == '\n')
                ++i;
        } else {
            text += AMarkdown[i];
        }
    }
    // Both patterns want a blank after the marker, so "1.2 Haftung" is not a list item. The typed
    // number is not captured; the ol element counts its items itself. Indented markers match too,
    // and such items join the same list level.
    static const std::regex ordered("^\\s*\\d+[.]\\s+(.+)$");
    static const std::regex unordered("^\\s*-\\s+(.+)$");
    enum TListKind { lkNone, lkOrdered, lkUnordered };
    // Finished blocks go to html, while paragraph and item hold the one block that may still grow.
    // At most one of the two is filled, because startItem flushes the paragraph and a paragraph
    // line closes the list.
    std::string html, paragraph, item;
    TListKind open = lkNone;
    // With an empty buffer this writes nothing, so the callers need not check whether a paragraph
    // is open.
    auto flushParagraph = [&] {
        if (!paragraph.empty())
            html += "<p>" + LegalInlineMarkdown(paragraph) + "</p>";
        paragraph.clear();
    };
    auto flushItem = [&] {
        if (!item.empty())
            html += "<li>" + LegalInlineMarkdown(item) + "</li>";
        item.clear();
    };
    // The last item is written before the end tag, otherwise it would land behind its list.
    // Without an open list the call has no effect.
    auto closeList = [&] {
        flushItem();
        if (open == lkOrdered)
            html += "</ol>";
        else if (open == lkUnordered)
            html += "</ul>";
        open = lkNone;
    };
    // An item of the same kind continues the list, another kind ends it and opens a new one: "- a"
    // followed by "1. b" gives a ul with a and then an ol with b. The text is only stored, so that
    // continuation lines can still be added to it.
    auto startItem = [&](TListKind AKind, const std::string& AText) {
        flushParagraph();
        if (open == AKind) {
            flushItem();
        } else {
            closeList();
            html += AKind == lkOrdered ? "<ol>" : "<ul>";
            open = AKind;
        }
        item = AText;
    };
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string trimmed = Core::TrimCopy(line);
        std::smatch match;
        // This test must stay first: past it the line holds at least one character, which the look
        // at line[0] in the continuation case relies on.
        if (trimmed.empty()) {
            flushParagraph();
            closeList();
        } else if (line.starts_with("# ") || line.starts_with("## ") || line.starts_with("### ")) {
            // The position of the first blank equals the number of # signs: "## Haftung" gives
            // level 2, the tag h2 and the text from index 3 on. The untrimmed line is tested, so
            // an indented # does not make a heading.
            const size_t level = line.find(' ');
            flushParagraph();
            closeList();
            const std::string tag = "h" + std::to_string(level);
            html += "<" + tag + ">" + LegalInlineMarkdown(line.substr(level + 1)) + "</" + tag + ">";
        } else if (trimmed == "---") {
            flushParagraph();
            closeList();
            html += "<hr>";
        } else if (std::regex_match(line, match, ordered)) {
            startItem(lkOrdered, match[1].str());
        } else if (std::regex_match(line, match, unordered)) {
            startItem(lkUnordered, match[1].str());
        } else if (open != lkNone && (line[0] == ' ' || line[0] == '\t')) {
            // An indented line without a marker extends the open item: "- a" and then "  b" become
            // the one item "a b". Without the indent, the line closes the list and starts a
            // paragraph.
            item = JoinLegalText(item, line);
        } else {
            closeList();
            paragraph = JoinLegalText(paragraph, line);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The text may end without an empty line, so the last paragraph or list is still waiting here
    // and would be missing from the page.
    flushParagraph();
    closeList();
    return html;
}

std::string LegalPageHtml(bool AAcceptanceRequired, Application::TVelmoraLegalDocument ADocument, const std::string& AVersions,
    const std::string& ADocumentMarkdown)
{
    std::string lead;
    if (AAcceptanceRequired) {
        lead = LocalizedText("legal.acceptanceLead", "Bitte lesen und bestätigen Sie die Bedingungen, um Velmora zu verwenden.");
    } else {
        std::string versions = AVersions;
        // In UTF-8 the replacement takes four bytes, a blank, the two-byte dot and a blank, so at
        // + 3 is its last blank and the search goes on behind the dot. With "1;2" the semicolon at
        // index 1 is replaced and the next search starts at index 4.
        for (size_t at = versions.find(';'); at != std::string::npos; at = versions.find(';', at + 3))
            versions.replace(at, 1, " · ");
        lead = LocalizedFormat("legal.currentVersions", "Gültige Fassung: %s", {versions});
    }
    const std::string licence = LegalHtmlEncode(LocalizedText("legal.licenseTerms", "Lizenz- und Nutzungsbedingungen"));
    const std::string sales = LegalHtmlEncode(LocalizedText("legal.terms", "AGB"));
    const bool onLicence = ADocument == Application::vldLicenseTerms;
    // The open document's tab is a plain span, the other one a link. The two legal: targets must
    // match the ones LinkClicked compares with.
    std::string tabs = onLicence ? "<span>" + licence + "</span>" : "<a href=\"legal:lizenzbedingungen\">" + licence + "</a>";
    tabs += onLicence ? "<a href=\"legal:agb\">" + sales + "</a>" : "<span>" + sales + "</span>";
    // Every localised text is encoded on its way into the page, the lead line only after the
    // versions have been put in. The document is passed on raw, since LegalMarkdownToHtml encodes
    // each run itself and would otherwise escape it twice.
    std::string page = std::string("<html><head><meta charset=\"utf-8\"><style>") + LegalStyleSheet
        + "</style></head><body><div class=\"band\"><b>"
        + LegalHtmlEncode(LocalizedText("legal.title", "Lizenz- und Nutzungsbedingungen, AGB")) + "</b><br><span>"
        + LegalHtmlEncode(lead) + "</span></div><div class=\"tabs\">" + tabs + "</div><div class=\"doc\">"
        + LegalMarkdownToHtml(ADocumentMarkdown) + "</div>";
    if (AAcceptanceRequired)
        page += "<div class=\"doc\"><div class=\"notice\">"
            + LegalHtmlEncode(LocalizedText("legal.acceptanceNotice",
                "Mit „Akzeptieren“ bestätigen Sie, die Lizenz- und Nutzungsbedingungen sowie die AGB gelesen zu haben und "
                "anzuerkennen. Maßgeblich ist die deutsche Fassung."))
            + "</div></div>";
    return page + "</body></html>";
}

// Only the caption is set here; the button texts and the page take their language in Prepare and
// ShowDocument.
void TVelmoraLegalDialog::RefreshLocalization()
{
    setWindowTitle(QString::fromStdString(LocalizedDesignText("Velmora: Lizenzbedingungen")));
}

TVelmoraLegalDialog::TVelmoraLegalDialog(QWidget* AParent)
    : QDialog(AParent)
    , FPlaces(Application::CurrentLegalDocumentPlaces({}))
{
    setObjectName(QStringLiteral("TVelmoraLegalDialog"));
    SetDesignClassName(this, "TVelmoraLegalDialog");
    RefreshLocalization();
    setModal(true);
    resize(820, 640);
    setMinimumSize(680, 520);
    // Both hooks get their working defaults here, so a caller can replace them between
    // construction and Execute.
    FOpenExternal = [](const std::string& ATarget) { Infrastructure::OpenExternalLink(ATarget); };
    FSaveAcceptance = [](const Application::TLegalDocumentPlaces& APlaces, const std::string& ALanguage) {
        Application::SaveLegalAcceptance(APlaces, ALanguage);
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FViewer = new HtmlViewer::THtmlViewer(this);
    FViewer->setObjectName(QStringLiteral("LegalViewer"));
    FViewer->SetAllowRemoteImages(false);
    FViewer->SetEnableJavaScriptEngine(false);
    FViewer->SetPreferDeferredFirstPaint(false);
    FViewer->SetOnLinkActivate([this](QObject*, const HtmlViewer::THtmlViewerLinkActivation& ALink) { LinkClicked(ALink.Href); });
    // The stretch of 1 gives the viewer all extra height, while the button row keeps its fixed 58.
    layout->addWidget(FViewer, 1);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("BottomLayout"));
    bottom->setFixedHeight(58);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(16, 10, 16, 12);
    buttons->setSpacing(10);
    buttons->addStretch(1);
    FAccept = new QPushButton(bottom);
    FAccept->setObjectName(QStringLiteral("AcceptButton"));
    FAccept->setFixedWidth(210);
    FAccept->setDefault(true);
    FAccept->setAutoDefault(true);
    FDecline = new QPushButton(bottom);
    FDecline->setObjectName(QStringLiteral("DeclineButton"));
    FDecline->setFixedWidth(150);
    buttons->addWidget(FAccept);
    buttons->addWidget(FDecline);
    layout->addWidget(bottom);
    // Both buttons close through CloseByButton, which raises the flag that closeEvent and reject
    // look at.
    connect(FAccept, &QPushButton::clicked, this, [this] { CloseByButton(true); });
    connect(FDecline, &QPushButton::clicked, this, [this] { CloseByButton(false); });
}

TVelmoraLegalDialog::~TVelmoraLegalDialog() = default;

bool TVelmoraLegalDialog::Execute(bool AAcceptanceRequired, Application::TVelmoraLegalDocument ADocument)
{
    Prepare(AAcceptanceRequired, ADocument);
    // exec blocks until the dialog is closed. "Schließen" in reading mode also counts as accepted,
    // hence the second condition before anything is recorded. If FSaveAcceptance throws, the
    // exception reaches the caller instead of the result true.
    const bool accepted = exec() == QDialog::Accepted;
    if (accepted && AAcceptanceRequired)
        FSaveAcceptance(FPlaces, LegalLanguageTag());
    return accepted;
}

void TVelmoraLegalDialog::Prepare(bool AAcceptanceRequired, Application::TVelmoraLegalDocument ADocument)
{
    FAcceptanceRequired = AAcceptanceRequired;
    // The dialog can be run more than once. A flag left over from the last run would let Escape
    // close a window that must wait for an answer.
    FClosingByButton = false;
    FAccept->setText(AAcceptanceRequired ? LocalizedQText("legal.accept", "Akzeptieren") : LocalizedQText("common.close", "Schließen"));
    FDecline->setText(LocalizedQText("legal.decline", "Ablehnen"));
    FDecline->setVisible(AAcceptanceRequired);
    // CustomizeWindowHint switches off the default title bar buttons, so the close box appears
    // only where it is added below.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (!AAcceptanceRequired)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // Qt hides a window when its flags change, so this has to happen before exec shows it.
    setWindowFlags(flags);
    // Comes last because the page depends on FAcceptanceRequired for its lead line and notice.
    ShowDocument(ADocument);
}

void TVelmoraLegalDialog::ShowDocument(Application::TVelmoraLegalDocument ADocument)
{
    FCurrentDocument = ADocument;
    // Versions, text and language are fetched anew on each call, so a tab switch picks up changed
    // places or another language.
    FPageHtml = LegalPageHtml(FAcceptanceRequired, ADocument, Application::LegalDocumentVersions(FPlaces),
        Application::LoadLegalDocument(FPlaces, ADocument, LegalLanguageTag()));
    FViewer->LoadHtml(FPageHtml);
}

void TVelmoraLegalDialog::LinkClicked(const std::string& ATarget)
{
    // The timers below have the dialog as their context object, so a pending switch is dropped if
    // the dialog is destroyed first.
    const std::string target = Core::TrimCopy(ATarget);
    // The page is replaced, not navigated: after the viewer has finished with the click.
    if (Core::AsciiEqualsIgnoreCase(target, "legal:lizenzbedingungen"))
        QTimer::singleShot(0, this, [this] { ShowDocument(Application::vldLicenseTerms); });
    else if (Core::AsciiEqualsIgnoreCase(target, "legal:agb"))
        QTimer::singleShot(0, this, [this] { ShowDocument(Application::vldTermsOfSale); });
    else if (Core::AsciiStartsWithIgnoreCase(target, "https://") || Core::AsciiStartsWithIgnoreCase(target, "mailto:"))
        FOpenExternal(target);
}

void TVelmoraLegalDialog::CloseByButton(bool AAccepted)
{
    // Has to be set before the dialog closes, because closeEvent and reject refuse for as long as
    // it is false and acceptance is required.
    FClosingByButton = true;
    if (AAccepted)
        accept();
    else
        QDialog::reject();
}

void TVelmoraLegalDialog::closeEvent(QCloseEvent* AEvent)
{
    if (FAcceptanceRequired && !FClosingByButton) {
        AEvent->ignore();
        return;
    }
    // In reading mode the base class treats the close box as a rejection, so Execute returns
    // false.
    QDialog::closeEvent(AEvent);
}

void TVelmoraLegalDialog::reject()
{
    // Escape and the window frame: refused while the terms wait for an answer.
    if (FAcceptanceRequired && !FClosingByButton)
        return;
    QDialog::reject();
}

}
