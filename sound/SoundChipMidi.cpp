/*
 * Applies incoming MIDI messages to channels, voices, drum kits and effect settings. handleMidi
 * sorts each message by status and passes notes, controllers and GS SysEx on; nothing is handled
 * until a firmware load has set the chip running. Controller values are stored before they are
 * acted on, and data entry depends on the parameter selected by earlier controllers. Effect
 * changes set the program to -1, the same mark a firmware load leaves.
 */
#include "SoundChip.h"

#include <algorithm>

namespace
{
// Data bytes are 7-bit; masking keeps a malformed message from indexing past the tables.
inline int dataByte(const uint8_t* data, int i)
{
    return data[i] & 0x7F;
}

void removeFromStack(SoundChip::Channel& ch, int note)
{
    int kept = 0;
    for (int i = 0; i < ch.noteStackSize; ++i)
        if (ch.noteStack[i] != note)
            ch.noteStack[kept++] = ch.noteStack[i];
    ch.noteStackSize = kept;
}
} // namespace

void SoundChip::handleMidi(const uint8_t* data, int size)
{
    if (!running || data == nullptr || size <= 0)
        return;
    if (data[0] == 0xF0)
    {
        gsSysEx(data, size);
        return;
    }
    const int kind = data[0] >> 4;
    const int c = data[0] & 0x0F;
    Channel& ch = channel[c];
    switch (kind)
    {
        case 0x9:
            if (size < 3)
                return;
            if (dataByte(data, 2) != 0)
            {
                const int note = dataByte(data, 1);
                const int velocity = dataByte(data, 2);
                if (ch.mono)
                {
                    // Removing the note first keeps it in the stack once, at the top. With 16
                    // notes held, a further one still sounds but is not remembered.
                    removeFromStack(ch, note);
                    if (ch.noteStackSize < 16)
                        ch.noteStack[ch.noteStackSize++] = static_cast<uint8_t>(note);
                    ch.monoNote = note;
                    ch.monoVelocity = velocity;
                }
                noteOn(c, note, velocity);
                return;
            }
            // A note-on with velocity 0 counts as a note-off.
            [[fallthrough]];
        case 0x8:
            if (size < 3)
                return;
            if (ch.mono)
                monoNoteOff(c, dataByte(data, 1));
            else
                noteOff(c, dataByte(data, 1));
            return;
        case 0xC:
            if (size >= 2)
                ch.program = dataByte(data, 1);
            return;
        case 0xE:
            if (size >= 3)
            {
                // The 14-bit value is centred on 8192: that gives 0, while 0 gives minus the full
                // bend range and 16383 falls just short of plus the range.
                const int v = dataByte(data, 1) + 128 * dataByte(data, 2);
                ch.pitchBend =
                    static_cast<float>(4 * v - 32768) * (1.0f / 32768.0f) * static_cast<float>(ch.bendRange);
            }
            return;
        case 0xB:
            if (size >= 3)
                controlChange(c, dataByte(data, 1), dataByte(data, 2));
            return;
        default: return;
    }
}

// Falls back to the newest key still held. With 60 and then 64 down, releasing 64 plays 60 again
// at the velocity of 64; releasing 60 instead changes nothing audible, as 64 is still the newest.
void SoundChip::monoNoteOff(int c, int note)
{
    Channel& ch = channel[c];
    removeFromStack(ch, note);
    if (ch.noteStackSize == 0)
    {
        noteOff(c, -1);
        ch.glidePitch = -1.0;
        return;
    }
    const int newest = ch.noteStack[ch.noteStackSize - 1];
    if (newest != ch.monoNote)
    {
        ch.monoNote = newest;
        noteOn(c, newest, ch.monoVelocity);
    }
}

void SoundChip::controlChange(int c, int controller, int value)
{
    Channel& ch = channel[c];
    // Stored before the switch because dataEntry and updateVoiceFilter read their controllers from
    // cc.
    ch.cc[controller] = static_cast<uint8_t>(value);
    switch (controller)
    {
        case 0: ch.bank = value; break;
        case 99:
            ch.paramMsb = value;
            ch.rpnSelected = 0;
            break;
        case 98:
            ch.paramLsb = value;
            ch.rpnSelected = 0;
            break;
        case 100:
        case 101: ch.rpnSelected = 1; break;
        case 6: dataEntry(c, value); break;
        case 64:
            if (value < 64)
                releaseSustained(c);
            break;
        case 80:
            if (c == 0)
            {
                // Choosing an effect by controller drops the single values set by SysEx, where -1
                // means not set.
                gsReverbLevel = gsReverbTime = gsReverbFeedback = -1;
                reverb.program = -1;
            }
            break;
        case 81:
            if (c == 0)
            {
                gsChorusLevel = gsChorusRate = gsChorusDepth = gsChorusDelay = gsChorusFeedback = -1;
                chorus.program = -1;
            }
            break;
        case 120:
        case 123: switchOffChannel(c); break;
        case 126:
            if (value <= 15)
                ch.mono = 1;
            break;
        case 127:
            if (value == 0)
            {
                ch.mono = 0;
                // Cleared so that a later return to mono does not fall back to keys from before.
                ch.noteStackSize = 0;
            }
            break;
        case 15:
        case 16:
        case 17:
        case 23:
            for (auto& v : voice)
                if (v.active && v.channel == c && v.zone != nullptr)
                    updateVoiceFilter(v, ch);
            break;
        default: break;
    }
}

