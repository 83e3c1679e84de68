// The fake Microsoft Graph of the infrastructure tests, for the windows' tests that answer
// through it; its server script lives beside those tests. Alone in its folder, so that the
// data folder it sees is not the one of other files of a batch.

#undef VELMORA_TEST_DATA_DIR
#define VELMORA_TEST_DATA_DIR VELMORA_INFRASTRUCTURE_TEST_DATA_DIR

#include "../../Infrastructure/Graph/FakeGraph.cpp"
