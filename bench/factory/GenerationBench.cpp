// Time to synthesise and lay out the whole factory sound data (what the build's
// generator step costs, without writing the files).

#include "Factory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

int main()
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run)
    {
        auto start = std::chrono::steady_clock::now();
        zm14factory::FactoryImages images = zm14factory::buildFactoryImages();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
    }
    std::printf("RESULT generation_seconds=%.3f\n", best);
    return 0;
}
