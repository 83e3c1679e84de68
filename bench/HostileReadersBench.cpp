// Hostile input through four readers, each at N, 2N and 4N: the time, the peak resident
// memory of the work (in a child process) and, for the PDF/A converter, the size of what
// it writes. Growth of about 2 per doubling is work in proportion, about 4 quadratic.
//   imap-fetch: one UID FETCH answered with N responses of a 1 KB body for the UID asked
//               for (a server that repeats itself); the client keeps one.
//   imap-status: the same command answered with N untagged status lines, which the
//               session keeps up to its bound.
//   mime-subject / ews-subject: a Subject of N encoded-word starts that never end
//               ("=?utf-8?q?x "), through the IMAP import's MIME parse and through the
//               Exchange reader's transport header.
//   pdfa-shared: N pages inheriting one resource dictionary of N forms, and the forms
//               without resources of their own, converted to PDF/A-2b and saved.
//
//   cmake --preset release && cmake --build --preset release --target HostileReadersBench
//   build-release/bin/HostileReadersBench [kind]

#include "ChildPeakMemory.h"

#include "Infrastructure/Ews/EwsMailItemReader.h"
#include "Infrastructure/Imap/ImapExtensions.h"
#include "Infrastructure/Imap/ImapMessageImport.h"
#include "velPdf/Document.h"
#include "velPdf/PdfA/Converter.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Velmora;
using namespace Velmora::Infrastructure;

namespace {

// A server whose answer to the one command comes from AAnswer, 64 KB at a time.
class TGeneratedServer final : public IImapTransport {
public:
    TGeneratedServer(std::function<std::string(size_t)> AAnswer, size_t AResponses)
        : FAnswer(std::move(AAnswer))
        , FResponses(AResponses)
    {
    }
    void Write(std::string_view) override { FAsked = true; }
    std::string Receive() override
    {
        if (!FGreeted) {
            FGreeted = true;
            return "* OK ready\r\n";
        }
        if (!FAsked)
            throw Core::EInvalidOperation("nothing asked");
        std::string chunk;
        while (chunk.size() < 65536 && FNext <= FResponses)
            chunk += FNext < FResponses ? FAnswer(FNext++) : (++FNext, std::string("A1 OK done\r\n"));
        if (chunk.empty())
            throw Core::EInvalidOperation("answer ended");
        return chunk;
    }
    bool WaitReadable(int) override { return true; }
    void StartTls(const std::string&) override {}
    bool IsTls() const override { return false; }
    void Shutdown() override {}

private:
    std::function<std::string(size_t)> FAnswer;
    size_t FResponses;
    size_t FNext = 0;
    bool FGreeted = false;
    bool FAsked = false;
};

// What the client made of the answer: the responses it kept, or its error.
std::string ImapFetch(const std::function<std::string(size_t)>& AAnswer, size_t AResponses)
{
    TVelImapClient client(std::make_unique<TGeneratedServer>(AAnswer, AResponses));
    client.Open();
    std::vector<TImapFetchResponse> responses;
    try {
        client.UidFetch("1", "(UID BODY.PEEK[])", responses);
    } catch (const std::exception& AError) {
        return AError.what();
    }
    return std::to_string(responses.size()) + " FETCH responses kept";
}

std::string Repeated(std::string_view AUnit, size_t ACount)
{
    std::string text;
    text.reserve(AUnit.size() * ACount);
    for (size_t i = 0; i < ACount; ++i)
        text += AUnit;
    return text;
}

std::string StreamObject(const std::string& AData, const std::string& AExtra)
{
    return "<< /Length " + std::to_string(AData.size()) + " " + AExtra + " >>\nstream\n" + AData + "\nendstream";
}

// N pages under one page tree node whose /Resources names N forms and a font.
std::string SharedResourcesPdf(size_t AN)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string resources = "<< /Font << /F0 3 0 R >> /XObject <<";
    for (size_t i = 0; i < AN; ++i)
        resources += " /X" + std::to_string(i) + " " + std::to_string(4 + i) + " 0 R";
    resources += " >> >>";
    for (size_t i = 0; i < AN; ++i)
        objects.push_back(StreamObject("BT /F0 9 Tf (A) Tj ET", "/Type /XObject /Subtype /Form /BBox [0 0 50 50]"));
    std::string kids;
    const size_t firstPage = 4 + AN;
    for (size_t i = 0; i < AN; ++i) {
        kids += std::to_string(firstPage + 2 * i) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(firstPage + 2 * i + 1) + " 0 R >>");
        objects.push_back(StreamObject("/X" + std::to_string(i) + " Do", ""));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(AN) + " /Resources " + resources + " >>";
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t offset : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
           "<00112233445566778899AABBCCDDEEFF>] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

struct TKind {
    const char* Name;
    size_t N;
    // The work at n; what it returns is printed beside the figures (a size).
    std::function<std::string(size_t)> Work;
};

}

int main(int argc, char** argv)
{
    const std::string body(1000, 'x');
    const std::vector<TKind> kinds = {
        {"imap-fetch", 20000,
            [&](size_t AN) {
                const std::string outcome
                    = ImapFetch([&](size_t) { return "* 1 FETCH (UID 1 BODY[] {1000}\r\n" + body + ")\r\n"; }, AN);
                return std::to_string(AN * 1036 / 1024) + " KB answer (" + outcome + ")";
            }},
        {"imap-status", 200000,
            [&](size_t AN) {
                const std::string outcome
                    = ImapFetch([](size_t) { return std::string("* OK [ALERT] the server repeats itself\r\n"); }, AN);
                return std::to_string(AN * 40 / 1024) + " KB answer (" + outcome + ")";
            }},
        {"mime-subject", 8000,
            [](size_t AN) {
                const std::string subject = Repeated("=?utf-8?q?x ", AN);
                TImapParsedMessage message;
                ParseImapMessage("Subject: " + subject + "\r\nMessage-ID: <a@b>\r\n\r\nbody\r\n", message);
                return std::to_string(subject.size() / 1024) + " KB header";
            }},
        {"ews-subject", 8000,
            [](size_t AN) {
                const std::string subject = Repeated("=?utf-8?q?x ", AN);
                TransportHeaderValue("Subject: " + subject + "\r\n", "Subject");
                return std::to_string(subject.size() / 1024) + " KB header";
            }},
        {"pdfa-shared", 1000,
            [](size_t AN) {
                const std::string pdf = SharedResourcesPdf(AN);
                auto doc = velPdf::TpdfDocument::LoadFromBytes(velPdf::TBytes(pdf.begin(), pdf.end()));
                velPdf::PdfAConvertDocument(doc.get(), velPdf::TpdfAConvertOptions::Create(velPdf::TpdfAFlavour::Make(2, u'B')));
                const velPdf::TBytes saved = doc->SaveToBytes();
                return std::to_string(pdf.size() / 1024) + " KB in, " + std::to_string(saved.size() / 1024) + " KB out";
            }},
    };
    for (const TKind& kind : kinds) {
        if (argc > 1 && std::strstr(kind.Name, argv[1]) == nullptr)
            continue;
        std::printf("%s\n", kind.Name);
        for (size_t n = kind.N; n <= 4 * kind.N; n *= 2) {
            std::string what;
            std::fflush(stdout);
            const auto start = std::chrono::steady_clock::now();
            const long peak = ChildPeakKiB([&] {
                what = kind.Work(n);
                std::printf("  N=%zu: %s", n, what.c_str());
                std::fflush(stdout);
            });
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf(", %.2f s, peak %ld MB\n", seconds, peak / 1024);
        }
    }
    return 0;
}
