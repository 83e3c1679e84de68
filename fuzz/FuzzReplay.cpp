// The fuzz targets without libFuzzer: "FuzzReplay TARGET [FILE or FOLDER]..." runs the
// named target over the empty input and over every file given or found below the folders
// given (in name order), as libFuzzer runs a corpus once. The ordinary build links every
// target into this one program, so that each builds and keeps its contract there too; a
// target's failing Check aborts with the input's name printed before it.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "FuzzReplayTargets.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> ReplayInputs(int AArgc, char** AArgv)
{
    std::vector<fs::path> inputs;
    for (int i = 2; i < AArgc; ++i) {
        const fs::path given(AArgv[i]);
        if (fs::is_directory(given)) {
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(given))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else {
            inputs.push_back(given);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

}

int main(int AArgc, char** AArgv)
{
    const VelmoraFuzz::TReplayTarget* target = nullptr;
    for (const VelmoraFuzz::TReplayTarget& t : VelmoraFuzz::ReplayTargets)
        if (AArgc >= 2 && std::strcmp(t.Name, AArgv[1]) == 0)
            target = &t;
    if (!target) {
        std::fprintf(stderr, "usage: FuzzReplay TARGET [FILE or FOLDER]...\ntargets:");
        for (const VelmoraFuzz::TReplayTarget& t : VelmoraFuzz::ReplayTargets)
            std::fprintf(stderr, " %s", t.Name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    const std::vector<fs::path> inputs = ReplayInputs(AArgc, AArgv);
    // The empty input first, as libFuzzer starts; each input in a block of its own size,
    // so that a sanitizer sees a read past its end.
    target->Run(nullptr, 0);
    for (const fs::path& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
            return 1;
        }
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "%s %s (%zu bytes)\n", target->Name, path.c_str(), bytes.size());
        std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size() ? bytes.size() : 1]);
        std::copy(bytes.begin(), bytes.end(), data.get());
        target->Run(data.get(), bytes.size());
    }
    std::fprintf(stderr, "%s: %zu inputs and the empty one\n", target->Name, inputs.size());
    return 0;
}
