#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The embedded ROM images are stored enciphered: each 32-byte block n is XORed
// with the SHA-256 digest of the 256-bit key followed by n as a 64-bit
// little-endian number. The lookups by resource name are in RomResources.h.

using RomKey = std::array<uint8_t, 32>;

// XORs size bytes with the keystream of key; enciphers and deciphers alike.
// output may be input.
void applyRomKeystream(const uint8_t* input, size_t size, const RomKey& key, uint8_t* output);

// A deciphered copy of an embedded image of size bytes.
std::vector<uint8_t> loadRomImage(const void* data, size_t size);

// The deciphered expansion image of the given kind (1 the drum board, 2 the synth
// board), recognised by the tag at its end; empty when none carries that kind.
// Deciphers anew at every call.
std::vector<uint8_t> loadExpansionImage(int kind);
bool isExpansionAvailable(int kind);

// The deciphered built-in firmware image; empty when the resource is missing.
std::vector<uint8_t> loadBuiltInFirmwareImage();

// The deciphered built-in image supplied under the given file name ("kd-zv-1.bin");
// empty when the resource is missing.
std::vector<uint8_t> loadBuiltInRomImage(const std::string& fileName);

// Starts deciphering every built-in sample ROM on threads of their own, so that the
// caller can boot the machine meanwhile. The source it returns gives an image by
// file name as loadBuiltInRomImage does, waiting for one that is under way; each is
// handed over once, and any other name (or a second call) is deciphered there and then.
using RomImageSourceByName = std::function<std::vector<uint8_t>(const std::string& fileName)>;
RomImageSourceByName prefetchBuiltInSampleRoms();
