// The factory sound lists: what each part offers, in list order.
#pragma once

#include "Synth.h"
#include "Waves.h"

#include <vector>

namespace zm14factory
{

struct PaletteSound
{
    const char* name; // up to five characters: percussion names add the kit and pad
    PercRecipe recipe;
    bool drumBoard; // only the drum board's kits use it
};

struct KitPad
{
    const char* sound; // a palette name
    int semitones; // playback pitch against the sample
    double decay; // envelope decay against the sample's length (1 natural)
    int level; // kit entry level 0-127
};

struct KitDefinition
{
    const char* name;
    KitPad pads[12];
};

const std::vector<KickRecipe>& kickList();
const std::vector<SnareRecipe>& snareList();
const std::vector<HatRecipe>& hatList();
const std::vector<PaletteSound>& percussionPalette();
const std::vector<KitDefinition>& kitList();
const std::vector<WaveRecipe>& waveList();

} // namespace zm14factory
