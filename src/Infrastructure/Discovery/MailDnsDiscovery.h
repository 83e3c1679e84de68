#pragma once

// The DNS look-ups of account discovery: the MX hosts of a domain, the SRV records of a
// service name and the CNAME targets of a name, through c-ares. Only records of the
// queried type are taken from an answer (a CNAME chain or addresses beside them are
// skipped); every name is trimmed, lower-cased and stripped of trailing dots. A failed
// query (no such name, no records, time-out, no resolver) gives an empty list.
//
// DNS answers are not authenticated: callers must not send credentials to a host taken
// from them before the user has seen it (the account dialog shows the host first).

#include "Domain/AccountDiscovery.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

using Domain::TMailSrvRecord;

// The resolver every look-up uses: Server empty for the system's (resolv.conf), else
// "host:port" of one server (tests point it at a local one). The time-out bounds each
// query as a whole.
struct TMailDnsSettings {
    std::string Server;
    int32_t TimeoutMs = 5000;
};
void SetMailDnsSettings(TMailDnsSettings ASettings);
TMailDnsSettings MailDnsSettings();

std::string NormalizeDnsName(std::string_view AName);

// In the order of the answer.
std::vector<std::string> ResolveMx(std::string_view ADomain);
// Targets "." and empty dropped; sorted by ascending priority, then descending weight.
std::vector<TMailSrvRecord> ResolveSrv(std::string_view AServiceName);
std::vector<std::string> ResolveCname(std::string_view AName);

// The readers behind the look-ups, over one answer message as received (a DNS message of
// any content: names compressed against it, counts and lengths checked against its size).
std::vector<std::string> ReadMxAnswer(const std::string& AAnswer);
std::vector<std::string> ReadCnameAnswer(const std::string& AAnswer);
std::vector<TMailSrvRecord> ReadSrvAnswer(const std::string& AAnswer);

// The sort of ResolveSrv (stable: equal records keep their order).
void SortMailSrvRecords(std::vector<TMailSrvRecord>& ARecords);

}
