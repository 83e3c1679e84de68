#include "Infrastructure/Smtp/SmtpClient.h"

#include "Application/Contracts.h"
#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Smtp/MailAuthentication.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <cstring>
#include <mutex>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Velmora::Infrastructure {

namespace {

void EnsureCurlInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TUpload {
    const std::string* Data = nullptr;
    size_t Offset = 0;
    // Called once, before the last bytes go (see SetOnDataHandedOver); set when it ran.
    const std::function<void()>* OnHandedOver = nullptr;
    bool HandedOver = false;
    std::exception_ptr HandlerError;
    const std::atomic<int32_t>* Cancelled = nullptr;
    // Stopped by a cancel after the hand-over, before the last of the data (and so the
    // final "." behind it) was written.
    bool StoppedBeforeFinalLine = false;
};

size_t ReadUpload(char* ABuffer, size_t ASize, size_t ACount, void* AUser)
{
    auto* upload = static_cast<TUpload*>(AUser);
    size_t wanted = ASize * ACount;
    size_t left = upload->Data->size() - upload->Offset;
    size_t n = std::min(wanted, left);
    if (n == left && !upload->HandedOver) {
        // The end of the data (and with it libcurl's final "." line) leaves only after
        // this returns; a handler that cannot record the moment stops the transfer.
        try {
            if (upload->OnHandedOver != nullptr && *upload->OnHandedOver)
                (*upload->OnHandedOver)();
        } catch (...) {
            upload->HandlerError = std::current_exception();
            return CURL_READFUNC_ABORT;
        }
        upload->HandedOver = true;
        // A cancel that came while the hand-over was recorded stops the send here, before
        // the last bytes and the final "." go.
        if (upload->Cancelled != nullptr && upload->Cancelled->load() != 0) {
            upload->StoppedBeforeFinalLine = true;
            return CURL_READFUNC_ABORT;
        }
    }
    std::memcpy(ABuffer, upload->Data->data() + upload->Offset, n);
    upload->Offset += n;
    return n;
}

size_t DiscardBody(char*, size_t ASize, size_t ACount, void*)
{
    return ASize * ACount;
}

// The bytes written on the connection that the server's TCP has not acknowledged (the
// send queue, SIOCOUTQ); -1 when the socket cannot tell.
long UnacknowledgedBytes(curl_socket_t ASocket)
{
    int queued = 0;
    if (ASocket == CURL_SOCKET_BAD || ioctl(ASocket, SIOCOUTQ, &queued) != 0)
        return -1;
    return queued;
}

// Unacknowledged bytes up to this many still count as a message handed over: the last TLS
// record of the final "." (its five bytes and the record's frame) may be unacknowledged
// when the server took it and went at once.
constexpr long FinalLineSlack = 64;

}

void CheckEnvelopeAddress(const std::string& AAddress)
{
    if (Core::Trim(AAddress).empty() || AAddress.find_first_of("\r\n<>") != std::string::npos)
        throw Core::EArgumentException(Core::FormatMessage("Die Adresse %s kann nicht als SMTP-Empfänger verwendet werden.", {AAddress}));
}

struct TSmtpClient::TState {
    TSmtpEndpoint Endpoint;
    TSmtpCredentials Credentials;
    const std::atomic<int32_t>* Cancelled = nullptr;
    std::unique_ptr<TTlsIoHandler> Tls;
    CURL* Curl = nullptr;
    char ErrorBuffer[CURL_ERROR_SIZE] {};
    std::string PendingReply;
    std::string LastReply;
    std::function<void()> OnDataHandedOver;
    // The transaction in progress, as the reply lines and the commands sent show it (of a
    // sent command only its verb and a RCPT's address are kept: AUTH lines hold secrets).
    TUpload* Upload = nullptr;
    std::string Command;
    std::string Recipient;
    bool CommandAnswered = false;
    int ReplyCode = 0;
    bool ReplyAfterData = false;
    std::string RefusedRecipient;
    std::string RefusedReply;
    // The connection's socket while libcurl keeps it, and what its send queue held when
    // libcurl closed it.
    curl_socket_t Socket = CURL_SOCKET_BAD;
    long UnacknowledgedAtClose = -1;

    void BeginTransaction(TUpload* AUpload)
    {
        Upload = AUpload;
        Command.clear();
        Recipient.clear();
        CommandAnswered = false;
        ReplyCode = 0;
        ReplyAfterData = false;
        RefusedRecipient.clear();
        RefusedReply.clear();
    }

