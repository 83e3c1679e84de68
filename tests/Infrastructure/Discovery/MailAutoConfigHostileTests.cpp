// An autoconfig answer within the size limit can nest tens of thousands of elements
// deep; reading it needs no stack per level (a small-stack probe).

#include "Infrastructure/Discovery/MailAutoConfig.h"

#include "../SmallStack.h"

#include <gtest/gtest.h>

namespace {

using namespace Velmora;
using namespace Velmora::Infrastructure;

std::string Repeat(const std::string& AText, size_t ATimes)
{
    std::string result;
    for (size_t i = 0; i < ATimes; ++i)
        result += AText;
    return result;
}

std::string Server(const char* AKind, const char* AType, const char* AHost, int APort)
{
    return std::string("<") + AKind + " type=\"" + AType + "\"><hostname>" + AHost + "</hostname><port>" + std::to_string(APort)
        + "</port><socketType>SSL</socketType><authentication>password-cleartext</authentication><username>%EMAILADDRESS%</username></"
        + AKind + ">";
}

TEST(MailAutoConfigHostile, DeeplyNestedAnswerIsReadWithoutRecursion)
{
    // 30,000 levels of <x> fit into the 262,144 bytes an answer may have.
    const size_t levels = 30000;
    const std::string deep = Repeat("<x>", levels) + Repeat("</x>", levels);
    const std::string xml = "<clientConfig version=\"1.1\"><emailProvider id=\"deep.test\">" + deep
        + Server("incomingServer", "imap", "imap.deep.test", 993) + "<displayName>Tief</displayName>"
        + Server("outgoingServer", "smtp", "smtp.deep.test", 465) + "</emailProvider></clientConfig>";
    ASSERT_LE(xml.size(), MaxAutoconfigBytes);
    Testing::RunOnSmallStack([&] {
        Domain::TMailProviderProfile profile;
        ASSERT_TRUE(TryParseAutoconfigXml(xml, "a@deep.test", "deep.test", profile));
        EXPECT_EQ(profile.DisplayName, "Tief");
        EXPECT_EQ(profile.Incoming.Host, "imap.deep.test");
        EXPECT_EQ(profile.Outgoing.Host, "smtp.deep.test");
        // Servers inside the deep part are found too, and a deep answer without any
        // stays a refusal.
        const std::string nested = "<clientConfig><emailProvider>" + Repeat("<x>", levels)
            + Server("incomingServer", "imap", "imap.deep.test", 993) + Repeat("</x>", levels) + "</emailProvider></clientConfig>";
        EXPECT_FALSE(TryParseAutoconfigXml(nested, "a@deep.test", "deep.test", profile));
        EXPECT_FALSE(TryParseAutoconfigXml("<clientConfig>" + deep + "</clientConfig>", "a@deep.test", "deep.test", profile));
    });
}

}
