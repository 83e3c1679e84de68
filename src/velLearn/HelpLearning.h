#pragma once

// The help chat's learner: one process-wide TvlLearner over the encrypted store
// "Learning/Velmora.learn" in the data root, model "hilfe", in the local mode. Its key
// is 256 random bits created once and kept in the credential vault; without a vault, or
// with one that refuses, the help chat runs without learning. The program hands the data
// root and the vault over through the seam below. Main thread only.

#include "velLearn/LearnTypes.h"

#include <memory>
#include <string>

namespace velLearn {

// The two operations of the program's credential vault the help learner needs.
class IvlHelpKeyVault {
public:
    virtual ~IvlHelpKeyVault() = default;
    virtual bool TryGetSecret(const std::string& AKey, std::string& ASecret) = 0;
    virtual void StoreSecret(const std::string& AKey, const std::string& ASecret) = 0;
};

struct TvlHelpLearningSeam {
    std::string DataRoot;
    std::shared_ptr<IvlHelpKeyVault> Vault;
};

// The vault entry under which the help store's key is kept.
inline constexpr const char* HelpStoreKeyEntry = "Velmora/Learning/HelpStoreKey";

void SetHelpLearningSeam(TvlHelpLearningSeam ASeam);

// The help learner, or null when it cannot be had. The first call sets it up; a failed
// set-up is not retried until ReleaseHelpLearner.
IvlLearnerRef HelpLearner();
// Frees the help learner (closing it) and forgets the attempt.
void ReleaseHelpLearner();

// SHA-256 (64 lower-case hex digits) over a fixed label and GUID, the data root, the
// host name and the user name: written with every example, never used as a key.
std::string HelpInstallationId(const std::string& ADataRoot);

}
