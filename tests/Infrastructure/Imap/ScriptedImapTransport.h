/*
 * Checks the client's bytes against the script and releases the server's replies in step with it.
 * Write consumes client steps; once one is matched, the server steps behind it move to FChunks,
 * where Receive and WaitReadable find them. Client and test may run on different threads, so
 * FMutex guards the step and chunk queues, and FWake reports new chunks or a shutdown.
 */
#pragma once

// An in-process IMAP peer for transcript tests: a script of "C: " lines (exact bytes
// the client must send, CRLF added) and "S: " chunks (bytes the server sends, each
// delivered as one Receive; CRLF added unless the chunk ends in "\\"), in order.

#include "Infrastructure/Imap/ImapTransport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace Velmora::Infrastructure::Testing {

class TScriptedImapTransport : public IImapTransport {
public:
    struct TStep {
        bool FromClient;
        std::string Bytes;
    };

    explicit TScriptedImapTransport(const std::vector<std::string>& AScript, bool ABlockAtEnd = false)
        : FBlockAtEnd(ABlockAtEnd)
    {
        for (const auto& line : AScript) {
            // A line without the client prefix counts as a server line. Lines need at least three
            // characters, or substr throws.
            bool client = line.rfind("C: ", 0) == 0;
            std::string bytes = line.substr(3);
            if (!bytes.empty() && bytes.back() == '\\')
                bytes.pop_back();
            else
                bytes += "\r\n";
            FSteps.push_back({client, bytes});
        }
        // Leading server lines, such as a greeting, must be readable before the first Write.
        QueueServerSteps();
    }

    void Write(std::string_view AData) override
    {
        std::lock_guard lock(FMutex);
        if (FShutdown)
            throw Core::EInvalidOperation("scripted connection closed");
        FWritten.append(AData);
        FAllWritten.append(AData);
        // One Write may hold part of a step or several steps. For "C: a1 NOOP" nine bytes are
        // expected: "a1 NO" is a matching prefix and waits in FWritten, then "OP" with CRLF
        // completes the step and releases the reply.
        while (!FSteps.empty() && FSteps.front().FromClient) {
            const std::string& expected = FSteps.front().Bytes;
            if (FWritten.size() < expected.size()) {
                if (expected.compare(0, FWritten.size(), FWritten) != 0)
                    Mismatch(expected);
                return;
            }
            if (FWritten.compare(0, expected.size(), expected) != 0)
                Mismatch(expected);
            FWritten.erase(0, expected.size());
            FSteps.pop_front();
            QueueServerStepsLocked();
        }
        // Server steps leave the front of FSteps as soon as they get there, so the loop ends only
        // with an empty script, and bytes left over have nothing to match.
        if (!FWritten.empty())
            Mismatch("(nothing: the script has no client step here)");
    }

    std::string Receive() override
    {
        std::unique_lock lock(FMutex);
        for (;;) {
            // Checked before the queue, so chunks not yet delivered are dropped after Shutdown.
            if (FShutdown)
                throw Core::EInvalidOperation("scripted connection closed");
            if (!FChunks.empty()) {
                std::string chunk = FChunks.front();
                FChunks.pop_front();
                return chunk;
            }
            if (!FBlockAtEnd) {
                std::string expected = FSteps.empty() ? "(end of script)" : FSteps.front().Bytes;
                throw Core::EInvalidOperation("scripted server has nothing to send; waiting for: " + expected);
            }
            FWake.wait(lock);
        }
    }

    bool WaitReadable(int ATimeoutMs) override
    {
        std::unique_lock lock(FMutex);
        // A shutdown also counts as readable, and a following Receive then throws. False means the
        // time ran out.
        return FWake.wait_for(lock, std::chrono::milliseconds(ATimeoutMs), [this] { return FShutdown || !FChunks.empty(); });
    }

    void StartTls(const std::string& AHost) override
    {
        std::lock_guard lock(FMutex);
        FTlsHost = AHost;
        // No handshake takes place. The marker goes to FAllWritten but not FWritten, so a test can
        // see which bytes came before TLS while script matching is unaffected.
        FAllWritten += "<TLS " + AHost + ">";
    }
    bool IsTls() const override { return !FTlsHost.empty(); }

    void Shutdown() override
    {
        {
            std::lock_guard lock(FMutex);
            FShutdown = true;
        }
        FWake.notify_all();
    }

    // Bytes the server sends now, from any thread.
    void ServerSend(const std::string& ABytes)
    {
        {
            std::lock_guard lock(FMutex);
            FChunks.push_back(ABytes);
        }
        FWake.notify_all();
    }

    bool Finished() const
    {
        std::lock_guard lock(FMutex);
        // True once the last client step has matched, even if the client has not yet received the
        // final chunks.
        return FSteps.empty();
    }
    std::string AllWritten() const
    {
        std::lock_guard lock(FMutex);
        return FAllWritten;
    }
    bool WasShutDown() const
    {
        std::lock_guard lock(FMutex);
        return FShutdown;
    }

private:
    void QueueServerSteps()
    {
        std::lock_guard lock(FMutex);
        // Write already holds FMutex, which is not recursive, and so calls the Locked variant
        // directly.
        QueueServerStepsLocked();
    }
    void QueueServerStepsLocked()
    {
        while (!FSteps.empty() && !FSteps.front().FromClient) {
            FChunks.push_back(FSteps.front().Bytes);
            FSteps.pop_front();
        }
        FWake.notify_all();
    }
    [[noreturn]] void Mismatch(const std::string& AExpected)
    {
        std::string got = FWritten;
        // Records a test failure as well as throwing, so the mismatch counts even if the client
        // catches the exception.
        ADD_FAILURE() << "client sent:\n" << got << "\nexpected:\n" << AExpected;
        throw Core::EInvalidOperation("scripted transport: unexpected client bytes");
    }

    mutable std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<TStep> FSteps;
    std::deque<std::string> FChunks;
    std::string FWritten;
    std::string FAllWritten;
    std::string FTlsHost;
    bool FShutdown = false;
    // Reads with nothing to deliver wait for ServerSend or Shutdown instead of failing.
    bool FBlockAtEnd;
};

}
