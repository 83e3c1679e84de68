#include "Infrastructure/Discovery/MailDnsDiscovery.h"

#include "Core/Utf8.h"

#include <ares.h>
#include <arpa/nameser.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace Velmora::Infrastructure {

namespace {

constexpr int TypeMx = 15;
constexpr int TypeCname = 5;
constexpr int TypeSrv = 33;

std::mutex SettingsLock;
TMailDnsSettings Settings;

struct TQueryResult {
    bool Done = false;
    int Status = ARES_ENOTFOUND;
    std::string Answer;
};

void OnAnswer(void* AArgument, int AStatus, int, unsigned char* AAnswer, int ALength)
{
    auto* result = static_cast<TQueryResult*>(AArgument);
    result->Done = true;
    result->Status = AStatus;
    if (AStatus == ARES_SUCCESS && AAnswer != nullptr && ALength > 0)
        result->Answer.assign(reinterpret_cast<const char*>(AAnswer), static_cast<size_t>(ALength));
}

// One query through its own channel; the raw answer, or empty on any failure.
std::string Query(std::string_view AName, int AType)
{
    static const int initialised = ares_library_init(ARES_LIB_INIT_ALL);
    if (initialised != ARES_SUCCESS)
        return {};
    const TMailDnsSettings settings = MailDnsSettings();
    ares_options options {};
    options.timeout = std::max(100, settings.TimeoutMs / 2);
    options.tries = 2;
    options.flags = ARES_FLAG_NOSEARCH | ARES_FLAG_NOALIASES;
    ares_channel channel = nullptr;
    if (ares_init_options(&channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_FLAGS) != ARES_SUCCESS)
        return {};
    struct TChannel {
        ares_channel Value;
        ~TChannel() { ares_destroy(Value); }
    } owner {channel};
    if (!settings.Server.empty() && ares_set_servers_ports_csv(channel, settings.Server.c_str()) != ARES_SUCCESS)
        return {};

    TQueryResult result;
    const std::string name(Core::Trim(AName));
    ares_query(channel, name.c_str(), ns_c_in, AType, OnAnswer, &result);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.TimeoutMs);
    while (!result.Done) {
        ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
        const int mask = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
        std::vector<pollfd> polled;
        for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
            short events = 0;
            if (ARES_GETSOCK_READABLE(mask, i))
                events |= POLLIN;
            if (ARES_GETSOCK_WRITABLE(mask, i))
                events |= POLLOUT;
            if (events != 0)
                polled.push_back({sockets[i], events, 0});
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        timeval maximum {0, static_cast<suseconds_t>(std::min<int64_t>(left.count(), 100) * 1000)};
        timeval wait {};
        timeval* next = ares_timeout(channel, &maximum, &wait);
        const int waitMs = static_cast<int>(next->tv_sec * 1000 + next->tv_usec / 1000);
        if (polled.empty()) {
            ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
            if (result.Done)
                break;
            ::poll(nullptr, 0, std::max(1, waitMs));
            ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
            continue;
        }
        ::poll(polled.data(), polled.size(), std::max(1, waitMs));
        for (const auto& entry : polled) {
            ares_socket_t readable = (entry.revents & (POLLIN | POLLERR | POLLHUP)) ? entry.fd : ARES_SOCKET_BAD;
            ares_socket_t writable = (entry.revents & POLLOUT) ? entry.fd : ARES_SOCKET_BAD;
            ares_process_fd(channel, readable, writable);
        }
        ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD); // time-outs
    }
    if (!result.Done || result.Status != ARES_SUCCESS)
        return {};
    return result.Answer;
}

// The records of one type in the answer section, each as its data with the offset of
// the data in the message (names inside it are compressed against the whole message).
struct TRecordData {
    size_t Offset = 0;
    size_t Length = 0;
};

bool ReadName(const std::string& AMessage, size_t& AOffset, std::string* AName)
{
    char* expanded = nullptr;
    long length = 0;
    const auto* base = reinterpret_cast<const unsigned char*>(AMessage.data());
    if (AOffset >= AMessage.size()
        || ares_expand_name(base + AOffset, base, static_cast<int>(AMessage.size()), &expanded, &length) != ARES_SUCCESS)
        return false;
    if (AName != nullptr)
        *AName = expanded;
    ares_free_string(expanded);
    AOffset += static_cast<size_t>(length);
    return true;
}

