#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// The stages' sums and the filter calls around them must melt into the caller's loops.
#if defined(__GNUC__)
#define KQFX_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
#define KQFX_INLINE __forceinline
#else
#define KQFX_INLINE inline
#endif

namespace kq::fx
{

/** The odd-offset coefficients of a Kaiser-windowed half-band low-pass of odd order M.

    Coefficient t weighs the two taps at offsets -(2t + 1) and +(2t + 1); the centre tap
    is 0.5 and the other even taps are 0, so neither is stored. The one-sided sum is
    normalised to 0.25, which makes the gain at 0 Hz exactly 1.
*/
std::vector<double> designHalfBand (int order, double beta);

/** The order and Kaiser window of one half-band stage. */
struct HalfBandDesign
{
    int order;
    double beta;
};

/** The 8x converter's three stages, from the host rate up: a long, steep one at the host rate, where
    the mirror lies close above 20 kHz, and two short ones above, where it lies far. */
constexpr HalfBandDesign OVERSAMPLER_STAGES[3] = {{71, 10.5}, {15, 13.0}, {11, 12.0}};

/** The coefficients designHalfBand stores for an order: one per pair of odd taps. */
constexpr int halfBandCoefficients (int order) noexcept { return (order + 1) / 2; }

/** The three stages' coefficients, for the pointers hb, hb2 and hb3 of the converters below. */
struct OversamplerTaps
{
    std::vector<double> hb, hb2, hb3;
};

/** Designs OVERSAMPLER_STAGES afresh on every call. */
OversamplerTaps designOversamplerTaps();

namespace halfband
{
    /** acc + c[0] * pair (0) + c[1] * pair (1) + ..., added strictly in that order and
        written out at compile time, so every build sums exactly as the script twin does. */
    template <typename Sample, typename Pair, std::size_t... T>
    KQFX_INLINE Sample addPairs (Sample acc, const double* c, Pair&& pair, std::index_sequence<T...>) noexcept
    {
        ((acc = acc + c[T] * pair ((int) T)), ...);
        return acc;
    }

    /** c[0] * pair (0) + c[1] * pair (1) + ... over D coefficients, in order. */
    template <int D, typename Sample, typename Pair>
    KQFX_INLINE Sample sumPairs (const double* c, Pair&& pair) noexcept
    {
        static_assert (D >= 1);
        const Sample first = c[0] * pair (0);
        return addPairs<Sample> (
            first, c + 1, [&] (int t) { return pair (t + 1); }, std::make_index_sequence<(std::size_t) (D - 1)>{});
    }
} // namespace halfband

/** The two outer stages of the 8x rate converter: host rate to 4x and back.

    One step takes a host-rate sample, calls fn four times in time order of the 4x stream
    and returns a host-rate sample 80 samples late. This is the converter one sample at a
    time, the form every other one is checked against; OversamplerBlock runs the same sums a
    chunk at a time.
*/
struct Oversampler
{
    static constexpr int D1 = 36; // coefficients of the host-rate stage, and its delay each way in host samples
    static constexpr int D2 = 8;  // coefficients of the 2x stage, and its delay each way in 2x samples

    // Ring sizes: powers of two, each past what its sums reach back.
    static constexpr int X_RING = 128;  // host-rate input
    static constexpr int W_RING = 256;  // 2x samples coming back down out of stage 2
    static constexpr int BX_RING = 64;  // 2x samples going up into stage 2
    static constexpr int BW_RING = 128; // 4x samples returned by fn
    static constexpr int XM = X_RING - 1, WM = W_RING - 1, BXM = BX_RING - 1, BWM = BW_RING - 1;
    static_assert (X_RING >= 2 * D1 && W_RING >= 4 * D1 && BX_RING >= 2 * D2 && BW_RING >= 4 * D2);

    /** The counters wrap at a multiple of every ring, so the rings never see the wrap. */
    static constexpr int COUNTER_MASK = 65535;
    static_assert ((COUNTER_MASK + 1) % X_RING == 0 && (COUNTER_MASK + 1) % W_RING == 0 && (COUNTER_MASK + 1) % BX_RING == 0 &&
                   (COUNTER_MASK + 1) % BW_RING == 0);

    const double* hb = nullptr;
    const double* hb2 = nullptr;
    double x[X_RING]{};
    double w[W_RING]{};
    double bx[BX_RING]{};
    double bw[BW_RING]{};
    int i = 0;
    int j = 0;

