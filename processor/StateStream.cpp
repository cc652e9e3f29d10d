#include "StateStream.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace zentom14
{

namespace
{

// The markers the framework writes before a value's bytes.
enum : uint8_t
{
    markerInt = 1,
    markerTrue = 2,
    markerFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
    markerUndefined = 9
};

enum class Node
{
    root,
    names,
    name
};

constexpr std::string_view rootProperties[] = { "version", "output",   "passClock", "drumMap", "expansions",
                                                "soundOn", "hostSync", "fxOn",      "eqOn",    "separateOuts",
                                                "pots",    "loopFade", "ram" };
constexpr std::string_view nameProperties[] = { "part", "sound", "name" };

// Index of `name` among the properties a node of this kind may hold, or -1.
int propertyIndex(Node node, std::string_view name)
{
    const std::string_view* first = nullptr;
    size_t count = 0;
    if (node == Node::root)
    {
        first = rootProperties;
        count = std::size(rootProperties);
    }
    else if (node == Node::name)
    {
        first = nameProperties;
        count = std::size(nameProperties);
    }
    for (size_t i = 0; i < count; ++i)
        if (first[i] == name)
            return (int)i;
    return -1;
}

// Well-formed UTF-8 without a zero byte, as the framework writes its strings.
// Its string functions step over a malformed sequence by its lead byte alone and
// would read past the end of the text.
bool isWellFormedText(const uint8_t* text, size_t length)
{
    size_t i = 0;
    while (i < length)
    {
        const uint8_t lead = text[i];
        size_t follow;
        uint8_t low = 0x80, high = 0xBF; // the range of the first continuation byte
        if (lead == 0)
            return false;
        if (lead < 0x80)
            follow = 0;
        else if (lead >= 0xC2 && lead <= 0xDF)
            follow = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            follow = 2;
            if (lead == 0xE0)
                low = 0xA0; // no overlong forms
            else if (lead == 0xED)
                high = 0x9F; // no surrogates
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            follow = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F; // nothing above U+10FFFF
        }
        else
            return false;
        if (length - i - 1 < follow)
            return false;
        for (size_t k = 1; k <= follow; ++k)
        {
            const uint8_t c = text[i + k];
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
                return false;
        }
        i += follow + 1;
    }
    return true;
}

class Walker
{
public:
    Walker(const uint8_t* bytes, size_t size) : bytes(bytes), size(size) {}

    bool wholeTree()
    {
        std::string_view type;
        if (!text(type) || type != "ZentoM14")
            return false;
        return node(Node::root, 1) && position == size;
    }

private:
    size_t left() const { return size - position; }

    // A count or length as the framework writes it: a byte giving the number of
    // little-endian bytes that follow (at most 4), its top bit the sign. No
    // count or length is negative, and a head with the sign bit is above 4.
    bool count(size_t& value)
    {
        if (left() < 1)
            return false;
        const uint8_t head = bytes[position++];
        if (head > 4 || left() < head)
            return false;
        uint32_t v = 0;
        for (int i = 0; i < head; ++i)
            v |= uint32_t(bytes[position++]) << (8 * i);
        if (v > 0x7fffffffu)
            return false;
        value = v;
        return value <= left();
    }

    // A zero-terminated, non-empty name.
    bool text(std::string_view& value)
    {
        const void* end = std::memchr(bytes + position, 0, left());
        if (end == nullptr)
            return false;
        const size_t length = size_t(static_cast<const uint8_t*>(end) - (bytes + position));
        value = std::string_view(reinterpret_cast<const char*>(bytes + position), length);
        position += length + 1;
        return length > 0;
    }

    bool value()
    {
        size_t length;
        if (!count(length))
            return false;
        if (length == 0)
            return true; // an empty value
        const uint8_t marker = bytes[position];
        const uint8_t* payload = bytes + position + 1;
        const size_t payloadLength = length - 1;
        position += length;
        switch (marker)
        {
            case markerInt: return payloadLength == 4;
            case markerInt64:
            case markerDouble: return payloadLength == 8;
            case markerTrue:
            case markerFalse:
            case markerUndefined: return payloadLength == 0;
            case markerString:
                return payloadLength >= 1 && payload[payloadLength - 1] == 0 &&
                    isWellFormedText(payload, payloadLength - 1);
            case markerBinary: return true;
            default: return false; // arrays, and anything this format does not write
        }
    }

    bool node(Node kind, int depth)
    {
        size_t properties;
        if (!count(properties))
            return false;
        uint32_t seen = 0;
        for (size_t i = 0; i < properties; ++i)
        {
            std::string_view name;
            if (!text(name))
                return false;
            const int index = propertyIndex(kind, name);
            if (index < 0 || (seen & (1u << index)))
                return false;
            seen |= 1u << index;
            if (!value())
                return false;
        }

        size_t children;
        if (!count(children))
            return false;
        if ((kind == Node::root && children > 1) || (kind == Node::names && children > maxStateNameEntries))
            return false;
        if (children > 0 && (kind == Node::name || depth + 1 > maxStateNesting))
            return false;
        for (size_t i = 0; i < children; ++i)
        {
            std::string_view type;
            if (!text(type))
                return false;
            const Node childKind = kind == Node::root ? Node::names : Node::name;
            if (type != (childKind == Node::names ? "names" : "n"))
                return false;
            if (!node(childKind, depth + 1))
                return false;
        }
        return true;
    }

    const uint8_t* bytes;
    size_t size;
    size_t position = 0;
};

}

bool isSafeStateStream(const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > maxStateStreamBytes)
        return false;
    return Walker(static_cast<const uint8_t*>(data), size).wholeTree();
}

}
