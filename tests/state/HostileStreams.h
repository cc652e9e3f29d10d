/*
 * Builds byte streams for tests of restoring a saved state. Genuine ones come from
 * sampleStateTree, which fills a tree that writeTree serialises with the framework's own writer.
 * Malformed ones are put together with Raw, whose calls append to one buffer, so the order of the
 * calls is the order of the bytes. hostileStreams returns them as named cases, some of which reuse
 * a genuine stream. Its random bytes come from fixed seeds, so a failing case can be repeated.
 */
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// Saved states, real and hostile, in the framework's binary tree format.
namespace hostile
{

// Writes the format's pieces by hand, including the ones its writer never
// produces (negative or oversized counts, unknown markers).
struct Raw
{
    // The stream so far. Nothing checks or corrects it: a count that disagrees with what follows
    // stays as written, which many cases rely on.
    std::vector<uint8_t> bytes;

    Raw& byte(uint8_t b)
    {
        bytes.push_back(b);
        return *this;
    }
    Raw& fill(size_t count, uint8_t b)
    {
        bytes.insert(bytes.end(), count, b);
        return *this;
    }
    // Writes the characters and a closing zero. A zero inside s is written too, and a reader would
    // take it for the end.
    Raw& text(std::string_view s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return byte(0);
    }
    // A count as the framework encodes it: a head byte with the number of
    // little-endian bytes (top bit: negative), then the bytes.
    Raw& count(uint32_t magnitude, bool negative = false)
    {
        // Bytes needed for the magnitude, 0 to 4. Zero is the single byte 00, 300 becomes 02 2C
        // 01, and a negative 3 becomes 81 03.
        uint8_t n = 0;
        for (uint32_t m = magnitude; m != 0; m >>= 8)
            ++n;
        byte(uint8_t(n | (negative ? 0x80 : 0)));
        for (int i = 0; i < n; ++i)
            byte(uint8_t(magnitude >> (8 * i)));
        return *this;
    }
    Raw& intValue(int32_t v)
    {
        // The length of 5 covers the type marker 1 and four value bytes, low byte first: the value
        // 1 is written as 01 05 01 01 00 00 00.
        count(5).byte(1);
        for (int i = 0; i < 4; ++i)
            byte(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    Raw& stringValue(std::string_view s)
    {
        // The length counts the marker 5 and the closing zero besides the characters, hence the 2:
        // "1" is written as 01 03 05 31 00.
        count(uint32_t(s.size() + 2)).byte(5);
        return text(s);
    }
    Raw& append(const std::vector<uint8_t>& more)
    {
        // The source must be another vector than this object's own bytes, as inserting a vector
        // into itself is undefined.
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

inline std::vector<uint8_t> writeTree(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    const auto* data = static_cast<const uint8_t*>(out.getData());
    // Copied out, because the stream owns its buffer and frees it on return.
    return std::vector<uint8_t>(data, data + out.getDataSize());
}

// A state laid out as the processor writes one, with settings that differ from
// a fresh processor's.
inline juce::ValueTree sampleStateTree(bool withRam)
{
    juce::ValueTree tree("ZentoM14");
    tree.setProperty("version", 1, nullptr);
    tree.setProperty("output", 1, nullptr);
    tree.setProperty("passClock", true, nullptr);
    tree.setProperty("drumMap", true, nullptr);
    tree.setProperty("expansions", 3, nullptr);
    tree.setProperty("soundOn", false, nullptr);
    tree.setProperty("hostSync", true, nullptr);
    tree.setProperty("fxOn", true, nullptr);
    tree.setProperty("eqOn", false, nullptr);
    tree.setProperty("separateOuts", true, nullptr);
    juce::StringArray pots;
    // Gives 0, 37, 74, 111, 20 and so on: 35 different values, all within 0-127, so swapped pots
    // would be noticed.
    for (int i = 0; i < 35; ++i)
        pots.add(juce::String((i * 37) % 128));
    tree.setProperty("pots", pots.joinIntoString(","), nullptr);
    tree.setProperty("loopFade", 90, nullptr);
    // Fifteen entries, three sounds for each of the five parts.
    juce::ValueTree names("names");
    for (int part = 0; part < 5; ++part)
        for (int sound : { 0, 7, 159 })
        {
            juce::ValueTree n("n");
            n.setProperty("part", part, nullptr);
            n.setProperty("sound", sound, nullptr);
            n.setProperty("name", "Sound " + juce::String(part) + "/" + juce::String(sound), nullptr);
            names.appendChild(n, nullptr);
        }
    tree.appendChild(names, nullptr);
    if (withRam)
    {
        juce::MemoryBlock ram(131072);
        // Starts 07, 8A, 0D. The odd multiplier puts all 256 byte values, zero included, into each
        // run of 256 bytes.
        for (size_t i = 0; i < ram.getSize(); ++i)
            ram[i] = char((i * 131 + 7) & 0xff);
        tree.setProperty("ram", ram, nullptr);
    }
    return tree;
}

struct Case
{
    std::string name;
    std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> randomBytes(uint32_t seed, size_t count)
{
    // The standard fixes this generator's sequence, so a seed gives the same bytes on every
    // platform.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes)
        b = uint8_t(random());
    return bytes;
}

// Streams that must change nothing when restored.
inline std::vector<Case> hostileStreams()
{
    // Includes the RAM, so the cases that extend it begin with a complete state.
    const auto real = writeTree(sampleStateTree(true));
    std::vector<Case> cases;
    auto add = [&](std::string name, const Raw& raw) { cases.push_back({ std::move(name), raw.bytes }); };

    add("child count of 1e9", Raw().text("ZentoM14").count(1).text("version").intValue(1).count(1000000000));
    add("names child count of 1e9",
        Raw().text("ZentoM14").count(0).count(1).text("names").count(0).count(1000000000));
    {
        Raw deep;
        deep.text("ZentoM14").count(0).count(1).text("names").count(0);
        // Each round adds a child count of 1 and a node without properties, so every node sits
        // inside the one before. The count of 0 after the loop closes the innermost.
        for (int i = 0; i < 10000; ++i)
            deep.count(1).text("n").count(0);
        deep.count(0);
        add("nesting 10,000 deep", deep);
        Raw deepUnknown;
        deepUnknown.text("ZentoM14").count(0);
        for (int i = 0; i < 10000; ++i)
            deepUnknown.count(1).text("x").count(0);
        deepUnknown.count(0);
        add("unknown nodes 10,000 deep", deepUnknown);
    }
    // The length is far beyond the 64 bytes that follow. The next case uses 80000000h, which turns
    // negative when held in a signed 32-bit integer.
    add("binary property claiming 2 GB",
        Raw().text("ZentoM14").count(1).text("ram").count(0x7fffffff).byte(8).fill(64, 0).count(0));
    add("binary property claiming -2 GB",
        Raw().text("ZentoM14").count(1).text("ram").count(0x80000000u).byte(8).fill(64, 0).count(0));
    // The length of 6 is right for the marker 7 and a five-byte count; only the number of entries
    // is absurd.
    add("array var claiming 2^31 entries",
        Raw().text("ZentoM14").count(1).text("pots").count(6).byte(7).count(0x7fffffff).count(0));
    add("array var claiming -2^31 entries",
        Raw().text("ZentoM14").count(1).text("pots").count(6).byte(7).count(0x80000000u).count(0));
    add("array of one int",
        Raw().text("ZentoM14").count(1).text("pots").count(8).byte(7).count(1).intValue(3).count(0));
    add("property count of 1e9", Raw().text("ZentoM14").count(1000000000));
    add("negative property count", Raw().text("ZentoM14").count(3, true).count(0));
    add("negative child count", Raw().text("ZentoM14").count(0).count(1, true));
    add("count with five bytes", Raw().text("ZentoM14").byte(5).fill(5, 0).count(0));
    add("type ZentoM15", Raw().text("ZentoM15").count(1).text("version").intValue(1).count(0));
    add("empty type", Raw().text("").count(0).count(0));
    add("unknown property", Raw().text("ZentoM14").count(1).text("colour").intValue(1).count(0));
    add("empty property name", Raw().text("ZentoM14").count(1).text("").intValue(1).count(0));
    add("duplicate property",
        Raw().text("ZentoM14").count(2).text("output").intValue(1).text("output").intValue(2).count(0));
    add("unknown child", Raw().text("ZentoM14").count(0).count(1).text("extras").count(0).count(0));
    add("two names children",
        Raw()
            .text("ZentoM14")
            .count(0)
            .count(2)
            .text("names")
            .count(0)
            .count(0)
            .text("names")
            .count(0)
            .count(0));
    add("names property on the root names node",
        Raw().text("ZentoM14").count(0).count(1).text("names").count(1).text("part").intValue(0).count(0));
    add("child under an n entry",
        Raw()
            .text("ZentoM14")
            .count(0)
            .count(1)
            .text("names")
            .count(0)
            .count(1)
            .text("n")
            .count(0)
            .count(1)
            .text("n")
            .count(0)
            .count(0));
    // The length agrees with the bytes, marker and three more, but an int needs four.
    add("int value of three bytes",
        Raw().text("ZentoM14").count(1).text("output").count(4).byte(1).fill(3, 0).count(0));
    add("bool value with a payload",
        Raw().text("ZentoM14").count(1).text("fxOn").count(2).byte(2).byte(0).count(0));
    // Length 4 covers the marker and three digits, so no closing zero falls within the value.
    add("string without its terminator",
        Raw().text("ZentoM14").count(1).text("pots").count(4).byte(5).fill(3, '1').count(0));
    add("unknown value marker",
        Raw().text("ZentoM14").count(1).text("output").count(3).byte(42).fill(2, 0).count(0));
    add("value longer than the stream",
        Raw().text("ZentoM14").count(1).text("pots").count(200).byte(5).text("1"));
    add("type without its terminator", Raw().fill(8, 'Z'));
    // The first part is a complete tree, so a reader that stops at its end would miss the extra
    // byte. The next case does the same with a whole second tree.
    add("trailing byte", Raw().append(real).byte(0));
    add("two trees", Raw().append(real).append(real));
    // Well formed, with a length that matches its data, so only its size can rule it out.
    add("larger than the limit",
        Raw().text("ZentoM14").count(1).text("ram").count(500001).byte(8).fill(500000, 0x55).count(0));
    add("empty", Raw());
    {
        Raw many;
        // The 801 entries really follow, so the count is honest. Five parts of 160 sounds would
        // make 800.
        many.text("ZentoM14").count(0).count(1).text("names").count(0).count(801);
        for (int i = 0; i < 801; ++i)
            many.text("n").count(0).count(0);
        many.count(0);
        add("801 name entries", many);
    }
    // Malformed UTF-8 in a Sound name: the framework's string functions would
    // step past the end of such a text.
    const std::pair<const char*, std::vector<uint8_t>> badTexts[] = {
        { "a lone continuation byte", { 'a', 0x80 } },
        { "a cut two-byte sequence", { 'a', 0xC3 } },
        { "a cut four-byte sequence", { 0xF0, 0x9D, 0x84 } },
        { "an overlong slash", { 0xC0, 0xAF } },
        { "an overlong three-byte form", { 0xE0, 0x80, 0xAF } },
        { "a surrogate", { 0xED, 0xA0, 0x80 } },
        { "a code point above U+10FFFF", { 0xF4, 0x90, 0x80, 0x80 } },
        { "a byte never used in UTF-8", { 'x', 0xFF, 'y' } },
        { "a zero inside the text", { 'a', 0, 'b' } },
    };
    for (const auto& [what, text] : badTexts)
    {
        Raw name;
        name.text("ZentoM14").count(0).count(1).text("names").count(0).count(1).text("n").count(3);
        name.text("part").intValue(0).text("sound").intValue(0).text("name");
        // The length is correct for each text, so the bytes of the name are the only fault: 'a',
        // 0, 'b' gives 3 + 2 = 5.
        name.count(uint32_t(text.size() + 2)).byte(5).append(text).byte(0).count(0);
        add(std::string("name with ") + what, name);
    }
    for (uint32_t seed : { 1u, 2u, 3u })
        add("random bytes " + std::to_string(seed), Raw().append(randomBytes(seed, 4096)));
    // Announces two properties but supplies one, so the random bytes are read where the second
    // should start.
    add("random bytes after a real header",
        Raw().text("ZentoM14").count(2).text("version").intValue(1).append(randomBytes(4, 4096)));
    return cases;
}

}
