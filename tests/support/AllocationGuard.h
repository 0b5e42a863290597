#pragma once

namespace kqtest
{

/** Counts heap allocations made on the calling thread while it lives.

    The test binary replaces the global operator new, so any allocation on the
    audio path under test shows up here:

        AllocationGuard guard;
        engine.process (block, settings, host);
        EXPECT_EQ (guard.count(), 0);
*/
class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;

    long count() const;

private:
    long startCount;
    bool wasArmed;
};

} // namespace kqtest
