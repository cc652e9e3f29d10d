#pragma once

#include <cstddef>

// Counts the program's calls of operator new, so that a test can show that a
// stretch of code does not allocate.
namespace allocation
{
size_t count();
}
