// The socket's line reader: a line longer than the cap comes in pieces of the cap
// (the buffer never grows past it), and each byte is searched for a line end once.

#include "Core/Exceptions.h"
#include "Core/ScanWork.h"
#include "Infrastructure/Net/TlsSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Velmora::Infrastructure {
namespace {

// A plain server on 127.0.0.1 that sends ABytes in small writes and closes.
class TSendingServer {
public:
    explicit TSendingServer(std::string ABytes)
    {
        FListener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(FListener, 1);
        socklen_t length = sizeof address;
        getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
        Port = ntohs(address.sin_port);
        FThread = std::thread([this, bytes = std::move(ABytes)] {
            const int connection = accept(FListener, nullptr, nullptr);
            for (size_t at = 0; at < bytes.size();) {
                const ssize_t sent = send(connection, bytes.data() + at, std::min<size_t>(1000, bytes.size() - at), MSG_NOSIGNAL);
                if (sent <= 0)
                    break;
                at += static_cast<size_t>(sent);
            }
            close(connection);
        });
    }
    ~TSendingServer()
    {
        FThread.join();
        close(FListener);
    }

    uint16_t Port = 0;

private:
    int FListener = -1;
    std::thread FThread;
};

TEST(TlsSocketLines, ALongLineComesInPiecesOfTheCapAndIsSearchedOnce)
{
    const size_t cap = TTlsSocket::MaximumLineBytes;
    const std::string longLine = std::string(2 * cap + 12345, 'x') + "\r\n";
    TSendingServer server(longLine + "next\r\n" + "tail");
    TTlsSocket socket;
    socket.Connect("127.0.0.1", server.Port, 5000, 5000);
    std::vector<std::string> pieces;
    const uint64_t work = Core::MeasureScanWork([&] {
        while (pieces.empty() || pieces.back().back() != '\n')
            pieces.push_back(socket.ReadLine());
    });
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].size(), cap);
    EXPECT_EQ(pieces[1].size(), cap);
    EXPECT_EQ(pieces[0] + pieces[1] + pieces[2], longLine);
    // Each byte searched about once (a rescan per read would be quadratic).
    EXPECT_LT(work, 2 * longLine.size());
    EXPECT_EQ(socket.ReadLine(), "next\r\n");
    EXPECT_EQ(socket.ReadBytes(4), "tail");
    EXPECT_THROW(socket.ReadLine(), Core::EInvalidOperation);
}

}
}
