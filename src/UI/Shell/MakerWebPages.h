#pragma once

// The maker's web pages the File view's product page opens: the privacy policy, the
// imprint and the product page. They are values of the build (VELMORA_PRIVACY_URL,
// VELMORA_IMPRINT_URL, VELMORA_PRODUCT_URL); an empty one leaves its button disabled.

#include <string>

namespace Velmora::UI {

struct TVelMakerWebPages {
    std::string Privacy;
    std::string Imprint;
    std::string Product;
};

// The addresses this build was configured with.
TVelMakerWebPages BuiltMakerWebPages();

}
