// velaccount: puts an IMAP account into the profile of the data root (VELMORA_DATA_DIR,
// or the default) and synchronises it once, so that the program opens on its mail. Meant
// for a local test server; the password is read from standard input, never from the
// command line, and goes to the credential vault like any account's.
//
//   velaccount imap --address ADDR --host HOST --port PORT [--security tls|starttls]
//       [--user USER] [--name NAME] [--ca-folder FOLDER] < password
//
// --ca-folder names a folder with "cacert.pem" (a test server's own certificate): its
// certificates become the anchors of that host alone ("trust/<host>.pem" in the data
// root), for this run and for the program's later runs, and for no other host. An account
// with the same address is updated, not doubled.

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Imap/ImapSynchronizer.h"
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Storage/StorageLayout.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <string>

namespace {

using namespace Velmora;

int Usage()
{
    std::fprintf(stderr, "usage: velaccount imap --address ADDR --host HOST --port PORT [--security tls|starttls] "
                         "[--user USER] [--name NAME] [--ca-folder FOLDER] < password\n");
    return 2;
}

}

int main(int argc, char** argv)
{
    if (argc < 2 || std::string(argv[1]) != "imap")
        return Usage();
    std::map<std::string, std::string> options { { "--security", "tls" } };
    for (int i = 2; i + 1 < argc; i += 2)
        options[argv[i]] = argv[i + 1];
    for (const char* required : { "--address", "--host", "--port" })
        if (options[required].empty())
            return Usage();
    std::string password;
    std::getline(std::cin, password);
    try {
        if (!options["--ca-folder"].empty())
            Infrastructure::TrustCertificatesForHost(options["--host"], options["--ca-folder"] + "/cacert.pem");
        Infrastructure::TVelmoraContext context(
            Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(), true, Infrastructure::vwpInteractive, nullptr);
        const std::string address = options["--address"];
        Domain::TMailAccount account;
        for (const Domain::TMailAccount& existing : context.FAccountRepository->GetAccounts())
            if (Core::AsciiEqualsIgnoreCase(existing.EmailAddress, address))
                account = existing;
        if (!Core::IsEntityId(account.Id)) {
            account.Id = Core::NewEntityId();
            account.IsEnabled = true;
        }
        account.EmailAddress = address;
        account.DisplayName = options["--name"].empty() ? address : options["--name"];
        account.Provider = "imap";
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        settings.IncomingHost = options["--host"];
        settings.IncomingPort = std::stoi(options["--port"]);
        settings.IncomingSecurity = options["--security"];
        settings.IncomingUser = options["--user"].empty() ? address : options["--user"];
        settings.CredentialKey = "velaccount-" + account.Id;
        settings.SyncDays = 0;
        context.FCredentialVault->StoreSecret(settings.CredentialKey, password);
        context.FAccountRepository->SaveAccount(account, settings);
        context.FAccountRepository->EnsureStandardFolders(account.Id);
        // As the account dialog's save does: the account's own calendar.
        context.FAccountRepository->EnsureDefaultCalendar(account.Id);
        context.FMailSynchronizer->SynchronizeAccount(account.Id);
        std::printf("%s synchronised into %s\n", address.c_str(),
            Infrastructure::TVelmoraStorageLayout::DefaultProfileFile().c_str());
        return 0;
    } catch (const std::exception& AError) {
        std::fprintf(stderr, "velaccount: %s\n", AError.what());
        return 1;
    }
}