void SoundChip::releaseSustained(int c)
{
    for (auto& v : voice)
    {
        if (!v.active || v.channel != c || !v.sustained)
            continue;
        v.sustained = 0;
        v.keyHeld = 0;
        // Makes enterStage scale the following stages by the release depth instead of the decay
        // depth.
        v.releasing = 1;
        for (int j = 0; j < 3; ++j)
            releaseEnvelope(v, j);
    }
}

void SoundChip::dataEntry(int c, int value)
{
    Channel& ch = channel[c];
    if (ch.rpnSelected)
    {
        // RPN 0 sets the bend range; pitchBend itself is worked out again at the next bend
        // message.
        if (ch.cc[101] == 0 && ch.cc[100] == 0)
            ch.bendRange = value;
        return;
    }
    if (c != 0)
        return;
    const int msb = ch.paramMsb;
    const int lsb = ch.paramLsb;
    if (msb == 55)
    {
        // The two groups of four are packed together: 0 to 3 stay, and 8 to 11 become 4 to 7.
        if (lsb >= 0 && lsb <= 3)
            eqParam[lsb] = value;
        else if (lsb >= 8 && lsb <= 11)
            eqParam[lsb - 4] = value;
        return;
    }
    if (msb >= 24 && msb <= 30 && lsb >= 1 && lsb <= 12)
        drumKitEdit(msb, lsb, value);
}

// The kit is the one selected by the bank of channel 3, whichever channel sent the edit. dataEntry
// has already limited lsb to 1 to 12, giving rows 0 to 11.
void SoundChip::drumKitEdit(int msb, int lsb, int value)
{
    const int kit = channel[3].bank;
    if (kit < 0 || kit >= numKits)
        return;
    uint8_t* e = drumKit[kit][lsb - 1];
    const auto byte = static_cast<uint8_t>(value);
    switch (msb)
    {
        case 24: e[5] = byte; break;
        // Byte 0 holds two settings, so each edit keeps the other's bits: 0x85 with value 0x10
        // becomes 0x90.
        case 25: e[0] = static_cast<uint8_t>((e[0] & 0x80) | (value & 0x7F)); break;
        case 26: e[1] = byte; break;
        case 27: e[0] = static_cast<uint8_t>((e[0] & 0x7F) | ((value & 1) << 7)); break;
        case 28: e[2] = byte; break;
        case 29: e[3] = byte; break;
        case 30: e[4] = byte; break;
        default: break;
    }
}

// Tries the reverb addresses first and the chorus addresses after them; an address in neither
// group changes nothing.
void SoundChip::gsSysEx(const uint8_t* data, int size)
{
    if (size < 10 || data[1] != 0x41 || data[3] != 0x42 || data[4] != 0x12 || data[5] != 0x40 ||
        data[6] != 0x01)
        return;
    const int v = data[8] & 0x7F;
    bool reverbChanged = true;
    switch (data[7])
    {
        case 0x30:
        case 0x31:
            channel[0].cc[80] = static_cast<uint8_t>(v);
            gsReverbLevel = gsReverbTime = gsReverbFeedback = -1;
            break;
        case 0x33: gsReverbLevel = v; break;
        case 0x34: gsReverbTime = v; break;
        case 0x35: gsReverbFeedback = std::min(v, 120); break;
        default: reverbChanged = false; break;
    }
    if (reverbChanged)
    {
        reverb.program = -1;
        return;
    }
    switch (data[7])
    {
        case 0x38:
            channel[0].cc[81] = static_cast<uint8_t>(v);
            gsChorusLevel = gsChorusRate = gsChorusDepth = gsChorusDelay = gsChorusFeedback = -1;
            break;
        case 0x3A: gsChorusLevel = v; break;
        case 0x3B: gsChorusFeedback = std::min(v, 120); break;
        case 0x3C: gsChorusDelay = v; break;
        // Scaled to the controller range and capped: 42 gives 126, and 43 or more gives 127.
        case 0x3D: gsChorusRate = std::min(3 * v, 127); break;
        case 0x3E: gsChorusDepth = std::min(4 * v, 127); break;
        default: return;
    }
    chorus.program = -1;
}

// The voice must have a zone, which controlChange checks before calling.
void SoundChip::updateVoiceFilter(Voice& v, const Channel& ch)
{
    const Zone& z = *v.zone;
    const int cc15 = ch.cc[15];
    const int cc16 = ch.cc[16];
    const int cc17 = ch.cc[17];
    v.cutoffControl = static_cast<float>(cc16) / 127.0f;
    v.filterEnvAmount = static_cast<float>(ch.cc[23]) / 128.0f;
    // Caps the resonance control by the cutoff control: 126 at cc16 = 127, down to 119 at cc16 =
    // 0.
    const int limit = 126 - ((127 - cc16) >> 4);
    const int k = std::min(cc17, limit);
    const int m = z.filterDamping;
    const float x = static_cast<float>(16 * m + 15) / 2048.0f;
    const int m2 = scaleValue(m, 127 - 2 * k);
    const float x2 = static_cast<float>(16 * m2 + 15) / 2048.0f;
    // Mixes 35 % of the zone's own damping with 65 % of the scaled one, and never goes below 0.02.
    v.damping = std::max(x - 0.65f * (x - x2), 0.02f);
    v.filterDrive = static_cast<float>(scaleValue(z.filterInput, 2 * cc15 - 128)) / 127.0f;
    v.stateLimit = 1.0f;
}
