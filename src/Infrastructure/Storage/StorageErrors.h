#pragma once

// Error kinds of the storage files: file-system and operating-system failures and an
// exhausted crypto library. Their messages never carry a secret.

#include "Core/Exceptions.h"

namespace Velmora::Infrastructure {

// A file could not be read, written, created or moved ("Die Anlagendatei existiert
// bereits: %s"). ErrorCode is the errno value, 0 when the failure has none.
class EInOutError : public Core::Exception {
public:
    EInOutError(const std::string& AMessage, int AErrorCode = 0)
        : Core::Exception(AMessage)
        , ErrorCode(AErrorCode)
    {
    }
    int ErrorCode;
};

// A folder that is needed does not exist and could not be created.
class EDirectoryNotFound : public EInOutError {
public:
    using EInOutError::EInOutError;
};

// A system service failed (random generator, Secret Service). The message is the
// system's own text.
class EOSError : public Core::Exception {
public:
    EOSError(const std::string& AMessage, int AErrorCode = 0)
        : Core::Exception(AMessage)
        , ErrorCode(AErrorCode)
    {
    }
    int ErrorCode;
};

class EOutOfMemory : public Core::Exception {
public:
    using Core::Exception::Exception;
};

}