    void reset() noexcept
    {
        for (auto& v : x)
            v = 0.0;
        for (auto& v : w)
            v = 0.0;
        for (auto& v : bx)
            v = 0.0;
        for (auto& v : bw)
            v = 0.0;
        i = j = 0;
    }

    template <typename Fn>
    KQFX_INLINE double step (double v, Fn&& fn) noexcept
    {
        using halfband::sumPairs;

        x[i & XM] = v;
        const double o = sumPairs<D1, double> (hb, [&] (int t) { return x[(i - D1 - t) & XM] + x[(i - (D1 - 1) + t) & XM]; });
        const double p0 = x[(i - D1) & XM];
        const double p1 = 2.0 * o;

        for (int h = 0; h < 2; ++h)
        {
            bx[j & BXM] = h == 0 ? p0 : p1;
            const double o2 =
                sumPairs<D2, double> (hb2, [&] (int t) { return bx[(j - D2 - t) & BXM] + bx[(j - (D2 - 1) + t) & BXM]; });
            bw[(2 * j) & BWM] = fn (bx[(j - D2) & BXM]);
            bw[(2 * j + 1) & BWM] = fn (2.0 * o2);

            const int c2 = 2 * (j - D2);
            const double y2 = halfband::addPairs<double> (
                0.5 * bw[c2 & BWM], hb2, [&] (int t) { return bw[(c2 - 2 * t - 1) & BWM] + bw[(c2 + 2 * t + 1) & BWM]; },
                std::make_index_sequence<D2>{});
            w[(2 * i + h) & WM] = y2;
            ++j;
        }

        const int c = 2 * (i - D1);
        const double y = halfband::addPairs<double> (
            0.5 * w[c & WM], hb, [&] (int t) { return w[(c - 2 * t - 1) & WM] + w[(c + 2 * t + 1) & WM]; },
            std::make_index_sequence<D1>{});

        i = (i + 1) & COUNTER_MASK;
        j &= COUNTER_MASK;
        return y;
    }
};

/** The innermost stage, 4x to 8x and back: fn runs twice per step, 12 samples of 4x
    (3 host samples) late. */
struct OversamplerMore
{
    static constexpr int D3 = 6; // coefficients of the 4x stage, and its delay each way in 4x samples

    static constexpr int X_RING = 32; // 4x input
    static constexpr int W_RING = 64; // 8x results of fn
    static constexpr int XM = X_RING - 1, WM = W_RING - 1;
    static_assert (X_RING >= 2 * D3 && W_RING >= 4 * D3);
    static constexpr int COUNTER_MASK = Oversampler::COUNTER_MASK;
    static_assert ((COUNTER_MASK + 1) % X_RING == 0 && (COUNTER_MASK + 1) % W_RING == 0);

    const double* hb3 = nullptr;
    double x[X_RING]{};
    double w[W_RING]{};
    int i = 0;

    void reset() noexcept
    {
        for (auto& v : x)
            v = 0.0;
        for (auto& v : w)
            v = 0.0;
        i = 0;
    }

    template <typename Fn>
    KQFX_INLINE double step (double v, Fn&& fn) noexcept
    {
        x[i & XM] = v;
        const double o =
            halfband::sumPairs<D3, double> (hb3, [&] (int t) { return x[(i - D3 - t) & XM] + x[(i - (D3 - 1) + t) & XM]; });
        w[(2 * i) & WM] = fn (x[(i - D3) & XM]);
        w[(2 * i + 1) & WM] = fn (2.0 * o);

        const int c = 2 * (i - D3);
        const double y = halfband::addPairs<double> (
            0.5 * w[c & WM], hb3, [&] (int t) { return w[(c - 2 * t - 1) & WM] + w[(c + 2 * t + 1) & WM]; },
            std::make_index_sequence<D3>{});

        i = (i + 1) & COUNTER_MASK;
        return y;
    }
};

// The converters' sums are written out for these many coefficients per stage, and each stage
// delays by as many samples of its lower rate.
static_assert (halfBandCoefficients (OVERSAMPLER_STAGES[0].order) == Oversampler::D1);
static_assert (halfBandCoefficients (OVERSAMPLER_STAGES[1].order) == Oversampler::D2);
static_assert (halfBandCoefficients (OVERSAMPLER_STAGES[2].order) == OversamplerMore::D3);

namespace halfband
{
    /** One interpolating stage over a chunk: n input samples of `Lanes` interleaved channels at x
        (history before it) become 2n samples at y: the delayed input, then 2 times the sum. */
    template <int D, int Lanes>
    KQFX_INLINE void interpolate (const double* x, int n, const double* table, double* __restrict sums,
                                  double* __restrict y) noexcept
    {
        double c[(size_t) D];
        for (int t = 0; t < D; ++t)
            c[t] = table[t];

        // Lane by lane the same sum as the single step; across lanes the compiler may vectorise.
        for (int e = 0; e < n * Lanes; ++e)
        {
            const double* p = x + e;
            sums[e] = 2.0 * sumPairs<D, double> (c, [p] (int t) { return p[-(D + t) * Lanes] + p[-(D - 1 - t) * Lanes]; });
        }
        for (int k = 0; k < n; ++k)
            for (int l = 0; l < Lanes; ++l)
            {
                y[(2 * k) * Lanes + l] = x[(k - D) * Lanes + l];
                y[(2 * k + 1) * Lanes + l] = sums[k * Lanes + l];
            }
    }

