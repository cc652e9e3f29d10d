#pragma once

#include <cstddef>

namespace zentom14
{

// RAM A and RAM B, 800 Sound names with room for their framing, and the rest.
constexpr size_t maxStateStreamBytes = 131072 + 800 * 256 + 65536;
constexpr int maxStateNesting = 3;
// One entry per Sound of the name table at most.
constexpr size_t maxStateNameEntries = 5 * 160;

// Walks a saved plug-in state in the framework's binary tree format before the
// framework parses it, and says whether parsing it is safe and complete: the
// size is within maxStateStreamBytes; the tree is one "ZentoM14" node with at
// most one "names" child of at most maxStateNameEntries "n" children (nesting at
// most maxStateNesting);
// only the property names each node type has, each at most once; every count
// and length fits in the bytes that are left; values are only of the scalar,
// string and binary kinds, each with the exact length its kind is written with;
// strings are well-formed UTF-8; and the tree ends exactly at the last byte. The walk allocates nothing and
// takes time linear in the size.
bool isSafeStateStream(const void* data, size_t size);

}
