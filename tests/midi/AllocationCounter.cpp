/*
 * Replaces the program's global operator new and delete with malloc and free, counting requests in
 * an atomic so that threads can allocate at the same time.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<size_t> allocations{ 0 };
}

size_t allocation::count()
{
    return allocations.load();
}

void* operator new(size_t size)
{
    ++allocations;
    // malloc(0) may return null, which would look like a failure here.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](size_t size)
{
    return operator new(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}