    void CommandSent(std::string_view ALine)
    {
        CommandAnswered = false;
        if (Core::AsciiStartsWithIgnoreCase(ALine, "RCPT TO:")) {
            Command = "RCPT";
            const size_t open = ALine.find('<');
            const size_t close = ALine.find('>', open == std::string_view::npos ? 0 : open);
            Recipient = open != std::string_view::npos && close != std::string_view::npos
                ? std::string(ALine.substr(open + 1, close - open - 1))
                : std::string();
        } else if (Core::AsciiStartsWithIgnoreCase(ALine, "MAIL FROM:")) {
            Command = "MAIL";
        } else if (Core::AsciiEqualsIgnoreCase(Core::Trim(ALine), "DATA")) {
            Command = "DATA";
        } else {
            Command = "OTHER";
        }
    }

    void ReplyReceived(const std::string& ALine)
    {
        LastReply = ALine;
        if (Upload != nullptr && Upload->HandedOver)
            ReplyAfterData = true;
        // "250-..." continues a reply; "250 ..." or "250" ends it.
        const bool final = ALine.size() >= 3 && (ALine.size() == 3 || ALine[3] == ' ');
        if (!final || ALine[0] < '1' || ALine[0] > '5')
            return;
        CommandAnswered = true;
        ReplyCode = (ALine[0] - '0') * 100 + (ALine[1] - '0') * 10 + (ALine[2] - '0');
        if (Command == "RCPT" && ReplyCode >= 400 && RefusedRecipient.empty()) {
            RefusedRecipient = Recipient;
            RefusedReply = ALine;
        }
    }

    static int SocketOptions(void* AUser, curl_socket_t ASocket, curlsocktype APurpose)
    {
        auto* state = static_cast<TState*>(AUser);
        if (APurpose == CURLSOCKTYPE_IPCXN) {
            state->Socket = ASocket;
            state->UnacknowledgedAtClose = -1;
        }
        return CURL_SOCKOPT_OK;
    }

    static int CloseSocket(void* AUser, curl_socket_t ASocket)
    {
        auto* state = static_cast<TState*>(AUser);
        if (ASocket == state->Socket) {
            state->UnacknowledgedAtClose = UnacknowledgedBytes(ASocket);
            state->Socket = CURL_SOCKET_BAD;
        }
        return close(ASocket);
    }

    // Whether the message with its final "." reached the server: libcurl wrote all of it
    // (a failed write is the only error it reports while the data or the "." is still
    // going out), and the server's TCP acknowledged it. Bytes only in this machine's send
    // queue never reached the server, however complete the message was there.
    bool FinalLineDelivered(CURLcode AResult) const
    {
        if (AResult == CURLE_SEND_ERROR)
            return false;
        const long unacknowledged = Socket != CURL_SOCKET_BAD ? UnacknowledgedBytes(Socket) : UnacknowledgedAtClose;
        // Unknown: it may have gone.
        return unacknowledged < 0 || unacknowledged <= FinalLineSlack;
    }

    static int Progress(void* AUser, curl_off_t, curl_off_t, curl_off_t AUploadTotal, curl_off_t AUploaded)
    {
        auto* state = static_cast<TState*>(AUser);
        if (!state->Cancelled || state->Cancelled->load() == 0)
            return 0;
        // Handed over, but the last of the data not yet written: the final ".", which goes
        // only after it, has not left either.
        if (state->Upload != nullptr && state->Upload->HandedOver && AUploaded < AUploadTotal)
            state->Upload->StoppedBeforeFinalLine = true;
        return 1;
    }

    // Keeps the server's reply lines (never what the client sent: that holds secrets).
    static int Debug(CURL*, curl_infotype AType, char* AData, size_t ASize, void* AUser)
    {
        auto* state = static_cast<TState*>(AUser);
        if (AType == CURLINFO_HEADER_OUT) {
            state->CommandSent(std::string_view(AData, ASize));
            return 0;
        }
        if (AType != CURLINFO_HEADER_IN)
            return 0;
        state->PendingReply.append(AData, ASize);
        size_t end;
        while ((end = state->PendingReply.find('\n')) != std::string::npos) {
            std::string line = Core::TrimCopy(state->PendingReply.substr(0, end));
            state->PendingReply.erase(0, end + 1);
            if (!line.empty())
                state->ReplyReceived(line);
        }
        return 0;
    }