uint16_t Read16(const std::string& AMessage, size_t AOffset)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(AMessage[AOffset]) << 8 | static_cast<unsigned char>(AMessage[AOffset + 1]));
}

std::vector<TRecordData> AnswerRecords(const std::string& AMessage, int AType)
{
    std::vector<TRecordData> records;
    if (AMessage.size() < 12)
        return records;
    const unsigned questions = Read16(AMessage, 4);
    const unsigned answers = Read16(AMessage, 6);
    size_t at = 12;
    for (unsigned i = 0; i < questions; ++i) {
        if (!ReadName(AMessage, at, nullptr) || at + 4 > AMessage.size())
            return records;
        at += 4;
    }
    for (unsigned i = 0; i < answers; ++i) {
        if (!ReadName(AMessage, at, nullptr) || at + 10 > AMessage.size())
            return records;
        const int type = Read16(AMessage, at);
        const size_t length = Read16(AMessage, at + 8);
        at += 10;
        if (at + length > AMessage.size())
            return records;
        if (type == AType)
            records.push_back({at, length});
        at += length;
    }
    return records;
}

std::vector<std::string> ReadNames(const std::string& AAnswer, int AType, size_t ASkip)
{
    std::vector<std::string> names;
    for (const auto& record : AnswerRecords(AAnswer, AType)) {
        if (record.Length < ASkip)
            continue;
        size_t at = record.Offset + ASkip;
        std::string name;
        if (!ReadName(AAnswer, at, &name))
            continue;
        name = NormalizeDnsName(name);
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

}

void SetMailDnsSettings(TMailDnsSettings ASettings)
{
    std::lock_guard<std::mutex> lock(SettingsLock);
    Settings = std::move(ASettings);
}

TMailDnsSettings MailDnsSettings()
{
    std::lock_guard<std::mutex> lock(SettingsLock);
    return Settings;
}

std::string NormalizeDnsName(std::string_view AName)
{
    std::string name = Core::AsciiLowerCase(Core::Trim(AName));
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    return name;
}

std::vector<std::string> ResolveMx(std::string_view ADomain) { return ReadMxAnswer(Query(ADomain, TypeMx)); }

std::vector<std::string> ResolveCname(std::string_view AName) { return ReadCnameAnswer(Query(AName, TypeCname)); }

std::vector<TMailSrvRecord> ResolveSrv(std::string_view AServiceName) { return ReadSrvAnswer(Query(AServiceName, TypeSrv)); }

std::vector<std::string> ReadMxAnswer(const std::string& AAnswer)
{
    return ReadNames(AAnswer, TypeMx, 2); // after the 16-bit preference
}

std::vector<std::string> ReadCnameAnswer(const std::string& AAnswer) { return ReadNames(AAnswer, TypeCname, 0); }

std::vector<TMailSrvRecord> ReadSrvAnswer(const std::string& AAnswer)
{
    std::vector<TMailSrvRecord> records;
    for (const auto& record : AnswerRecords(AAnswer, TypeSrv)) {
        if (record.Length < 7)
            continue;
        TMailSrvRecord srv;
        srv.Priority = Read16(AAnswer, record.Offset);
        srv.Weight = Read16(AAnswer, record.Offset + 2);
        srv.Port = Read16(AAnswer, record.Offset + 4);
        size_t at = record.Offset + 6;
        std::string target;
        if (!ReadName(AAnswer, at, &target))
            continue;
        srv.Target = NormalizeDnsName(target);
        // "." (the root, written as an empty name) says the service is not offered.
        if (srv.Target.empty())
            continue;
        records.push_back(std::move(srv));
    }
    SortMailSrvRecords(records);
    return records;
}

void SortMailSrvRecords(std::vector<TMailSrvRecord>& ARecords)
{
    std::stable_sort(ARecords.begin(), ARecords.end(), [](const TMailSrvRecord& ALeft, const TMailSrvRecord& ARight) {
        if (ALeft.Priority != ARight.Priority)
            return ALeft.Priority < ARight.Priority;
        return ALeft.Weight > ARight.Weight;
    });
}

}
