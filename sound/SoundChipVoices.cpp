/*
 * Turns note events on a channel into sounding voices and releases them again. noteOn resolves the
 * channel's program and bank to an instrument or drum-kit entry, fades out the voices the new note
 * replaces, then claims one voice for each zone matching the key and velocity. The shared voice
 * array links the two entry points: noteOn sets keyHeld, and noteOff clears it or marks the voice
 * sustained while the pedal is down. Voice stealing reads that same flag along with the start
 * stamps, so both must stay accurate.
 */
#include "SoundChip.h"

#include <algorithm>
#include <cmath>

namespace
{
// What a note plays: the instrument and, on the kit path, the kit entry's settings.
struct NoteSource
{
    const SoundChip::Instrument* instrument = nullptr;
    int velocity = 0;
    // -1 means no kit pan, leaving the channel pan alone in effect.
    int panOverride = -1;
    int reverbOffset = 0;
    int chorusOffset = 0;
    int kitTuning = 0;
    bool highDrum = false;
};

// Signed steps from -32 to 31, the range left after a signed byte is shifted right by two.
struct PanAttenuation
{
    int left;
    int right;
};

PanAttenuation panAttenuation(const SoundChip& chip, int pan)
{
    // The curve covers one half of the pan range, so the other half is mirrored and its sides
    // swapped: pan 100 looks up 27. The floor of 2 makes pans 0 to 2 sound alike, and likewise 125
    // to 127.
    const uint16_t d = chip.panCurve(std::max(pan < 64 ? pan : 127 - pan, 2));
    const int hi = static_cast<int8_t>(d >> 8) >> 2;
    const int lo = static_cast<int8_t>(d & 0xFF) >> 2;
    return pan < 64 ? PanAttenuation{ hi, lo } : PanAttenuation{ lo, hi };
}

bool selectSource(const SoundChip& chip, int c, int note, int velocity, NoteSource& src)
{
    const SoundChip::Channel& ch = chip.channel[c];
    // Banks 0-42 add 0, 43-85 add 128 and 86-127 add 256, so bank 43 with program 5 gives 133.
    const int e = ch.program + ((3 * ch.bank) & 0x180);
    src.velocity = velocity;
    if (c == 3 || e == 0)
    {
        // Kit entries count from note 1, so note 0 would index before the first one.
        if (note <= 0)
            return false;
        const int kit = std::clamp(ch.bank, 0, SoundChip::numKits - 1);
        const uint8_t* k = chip.drumKit[kit][(note - 1) % SoundChip::kitEntries];
        src.instrument = &chip.instrument[SoundChip::percussionBase + k[0]];
        // Fixed-point product of two 7-bit levels: 127 with 127 stays 127, and 100 with 64 gives
        // 51. The floor of 1 below keeps a quiet hit from reaching velocity 0.
        const int64_t scaled = ((256 * int64_t{ velocity } + 255) * (256 * int64_t{ k[1] } + 255)) >> 23;
        src.velocity = static_cast<int>(std::max<int64_t>(scaled, 1));
        src.panOverride = k[2];
        src.reverbOffset = (k[3] - 64) >> 1;
        src.chorusOffset = (k[4] - 64) >> 1;
        src.kitTuning = k[5] - 64;
        src.highDrum = k[0] >= 242;
    }
    else if (e >= 1 && e <= 156)
        src.instrument = &chip.instrument[e - 1];
    else if (e >= 157 && e <= 287)
        src.instrument = &chip.drumInstrument[e - 157];
    else
        return false;
    return src.instrument->zoneCount > 0;
}

bool zoneMatches(const SoundChip::Zone& z, int note, int velocity)
{
    // Lower bounds are exclusive, so zones split at 60 don't overlap: note 60 matches the one
    // ending there, 61 the next. A lower bound of 0 is the exception and admits 0 itself.
    return (note > z.keyLow || z.keyLow == 0) && note <= z.keyHigh &&
        (velocity > z.velocityLow || z.velocityLow == 0) && velocity <= z.velocityHigh;
}

int curveVelocity(const SoundChip& chip, int v, int curve)
{
    if (curve == 64)
        return v;
    // The curve scales v around 64 and adds a table offset; a setting of 96 turns 80 into 120
    // before the offset.
    return std::clamp(v * curve / 64 + 2 * (chip.curveTable[500 + (curve >> 3)] - 64), 1, 127);
}

float velocityCurve(const SoundChip& chip, int v, int scaling)
{
    return static_cast<float>(chip.curveTable[228 + std::clamp(v * scaling / 4, 0, 127)]) / 32768.0f;
}
} // namespace

