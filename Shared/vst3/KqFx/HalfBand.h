#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace kq::fx
{

/** The odd-offset coefficients of a Kaiser-windowed half-band low-pass of odd order M.

    Coefficient t weighs the two taps at offsets -(2t + 1) and +(2t + 1); the centre tap
    is 0.5 and the other even taps are 0, so neither is stored. The one-sided sum is
    normalised to 0.25, which makes the gain at 0 Hz exactly 1.
*/
std::vector<double> designHalfBand (int order, double beta);

namespace halfband
{
    /** acc + c[0] * pair (0) + c[1] * pair (1) + ..., added strictly in that order and
        written out at compile time, so every build sums exactly as the script twin does. */
    template <typename Sample, typename Pair, std::size_t... T>
    inline Sample addPairs (Sample acc, const double* c, Pair&& pair, std::index_sequence<T...>) noexcept
    {
        ((acc = acc + c[T] * pair ((int) T)), ...);
        return acc;
    }

    /** c[0] * pair (0) + c[1] * pair (1) + ... over D coefficients, in order. */
    template <int D, typename Sample, typename Pair>
    inline Sample sumPairs (const double* c, Pair&& pair) noexcept
    {
        static_assert (D >= 1);
        const Sample first = c[0] * pair (0);
        return addPairs<Sample> (
            first, c + 1, [&] (int t) { return pair (t + 1); }, std::make_index_sequence<(std::size_t) (D - 1)>{});
    }
} // namespace halfband

/** The two outer stages of the 8x rate converter: host rate to 4x and back.

    One step takes a host-rate sample, calls fn four times in time order of the 4x stream
    and returns a host-rate sample 80 samples late. Sample is double for one channel; a
    two-lane type carries both channels through the same arithmetic at once.
*/
template <typename Sample = double>
struct Oversampler
{
    static constexpr int D1 = 36; // coefficients of the host-rate stage (order 71)
    static constexpr int D2 = 8;  // coefficients of the 2x stage (order 15)

    const double* hb = nullptr;
    const double* hb2 = nullptr;
    Sample x[128]{};  // host-rate input
    Sample w[256]{};  // 2x samples coming back down out of stage 2
    Sample bx[64]{};  // 2x samples going up into stage 2
    Sample bw[128]{}; // 4x samples returned by fn
    int i = 0;
    int j = 0;

    void reset() noexcept
    {
        for (auto& v : x)
            v = Sample{};
        for (auto& v : w)
            v = Sample{};
        for (auto& v : bx)
            v = Sample{};
        for (auto& v : bw)
            v = Sample{};
        i = j = 0;
    }

    template <typename Fn>
    inline Sample step (Sample v, Fn&& fn) noexcept
    {
        using halfband::sumPairs;

        x[i & 127] = v;
        const Sample o = sumPairs<D1, Sample> (hb, [&] (int t) { return x[(i - 36 - t) & 127] + x[(i - 35 + t) & 127]; });
        const Sample p0 = x[(i - 36) & 127];
        const Sample p1 = 2.0 * o;

        for (int h = 0; h < 2; ++h)
        {
            bx[j & 63] = h == 0 ? p0 : p1;
            const Sample o2 = sumPairs<D2, Sample> (hb2, [&] (int t) { return bx[(j - 8 - t) & 63] + bx[(j - 7 + t) & 63]; });
            bw[(2 * j) & 127] = fn (bx[(j - 8) & 63]);
            bw[(2 * j + 1) & 127] = fn (2.0 * o2);

            const int c2 = 2 * (j - 8);
            const Sample y2 = halfband::addPairs<Sample> (
                0.5 * bw[c2 & 127], hb2, [&] (int t) { return bw[(c2 - 2 * t - 1) & 127] + bw[(c2 + 2 * t + 1) & 127]; },
                std::make_index_sequence<D2>{});
            w[(2 * i + h) & 255] = y2;
            ++j;
        }

        const int c = 2 * (i - 36);
        const Sample y = halfband::addPairs<Sample> (
            0.5 * w[c & 255], hb, [&] (int t) { return w[(c - 2 * t - 1) & 255] + w[(c + 2 * t + 1) & 255]; },
            std::make_index_sequence<D1>{});

        i = (i + 1) & 65535;
        j &= 65535;
        return y;
    }
};

/** The innermost stage, 4x to 8x and back: fn runs twice per step, 12 samples of 4x
    (3 host samples) late. */
template <typename Sample = double>
struct OversamplerMore
{
    static constexpr int D3 = 6; // coefficients of the 4x stage (order 11)

    const double* hb3 = nullptr;
    Sample x[32]{}; // 4x input
    Sample w[64]{}; // 8x results of fn
    int i = 0;

    void reset() noexcept
    {
        for (auto& v : x)
            v = Sample{};
        for (auto& v : w)
            v = Sample{};
        i = 0;
    }

    template <typename Fn>
    inline Sample step (Sample v, Fn&& fn) noexcept
    {
        x[i & 31] = v;
        const Sample o = halfband::sumPairs<D3, Sample> (hb3, [&] (int t) { return x[(i - 6 - t) & 31] + x[(i - 5 + t) & 31]; });
        w[(2 * i) & 63] = fn (x[(i - 6) & 31]);
        w[(2 * i + 1) & 63] = fn (2.0 * o);

        const int c = 2 * (i - 6);
        const Sample y = halfband::addPairs<Sample> (
            0.5 * w[c & 63], hb3, [&] (int t) { return w[(c - 2 * t - 1) & 63] + w[(c + 2 * t + 1) & 63]; },
            std::make_index_sequence<D3>{});

        i = (i + 1) & 65535;
        return y;
    }
};

} // namespace kq::fx