    /** One decimating stage over a chunk: the even and odd samples of the higher rate (split so
        that every tap is a straight read; history before each) become n samples at y. */
    template <int D, int Lanes>
    KQFX_INLINE void decimate (const double* even, const double* odd, int n, const double* table, double* __restrict y) noexcept
    {
        double c[(size_t) D];
        for (int t = 0; t < D; ++t)
            c[t] = table[t];

        for (int e = 0; e < n * Lanes; ++e)
        {
            const double* pe = even + e;
            const double* po = odd + e;
            y[e] = addPairs<double> (
                0.5 * pe[-D * Lanes], c, [po] (int t) { return po[-(D + 1 + t) * Lanes] + po[-(D - t) * Lanes]; },
                std::make_index_sequence<(size_t) D>{});
        }
    }

    /** Splits 2n interleaved samples into the even and the odd ones. */
    template <int Lanes>
    KQFX_INLINE void split (const double* w, int n, double* __restrict even, double* __restrict odd) noexcept
    {
        for (int k = 0; k < n; ++k)
            for (int l = 0; l < Lanes; ++l)
            {
                even[k * Lanes + l] = w[(2 * k) * Lanes + l];
                odd[k * Lanes + l] = w[(2 * k + 1) * Lanes + l];
            }
    }

    /** Moves the newest `history` values to the front, ready for the next chunk. */
    KQFX_INLINE void keepHistory (double* buffer, int history, int added) noexcept
    {
        for (int k = 0; k < history; ++k)
            buffer[k] = buffer[k + added];
    }
} // namespace halfband

/** The same three stages, a chunk at a time, for `Lanes` channels at once: every host sample
    of the chunk goes up through each stage in turn (up), the filter runs over the chunk's 8x
    samples in time order, and the results come down through each stage in turn (down).

    Every output is the same sum of the same products, added in the same order, as
    Oversampler::step with OversamplerMore::step as its inner function gives it, so the result
    is the same to the bit, 83 host samples late. Working stage by stage, with the channels
    interleaved sample by sample and the decimators' inputs split into even and odd samples,
    every tap is a fixed offset in a straight buffer: neighbouring samples' long sums overlap
    and the compiler can run several lanes in one vector.
*/
template <int MaxBlock, int Lanes>
struct OversamplerBlock
{
    static constexpr int D1 = Oversampler::D1, D2 = Oversampler::D2, D3 = OversamplerMore::D3;
    static constexpr int L = Lanes;

    // History, in samples, that each buffer keeps from the previous chunk: what its sums reach back.
    static constexpr int upHistory1 = 2 * D1 - 1;
    static constexpr int upHistory2 = 2 * D2 - 1;
    static constexpr int upHistory3 = 2 * D3 - 1;
    static constexpr int downHistory3 = 2 * D3;
    static constexpr int downHistory2 = 2 * D2;
    static constexpr int downHistory1 = 2 * D1;

    const double* hb = nullptr;
    const double* hb2 = nullptr;
    const double* hb3 = nullptr;

