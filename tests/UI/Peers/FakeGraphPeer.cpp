// The fake Microsoft Graph of the infrastructure tests, for the windows' tests that answer
// through it; its server script lives beside those tests. Every file of this folder sees
// the infrastructure tests' data folder (a batch holds the files of one folder only).

#undef VELMORA_TEST_DATA_DIR
#define VELMORA_TEST_DATA_DIR VELMORA_INFRASTRUCTURE_TEST_DATA_DIR

#include "../../Infrastructure/Graph/FakeGraph.cpp"
