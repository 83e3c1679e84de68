// Random mails of table soup through the whole mail road: for each mail of a seeded
// generator, the prepared document gives every word the table, row, cell and blocks that
// html5lib's tree of the mail as written gives it (but for a paragraph that holds a block,
// which markup cannot write), and the scene draws every word a
// reader sees in that tree, in order (html5lib_mail_road.py). A failure prints the seed
// and the mail cut down to the pieces that still fail. CI runs the seeds from 1 on;
// VELMORA_RANDOM_MAILS sets their count and VELMORA_RANDOM_MAIL_SEED the first of them,
// for longer runs by hand.

#include "../TextTestSupport.h"
#include "MailRoadFixture.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/MailPrep/PrepareOptions.h"
#include "HtmlViewer/Viewport/OffscreenRender.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace HtmlViewer;

namespace RandomMails {

constexpr int MailPageWidth = 640;

// What a piece does to the table the standard has open around it (for the generator, so
// that no table part stands outside every table: the parser opens an implied table for
// one, for the mails whose markup is cut out of a table, where the standard drops it).
enum class TPieceKind {
    Free, // anything; in a table, a row or a row group it is fostered
    Table, // a whole table: in a cell, a caption or outside every table
    TableOpen, // a table start tag (a table and its first cell): in a cell, a caption or outside
    TableClose, // a table end tag, in a table
    Group, // a row group or column group start or end tag: the table is in its body after it
    Row, // a row start tag
    Cell, // a cell start tag
    CellEnd, // a cell end tag: in a cell only
    RowEnd, // a row end tag: in a row or a cell
    Caption, // a caption start tag
    CaptionEnd, // a caption end tag: in a caption only
    CellRowEnd, // a cell with its end tags and the row's end tag
};

struct TPiece {
    const char* Text;
    TPieceKind Kind;
};

// Table structure written with and without its rows and bodies, stray end tags, captions,
// nested tables, formatting across cells, lists, selects, images and line breaks, and an
// image and a line break above a nested table. "@" stands for a word of its own (w1, w2,
// ... in the mail's order). A list item stands only at the start of a list: html5lib 1.1
// puts a list item that ends one fostered out of a table into the table, where the
// standard fosters it too.
const TPiece Pieces[] = { { "<table>", TPieceKind::TableOpen }, { "</table>", TPieceKind::TableClose },
    { "<tbody>", TPieceKind::Group }, { "</tbody>", TPieceKind::Group }, { "<thead>", TPieceKind::Group },
    { "</tfoot>", TPieceKind::Group }, { "<colgroup><col>", TPieceKind::Group }, { "<tr>", TPieceKind::Row },
    { "<tr>", TPieceKind::Row }, { "</tr>", TPieceKind::RowEnd }, { "</tr>", TPieceKind::RowEnd },
    { "<td>", TPieceKind::Cell }, { "<td>", TPieceKind::Cell }, { "<td>", TPieceKind::Cell },
    { "<th>", TPieceKind::Cell }, { "</td>", TPieceKind::CellEnd }, { "</td>", TPieceKind::CellEnd },
    { "</th>", TPieceKind::CellEnd }, { "<caption>", TPieceKind::Caption }, { "</caption>", TPieceKind::CaptionEnd },
    { "<td width=600>@</td></tr>", TPieceKind::CellRowEnd },
    { "<table><tr><td>@</td><td>@</td></tr></table>", TPieceKind::Table },
    { "<img width=120 height=19 src=\"y.png\"><br><table><tr><td>@</td></tr></table>@", TPieceKind::Table },
    { "<table width=\"100%\"><td>", TPieceKind::TableOpen }, { "</td></tr></table>", TPieceKind::TableClose },
    { "<b>", TPieceKind::Free }, { "</b>", TPieceKind::Free }, { "<i>", TPieceKind::Free },
    { "</i>", TPieceKind::Free }, { "<font color=red>", TPieceKind::Free }, { "</font>", TPieceKind::Free },
    { "<a href=\"https://example.com/\">", TPieceKind::Free }, { "</a>", TPieceKind::Free },
    { "<strong>", TPieceKind::Free }, { "</strong>", TPieceKind::Free }, { "<span>", TPieceKind::Free },
    { "</span>", TPieceKind::Free }, { "<ul><li>", TPieceKind::Free }, { "</ul>", TPieceKind::Free }, { "<select><option>@</option></select>", TPieceKind::Free },
    { "<img src=\"x.png\" width=20 height=10>", TPieceKind::Free }, { "<br>", TPieceKind::Free },
    { "<p>", TPieceKind::Free }, { "</p>", TPieceKind::Free }, { "<div>", TPieceKind::Free },
    { "</div>", TPieceKind::Free }, { "<center>", TPieceKind::Free }, { "</center>", TPieceKind::Free },
    { "<blockquote>", TPieceKind::Free }, { "</blockquote>", TPieceKind::Free }, { "<h2>@</h2>", TPieceKind::Free },
    { "@", TPieceKind::Free }, { "@", TPieceKind::Free }, { "@", TPieceKind::Free }, { "@ @", TPieceKind::Free } };

// The state of each open table, innermost last, as the standard has it.
enum class TTableState { Body, Row, Cell, Caption };

// Whether APiece may follow in the tables AOpen, which it then changes.
bool TakePiece(std::vector<TTableState>& AOpen, const TPiece& APiece)
{
    const bool inside = !AOpen.empty();
    const bool content = !inside || AOpen.back() == TTableState::Cell || AOpen.back() == TTableState::Caption;
    switch (APiece.Kind) {
    case TPieceKind::Free:
        return true;
    case TPieceKind::Table:
        return content;
    case TPieceKind::TableOpen:
        if (!content)
            return false;
        AOpen.push_back(APiece.Text[6] == '>' ? TTableState::Body : TTableState::Cell);
        return true;
    case TPieceKind::TableClose:
        if (!inside)
            return false;
        AOpen.pop_back();
        return true;
    case TPieceKind::Group:
    case TPieceKind::CellRowEnd:
        if (!inside)
            return false;
        AOpen.back() = TTableState::Body;
        return true;
    case TPieceKind::Row:
        if (!inside)
            return false;
        AOpen.back() = TTableState::Row;
        return true;
    case TPieceKind::Cell:
        if (!inside)
            return false;
        AOpen.back() = TTableState::Cell;
        return true;
    case TPieceKind::CellEnd:
        if (!inside || AOpen.back() != TTableState::Cell)
            return false;
        AOpen.back() = TTableState::Row;
        return true;
    case TPieceKind::RowEnd:
        if (!inside || (AOpen.back() != TTableState::Row && AOpen.back() != TTableState::Cell))
            return false;
        AOpen.back() = TTableState::Body;
        return true;
    case TPieceKind::Caption:
        if (!inside)
            return false;
        AOpen.back() = TTableState::Caption;
        return true;
    case TPieceKind::CaptionEnd:
        if (!inside || AOpen.back() != TTableState::Caption)
            return false;
        AOpen.back() = TTableState::Body;
        return true;
    }
    return false;
}

bool IsMail(const std::vector<size_t>& APieces)
{
    std::vector<TTableState> open;
    for (size_t piece : APieces)
        if (!TakePiece(open, Pieces[piece]))
            return false;
    return true;
}

// The pieces of the mail of ASeed, indices into Pieces: drawn at random, those that may
// not follow left out.
std::vector<size_t> MailPieces(uint32_t ASeed)
{
    uint32_t state = ASeed * 2654435761u + 1;
    HtmlViewerTests::NextRandom(state);
    const size_t count = 4 + HtmlViewerTests::NextRandom(state) % 48;
    std::vector<size_t> pieces;
    std::vector<TTableState> open;
    while (pieces.size() < count) {
        const size_t piece = HtmlViewerTests::NextRandom(state) % std::size(Pieces);
        if (TakePiece(open, Pieces[piece]))
            pieces.push_back(piece);
    }
    return pieces;
}

std::string MailOf(const std::vector<size_t>& APieces)
{
    std::string html = "<html><body>";
    int word = 0;
    for (size_t piece : APieces)
        for (const char* c = Pieces[piece].Text; *c != 0; ++c) {
            if (*c == '@')
                html += " w" + std::to_string(++word) + " ";
            else
                html += *c;
        }
    // A last word, so that no mail is empty (the view shows a notice of its own for one).
    return html + " w" + std::to_string(++word) + " </body></html>";
}

// Runs the check over the mails: one answer a mail, "same", "diff ..." or "peer ..." (a
// mail html5lib cannot judge).
std::vector<std::string> CheckMails(const std::vector<std::string>& AMails)
{
    const auto folder = std::filesystem::temp_directory_path() / ("velmora-random-mails-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        std::ofstream listing(folder / "list.txt", std::ios::binary);
        for (size_t i = 0; i < AMails.size(); ++i) {
            const std::string base = (folder / std::to_string(i)).string();
            const THtmlPreparedDocument prepared = PrepareHtmlDocumentWithOptions(
                AMails[i], DefaultHtmlViewerPrepareOptions(static_cast<float>(MailPageWidth)));
            std::string texts;
            for (const std::string& text : MailSceneTextsOffscreen(AMails[i], MailPageWidth))
                texts += text + "\n";
            // A file the script would read short (a full disk) would answer for the mail.
            const bool written = HtmlViewerTests::WriteWholeFile(base + ".html", AMails[i])
                && HtmlViewerTests::WriteWholeFile(base + ".prepared", prepared.PreparedHtml)
                && HtmlViewerTests::WriteWholeFile(base + ".texts", texts);
            EXPECT_TRUE(written) << "cannot write the files of mail " << i << " in " << folder;
            listing << base << ".html\t" << base << ".prepared\t" << base << ".texts\n";
        }
    }
    const std::string script = std::string(VELMORA_TEST_DATA_DIR) + "/mailprep/html5lib_mail_road.py";
    const std::string output = HtmlViewerTests::RunCommand(
        "/usr/bin/python3 '" + script + "' '" + (folder / "list.txt").string() + "' 2>&1");
    std::filesystem::remove_all(folder);
    std::vector<std::string> answers(AMails.size());
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ', 5);
        const std::filesystem::path file = line.substr(5, space == std::string::npos ? std::string::npos : space - 5);
        size_t index = 0;
        try {
            index = std::stoul(file.stem().string());
        } catch (const std::exception&) {
            ADD_FAILURE() << line;
            continue;
        }
        if (index < answers.size()
            && (line.rfind("same ", 0) == 0 || line.rfind("diff ", 0) == 0 || line.rfind("peer ", 0) == 0))
            answers[index] = line.substr(0, 4) + (space == std::string::npos ? "" : line.substr(space));
        else
            ADD_FAILURE() << line;
    }
    return answers;
}

