#pragma once

#include <KqFx/ParamSpec.h>

#include <vector>

namespace rendax
{

/** Indices of the auto filter's 21 settings: the layout of every settings array. */
namespace setting
{
    enum Index : int
    {
        freq = 0,
        res,
        drive,
        depth,
        rate,
        amount,
        mix,
        out,
        tempo,
        phase,
        sens,
        attack,
        release,
        circuit,
        type,
        slope,
        shape,
        div,
        sync,
        key,
        bypass,
        count
    };
}

/** The 21 settings in index order, built afresh on every call. */
std::vector<kq::ParamSpec> makeParams();

} // namespace rendax
