// The whole sound chip at full load for 60 seconds of 44,100 Hz output.

#include <cstdio>

#include "FullLoad.h"

int main()
{
    constexpr double kSeconds = 60.0;
    const fullload::Run run = fullload::renderFullLoad(kSeconds);
    std::printf("# %d blocks, %.3f s, %d voices still sounding, checksum %.6f\n", run.blocks, run.elapsed,
                run.sounding, run.checksum);
    std::printf("RESULT render_realtime_factor=%.1f\n", kSeconds / run.elapsed);
    return run.sounding == SoundChip::numVoices ? 0 : 1;
}
