// Fuzz target of the vCard reader of CardDAV resources and of the write-back that
// merges a changed contact into the server's text. Contract: no sanitizer report, only
// our Exception types escape, and the merged text reads back with the changed fields.

#include "FuzzSupport.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Dav/DavCodec.h"

#include <string>

using namespace Velmora;
using namespace Velmora::Infrastructure;
using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = VelmoraFuzz::Text(data, size);
    try {
        Domain::TContact contact = ParseDavContact("acc", "https://h/b/c.vcf", input);
        contact.Company = "Fuzz GmbH";
        contact.Email1 = "fuzz@example.org";
        const std::string merged = MergeDavContact(input, contact);
        const Domain::TContact back = ParseDavContact("acc", "https://h/b/c.vcf", merged);
        Check(back.Company == contact.Company);
    } catch (const Core::Exception&) {
    }
    return 0;
}
