// The seed corpus of the IMAP response fuzz target (fuzz/ImapResponse_fuzzer.cpp) under
// the fuzz target's contract: nothing but the parse error escapes. Inputs the fuzzer
// found crashing belong in the corpus folder, so that they run here too.

#include "Infrastructure/Imap/ImapParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace Velmora::Infrastructure {
namespace {

TEST(ImapCorpusTest, EveryInputParsesOrRaisesTheParseError)
{
    const std::filesystem::path folder = std::filesystem::path(VELMORA_TEST_DATA_DIR) / "Imap" / "corpus";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        std::string data = content.str();
        if (data.empty())
            continue;
        ++inputs;
        // As in the fuzz target: the first byte sets the chunk size.
        size_t chunk = 1 + static_cast<unsigned char>(data[0]) % 64;
        std::string_view stream = std::string_view(data).substr(1);
        TImapResponseReader reader(1 << 20);
        std::string response;
        int responses = 0;
        try {
            for (size_t at = 0; at < stream.size(); at += chunk) {
                reader.Feed(stream.substr(at, chunk));
                while (reader.Next(response)) {
                    ++responses;
                    try {
                        ParseImapResponse(response);
                    } catch (const EImapParseError&) {
                    }
                }
            }
        } catch (const EImapParseError&) {
        } catch (const std::exception& error) {
            ADD_FAILURE() << entry.path() << ": " << error.what();
        }
        EXPECT_GT(responses, 0) << entry.path();
    }
    EXPECT_GE(inputs, 4);
}

}
}
