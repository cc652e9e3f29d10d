// The MIDI messages the tools that play the factory sounds send to the chip.
#pragma once

#include <cstdint>
#include <vector>

namespace zm14factory
{

inline std::vector<uint8_t> controlChange(int channel, int controller, int value)
{
    return { static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(controller),
             static_cast<uint8_t>(value) };
}
inline std::vector<uint8_t> noteOn(int channel, int note, int velocity)
{
    return { static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(note),
             static_cast<uint8_t>(velocity) };
}
inline std::vector<uint8_t> noteOff(int channel, int note)
{
    return { static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(note), 0 };
}

} // namespace zm14factory
