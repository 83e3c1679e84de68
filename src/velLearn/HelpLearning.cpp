#include "velLearn/HelpLearning.h"

#include "Core/SafeFiles.h"

#include "velLearn/Learner.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace velLearn {

namespace {

struct HelpLearningState {
    TvlHelpLearningSeam Seam;
    std::unique_ptr<TvlLearner> Learner;
    bool Attempted = false;
};

HelpLearningState& TheHelpLearning()
{
    static HelpLearningState state;
    return state;
}

std::string HelpHex(const unsigned char* AData, size_t ALength)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < ALength; ++i) {
        hex += digits[AData[i] >> 4];
        hex += digits[AData[i] & 15];
    }
    return hex;
}

std::string HelpSha256Hex(const std::string& AText)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(AText.data(), AText.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw EvlError("velLearn: SHA-256 nicht verfügbar.");
    return HelpHex(digest, length);
}

std::string HelpEnvironment(const char* AName)
{
    const char* value = std::getenv(AName);
    return value != nullptr ? value : "";
}

bool HelpKeyLooksValid(const std::string& AKey)
{
    if (AKey.size() != 64)
        return false;
    for (char c : AKey)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// The store key from the vault, created there on first use; raises when the vault
// cannot give or keep one.
std::string HelpStoreKey(IvlHelpKeyVault& AVault)
{
    std::string key;
    if (AVault.TryGetSecret(HelpStoreKeyEntry, key) && HelpKeyLooksValid(key))
        return key;
    unsigned char random[32];
    if (RAND_bytes(random, sizeof random) != 1)
        throw EvlError("velLearn: kein Zufall für den Schlüssel.");
    key = HelpHex(random, sizeof random);
    AVault.StoreSecret(HelpStoreKeyEntry, key);
    // Only a key the vault gives back is used: a store encrypted under a key nobody
    // keeps could never be opened again.
    std::string kept;
    if (!AVault.TryGetSecret(HelpStoreKeyEntry, kept) || kept != key)
        throw EvlError("velLearn: Schlüssel nicht im Tresor.");
    return key;
}

}

void SetHelpLearningSeam(TvlHelpLearningSeam ASeam)
{
    TheHelpLearning().Seam = std::move(ASeam);
}

std::string HelpInstallationId(const std::string& ADataRoot)
{
    const std::string text = std::string("Velmora.HelpLearning.Installation")
        + "{6C1E0B9A-3F47-4E2D-9A85-27D4C1F0B36E}|" + ADataRoot + "|" + HelpEnvironment("COMPUTERNAME")
        + HelpEnvironment("HOSTNAME") + "|" + HelpEnvironment("USERNAME") + HelpEnvironment("USER");
    return HelpSha256Hex(text);
}

IvlLearnerRef HelpLearner()
{
    HelpLearningState& state = TheHelpLearning();
    if (state.Attempted)
        return state.Learner && state.Learner->IsOpen() ? state.Learner->Learner() : nullptr;
    state.Attempted = true;
    try {
        if (state.Seam.DataRoot.empty() || !state.Seam.Vault)
            return nullptr;
        const std::filesystem::path folder = std::filesystem::path(state.Seam.DataRoot) / "Learning";
        if (const int code = Velmora::Core::CreatePrivateFolders(folder.string()); code != 0)
            throw EvlError("velLearn: " + folder.string() + ": " + Velmora::Core::ErrnoText(code));
        const std::string installation = HelpInstallationId(state.Seam.DataRoot);
        auto learner = std::make_unique<TvlLearner>();
        learner->StoreFile = (folder / "Velmora.learn").string();
        learner->Password = HelpStoreKey(*state.Seam.Vault);
        learner->Installation = installation;
        learner->ModelName = "hilfe";
        learner->UseLibrary = false;
        // What is no file in the store's place or its logs' (a link, a FIFO, a folder) never
        // opens as a store and would keep learning off for good: it is got out of the way
        // (a link removed, never followed; a folder set aside) and a new store started.
        for (const char* suffix : { "", "-wal", "-shm", "-journal" }) {
            const std::string path = learner->StoreFile + suffix;
            const unsigned kind = Velmora::Core::EntryKind(path);
            if (kind != 0 && kind != S_IFREG && !Velmora::Core::ClearFilePlace(path, "no learning store file"))
                throw EvlError("velLearn: " + path + ": " + Velmora::Core::ErrnoText(errno));
        }
        try {
            learner->Open();
        } catch (const EvlStoreDamaged&) {
            // A damaged store is set aside (kept, with the date) and a new one started, as
            // the program's other stores are; without that, learning stayed off for good.
            if (Velmora::Core::SetAsideAndReport(learner->StoreFile, "damaged learning store").empty())
                throw;
            for (const char* suffix : { "-wal", "-shm", "-journal" })
                if (Velmora::Core::EntryKind(learner->StoreFile + suffix) != 0)
                    Velmora::Core::SetAsideAndReport(learner->StoreFile + suffix, "log of a damaged learning store");
            learner->Open();
        }
        state.Learner = std::move(learner);
        return state.Learner->Learner();
    } catch (const std::exception&) {
        // Any failure leaves the help chat without learning, until released.
        state.Learner.reset();
        return nullptr;
    }
}

void ReleaseHelpLearner()
{
    HelpLearningState& state = TheHelpLearning();
    state.Learner.reset();
    state.Attempted = false;
}

}
