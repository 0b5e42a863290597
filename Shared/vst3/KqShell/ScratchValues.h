#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace kq
{

/** A zeroed values array that lives on the stack for every list this series uses, so that
    queries a host may make from its audio thread (the tail length) allocate nothing. */
class ScratchValues
{
public:
    static constexpr std::size_t localCapacity = 64;

    explicit ScratchValues (std::size_t size) : numValues (size)
    {
        if (size > localCapacity)
            heap.resize (size, 0.0f);
    }

    float* data() noexcept { return numValues > localCapacity ? heap.data() : local.data(); }

private:
    std::array<float, localCapacity> local{};
    std::vector<float> heap;
    std::size_t numValues;
};

} // namespace kq