    // Up: host-rate, 2x and 4x inputs; the filter's 8x inputs.
    double up1[(size_t) ((upHistory1 + MaxBlock) * L)]{};
    double up2[(size_t) ((upHistory2 + 2 * MaxBlock) * L)]{};
    double up3[(size_t) ((upHistory3 + 4 * MaxBlock) * L)]{};
    double sub[(size_t) (8 * MaxBlock * L)]{};
    // Down: the filter's 8x results, then the even and odd samples of 8x, 4x and 2x.
    double res[(size_t) (8 * MaxBlock * L)]{};
    double even3[(size_t) ((downHistory3 + 4 * MaxBlock) * L)]{}, odd3[(size_t) ((downHistory3 + 4 * MaxBlock) * L)]{};
    double even2[(size_t) ((downHistory2 + 2 * MaxBlock) * L)]{}, odd2[(size_t) ((downHistory2 + 2 * MaxBlock) * L)]{};
    double even1[(size_t) ((downHistory1 + MaxBlock) * L)]{}, odd1[(size_t) ((downHistory1 + MaxBlock) * L)]{};
    double sums[(size_t) (4 * MaxBlock * L)]{}; // scratch: one stage's sums

    void reset() noexcept
    {
        clear (up1);
        clear (up2);
        clear (up3);
        clear (even3);
        clear (odd3);
        clear (even2);
        clear (odd2);
        clear (even1);
        clear (odd1);
    }

    /** The first half of a chunk of n host samples (1..MaxBlock), `Lanes` values per sample
        interleaved: up through the three stages. Returns the chunk's 8n filter inputs in time
        order, interleaved the same way; the filter's results, in the same layout, go to
        results() before down() is called. */
    KQFX_INLINE const double* up (const double* in, int n) noexcept
    {
        using namespace halfband;
        double* x1 = up1 + upHistory1 * L;
        for (int e = 0; e < n * L; ++e)
            x1[e] = in[e];

        interpolate<D1, L> (x1, n, hb, sums, up2 + upHistory2 * L);
        interpolate<D2, L> (up2 + upHistory2 * L, 2 * n, hb2, sums, up3 + upHistory3 * L);
        interpolate<D3, L> (up3 + upHistory3 * L, 4 * n, hb3, sums, sub);

        keepHistory (up1, upHistory1 * L, n * L);
        keepHistory (up2, upHistory2 * L, 2 * n * L);
        keepHistory (up3, upHistory3 * L, 4 * n * L);
        return sub;
    }

    /** Where the filter's 8n results of the chunk go. */
    double* results() noexcept { return res; }

    /** The second half: the filter's results down through the three stages to n host samples. */
    KQFX_INLINE void down (double* out, int n) noexcept
    {
        using namespace halfband;

        split<L> (res, 4 * n, even3 + downHistory3 * L, odd3 + downHistory3 * L);
        decimate<D3, L> (even3 + downHistory3 * L, odd3 + downHistory3 * L, 4 * n, hb3, sums);
        split<L> (sums, 2 * n, even2 + downHistory2 * L, odd2 + downHistory2 * L);
        decimate<D2, L> (even2 + downHistory2 * L, odd2 + downHistory2 * L, 2 * n, hb2, sums);
        split<L> (sums, n, even1 + downHistory1 * L, odd1 + downHistory1 * L);
        decimate<D1, L> (even1 + downHistory1 * L, odd1 + downHistory1 * L, n, hb, out);

        keepHistory (even3, downHistory3 * L, 4 * n * L);
        keepHistory (odd3, downHistory3 * L, 4 * n * L);
        keepHistory (even2, downHistory2 * L, 2 * n * L);
        keepHistory (odd2, downHistory2 * L, 2 * n * L);
        keepHistory (even1, downHistory1 * L, n * L);
        keepHistory (odd1, downHistory1 * L, n * L);
    }

    /** A whole chunk from in to out (which may be the same array): up, then perSample (k, inputs,
        results) for k = 0 .. n - 1 in order over host sample k's eight 8x samples, then down. */
    template <typename PerSample>
    void process (const double* in, double* out, int n, PerSample&& perSample) noexcept
    {
        const double* inputs = up (in, n);
        for (int k = 0; k < n; ++k)
            perSample (k, inputs + 8 * k * L, res + 8 * k * L);
        down (out, n);
    }

private:
    template <size_t N>
    static void clear (double (&buffer)[N]) noexcept
    {
        std::fill (buffer, buffer + N, 0.0);
    }
};

} // namespace kq::fx
