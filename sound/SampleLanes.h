#pragma once

// Loads and stores of one sample or of four side by side, so that a loop body written
// once runs four samples at a time and then one at a time over the rest.

#include <cstring>

using SampleLanes = float __attribute__((vector_size(16)));

template <typename V>
inline V loadAt(const float* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
inline void storeAt(float* p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

// Runs body<SampleLanes>(i) four samples at a time, then body<float>(i) for the rest.
template <typename Body>
inline void forLanes(int n, const Body& body)
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        body.template operator()<SampleLanes>(i);
    for (; i < n; ++i)
        body.template operator()<float>(i);
}
