#pragma once

// Where every control sits on the 1448 x 891 faceplate, in panel units. The editor
// builds its controls from these rows and the panel-image generator prints the
// faceplate's legends, scales and bezels from the same rows, so the printed panel and
// the live controls cannot drift apart. Plain C++ so that the generator needs no editor.

#include <array>
#include <cstdint>

namespace zentom14::panel
{

inline constexpr int panelWidth = 1448;
inline constexpr int panelHeight = 891;

// One built-in knob: the firmware pot it stands for (section and field kind of the
// firmware's knob table), its centre, nominal diameter and knob strip.
struct KnobRow
{
    uint8_t section;
    uint8_t kind;
    uint8_t zero0;
    uint8_t zero1;
    int32_t x;
    int32_t y;
    int32_t size;
    int32_t image;
};

// Field kinds of the firmware's knob table that the panel carries.
enum FieldKind : uint8_t
{
    kindSound = 1,
    kindInstrument = 2, // Wave for the Bass, Perc Set for the Perc part
    kindLevel = 7,
    kindTune = 8,
    kindTone = 11, // Cutoff for the Bass
    kindResonance = 12,
    kindAttack = 13,
    kindDecay = 14,
    kindSustain = 15,
    kindEnvMod = 18,
    kindGlide = 27,
    kindAccent = 29,
    kindMasterVolume = 254,
    kindOverblast = 255,
};

inline constexpr std::array<KnobRow, 35> knobTable = { {
    { 0, kindInstrument, 0, 0, 245, 144, 53, 1 },  { 0, kindTune, 0, 0, 338, 144, 55, 1 },
    { 0, kindAttack, 0, 0, 245, 239, 53, 1 },      { 0, kindDecay, 0, 0, 338, 238, 55, 1 },
    { 0, kindLevel, 0, 0, 245, 332, 53, 1 },       { 0, kindSound, 0, 0, 245, 427, 53, 2 },
    { 1, kindInstrument, 0, 0, 446, 144, 53, 1 },  { 1, kindTune, 0, 0, 538, 144, 53, 1 },
    { 1, kindTone, 0, 0, 446, 239, 53, 1 },        { 1, kindDecay, 0, 0, 538, 239, 53, 1 },
    { 1, kindLevel, 0, 0, 445, 332, 54, 1 },       { 1, kindSound, 0, 0, 445, 428, 54, 2 },
    { 2, kindInstrument, 0, 0, 644, 144, 53, 1 },  { 2, kindTune, 0, 0, 731, 144, 53, 1 },
    { 2, kindDecay, 0, 0, 643, 239, 53, 1 },       { 2, kindLevel, 0, 0, 644, 332, 53, 1 },
    { 2, kindSound, 0, 0, 643, 428, 53, 2 },       { 3, kindInstrument, 0, 0, 833, 144, 53, 1 },
    { 3, kindTone, 0, 0, 920, 144, 54, 1 },        { 3, kindDecay, 0, 0, 833, 239, 53, 1 },
    { 3, kindLevel, 0, 0, 833, 332, 53, 1 },       { 3, kindSound, 0, 0, 833, 427, 53, 2 },
    { 4, kindInstrument, 0, 0, 1019, 143, 51, 1 }, { 4, kindAttack, 0, 0, 1095, 144, 51, 1 },
    { 4, kindDecay, 0, 0, 1170, 144, 51, 1 },      { 4, kindSustain, 0, 0, 1242, 144, 50, 1 },
    { 4, kindAccent, 0, 0, 1019, 239, 50, 1 },     { 4, kindGlide, 0, 0, 1094, 239, 50, 1 },
    { 4, kindResonance, 0, 0, 1170, 240, 51, 1 },  { 4, kindEnvMod, 0, 0, 1242, 239, 49, 1 },
    { 4, kindLevel, 0, 0, 1019, 332, 50, 1 },      { 4, kindTone, 0, 0, 1170, 334, 50, 3 },
    { 4, kindSound, 0, 0, 1019, 428, 51, 2 },      { 0, kindMasterVolume, 0, 0, 1359, 145, 55, 4 },
    { 0, kindOverblast, 0, 0, 1233, 549, 55, 1 },
} };

// The name of a field kind as the panel prints it under its knob: "Wave" for the
// Bass and "Perc Set" for the Perc part where other parts have "Instrument", and
// "Cutoff" for the Bass where others have "Tone". Null for a kind the panel lacks.
constexpr const char* fieldName(int section, int kind)
{
    switch (kind)
    {
        case kindSound: return "Sound";
        case kindInstrument: return section == 4 ? "Wave" : (section == 3 ? "Perc Set" : "Instrument");
        case kindLevel: return "Level";
        case kindTune: return "Tune";
        case kindTone: return section == 4 ? "Cutoff" : "Tone";
        case kindResonance: return "Resonance";
        case kindAttack: return "Attack";
        case kindDecay: return "Decay";
        case kindSustain: return "Sustain";
        case kindEnvMod: return "EnvMod";
        case kindGlide: return "Glide";
        case kindAccent: return "Accent";
        case kindMasterVolume: return "Master Volume";
        case kindOverblast: return "Overblast";
        default: return nullptr;
    }
}

// The Loop Fade knob has no firmware pot; its knob id follows the 35 pots.
inline constexpr int loopFadeId = 35;
inline constexpr KnobRow loopFadeKnob{ 0, 0, 0, 0, 1231, 651, 55, 1 };

// A knob strip frame is drawn this much larger than the knob's nominal size, so
// that the shadow around the body has room.
inline constexpr int knobFrameMargin = 15;

// The horizontal span of a section and its name.
struct PanelSection
{
    int32_t part;
    int32_t x0;
    int32_t x1;
    int32_t zero;
    const char* name;
};

inline constexpr std::array<PanelSection, 5> sectionTable = { {
    { 0, 197, 389, 0, "KICK" },
    { 1, 399, 588, 0, "SNARE" },
    { 2, 598, 776, 0, "HIHAT" },
    { 3, 786, 967, 0, "PERC SET" },
    { 4, 976, 1284, 0, "BASS - LEAD" },
} };

// The section bars: the printed section legends and the Enhanced layout's title bars.
inline constexpr int sectionBarY = 76;
inline constexpr int sectionBarHeight = 24;
inline constexpr int sectionBarInset = 4;

// One button: its panel key, top-left corner and size, the internal-RAM address of
// its light's latch byte (-1 without a light) and bit, and whether it uses the
// vertical button images.
struct ButtonRow
{
    int32_t key;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t lightByte;
    int32_t lightBit;
    uint8_t vertical;
    uint8_t zero[3];
};
static_assert(sizeof(ButtonRow) == 32);

inline constexpr std::array<ButtonRow, 25> buttonTable = { {
    { 7, 308, 389, 59, 31, 25, 5, 0, {} }, // MUTE Kick
    { 6, 508, 389, 60, 30, 25, 4, 0, {} }, // MUTE Snare
    { 5, 701, 388, 58, 31, 25, 3, 0, {} }, // MUTE HiHat
    { 4, 891, 389, 58, 30, 25, 2, 0, {} }, // MUTE Perc
    { 3, 1070, 388, 56, 31, 25, 1, 0, {} }, // MUTE Bass
    { 15, 307, 432, 61, 31, 25, 6, 0, {} }, // SELECT Kick
    { 14, 508, 431, 60, 32, 25, 7, 0, {} }, // SELECT Snare
    { 13, 700, 431, 59, 32, 26, 0, 0, {} }, // SELECT HiHat
    { 12, 890, 431, 60, 31, 26, 1, 0, {} }, // SELECT Perc
    { 11, 1069, 430, 58, 32, 26, 2, 0, {} }, // SELECT Bass
    { 0, 1214, 318, 58, 34, 25, 0, 0, {} }, // VCA-GATE
    { 8, 1222, 435, 48, 32, 26, 3, 0, {} }, // WRITE
    { 17, 203, 539, 35, 55, 26, 4, 1, {} }, // RECORD
    { 16, 263, 539, 34, 55, 26, 5, 1, {} }, // PLAY
    { 23, 323, 539, 34, 55, 26, 7, 1, {} }, // STOP
    { 21, 720, 526, 53, 32, 26, 6, 0, {} }, // EDIT
    { 20, 792, 526, 55, 32, -1, 0, 0, {} }, // EXIT
    { 29, 719, 575, 54, 31, -1, 0, 0, {} }, // PAGE back
    { 28, 791, 575, 56, 31, -1, 0, 0, {} }, // PAGE forward
    { 27, 228, 654, 35, 53, -1, 0, 1, {} }, // SONG/PATTERN back
    { 25, 296, 654, 34, 53, -1, 0, 1, {} }, // SONG/PATTERN forward
    { 24, 425, 654, 36, 53, -1, 0, 1, {} }, // F1
    { 31, 496, 654, 35, 53, -1, 0, 1, {} }, // F2
    { 30, 564, 654, 37, 53, -1, 0, 1, {} }, // F3
    { 26, 1066, 656, 53, 31, -1, 0, 0, {} }, // TAP/SHIFT
} };

// The sixteen pattern pads, generated rather than tabled: pad n (1-16) at x padX[n-1].
inline constexpr std::array<int32_t, 16> padX = { 193, 259, 326, 394, 461,  530,  598,  666,
                                                  755, 822, 891, 959, 1028, 1095, 1164, 1233 };
inline constexpr int padY = 725;
inline constexpr int padWidth = 35;
inline constexpr int padHeight = 55;

constexpr ButtonRow padRow(int pad)
{
    const int i = pad - 1;
    const bool low = i < 8;
    return ButtonRow{ low ? 55 - i : 71 - i,
                      padX[static_cast<size_t>(i)],
                      padY,
                      padWidth,
                      padHeight,
                      low ? 27 : 28,
                      low ? i : 15 - i,
                      1,
                      {} };
}

// The data wheel: its strip frame's centre and size.
inline constexpr int wheelX = 972;
inline constexpr int wheelY = 592;
inline constexpr int wheelSize = 160;

// The display window.
inline constexpr int displayX = 379;
inline constexpr int displayY = 516;
inline constexpr int displayWidth = 284;
inline constexpr int displayHeight = 103;

// The level-meter box.
inline constexpr int meterX = 1323;
inline constexpr int meterY = 212;
inline constexpr int meterWidth = 80;
inline constexpr int meterHeight = 124;

// The round lights on the top row: MIDI IN, OUT and THRU, and the footswitch.
inline constexpr int lightY = 40;
inline constexpr int midiInLightX = 308;
inline constexpr int midiOutLightX = 391;
inline constexpr int midiThruLightX = 474;
inline constexpr int footswitchLightX = 620;
inline constexpr int lightRadius = 5;

}