    void Open()
    {
        if (Curl)
            return;
        EnsureCurlInitialized();
        const std::string& security = Endpoint.Security;
        bool plain = Core::AsciiEqualsIgnoreCase(Core::Trim(security), "none");
        bool implicitTls = Core::AsciiEqualsIgnoreCase(Core::Trim(security), "tls");
        if (!plain)
            Tls = CreateTlsIoHandler(Endpoint.Host);
        Curl = curl_easy_init();
        if (!Curl)
            throw Core::EInvalidOperation("libcurl konnte nicht initialisiert werden.");
        std::string host = Core::TrimCopy(Endpoint.Host);
        if (host.find(':') != std::string::npos)
            host = "[" + host + "]";
        std::string url = std::string(implicitTls ? "smtps://" : "smtp://") + host + ":" + std::to_string(Endpoint.Port);
        curl_easy_setopt(Curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(Curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        curl_easy_setopt(Curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(Curl, CURLOPT_ERRORBUFFER, ErrorBuffer);
        curl_easy_setopt(Curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Endpoint.ConnectTimeoutMs));
        curl_easy_setopt(Curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>((Endpoint.ReadTimeoutMs + 999) / 1000));
        curl_easy_setopt(Curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(Curl, CURLOPT_XFERINFOFUNCTION, &TState::Progress);
        curl_easy_setopt(Curl, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(Curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(Curl, CURLOPT_DEBUGFUNCTION, &TState::Debug);
        curl_easy_setopt(Curl, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(Curl, CURLOPT_WRITEFUNCTION, &DiscardBody);
        curl_easy_setopt(Curl, CURLOPT_SOCKOPTFUNCTION, &TState::SocketOptions);
        curl_easy_setopt(Curl, CURLOPT_SOCKOPTDATA, this);
        curl_easy_setopt(Curl, CURLOPT_CLOSESOCKETFUNCTION, &TState::CloseSocket);
        curl_easy_setopt(Curl, CURLOPT_CLOSESOCKETDATA, this);
        if (plain) {
            curl_easy_setopt(Curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
        } else {
            // STARTTLS must succeed: without it the connection fails instead of going on
            // in plain text.
            if (!implicitTls)
                curl_easy_setopt(Curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
            Tls->ApplyToCurl(Curl);
        }
        if (Credentials.Authenticate) {
            if (Credentials.UseXOAuth2) {
                ConfigureSmtpXOAuth2(Curl, Credentials.UserName, Credentials.AccessToken);
            } else {
                curl_easy_setopt(Curl, CURLOPT_USERNAME, Credentials.UserName.c_str());
                curl_easy_setopt(Curl, CURLOPT_PASSWORD, Credentials.Password.c_str());
                curl_easy_setopt(Curl, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN;AUTH=PLAIN");
            }
        }
    }

    // After a failure or a cancel the connection is dropped without QUIT: the server may
    // still be busy with the transaction and would hold the QUIT for the full time-out.
    void Abandon()
    {
        if (!Curl)
            return;
        curl_socket_t socket = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(Curl, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD)
            shutdown(socket, SHUT_RDWR);
        curl_easy_cleanup(Curl);
        Curl = nullptr;
        Tls.reset();
    }

    void Perform()
    {
        if (Cancelled && Cancelled->load() != 0)
            throw Core::EAbort("Der Versand wurde abgebrochen.");
        ErrorBuffer[0] = 0;
        CURLcode result = curl_easy_perform(Curl);
        if (result == CURLE_OK)
            return;
        if (Upload != nullptr && Upload->HandlerError)
            std::rethrow_exception(Upload->HandlerError);
        std::string detail = ErrorBuffer[0] ? std::string(ErrorBuffer) : std::string(curl_easy_strerror(result));
        if (Upload != nullptr && Upload->StoppedBeforeFinalLine)
            throw Application::EMailSendStoppedBeforeDelivery("Der Versand wurde abgebrochen.");
        // The data with its final "." reached the server and no final reply came (lost
        // connection, time-out, cancel): the server may have taken the message. A
        // connection cut before that lost the message on the way; it goes again.
        if (Upload != nullptr && Upload->HandedOver && !ReplyAfterData && FinalLineDelivered(result))
            throw Application::EMailDeliveryUncertain(Core::FormatMessage(
                "Die Verbindung zu %s ist nach der Übergabe der Nachricht abgebrochen, bevor der Server den Empfang "
                "bestätigt hat. Die Nachricht wurde möglicherweise gesendet.",
                {Endpoint.Host}));
        if (result == CURLE_ABORTED_BY_CALLBACK || (Cancelled && Cancelled->load() != 0))
            throw Core::EAbort("Der Versand wurde abgebrochen.");
        // A 4xx reply refuses for now only: the message is sent again by a later run.
        if (!RefusedRecipient.empty()) {
            const std::string text = Core::FormatMessage(
                "Der SMTP-Server %s hat den Empfänger %s abgelehnt: %s", {Endpoint.Host, RefusedRecipient, RefusedReply});
            if (RefusedReply.starts_with('4'))
                throw Application::EMailDeliveryDeferred(text);
            throw Core::EInvalidOperation(text);
        }
        if (CommandAnswered && ReplyCode >= 400 && ReplyCode < 500)
            throw Application::EMailDeliveryDeferred(Core::FormatMessage("SMTP-Fehler bei %s: %s", {Endpoint.Host, LastReply}));
        if (CommandAnswered && ReplyCode >= 500)
            throw Core::EInvalidOperation(Core::FormatMessage("SMTP-Fehler bei %s: %s", {Endpoint.Host, LastReply}));
        bool lost = result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR || result == CURLE_GOT_NOTHING
            || result == CURLE_OPERATION_TIMEDOUT || (result == CURLE_WEIRD_SERVER_REPLY && !CommandAnswered);
        if (lost)
            throw Core::EInvalidOperation(
                Core::FormatMessage("Die Verbindung zum SMTP-Server %s ist abgebrochen (%s).", {Endpoint.Host, detail}));
        bool serverRefused = result == CURLE_LOGIN_DENIED || result == CURLE_WEIRD_SERVER_REPLY || result == CURLE_UPLOAD_FAILED;
        throw Core::EInvalidOperation(serverRefused && !LastReply.empty()
                ? Core::FormatMessage("SMTP-Fehler bei %s: %s (%s)", {Endpoint.Host, LastReply, detail})
                : Core::FormatMessage("SMTP-Fehler bei %s: %s", {Endpoint.Host, detail}));
    }
};

TSmtpClient::TSmtpClient(TSmtpEndpoint AEndpoint, TSmtpCredentials ACredentials, const std::atomic<int32_t>* ACancelled)
    : FState(std::make_unique<TState>())
{
    FState->Endpoint = std::move(AEndpoint);
    FState->Credentials = std::move(ACredentials);
    FState->Cancelled = ACancelled;
}

TSmtpClient::~TSmtpClient()
{
    Close();
    // The secrets stay in memory only as long as the connection needs them.
    std::fill(FState->Credentials.Password.begin(), FState->Credentials.Password.end(), '\0');
    std::fill(FState->Credentials.AccessToken.begin(), FState->Credentials.AccessToken.end(), '\0');
}

void TSmtpClient::SendMail(const std::string& AFrom, const std::vector<std::string>& ARecipients, const std::string& AMessage)
{
    CheckEnvelopeAddress(AFrom);
    if (ARecipients.empty())
        throw Core::EArgumentException("Die Nachricht hat keinen Empfänger.");
    for (const std::string& recipient : ARecipients)
        CheckEnvelopeAddress(recipient);
    FState->Open();
    CURL* curl = FState->Curl;
    std::string from = "<" + AFrom + ">";
    curl_slist* recipients = nullptr;
    for (const std::string& recipient : ARecipients)
        recipients = curl_slist_append(recipients, ("<" + recipient + ">").c_str());
    TUpload upload;
    upload.Data = &AMessage;
    upload.OnHandedOver = &FState->OnDataHandedOver;
    upload.Cancelled = FState->Cancelled;
    FState->BeginTransaction(&upload);
    struct TEndTransaction {
        TState* State;
        ~TEndTransaction() { State->Upload = nullptr; }
    } endTransaction {FState.get()};
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(AMessage.size()));
    try {
        FState->Perform();
    } catch (...) {
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
        curl_slist_free_all(recipients);
        FState->Abandon();
        throw;
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_slist_free_all(recipients);
}

void TSmtpClient::SetOnDataHandedOver(std::function<void()> AHandler)
{
    FState->OnDataHandedOver = std::move(AHandler);
}

void TSmtpClient::Verify()
{
    FState->BeginTransaction(nullptr);
    FState->Open();
    CURL* curl = FState->Curl;
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "NOOP");
    try {
        FState->Perform();
    } catch (...) {
        FState->Abandon();
        throw;
    }
}

void TSmtpClient::Close()
{
    if (FState->Curl) {
        curl_easy_cleanup(FState->Curl);  // sends QUIT on an open connection
        FState->Curl = nullptr;
    }
    FState->Tls.reset();
}

std::string TSmtpClient::LastReply() const
{
    return FState->LastReply;
}

}
