// Form submissions: method, encoding and target from form and submitter, the entry list
// of every control kind, the three body encodings and the GET query, implicit submission
// by Enter, and the URL of a GET submission. The bodies are read back by the parsers a
// server would use: Python's urllib.parse.parse_qsl for URL encoding and werkzeug for
// multipart (both run with /usr/bin/python3).

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "FormTestSupport.h"
#include "HtmlViewer/Forms/FormModel.h"
#include "HtmlViewer/Forms/FormSubmission.h"
#include "TestPeers.h"
#include "TextTestSupport.h"

using namespace HtmlViewer;
using HtmlViewerTests::TFormFixture;
using Velmora::Infrastructure::Testing::TTempFolder;
using Velmora::Infrastructure::Testing::WriteFile;

namespace {

// Writes the entries in their order as "name=value" pairs separated by spaces, with "[file]" after
// file entries. Nothing is escaped, which is enough for the plain values compared here: a file
// control without files reads "up=[file]".
std::string EntriesText(const std::vector<THtmlViewerFormEntry>& AEntries)
{
    std::string text;
    for (const THtmlViewerFormEntry& entry : AEntries)
        text += (text.empty() ? "" : " ") + entry.Name + "=" + entry.Value + (entry.IsFile ? "[file]" : "");
    return text;
}

// Builds the submission for an element id, which may name the form, a submitter or a field. A
// result other than AExpected is recorded without stopping the test, and the submission is
// returned either way. AX and AY are the click position, used by image buttons.
THtmlViewerFormSubmission Submit(TFormFixture& AFixture, const std::string& AId, bool AExpected = true,
    int32_t AX = 0, int32_t AY = 0)
{
    THtmlViewerFormSubmission submission;
    EXPECT_EQ(AFixture.State.BuildSubmission(AFixture.Id(AId), "https://mail.example/current", submission, AX, AY),
        AExpected)
        << AId;
    return submission;
}

// The form sets method, action and target, and each button overrides some of them. The same two
// fields are submitted each time, so the differences come from the submitter.
TEST(FormSubmission, MethodEncodingAndSubmitterOverrides)
{
    TFormFixture fixture("<form id=f method=POST action=' /post ' target=t>"
                         "<input id=a name=a value=1><input id=b name=b value=2>"
                         "<input id=go type=submit name=go value=Go formmethod='' formtarget=''>"
                         "<button id=mp name=mp value=m formenctype=multipart/form-data formaction=/mp>x</button>"
                         "<button id=tp formenctype=TEXT/PLAIN formaction=''>x</button>"
                         "<button id=dlg formmethod=dialog>x</button>"
                         "</form>");
    THtmlViewerFormSubmission post = Submit(fixture, "f");
    EXPECT_EQ(post.FormNodeId, fixture.Id("f"));
    // The id of the form itself gives a submission without a submitter, and therefore none of the
    // buttons appears in the body.
    EXPECT_EQ(post.SubmitterNodeId, 0u);
    EXPECT_EQ(post.Method, hfmPost);
    EXPECT_EQ(post.Encoding, hfeUrlEncoded);
    EXPECT_EQ(post.Action, "/post");
    EXPECT_EQ(post.Target, "t");
    EXPECT_EQ(post.ContentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(post.Body, "a=1&b=2");
    EXPECT_TRUE(post.QueryString.empty());
    // An empty formmethod still overrides: the submission becomes a GET.
    THtmlViewerFormSubmission get = Submit(fixture, "go");
    EXPECT_EQ(get.SubmitterNodeId, fixture.Id("go"));
    EXPECT_EQ(get.Method, hfmGet);
    // The empty formtarget replaces the form's "t", just as the empty formmethod replaces its
    // POST.
    EXPECT_EQ(get.Target, "");
    // The submitter adds its own entry after the fields. For a GET the data goes into the query,
    // and the body and its content type stay empty.
    EXPECT_EQ(get.QueryString, "a=1&b=2&go=Go");
    EXPECT_TRUE(get.Body.empty());
    EXPECT_TRUE(get.ContentType.empty());
    THtmlViewerFormSubmission multipart = Submit(fixture, "mp");
    EXPECT_EQ(multipart.Encoding, hfeMultipart);
    EXPECT_EQ(multipart.Action, "/mp");
    // Only the beginning is compared, because the rest of the boundary differs from one body to
    // the next. rfind with position 0 matches at the start or not at all.
    EXPECT_EQ(multipart.ContentType.rfind("multipart/form-data; boundary=----velHtmlViewerForm", 0), 0u);
    // An empty formaction falls back to the current URL.
    THtmlViewerFormSubmission text = Submit(fixture, "tp");
    EXPECT_EQ(text.Action, "https://mail.example/current");
    EXPECT_EQ(text.ContentType, "text/plain");
    // Each entry ends with CR LF, the last one included. The button has no name and adds no line.
    EXPECT_EQ(text.Body, "a=1\r\nb=2\r\n");
    THtmlViewerFormSubmission dialog = Submit(fixture, "dlg");
    EXPECT_EQ(dialog.Method, hfmDialog);
    // A dialog submission collects its entries like the others but encodes them into neither a
    // body nor a query.
    EXPECT_EQ(EntriesText(dialog.Entries), "a=1 b=2");
    EXPECT_TRUE(dialog.Body.empty() && dialog.QueryString.empty());
    // A field submits its form without a submitter.
    EXPECT_EQ(Submit(fixture, "a").SubmitterNodeId, 0u);
    THtmlViewerFormSubmission none;
    EXPECT_FALSE(fixture.State.BuildSubmission(424242, "", none));
}

// Places controls that must be left out beside ones that are sent, and compares the whole list, so
// a surplus entry or a changed order fails as well.
TEST(FormSubmission, EntriesOfEveryKind)
{
    TFormFixture fixture("<form id=f>"
                         "<input type=checkbox name=c1><input type=checkbox name=c2 checked>"
                         "<input type=radio name=r value=x><input type=radio name=r value=y checked>"
                         "<input type=reset name=rs><input type=button name=bt value=b>"
                         "<input name=off disabled value=d><input value=noname>"
                         "<input type=submit name=other value=o>"
                         "<input type=image id=img name=go><input type=image id=anon>"
                         "<select name=m multiple><option selected>1<option selected disabled>2"
                         "<option selected>3</select>"
                         "<input type=file name=up>"
                         "<input type=hidden name=_CHARSET_ value=latin1>"
                         "<input name=q dirname=q.dir value=v>"
                         "</form>");
    // Missing are the unchecked box and radio, the reset, plain and other submit buttons, the
    // disabled field, the one without a name and the disabled option 2. The image button sends its
    // position under its name, with -3 raised to 0. _CHARSET_ is known in any case and its value
    // replaced by UTF-8, and dirname adds the text direction.
    EXPECT_EQ(EntriesText(Submit(fixture, "img", true, 12, -3).Entries),
        "c2=on r=y go.x=12 go.y=0 m=1 m=3 up=[file] _CHARSET_=UTF-8 q=v q.dir=ltr");
    // Without a name the image button sends bare x and y, with no dot in front.
    EXPECT_EQ(EntriesText(Submit(fixture, "anon", true, 5, 6).Entries),
        "c2=on r=y x=5 y=6 m=1 m=3 up=[file] _CHARSET_=UTF-8 q=v q.dir=ltr");
    // A file control without files: a part with an empty file name in multipart, the
    // name with an empty value in URL encoding.
    std::vector<THtmlViewerFormEntry> entries = Submit(fixture, "f").Entries;
    auto up = std::find_if(entries.begin(), entries.end(), [](const THtmlViewerFormEntry& AEntry) { return AEntry.Name == "up"; });
    // Has to stop the test, because the iterator is dereferenced next.
    ASSERT_NE(up, entries.end());
    const THtmlViewerFormEntry& file = *up;
    EXPECT_TRUE(file.IsFile);
    EXPECT_EQ(file.FileName, "");
    EXPECT_EQ(file.ContentType, "application/octet-stream");
    std::string contentType;
    const std::string body = EncodeFormMultipart({ file }, contentType);
    // The empty line after the headers is followed at once by the line break that ends the part:
    // the content is there but has no bytes. The search stops at the two dashes because the
    // boundary after them is not known beforehand.
    EXPECT_NE(body.find("Content-Disposition: form-data; name=\"up\"; filename=\"\"\r\n"
                        "Content-Type: application/octet-stream\r\n\r\n\r\n--"),
        std::string::npos);
    EXPECT_EQ(EncodeFormUrlEncoded({ file }), "up=");
}

// Calls the encoders and parsers directly, without a form, for the characters and inputs where
// they could go wrong.
TEST(FormSubmission, Encodings)
{
    EXPECT_EQ(UrlEncodeFormComponent("a b&c"), "a+b%26c");
    EXPECT_EQ(UrlEncodeFormComponent("\xC3\xA4"), "%C3%A4");
    // "+" has to be escaped since a bare one stands for a space. "~" is escaped too, while "*",
    // "-", "." and "_" stay as they are.
    EXPECT_EQ(UrlEncodeFormComponent("*-._~+"), "*-._%7E%2B");
    EXPECT_EQ(UrlEncodeFormComponent("a\nb\r\nc\rd"), "a%0D%0Ab%0D%0Ac%0D%0Ad");
    // Four line breaks in a row: CR LF, LF, CR and CR LF. A CR LF pair counts as one, so it comes
    // out unchanged and not doubled.
    EXPECT_EQ(NormalizeFormNewlines("\r\n\n\r\r\n"), "\r\n\r\n\r\n\r\n");
    EXPECT_EQ(EncodeFormUrlEncoded({}), "");
    THtmlViewerFormEntry entry;
    entry.Name = "a\nb";
    entry.Value = "c=d\re";
    // Plain text escapes nothing, so the "=" inside the value cannot be told from the separator.
    // Line breaks are normalised in the name and in the value.
    EXPECT_EQ(EncodeFormTextPlain({ entry }), "a\r\nb=c=d\r\ne\r\n");
    // A quote would end the quoted name and a line break would end the header line, so the first
    // is escaped and the others are dropped.
    EXPECT_EQ(EscapeMultipartHeaderValue("a\"b\rc\nd"), "a%22bcd");
    std::string contentType;
    const std::string empty = EncodeFormMultipart({}, contentType);
    const std::string boundary = contentType.substr(contentType.find('=') + 1);
    // Without entries the body is just the closing delimiter.
    EXPECT_EQ(empty, "--" + boundary + "--\r\n");
    // The fixed prefix "----velHtmlViewerForm" has 21 characters, and 32 hexadecimal digits follow
    // it. The check below starts at position 21 for that reason.
    ASSERT_EQ(boundary.size(), 21u + 32u);
    EXPECT_EQ(boundary.find_first_not_of("0123456789ABCDEF", 21), std::string::npos);
    // A new boundary for every body.
    std::string again;
    EncodeFormMultipart({}, again);
    EXPECT_NE(again, contentType);
    EXPECT_EQ(ParseFormMethod(" PoSt "), hfmPost);
    // Unknown names do not fail: a method falls back to GET and an encoding to URL encoding.
    EXPECT_EQ(ParseFormMethod("put"), hfmGet);
    EXPECT_EQ(ParseFormEncoding(" Multipart/Form-Data"), hfeMultipart);
    EXPECT_EQ(ParseFormEncoding("application/json"), hfeUrlEncoded);
    // The new query replaces the old one and goes in front of the fragment. In the next case the
    // question mark belongs to the fragment, so it is not taken for a query, and an empty query
    // still leaves its "?".
    EXPECT_EQ(BuildFormGetUrl(" https://h/p?old=1#frag ", "q=1"), "https://h/p?q=1#frag");
    EXPECT_EQ(BuildFormGetUrl("/p#a?b", ""), "/p?#a?b");
    EXPECT_EQ(BuildFormGetUrl("", "x=y"), "?x=y");
}

// An empty required field stops a submission unless the submitter has formnovalidate or the form
// has novalidate.
TEST(FormSubmission, ValidationGuardsTheSubmission)
{
    TFormFixture fixture("<form id=f><input id=req name=r required><input id=skip type=submit formnovalidate>"
                         "<input id=go type=submit></form>"
                         "<form id=nv novalidate><input name=r required><input id=go2 type=submit></form>");
    // The refused submission carries no entries, so a caller that ignored the result would have
    // nothing to send.
    THtmlViewerFormSubmission submission = Submit(fixture, "go", false);
    EXPECT_TRUE(submission.Entries.empty());
    EXPECT_EQ(Submit(fixture, "skip").QueryString, "r=");
    EXPECT_EQ(Submit(fixture, "go2").QueryString, "r=");
}

// Enter in a field acts through the form's first submit button. Without such a button, it submits
// only if the form has a single field of the kind that submits on Enter.
TEST(FormSubmission, ImplicitSubmission)
{
    struct Case {
        const char* Html;
        bool Submits;
        const char* Submitter; // element id, or empty for none
    };
    // In the first row the first submit button is disabled, which blocks Enter although an enabled
    // one follows. Two text fields without a button block each other, while a checkbox does not
    // count as such a field. Image buttons and typeless buttons serve as submitters. Range, color
    // and textarea do not submit on Enter, and an empty required field still fails validation.
    const Case cases[] = {
        { "<form><input id=field type=search name=q><input id=s type=submit disabled><input type=submit></form>",
            false, "" },
        { "<form><input id=field name=a><input name=b></form>", false, "" },
        { "<form><input id=field name=a><input name=b type=checkbox></form>", true, "" },
        { "<form><input id=field name=a><input name=b><input id=s type=image></form>", true, "s" },
        { "<form><input id=field type=number name=a><button id=s>go</button></form>", true, "s" },
        { "<form><input id=field type=range name=a></form>", false, "" },
        { "<form><input id=field type=color name=a></form>", false, "" },
        { "<form><textarea id=field></textarea></form>", false, "" },
        { "<input id=field name=a>", false, "" },
        { "<form><input id=field name=a required><input type=submit></form>", false, "" },
    };
    for (const Case& c : cases) {
        TFormFixture fixture(c.Html);
        THtmlViewerFormSubmission submission;
        EXPECT_EQ(fixture.State.BuildImplicitSubmission(fixture.Id("field"), "", submission), c.Submits) << c.Html;
        if (c.Submits) {
            // 0 is the submitter id of a submission made without a button.
            EXPECT_EQ(submission.SubmitterNodeId, std::string(c.Submitter).empty() ? 0 : fixture.Id(c.Submitter))
                << c.Html;
        }
    }
}

// ---- Real parsers -----------------------------------------------------------------------

const char* const PeerScript = R"(import io, sys
mode, path, ctype = sys.argv[1], sys.argv[2], sys.argv[3]
body = open(path, 'rb').read()
def hx(s):
    return (s if isinstance(s, bytes) else s.encode('utf-8')).hex()
if mode == 'qsl':
    from urllib.parse import parse_qsl
    for name, value in parse_qsl(body.decode('ascii'), keep_blank_values=True, strict_parsing=True, encoding='utf-8', errors='strict'):
        print('V', hx(name), hx(value))
else:
    from werkzeug.formparser import parse_form_data
    environ = {'REQUEST_METHOD': 'POST', 'CONTENT_TYPE': ctype, 'CONTENT_LENGTH': str(len(body)), 'wsgi.input': io.BytesIO(body)}
    stream, form, files = parse_form_data(environ, silent=False)
    for name, value in form.items(multi=True):
        print('V', hx(name), hx(value))
    for name, f in files.items(multi=True):
        print('F', hx(name), hx(f.filename or ''), hx(f.content_type or ''), hx(f.read()))
)";

// Gives the same lowercase digits as hex() in the Python script, so the lines can be compared as
// text and any byte fits on one line.
std::string Hex(const std::string& AText)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string out;
    // unsigned char keeps the shift and the index within 0 to 15: 0xC3 gives "c3". A signed char
    // would be negative here and index before the table.
    for (unsigned char c : AText) {
        out += Digits[c >> 4];
        out += Digits[c & 15];
    }
    return out;
}

