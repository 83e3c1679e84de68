/*
 * Runs a small HTTP server on one background thread: Serve accepts a connection, Answer reads the
 * request head, calls the handler and writes the response, then the socket is closed. The
 * descriptor, port and handler are set before the thread starts, and the descriptor is closed only
 * after the thread has been joined, so the atomic stop flag is the only member both sides touch
 * while it runs. Activate and Deactivate belong to the owner's thread; the handler must not call
 * them, because a thread cannot join itself.
 */
#include "Infrastructure/Net/LoopbackHttpListener.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Velmora::Infrastructure {

namespace {

constexpr size_t MaxRequestHead = 16 * 1024;


// Malformed or cut-off escapes are kept as text: "a%20b" becomes "a b", while "50%" stays "50%".
std::string PercentDecode(const std::string& AText)
{
    std::string out;
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] == '+') {
            out += ' ';
        } else if (AText[i] == '%' && i + 2 < AText.size() && Core::HexDigitValue(AText[i + 1]) >= 0
            && Core::HexDigitValue(AText[i + 2]) >= 0) {
            out += static_cast<char>(Core::HexDigitValue(AText[i + 1]) * 16 + Core::HexDigitValue(AText[i + 2]));
            i += 2;
        } else {
            out += AText[i];
        }
    }
    return out;
}

const char* ReasonPhrase(int AStatus)
{
    switch (AStatus) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Error";
    }
}

}

// Pairs are split before they are decoded, so a value holding %26 stays in one piece. The first
// pair with the name wins, and a name without "=" yields an empty value.
std::string QueryParameter(const std::string& AQuery, const std::string& AName)
{
    size_t start = 0;
    while (start <= AQuery.size()) {
        size_t end = AQuery.find('&', start);
        if (end == std::string::npos)
            end = AQuery.size();
        std::string pair = AQuery.substr(start, end - start);
        size_t equals = pair.find('=');
        std::string name = PercentDecode(pair.substr(0, equals));
        if (name == AName)
            return equals == std::string::npos ? std::string() : PercentDecode(pair.substr(equals + 1));
        // After the last pair start becomes size + 1, which ends the loop.
        start = end + 1;
    }
    return {};
}

struct TLoopbackHttpListener::TState {
    THandler Handler;
    int Fd = -1;
    uint16_t Port = 0;
    std::atomic<bool> Stop {false};
    std::thread Thread;

    void Serve()
    {
        while (!Stop.load()) {
            // The 100 ms timeout lets the loop see Stop soon even when nobody connects.
            pollfd p {Fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            // SOCK_CLOEXEC keeps the connection out of programs started meanwhile, such as the
            // browser launcher.
            int client = accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            Answer(client);
            close(client);
        }
    }

    void Answer(int AClient)
    {
        std::string head;
        char buffer[2048];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < MaxRequestHead && !Stop.load()) {
            pollfd p {AClient, POLLIN, 0};
            // A client silent for five seconds is dropped without a response. Stop is tested
            // between waits, so Deactivate can be held up that long.
            if (poll(&p, 1, 5000) <= 0)
                return;
            ssize_t got = recv(AClient, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            head.append(buffer, static_cast<size_t>(got));
        }
        std::string body;
        // 400 remains when the request line lacks its two blanks.
        int status = 400;
        size_t lineEnd = head.find("\r\n");
        std::string line = head.substr(0, lineEnd);
        size_t space1 = line.find(' ');
        size_t space2 = space1 == std::string::npos ? std::string::npos : line.find(' ', space1 + 1);
        if (space2 != std::string::npos) {
            std::string method = line.substr(0, space1);
            // For "GET /a?b=1 HTTP/1.1" the blanks are at 3 and 10, so the target is the 6
            // characters from position 4. The query stays encoded for QueryParameter.
            std::string target = line.substr(space1 + 1, space2 - space1 - 1);
            size_t question = target.find('?');
            std::string path = PercentDecode(target.substr(0, question));
            std::string query = question == std::string::npos ? std::string() : target.substr(question + 1);
            if (method == "GET") {
                // An exception leaving the thread function would end the whole process, so it
                // becomes status 500.
                try {
                    status = Handler(path, query, body);
                } catch (...) {
                    status = 500;
                }
            } else {
                status = 405;
            }
        }
        std::string response = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status)
            + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size())
            + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
        std::string_view rest = response;
        while (!rest.empty()) {
            // send may take only part of the data, hence the loop; MSG_NOSIGNAL turns a closed
            // connection into an error instead of SIGPIPE.
            ssize_t sent = send(AClient, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return;
            rest.remove_prefix(static_cast<size_t>(sent));
        }
    }
};

TLoopbackHttpListener::TLoopbackHttpListener(THandler AHandler)
    : FState(std::make_unique<TState>())
{
    FState->Handler = std::move(AHandler);
}

TLoopbackHttpListener::~TLoopbackHttpListener()
{
    Deactivate();
}

void TLoopbackHttpListener::Activate(uint16_t APort)
{
    Deactivate();
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(APort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
        // The reason is read before close, which may overwrite errno.
        std::string reason = std::strerror(errno);
        if (fd >= 0)
            close(fd);
        throw Core::EInvalidOperation(
            Core::FormatMessage("Der lokale Anmeldeempfänger konnte Port %s nicht öffnen: %s", {std::to_string(APort), reason}));
    }
    // With port 0 the system picks a free port; getsockname reports the real one for Port().
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    FState->Fd = fd;
    FState->Port = ntohs(address.sin_port);
    // Deactivate left Stop set; without this reset the new thread would end at once.
    FState->Stop = false;
    FState->Thread = std::thread([state = FState.get()] { state->Serve(); });
}

bool TLoopbackHttpListener::Active() const
{
    return FState->Fd >= 0;
}

uint16_t TLoopbackHttpListener::Port() const
{
    // Keeps its last value after Deactivate; Active tells whether it is in use.
    return FState->Port;
}

void TLoopbackHttpListener::Deactivate()
{
    // The order matters: closing before the join would let the thread poll a descriptor number
    // that may already belong to something else.
    FState->Stop = true;
    if (FState->Thread.joinable())
        FState->Thread.join();
    if (FState->Fd >= 0) {
        close(FState->Fd);
        FState->Fd = -1;
    }
}

}
