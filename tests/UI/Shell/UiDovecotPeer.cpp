// The IMAP tests' Dovecot peer, built into the view tests with its configuration read
// from the protocol tests' folder.

#undef VELMORA_TEST_DATA_DIR
#define VELMORA_TEST_DATA_DIR VELMORA_TEST_PATH(VELMORA_INFRASTRUCTURE_TEST_DATA_DIR)
#include "../../Infrastructure/Imap/DovecotPeer.cpp"
