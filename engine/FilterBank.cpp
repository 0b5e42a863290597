/*
 * Upkeep of the filter memory around the sample loop: the on/off flags chosen here pick the
 * circuits, and idle slots are preset so that a circuit starts from a known state.
 */
#include "FilterBank.h"

namespace rendax
{

void FilterBank::selectCircuits (const double* cv, const double* tv) noexcept
{
    using namespace glide;

    // Either set of values is enough: with XF 0 in cv and 0.5 in tv, both circuits run.
    svfOn = cv[XF] < 1.0 || tv[XF] < 1.0;
    ladOn = cv[XF] > 0.0 || tv[XF] > 0.0;
    two = cv[W24] > 0.0 || tv[W24] > 0.0;
    nl = cv[KIN] > 0.0 || tv[KIN] > 0.0 || cv[BT] > 0.0 || tv[BT] > 0.0;

    // A circuit or section that is off comes back from silence; a damping slot that is not
    // worked out holds the plain damping.
    const double damping = cv[K_];
    for (int e = 0; e < LANES; ++e)
    {
        if (!svfOn)
        {
            for (int s = S1_IC1; s <= S2_K; ++s)
                mem[s][e] = 0.0;
        }
        else if (!two)
        {
            mem[S2_IC1][e] = mem[S2_IC2][e] = 0.0;
            mem[S2_K][e] = damping;
        }
        // The plain damping path never writes these slots, yet the level-following one divides by
        // a term containing them.
        if (!nl)
            mem[S1_K][e] = mem[S2_K][e] = damping;
        if (!ladOn)
            for (int s = L1; s <= L4; ++s)
                mem[s][e] = 0.0;
    }
}

void FilterBank::cleanFilterState (const double* cv) noexcept
{
    const double damping = cv[glide::K_];

    for (int s = 0; s < circuits::SN; ++s)
    {
        const bool dampingSlot = s == S1_K || s == S2_K;
        for (int e = 0; e < LANES; ++e)
        {
            double& v = mem[s][e];
            // Negated so that a NaN, which fails both comparisons, is caught too.
            if (!(v > -1e6 && v < 1e6))
                v = dampingSlot ? damping : 0.0;
            if (!dampingSlot && v > -1e-20 && v < 1e-20)
                v = 0.0;
        }
    }

    for (auto& v : xp)
        if (!std::isfinite (v))
            v = 0.0;
}

// The flags and gNow keep their values.
void FilterBank::reset() noexcept
{
    for (auto& row : mem)
        for (auto& v : row)
            v = 0.0;
    xp[0] = xp[1] = 0.0;
}

} // namespace rendax
