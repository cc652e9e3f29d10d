/*
 * Tests isSafeStateStream from both sides on byte streams held in memory. Trees built with
 * juce::ValueTree and turned into bytes by writeTree must pass, while every cut of a good stream
 * and each entry of hostileStreams() must fail. One test also hands the passing bytes to JUCE's
 * own reader, so that the two agree on where a stream ends.
 */
#include "StateStream.h"
#include "HostileStreams.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

namespace
{

using zentom14::isSafeStateStream;
using namespace hostile;

bool safe(const std::vector<uint8_t>& bytes)
{
    return isSafeStateStream(bytes.data(), bytes.size());
}

TEST(StateStream, StatesAsTheProcessorWritesThemPass)
{
    const auto full = writeTree(sampleStateTree(true));
    EXPECT_TRUE(safe(full));
    EXPECT_TRUE(safe(writeTree(sampleStateTree(false))));

    juce::ValueTree minimal("ZentoM14");
    minimal.setProperty("version", 1, nullptr);
    minimal.appendChild(juce::ValueTree("names"), nullptr);
    EXPECT_TRUE(safe(writeTree(minimal)));
    // A bare root, with no properties and no children, is the smallest stream that must pass.
    EXPECT_TRUE(safe(writeTree(juce::ValueTree("ZentoM14"))));

    // Every kind of value the format writes, on a property the format has.
    juce::ValueTree kinds("ZentoM14");
    kinds.setProperty("version", juce::int64(1) << 40, nullptr);
    kinds.setProperty("output", 2.5, nullptr);
    kinds.setProperty("passClock", true, nullptr);
    kinds.setProperty("drumMap", false, nullptr);
    kinds.setProperty("pots", "", nullptr);
    // The empty block and the void value below carry no payload, so the walk must accept values of
    // length zero.
    kinds.setProperty("ram", juce::var(juce::MemoryBlock()), nullptr);
    kinds.setProperty("loopFade", juce::var(), nullptr);
    EXPECT_TRUE(safe(writeTree(kinds)));

    // A name for every Sound, each as long as a name can be.
    auto everyName = sampleStateTree(true);
    auto names = everyName.getChildWithName("names");
    names.removeAllChildren(nullptr);
    // i / 160 runs from 0 to 4 and i % 160 from 0 to 159, so no pair repeats: i = 161 gives part
    // 1, sound 1.
    for (int i = 0; i < 800; ++i)
    {
        juce::ValueTree n("n");
        n.setProperty("part", i / 160, nullptr);
        n.setProperty("sound", i % 160, nullptr);
        // This character takes four bytes in UTF-8, so 64 of them make 256 bytes.
        n.setProperty("name", juce::String::repeatedString(juce::String::fromUTF8("\xf0\x9d\x84\x9e"), 64),
                      nullptr);
        names.appendChild(n, nullptr);
    }
    EXPECT_TRUE(safe(writeTree(everyName)));

    // Names in any script.
    auto named = sampleStateTree(false);
    // A ValueTree is a handle to shared data, so setting a property on entry changes the tree that
    // named writes.
    auto entry = named.getChildWithName("names").getChild(0);
    // The last two are edges of Unicode: U+10FFFF is the highest code point, U+D7FF the last one
    // before the surrogates.
    for (const char* text :
         { "Caf\xc3\xa9", "\xe2\x82\xac 5", "\xf0\x9d\x84\x9e clef", "\xf4\x8f\xbf\xbf", "\xed\x9f\xbf" })
    {
        entry.setProperty("name", juce::String::fromUTF8(text), nullptr);
        EXPECT_TRUE(safe(writeTree(named))) << text;
    }
}

// The walk agrees with the framework's reader: whatever passes is read to its
// exact end.
TEST(StateStream, PassingStreamsAreReadToTheirEnd)
{
    for (bool withRam : { true, false })
    {
        const auto bytes = writeTree(sampleStateTree(withRam));
        // With false the stream reads bytes in place instead of copying them, so bytes has to
        // outlive it.
        juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
        const auto tree = juce::ValueTree::readFromStream(in);
        EXPECT_TRUE(tree.isValid());
        EXPECT_EQ((size_t)in.getPosition(), bytes.size());
        EXPECT_TRUE(tree.isEquivalentTo(sampleStateTree(withRam)));
    }
}

TEST(StateStream, EveryTruncationFails)
{
    const auto full = writeTree(sampleStateTree(true));
    // Starts at the empty stream and stops one byte short of the full one, which has to pass.
    for (size_t length = 0; length < full.size(); ++length)
        ASSERT_FALSE(isSafeStateStream(full.data(), length)) << length;
}

TEST(StateStream, HostileStreamsFail)
{
    for (const auto& c : hostileStreams())
        EXPECT_FALSE(safe(c.bytes)) << c.name;
}

}