int SoundChip::chooseVoice() const
{
    int oldestReleased = -1;
    int oldest = 0;
    for (int i = 0; i < numVoices; ++i)
    {
        const Voice& v = voice[i];
        if (!v.active)
            return i;
        // Sustained voices still have keyHeld set, so they count as held here, while fading ones
        // count as released.
        if (!v.keyHeld && (oldestReleased < 0 || v.startStamp < voice[oldestReleased].startStamp))
            oldestReleased = i;
        if (v.startStamp < voice[oldest].startStamp)
            oldest = i;
    }
    return oldestReleased >= 0 ? oldestReleased : oldest;
}

double SoundChip::tickSamples() const
{
    return sampleRate * static_cast<double>(0.0099f);
}

void SoundChip::noteOn(int c, int note, int velocity)
{
    NoteSource src;
    if (!selectSource(*this, c, note, velocity, src))
        return;
    const Instrument& inst = *src.instrument;
    Channel& ch = channel[c];
    const double fs = sampleRate;

    const double fine = static_cast<double>(static_cast<float>(ch.cc[14] - 64) * 0.375f);
    // The increment is 1.0 at pitch 61.955 when the output rate is 37500, and doubles every 12
    // semitones.
    const double increment = std::exp2((fine + note - 61.955) / 12.0) * 37500.0 / fs;

    const bool portamento = (ch.cc[65] & 0x40) != 0;
    // Read before glidePitch is overwritten, so the glide starts from the previous note. Negative
    // means no glide.
    double glideSource = portamento ? ch.glidePitch : -1.0;
    ch.glidePitch = increment;

    bool channelSounding = false;
    bool haveTakeover = false;
    Takeover takeover;
    const float fadeStep = static_cast<float>(37500.0 / fs) / 1024.0f;
    // Must finish before any voice is claimed below; otherwise the new note's own layered zones
    // would fade each other out.
    for (auto& v : voice)
    {
        if (!v.active || v.channel != c)
            continue;
        channelSounding = true;
        if (v.fading)
            continue;
        if (!ch.mono)
        {
            if (v.note != note || inst.overlapSameNote)
                continue;
        }
        else if (portamento && inst.legatoGlide && !haveTakeover && v.keyHeld && !v.envelope[0].finished)
        {
            haveTakeover = true;
            // Starts from the pitch the old voice has actually reached, including an unfinished
            // glide.
            glideSource = std::exp2(v.glideOffset / 12.0) * v.increment;
            takeover.level = v.envelope[0].level;
            takeover.stage = v.envelope[0].stage;
        }
        v.keyHeld = 0;
        v.fading = 1;
        v.fadeStep = fadeStep;
    }

    const bool accent = ch.cc[22] != 0;
    const int v = curveVelocity(*this, src.velocity, ch.cc[25]);

    // Jump straight to the target when nothing is sounding; otherwise the gain continues from its
    // current smoothed value.
    if (!channelSounding || ch.smoothedGain < 0.0f)
        ch.smoothedGain = channelGainTarget(ch);

    const PanAttenuation channelPan = panAttenuation(*this, ch.cc[10]);
    PanAttenuation pan = channelPan;
    if (src.panOverride >= 0)
    {
        const PanAttenuation kitPan = panAttenuation(*this, src.panOverride);
        pan.left = std::clamp(pan.left + kitPan.left, -32, 31);
        pan.right = std::clamp(pan.right + kitPan.right, -32, 31);
    }
    const double tick = tickSamples();

    for (int zi = 0; zi < inst.zoneCount; ++zi)
    {
        const Zone& z = inst.zone[zi];
        // Zones are picked by the played velocity, not the kit-scaled or curved one.
        if (!zoneMatches(z, note, velocity))
            continue;
        const int index = chooseVoice();
        Voice& nv = voice[index];

        const int16_t* data = nullptr;
        uint64_t base = 0;
        uint64_t length = 0;
        if (!z.generated)
        {
            const std::vector<int16_t>* memory = nullptr;
            if (z.start < 0x40000)
                memory = &sampleMemory;
            else if (z.start >= 0x800000 && z.start <= 0x9FFFFF)
                memory = &sampleRom[0], base = 0x800000;
            else if (z.start >= 0xC00000 && z.start <= 0xDFFFFF)
                memory = &sampleRom[1], base = 0xC00000;
            // An address outside the three ranges, or an empty memory, drops only this zone.
            if (memory == nullptr || memory->empty())
            {
                nv.active = 0;
                continue;
            }
            data = memory->data();
            length = memory->size();
        }
        // Raw pointer into the vector, so that memory must not be reallocated while the voice is
        // active.
        nv.sampleData = data;
        nv.sampleBase = base;
        nv.sampleLength = length;

        nv.generated = z.generated;
        nv.generatorState = z.generatorState;
        nv.generatorStep = z.generatorStep;
        nv.channel = c;
        nv.active = 1;
        nv.keyHeld = 1;
        nv.fading = 0;
        nv.sustained = 0;
        nv.note = note;
        nv.startStamp = ++voiceCounter;

        nv.alternating = nv.backwards = z.alternating;
        nv.loopStart = z.loopStart;
        nv.zoneEnd = z.end;
        nv.mode = z.mode;
        // A loop start equal to the end, or before the zone start, leaves looping off.
        nv.looping = !z.alternating && z.start <= z.loopStart && z.loopStart < z.end;
        nv.position = z.start;

        if (z.fixedPitch)
        {
            nv.increment = std::exp2(src.kitTuning / 12.0) * 37500.0 / fs;
            nv.zonePitch = z.fixedRate;
            nv.glideOffset = 0.0;
        }
        else
        {
            nv.increment = increment;
            nv.zonePitch = std::exp2(static_cast<double>(z.tune) / 12.0);
            // Distance in semitones from the new pitch back to the source: a source at half the
            // increment gives -12.
            nv.glideOffset = glideSource > 0.0 ? 12.0 * std::log2(glideSource / increment) : 0.0;
        }
        nv.glideRate = curveTable[372 + ch.cc[5]] / 256.0 / tick;

        float g = 1.0f;
        if (accent)
            g = 0.875f;
        else if (z.velocityLevelOn)
            g = velocityCurve(*this, v, z.velocityToLevel);
        nv.velocityGain = g * z.level;

        nv.gainLeft = levelGain(pan.left, z.levelLeft);
        nv.gainRight = levelGain(pan.right, z.levelRight);

        nv.reverbLevel = z.reverbLevel;
        nv.chorusLevel = z.chorusLevel;
        nv.reverbOffset = src.reverbOffset;
        nv.chorusOffset = src.chorusOffset;

        nv.accent = accent;
        nv.zone = &z;
        nv.releasing = 0;
        nv.fadeLevel = 1.0f;
        nv.fadeStep = 0.0f;

        // Controller value 64 gives -1 here but exactly 0 for levelDepth. Kit instruments numbered
        // 242 and up ignore these four controllers.
        nv.attackDepth = src.highDrum ? 0 : 127 - 2 * ch.cc[18];
        nv.decayDepth = src.highDrum ? 0 : 127 - 2 * ch.cc[19];
        nv.levelDepth = src.highDrum ? 0 : 2 * ch.cc[20] - 128;
        nv.releaseDepth = src.highDrum ? 0 : 127 - 2 * ch.cc[21];

        startEnvelopes(nv, haveTakeover ? &takeover : nullptr);

        const float o = z.velocityCutoffOn ? velocityCurve(*this, v, z.velocityToCutoff) : 1.0f;
        // Controller 24 sets how far velocity counts: at 0 the factor is 1, and at 64 with o = 0.5
        // it is 0.75.
        nv.velocityCutoffFactor = 1.0f - static_cast<float>(ch.cc[24]) / 128.0f * (1.0f - o);
        updateVoiceFilter(nv, ch);
        // The slot may have been stolen mid-note, so its old filter history is cleared.
        std::fill(std::begin(nv.filterState), std::end(nv.filterState), 0.0f);
        voiceCache[index] = VoiceCache();
    }
}

// A negative note addresses every voice on the channel.
void SoundChip::noteOff(int c, int note)
{
    const bool pedal = channel[c].cc[64] >= 64;
    for (auto& v : voice)
    {
        if (!v.active || v.channel != c || (note >= 0 && v.note != note) || !v.keyHeld || v.sustained)
            continue;
        if (pedal)
        {
            // keyHeld stays set, and further note-offs skip the voice while sustained is set.
            v.sustained = 1;
            continue;
        }
        v.keyHeld = 0;
        v.releasing = 1;
        for (int j = 0; j < 3; ++j)
            releaseEnvelope(v, j);
    }
}
