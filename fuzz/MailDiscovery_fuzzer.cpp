// Fuzz target of account discovery's readers of outside answers: autoconfig documents
// (first byte even) and DNS answer messages for MX, SRV and CNAME (first byte odd).
// Contract: no sanitizer report and no exception; every host of a profile is a valid
// mail host name, and no name read from DNS is empty.

#include "FuzzSupport.h"

#include "Application/Accounts/MailHostRules.h"
#include "Infrastructure/Discovery/MailAutoConfig.h"
#include "Infrastructure/Discovery/MailDnsDiscovery.h"

using namespace Velmora;
using namespace Velmora::Infrastructure;
using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view input = VelmoraFuzz::Text(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        Domain::TMailProviderProfile profile;
        if (TryParseAutoconfigXml(input, "anna@example.test", "example.test", profile)) {
            Check(Application::IsValidMailHostName(profile.Incoming.Host));
            Check(Application::IsValidMailHostName(profile.Outgoing.Host));
            Check(profile.Incoming.Port >= 1 && profile.Incoming.Port <= 65535);
        }
        return 0;
    }
    const std::string answer(input);
    for (const std::string& host : ReadMxAnswer(answer))
        Check(!host.empty());
    for (const std::string& host : ReadCnameAnswer(answer))
        Check(!host.empty());
    const std::vector<TMailSrvRecord> records = ReadSrvAnswer(answer);
    for (size_t i = 0; i < records.size(); ++i) {
        Check(!records[i].Target.empty());
        if (i > 0)
            Check(records[i - 1].Priority <= records[i].Priority);
    }
    return 0;
}
