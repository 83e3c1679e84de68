#pragma once

// Hands links and files to the desktop: links to the default browser or mail program,
// files to the program associated with their type, both through "xdg-open" started
// with an argument vector (no shell is involved).

#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

// Whether a file that may run code (an executable, a script, a desktop launcher) may
// be handed to the desktop. Received attachments are opened with fepRefuse; a caller
// that has asked the user passes fepAllowAfterConfirmation.
enum TFileExecutionPolicy : int32_t {
    fepRefuse,
    fepAllowAfterConfirmation,
};

// True when the trimmed text starts with "https://", "http://" or "mailto:" (ignoring
// case), holds no character below U+0020 and is longer than its scheme prefix.
bool IsOpenableLink(std::string_view AText);

// Opens the trimmed link; raises EArgumentException "Es werden nur HTTP-, HTTPS- und
// E-Mail-Links unterstützt." for other texts and EInvalidOperation "Der Standardbrowser
// konnte nicht gestartet werden (%d)." when the launcher fails.
void OpenExternalLink(std::string_view AText);

// Opens the file (expanded to a full path). Raises EInvalidOperation "Die Datei wurde
// nicht gefunden: %s", EArgumentException "Der Dateiname ist ungültig." (CR or LF in the
// path), EInvalidOperation "Die Datei kann Programmcode enthalten und wird nicht
// geöffnet: %s" for executable content under fepRefuse, and "Die Datei konnte nicht
// geöffnet werden (%d)." when the launcher fails.
void OpenFileWithShell(std::string_view AFileName, TFileExecutionPolicy APolicy = fepRefuse);

// True for files that may run code when opened: any execute bit, an ELF or "#!"
// start, or an extension of programs, scripts, installers and desktop launchers.
bool IsPotentiallyExecutableFile(const std::string& AFullPath);

}
