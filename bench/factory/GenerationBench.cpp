// Time to synthesise and lay out the whole factory sound data (what the build's
// generator step costs, without writing the files).

#include "Factory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

int main()
{
    double best = 1e9;
    size_t bytes = 0;
    for (int run = 0; run < 3; ++run)
    {
        auto start = std::chrono::steady_clock::now();
        zm14factory::FactoryImages images = zm14factory::buildFactoryImages();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
        bytes = images.firmware.size() + images.sampleRom[0].size() + images.sampleRom[1].size() +
            images.drumBoard.size() + images.synthBoard.size();
    }
    std::printf("RESULT generation_seconds=%.3f\n", best);
    std::printf("RESULT generated_bytes=%zu\n", bytes);
    return 0;
}
