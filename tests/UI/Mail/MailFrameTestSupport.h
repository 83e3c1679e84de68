#pragma once

// Helpers of the mail frame's tests: running the event loop until workers report back,
// and environment variables set for a suite and put back afterwards.

#include "../../include/QtTestWait.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace Velmora::UI::MailTesting {

// Runs the event loop until APredicate holds; bounded so that a lost result fails the
// test instead of hanging it.
template <typename TPredicate>
bool ProcessUntil(TPredicate APredicate)
{
    return Velmora::TestWait::ProcessEventsUntil("a worker's result", APredicate);
}

// Sets variables (an empty optional removes one) and restores what they were.
class TEnvironment {
public:
    void Set(const std::string& AName, const std::optional<std::string>& AValue)
    {
        if (FSaved.find(AName) == FSaved.end()) {
            const char* old = std::getenv(AName.c_str());
            FSaved[AName] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (AValue)
            ::setenv(AName.c_str(), AValue->c_str(), 1);
        else
            ::unsetenv(AName.c_str());
    }
    void Restore()
    {
        for (auto& [name, value] : FSaved)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        FSaved.clear();
    }

private:
    std::map<std::string, std::optional<std::string>> FSaved;
};

}
