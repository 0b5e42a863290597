#include "FilterBank.h"

namespace rendax
{

void FilterBank::selectCircuits (const double* cv, const double* tv) noexcept
{
    using namespace glide;

    svfOn = cv[XF] < 1.0 || tv[XF] < 1.0;
    ladOn = cv[XF] > 0.0 || tv[XF] > 0.0;
    two = cv[W24] > 0.0 || tv[W24] > 0.0;
    nl = cv[KIN] > 0.0 || tv[KIN] > 0.0 || cv[BT] > 0.0 || tv[BT] > 0.0;

    // A circuit or section that is off comes back from silence; a damping slot that is not
    // worked out holds the plain damping.
    const Stereo zero, damping = Stereo::both (cv[K_]);
    for (int p = 0; p < circuits::OSR; ++p)
    {
        Stereo* m = ch + circuits::SN * p;
        if (!svfOn)
        {
            for (int s = 0; s < 6; ++s)
                m[s] = zero;
        }
        else if (!two)
        {
            m[3] = m[4] = zero;
            m[5] = damping;
        }
        if (!nl)
            m[2] = m[5] = damping;
        if (!ladOn)
            for (int s = 6; s < 10; ++s)
                m[s] = zero;
    }
}

void FilterBank::cleanFilterState (const double* cv) noexcept
{
    const double damping = cv[glide::K_];

    for (int p = 0; p < circuits::OSR; ++p)
    {
        Stereo* m = ch + circuits::SN * p;
        for (int s = 0; s < circuits::SN; ++s)
        {
            const bool dampingSlot = s == 2 || s == 5;
            const auto clean = [dampingSlot, damping] (double v)
            {
                if (!(v > -1e6 && v < 1e6))
                    return dampingSlot ? damping : 0.0;
                if (!dampingSlot && v > -1e-20 && v < 1e-20)
                    return 0.0;
                return v;
            };
            m[s] = m[s].map (clean);
        }
    }

    xp = xp.map ([] (double v) { return std::isfinite (v) ? v : 0.0; });
}

void FilterBank::reset() noexcept
{
    for (auto& v : ch)
        v = Stereo();
    kk = 0;
    xp = Stereo();
}

} // namespace rendax
