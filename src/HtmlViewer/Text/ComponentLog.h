#pragma once

// Trace hook of the HTML engine. The engine reports diagnostics on the channel
// "MAILHTML"; a host that embeds the engine may install a sink and a predicate that
// says whether tracing is on. The program itself installs neither. Install both before
// the engine runs: they are read without locks.

#include <atomic>
#include <string>

namespace HtmlViewer {

using TComponentLogSink = void (*)(const std::string& AChannel, const std::string& AText);
using TComponentLogEnabledPredicate = bool (*)();

inline std::atomic<TComponentLogSink> ComponentLogSink { nullptr };
inline std::atomic<TComponentLogEnabledPredicate> ComponentLogEnabledPredicate { nullptr };

inline constexpr const char* MailHtmlLogChannel = "MAILHTML";

// False when either pointer is unset; otherwise the predicate's answer, and false
// when the predicate throws.
bool IsComponentLogEnabled();

// Passes both texts to the sink when logging is enabled. An exception thrown by the
// sink reaches the caller.
void WriteComponentLog(const std::string& AChannel, const std::string& AText);

}
