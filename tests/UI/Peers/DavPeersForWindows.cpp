// The DAV servers of the infrastructure tests (Radicale and Xandikos), for the windows'
// tests that save through them.

#undef VELMORA_TEST_DATA_DIR
#define VELMORA_TEST_DATA_DIR VELMORA_INFRASTRUCTURE_TEST_DATA_DIR

#include "../../Infrastructure/Dav/DavPeers.cpp"