// The pieces of a failing mail cut down, one piece at a time, to those without which it
// no longer fails.
std::vector<size_t> Minimise(std::vector<size_t> APieces)
{
    for (bool shorter = true; shorter;) {
        shorter = false;
        for (size_t i = 0; i < APieces.size(); ++i) {
            std::vector<size_t> candidate = APieces;
            candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(i));
            if (IsMail(candidate) && CheckMails({ MailOf(candidate) })[0].rfind("diff", 0) == 0) {
                APieces = std::move(candidate);
                shorter = true;
                --i;
            }
        }
    }
    return APieces;
}

uint32_t EnvironmentNumber(const char* AName, uint32_t ADefault)
{
    const char* value = std::getenv(AName);
    return value != nullptr && *value != 0 ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : ADefault;
}

class ViewportRandomMailTest : public HtmlViewerTests::TMailRoadViewportTest {};

}

using namespace RandomMails;

TEST_F(ViewportRandomMailTest, MailRoadKeepsTheStandardsTablesAndEveryWord)
{
    const uint32_t first = EnvironmentNumber("VELMORA_RANDOM_MAIL_SEED", 1);
    const uint32_t count = EnvironmentNumber("VELMORA_RANDOM_MAILS", 2000);
    std::vector<std::string> mails;
    for (uint32_t seed = first; seed < first + count; ++seed)
        mails.push_back(MailOf(MailPieces(seed)));
    const std::vector<std::string> answers = CheckMails(mails);
    int failures = 0;
    int unjudged = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (answers[i] == "same")
            continue;
        if (answers[i].rfind("peer", 0) == 0) {
            ++unjudged;
            continue;
        }
        // The first few failures are cut down and shown whole.
        if (++failures <= 5) {
            const std::string minimal = MailOf(Minimise(MailPieces(first + i)));
            ADD_FAILURE() << "seed " << first + i << ": " << answers[i] << "\nmail: " << mails[i]
                          << "\nminimal: " << minimal << "\n" << CheckMails({ minimal })[0];
        } else {
            ADD_FAILURE() << "seed " << first + i << ": " << answers[i];
        }
    }
    std::printf("random mails: %d of %u differ, %d not judged, as html5lib loses words or blocks of them (seeds %u to %u)\n",
        failures, count, unjudged, first, first + count - 1);
    // The peer judges nearly all of them.
    EXPECT_LT(unjudged * 100, static_cast<int>(count));
}
