#pragma once

// Shared set-up of GMime 3 for the MIME builders and readers.

#include <string>

typedef struct _GMimeObject GMimeObject;
typedef struct _GMimeMessage GMimeMessage;

namespace Velmora::Infrastructure {

// g_mime_init once per process; safe from any thread.
void EnsureGMimeInitialized();

// Writes a message in its wire form: CR LF line ends, every header as set.
std::string WriteMimeObject(GMimeMessage* AMessage);

}
