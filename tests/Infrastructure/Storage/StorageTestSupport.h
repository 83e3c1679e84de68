/*
 * The folder and environment helpers undo in their destructors what their constructors did, so a
 * test that stops halfway leaves nothing behind for the next one. The vault keeps its secrets in
 * memory, counts reads and stores, and throws EOSError on request, which lets a test follow the
 * error paths of code that uses an ICredentialVault.
 */
#pragma once

// Shared pieces of the storage tests: a private temporary folder per test, scoped
// environment variables and an in-memory vault that can be told to fail.

#include "Application/Contracts.h"
#include "Infrastructure/Storage/StorageErrors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>

namespace Velmora::Infrastructure::StorageTesting {

namespace fs = std::filesystem;

// A fresh folder below the temporary directory, removed again with the object.
class TStorageTempFolder {
public:
    TStorageTempFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test programs that run side by side apart. A second object in the
        // same test would get the same name and empty the first one's folder.
        std::string name = "velmora-storage-" + std::to_string(::getpid()) + "-"
            + (info ? std::string(info->test_suite_name()) + "-" + info->name() : std::string("suite"));
        // Names of parameterised tests contain slashes, which would otherwise turn into nested
        // folders.
        for (char& c : name)
            if (c == '/')
                c = '_';
        FPath = fs::temp_directory_path() / name;
        fs::remove_all(FPath);
        fs::create_directories(FPath);
        fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::replace);
    }
    ~TStorageTempFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code error;
        fs::remove_all(FPath, error);
    }
    const fs::path& Path() const { return FPath; }
    std::string operator/(const std::string& AName) const { return (FPath / AName).string(); }

private:
    fs::path FPath;
};

// Sets (or with std::nullopt unsets) an environment variable for the object's life.
class TScopedEnv {
public:
    TScopedEnv(const char* AName, std::optional<std::string> AValue)
        : FName(AName)
    {
        // The value is copied before setenv runs, since that call may invalidate the pointer. An
        // empty FOld means the variable was not set, which differs from being set to an empty
        // text.
        if (const char* old = std::getenv(AName))
            FOld = old;
        if (AValue)
            ::setenv(AName, AValue->c_str(), 1);
        else
            ::unsetenv(AName);
    }
    ~TScopedEnv()
    {
        if (FOld)
            ::setenv(FName.c_str(), FOld->c_str(), 1);
        else
            ::unsetenv(FName.c_str());
    }

private:
    std::string FName;
    std::optional<std::string> FOld;
};

// Secrets in a map. FailReads / FailStores / FailDeletes make the next matching calls
// raise as a vault that cannot answer does.
class TMapVault : public Application::ICredentialVault {
public:
    bool TryGetSecret(const std::string& AKey, std::string& ASecret) override
    {
        std::lock_guard guard(Lock);
        // Counted before the failure test, so refused reads count too; StoreSecret does the same.
        ++ReadCount;
        if (FailReads)
            throw EOSError("vault locked");
        auto found = Secrets.find(AKey);
        if (found == Secrets.end()) {
            // A missing key clears ASecret and returns false, while a failing vault throws and
            // leaves ASecret as it was.
            ASecret.clear();
            return false;
        }
        ASecret = found->second;
        return true;
    }
    void StoreSecret(const std::string& AKey, const std::string& ASecret) override
    {
        std::lock_guard guard(Lock);
        ++StoreCount;
        if (FailStores && FailStores(AKey))
            throw EOSError("vault refuses to store");
        Secrets[AKey] = ASecret;
    }
    void DeleteSecret(const std::string& AKey) override
    {
        std::lock_guard guard(Lock);
        if (FailDeletes && FailDeletes(AKey))
            throw EOSError("vault refuses to delete");
        Secrets.erase(AKey);
    }

    // Recursive, because FailStores and FailDeletes are called with the lock held and may use the
    // vault themselves.
    std::recursive_mutex Lock;
    std::map<std::string, std::string> Secrets;
    bool FailReads = false;
    std::function<bool(const std::string&)> FailStores;
    std::function<bool(const std::string&)> FailDeletes;
    int ReadCount = 0;
    int StoreCount = 0;
};

inline void WriteFile(const std::string& APath, const std::string& AContent)
{
    fs::create_directories(fs::path(APath).parent_path());
    std::ofstream out(APath, std::ios::binary | std::ios::trunc);
    out << AContent;
}

inline std::string ReadFile(const std::string& APath)
{
    // A missing file reads as an empty string, so a test that cares must check existence
    // separately.
    std::ifstream in(APath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}
