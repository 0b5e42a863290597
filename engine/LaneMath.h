#pragma once

namespace rendax
{

/** Elementary functions over arrays of lanes that give the C library's scalar results to the bit,
    run in vectors where the machine can. */
namespace lanes
{
    /** How log1p is taken: one C library call per lane, or a lane port of the library's routine,
        with or without fused multiply-adds (the library picks its own build by the processor). */
    enum class Log1pPort
    {
        library,
        plain,
        fused,
    };

    /** out[e] = std::log1p (x[e]) for n lanes, to the bit (NaN payloads aside), through the port
        chosen when the program loaded. */
    void log1p (const double* x, double* out, int n) noexcept;

    /** log1p for n lanes whose x[e] lie in 0..3, to the bit, through the same port as log1p;
        a lane outside 0..3 gets some value. Leaves out what only other inputs need. */
    void log1pZeroToThree (const double* x, double* out, int n) noexcept;

    /** The port log1p uses: the first of fused and plain whose results equal the library's on
        inputs from every piece of the routine, else the library itself. */
    Log1pPort log1pPort() noexcept;

    /** log1p through one port, for tests; false (and out untouched) if this processor cannot run it. */
    bool log1pThrough (Log1pPort port, const double* x, double* out, int n) noexcept;
} // namespace lanes

} // namespace rendax
