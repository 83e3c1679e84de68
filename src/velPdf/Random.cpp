#include "velPdf/Random.h"

#include <openssl/rand.h>

namespace velPdf {

TBytes PdfRandomBytes(int ACount)
{
    TBytes out(ACount > 0 ? ACount : 0);
    if (ACount > 0 && RAND_bytes(out.data(), ACount) != 1)
        throw Velmora::Core::Exception("Zufallszahlen: BCryptGenRandom fehlgeschlagen.");
    return out;
}

}
