#pragma once

// The exception kinds every component raises. All derive from Exception, which carries
// the user-readable message; callers catch Exception where any refusal is handled alike
// and a specific kind where the reaction differs.

#include <stdexcept>
#include <string>

namespace Velmora::Core {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message)
        : std::runtime_error(message)
    {
    }

    std::string Message() const { return what(); }
};

// An argument has a value the operation cannot accept.
class EArgumentException : public Exception {
public:
    using Exception::Exception;
};

// A required argument is missing (empty or null).
class EArgumentNilException : public EArgumentException {
public:
    using EArgumentException::EArgumentException;
};

// An argument lies outside the range the operation accepts.
class EArgumentOutOfRangeException : public EArgumentException {
public:
    using EArgumentException::EArgumentException;
};

// The operation is not possible in the current state.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// A text cannot be read as what it must hold (a GUID, a number, a date).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// The operation is not supported by this implementation or peer.
class ENotSupportedException : public Exception {
public:
    using Exception::Exception;
};

// A file the operation needs does not exist or cannot be opened.
class EFileNotFoundException : public Exception {
public:
    using Exception::Exception;
};

// Work was cancelled on request. Not an error: callers stop quietly.
class EAbort : public Exception {
public:
    EAbort()
        : Exception("Operation aborted")
    {
    }
    using Exception::Exception;
};

// Formats a message with "%s" placeholders filled in order, the way the messages of
// this program are written ("Invalid GUID: %s"). "%%" stands for one "%". Missing
// arguments leave the placeholder empty; surplus arguments are ignored.
std::string FormatMessage(std::string_view format, std::initializer_list<std::string_view> arguments);

}
