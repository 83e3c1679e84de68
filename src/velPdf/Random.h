#pragma once

#include "velPdf/Objects.h"

namespace velPdf {

// ACount bytes from the system's generator (OpenSSL RAND_bytes); a failure raises the base
// exception "Zufallszahlen: BCryptGenRandom fehlgeschlagen.".
TBytes PdfRandomBytes(int ACount);

}
