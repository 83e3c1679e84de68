#pragma once

// A private D-Bus session bus with a gnome-keyring Secret Service for the platform
// vault tests. Everything lives in a temporary folder of the test (HOME,
// XDG_RUNTIME_DIR, the keyring files); both daemons are started by the test and
// stopped by their process ids. While the object lives, DBUS_SESSION_BUS_ADDRESS of
// this process points to the private bus.

#include <string>
#include <sys/types.h>
#include <vector>

namespace Velmora::Infrastructure::StorageTesting {

enum TKeyringUnlock : int { kuUnlocked, kuLocked };

class TSecretServiceSession {
public:
    // AFolder must exist and be private to the user.
    explicit TSecretServiceSession(const std::string& AFolder);
    ~TSecretServiceSession();

    // Starts gnome-keyring's Secret Service on the bus. kuUnlocked unlocks (or
    // creates) the login keyring with the password; kuLocked leaves an existing
    // keyring locked, as after a log-in without the keyring password.
    void StartKeyring(TKeyringUnlock AUnlock, const std::string& APassword = "test-keyring-password");
    void StopKeyring();
    bool KeyringRunning() const { return FKeyringPid > 0; }

    const std::string& BusAddress() const { return FBusAddress; }

    // An independent client's view: secret-tool's lookup of the item whose attribute
    // "key" is AKey (its output, empty when none).
    std::string SecretToolLookup(const std::string& AKey) const;

private:
    bool SecretServiceOnBus() const;
    std::string RunClient(const std::vector<std::string>& AArgs) const;

    std::string FFolder;
    std::string FBusAddress;
    std::string FOldAddress;
    bool FHadOldAddress = false;
    pid_t FBusPid = -1;
    pid_t FKeyringPid = -1;
};

}