// Lets a test skip itself where a Python package is missing. The exit status of the import is the
// answer, so the error text is thrown away.
bool PythonModuleAvailable(const std::string& AModule)
{
    int status = 0;
    HtmlViewerTests::RunCommand("/usr/bin/python3 -c 'import " + AModule + "' 2>/dev/null", status);
    return status == 0;
}

// Runs the Python script on a body and returns its output line by line. The body travels in a
// file, because it may hold NUL bytes and line breaks that a command line could not carry.
std::vector<std::string> RunPeer(const std::string& AMode, const std::string& ABody, const std::string& AContentType)
{
    TTempFolder folder;
    WriteFile(folder.File("peer.py"), PeerScript);
    WriteFile(folder.File("body"), ABody);
    int status = 0;
    // The content type of a multipart body contains a semicolon, at which the shell would end the
    // command if it were not quoted. Error output is merged in so that a Python traceback shows up
    // in the failure message.
    const std::string output = HtmlViewerTests::RunCommand("/usr/bin/python3 " + folder.File("peer.py") + " " + AMode
            + " " + folder.File("body") + " " + HtmlViewerTests::ShellQuote(AContentType) + " 2>&1",
        status);
    EXPECT_EQ(status, 0) << output;
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Values of every sort a mail's form might hold: separators, escapes, line breaks of
// all kinds, non-ASCII text, and file data with NUL bytes, CR LF and a fake boundary.
const char* const RoundTripForm = "<form id=f method=post enctype=multipart/form-data>"
                                  "<input id=t name='a b&amp;c=d' value='x+y %20 ?&amp;#;='>"
                                  "<textarea name=ta>line one\nline two\r\nthree\rfour</textarea>"
                                  "<input name=uml value='\xC3\xA4\xC3\xB6\xC3\xBC \xF0\x9F\x98\x80 ~*'>"
                                  "<input name='quote\"name' value=q>"
                                  "<input name=empty>"
                                  "<select name=m multiple><option selected>1</option><option selected>2</option>"
                                  "</select>"
                                  "<input type=hidden name=_charset_>"
                                  "<input id=up type=file name=up multiple>"
                                  "</form>";

// Builds the "V" lines the script should print. URL encoding sends a file as its name, so there
// files count as values; in multipart they are printed separately and skipped here. Names are
// escaped for multipart only: quote"name is expected back as quote%22name.
std::vector<std::string> ExpectedValueLines(const std::vector<THtmlViewerFormEntry>& AEntries, bool AFilesAsValues,
    bool AEscapeNames)
{
    std::vector<std::string> lines;
    for (const THtmlViewerFormEntry& entry : AEntries) {
        if (entry.IsFile && !AFilesAsValues)
            continue;
        const std::string name = AEscapeNames ? EscapeMultipartHeaderValue(entry.Name) : entry.Name;
        // The encoders turn each line break into CR LF, so the expectation has to do the same. The
        // textarea's LF, CR LF and lone CR all come back as CR LF.
        lines.push_back("V " + Hex(NormalizeFormNewlines(name)) + " "
            + Hex(NormalizeFormNewlines(entry.IsFile ? entry.FileName : entry.Value)));
    }
    return lines;
}

TEST(FormSubmissionPeers, UrlEncodedBodiesRoundTripThroughParseQsl)
{
    TFormFixture fixture(RoundTripForm);
    fixture.State.SetControlFile(fixture.Id("up"), "report.pdf", "application/pdf", "data");
    THtmlViewerFormSubmission submission;
    ASSERT_TRUE(fixture.State.BuildSubmission(fixture.Id("f"), "", submission));
    // The form asks for multipart, so the URL encoding is made from the entries by hand and the
    // body of the submission is not used.
    const std::string body = EncodeFormUrlEncoded(submission.Entries);
    EXPECT_EQ(RunPeer("qsl", body, "application/x-www-form-urlencoded"),
        ExpectedValueLines(submission.Entries, true, false));
}

TEST(FormSubmissionPeers, MultipartBodiesRoundTripThroughWerkzeug)
{
    if (!PythonModuleAvailable("werkzeug"))
        GTEST_SKIP() << "python3-werkzeug is not installed";
    TFormFixture fixture(RoundTripForm);
    // The length is given because the literal starts with a NUL byte, where a plain C string would
    // end and leave nothing.
    const std::string binary = std::string("\x00\x01\r\n--fake\r\n\xFF", 12) + "end";
    ASSERT_TRUE(fixture.State.SetControlFiles(fixture.Id("up"),
        { { "C:\\Users\\me\\r\xC3\xA9sum\xC3\xA9.bin", "", binary }, { "notes.txt", "text/plain", "a\nb" } }));
    THtmlViewerFormSubmission submission;
    ASSERT_TRUE(fixture.State.BuildSubmission(fixture.Id("f"), "", submission));
    // If the form had produced another method or encoding, the parser would fail in a way that is
    // harder to read, so both are settled first.
    ASSERT_EQ(submission.Method, hfmPost);
    ASSERT_EQ(submission.Encoding, hfeMultipart);
    // Values come before files because the script prints all form fields first and the files after
    // them.
    std::vector<std::string> expected = ExpectedValueLines(submission.Entries, false, true);
    // The name has lost its folder, and the empty content type has become
    // application/octet-stream.
    expected.push_back("F " + Hex("up") + " " + Hex("r\xC3\xA9sum\xC3\xA9.bin") + " " + Hex("application/octet-stream")
        + " " + Hex(binary));
    // The lone LF in the data comes back unchanged: line breaks are normalised in names and values
    // but not in the contents of files.
    expected.push_back("F " + Hex("up") + " " + Hex("notes.txt") + " " + Hex("text/plain") + " " + Hex("a\nb"));
    EXPECT_EQ(RunPeer("multipart", submission.Body, submission.ContentType), expected);
}

}
