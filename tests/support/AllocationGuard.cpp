/*
 * Replaces the C allocation functions with versions that count calls and pass them on to glibc.
 * Counting happens only on a thread that has a live AllocationGuard, which arms it and later
 * reports the difference from its starting count.
 */
#include "AllocationGuard.h"

#include <cstddef>

// The test binary interposes the C allocator, which operator new, JUCE's HeapBlock and
// AudioBuffer all come down to, and counts what the armed thread asks for.
extern "C"
{
    // These are glibc's own entry points. Calling malloc from the replacement would only call
    // itself again.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
}

namespace
{
// Both variables are per thread, so allocations on other threads don't disturb a count.
thread_local bool armed = false;
thread_local long allocations = 0;

inline void noteAllocation() noexcept
{
    if (armed)
        ++allocations;
}
} // namespace

extern "C"
{
    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        *out = __libc_memalign (alignment, size);
        return *out != nullptr ? 0 : 12; // ENOMEM
    }
}

namespace kqtest
{
// Guards can nest, because each restores the state it found. If an inner guard starts at 2 and
// three allocations follow, it reports 3 and the outer one 5.
AllocationGuard::AllocationGuard() : startCount (allocations), wasArmed (armed) { armed = true; }
AllocationGuard::~AllocationGuard() { armed = wasArmed; }
long AllocationGuard::count() const { return allocations - startCount; }
} // namespace kqtest
