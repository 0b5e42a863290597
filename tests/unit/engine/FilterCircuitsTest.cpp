/*
 * Checks the filter's building blocks without rendering audio: the damping law, the clipping
 * curves with their antiderivatives, the cutoff table, and the step from user settings to target
 * values. The curve tests compare against numerical differentiation or integration. The settings
 * tests go through chunk, which reads a staged settings array into ChunkSettings, and then through
 * computeTargets, which fills an array indexed by the glide constants.
 */
#include <engine/FilterCircuits.h>
#include <engine/GlidingValues.h>
#include <engine/Modulation.h>
#include <engine/RendaxChoices.h>
#include <engine/RendaxParams.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

namespace
{
using namespace rendax::circuits;
namespace glide = rendax::glide;
namespace setting = rendax::setting;

TEST (Circuits, DampingSpansQFromHalfRootTwoToForty)
{
    struct Case
    {
        double res;
        rendax::Slope slope;
        double damping;
    };
    using rendax::Slope;
    // Damping is 1 / Q for slope12 and 1 / sqrt(Q) for slope24. At 100 % Q is 40, giving 0.025 and
    // about 0.158; at 0 % Q is 1 / sqrt(2), giving about 1.414 and 1.189.
    for (const auto& c : {Case{0, Slope::slope12, std::sqrt (2.0)}, Case{0, Slope::slope24, std::pow (2.0, 0.25)},
                          Case{100, Slope::slope12, 0.025}, Case{100, Slope::slope24, 1.0 / std::sqrt (40.0)}})
        EXPECT_NEAR (dampingFromResonance (c.res, c.slope), c.damping, 1e-13) << c.res << " % slope " << c.slope;
}

TEST (Circuits, SoftClipIsContinuousAtTheKneesWithSlopeOneAtZero)
{
    // The knee lies at 5. Beyond it the curve is flat at 5 / 3, which is why the values at 100 and
    // -100 can be compared exactly.
    const double knee = 3.0 / 0.6;
    EXPECT_NEAR (softClip (knee - 1e-9), softClip (knee + 1e-9), 1e-8);
    EXPECT_NEAR (softClip (-knee + 1e-9), softClip (-knee - 1e-9), 1e-8);
    EXPECT_EQ (softClip (100.0), 1.6666666666666667);
    EXPECT_EQ (softClip (-100.0), -1.6666666666666667);
    EXPECT_NEAR (softClip (1e-6) / 1e-6, 1.0, 1e-9);
}

TEST (Circuits, SoftClipIntegralIsTheAntiderivative)
{
    for (double x = -9.0; x <= 9.0; x += 0.37)
    {
        const double h = 1e-5;
        // The central difference of the integral must give back the curve. The range of -9 to 9
        // takes in both flat parts as well as the bend between the knees.
        const double slope = (softClipIntegral (x + h) - softClipIntegral (x - h)) / (2.0 * h);
        EXPECT_NEAR (slope, softClip (x), 1e-6) << "at " << x;
    }
    // continuous at the knee
    EXPECT_NEAR (softClipIntegral (5.0 - 1e-12), softClipIntegral (5.0 + 1e-12), 1e-9);
}

TEST (Circuits, MeansNeverDivideByASmallDifference)
{
    // The mean is the integral's difference over the input's difference, which would be 0 / 0 for
    // equal inputs and mostly rounding noise for inputs 1e-6 apart. Both cases take the curve at
    // the midpoint instead; inputs 0.7 apart use the quotient.
    EXPECT_EQ (softClipMean (0.3, 0.3), softClip (0.3));
    EXPECT_EQ (softClipMean (0.3, 0.3 + 1e-6), softClip ((0.3 + 0.3 + 1e-6) * 0.5));
    EXPECT_NEAR (softClipMean (0.2, 0.9), (softClipIntegral (0.9) - softClipIntegral (0.2)) / 0.7, 1e-15);
}

TEST (Circuits, BiteTableHoldsTheCurveAndItsAntiderivative)
{
    HermiteTable table;
    buildBiteTable (table);
    ASSERT_EQ (table.T.size(), 32769u);
    // The table holds the antiderivative up to a constant, and zero is its value at 0. Subtract it
    // before comparing with an integral that starts at 0.
    EXPECT_EQ (table.at (0.0) - table.zero, 0.0);

    // Against a fine Simpson integration of the curve from 0.
    for (double u : {-20.0, -3.3, -0.7, 0.013, 0.5, 1.0, 2.75, 31.9})
    {
        const int steps = 20000;
        const double h = u / steps;
        // Simpson's rule weights the ends by 1, odd points by 4 and even points by 2, times h / 3.
        // For a negative u the step h is negative too, so the integral gets the right sign.
        double sum = hardF (0.0) + hardF (u);
        for (int k = 1; k < steps; ++k)
            sum += (k % 2 == 1 ? 4.0 : 2.0) * hardF (k * h);
        EXPECT_NEAR (table.at (u) - table.zero, sum * h / 3.0, 1e-9) << "at " << u;
    }

    // Beyond the ends the curve is taken as flat at its end values: finite, straight.
    const double far = table.at (500.0), farther = table.at (1000.0);
    EXPECT_TRUE (std::isfinite (far));
    EXPECT_NEAR ((farther - far) / 500.0, hardF (32.0), 1e-12);
    // NaN comes out as NaN here, whereas the cutoff table answers it with its first entry.
    EXPECT_TRUE (std::isnan (table.at (std::numeric_limits<double>::quiet_NaN())));
}

TEST (Circuits, CutoffTableRunsFrom16HzToTheTop)
{
    for (const double rate : {22050.0, 48000.0, 384000.0})
    {
        CutoffTable table;
        table.build (rate);
        const double pi = juce::MathConstants<double>::pi;
        // At 22050 Hz the top is 0.475 * 22050 = 10473.75 Hz; at 48000 and 384000 Hz the 21000 Hz
        // limit applies.
        const double top = std::min (0.475 * rate, 21000.0);
        EXPECT_NEAR (table.coefficient (0.0), std::tan (pi * 16.0 / rate), 1e-15);
        // Positions outside 0 to 4096 are held at the end entries, and NaN goes to the lowest
        // cutoff, so no input can index beyond the table.
        EXPECT_EQ (table.coefficient (-5.0), table.gt[0]);
        EXPECT_EQ (table.coefficient (std::numeric_limits<double>::quiet_NaN()), table.gt[0]);
        EXPECT_EQ (table.coefficient (4096.0), table.gt[4096]);
        EXPECT_EQ (table.coefficient (1e9), table.gt[4096]);
        EXPECT_NEAR (table.gt[4096], std::tan (pi * top / rate), 1e-9 * table.gt[4096]);
        // The positions are spaced evenly in log frequency, so the middle one is the geometric
        // mean of the ends: about 580 Hz for 16 and 21000 Hz.
        EXPECT_NEAR (std::exp (table.lnLow + 2048.0 / table.gScale), std::sqrt (16.0 * top), 1e-6 * top);
    }
}

// Builds settings from the defaults plus the given changes. Values are narrowed to float before
// read sees them, and a later change to the same index replaces an earlier one.
rendax::ChunkSettings chunk (std::initializer_list<std::pair<int, double>> changes)
{
    const auto defaults = rendax::settingDefaults();
    std::array<float, setting::count> staged = defaults;
    for (const auto& [index, value] : changes)
        staged[(size_t) index] = (float) value;
    rendax::ChunkSettings s;
    s.read (staged.data(), defaults);
    return s;
}

TEST (Circuits, ChoicesRoundToNearestEvenAndClampToTheirRange)
{
    struct Case
    {
        double value;
        int type;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Ties go to the even neighbour: 4.5 gives 4, 0.5 gives 0 and 1.5 gives 2. A huge finite value
    // clamps to the last type, but an infinity of either sign gives type 0, as NaN does.
    for (const auto& c : {Case{4.5, 4}, Case{0.5, 0}, Case{1.5, 2}, Case{2.49, 2}, Case{-3.0, 0}, Case{99.0, 4}, Case{1e30, 4},
                          Case{nan, 0}, Case{inf, 0}, Case{-inf, 0}})
    {
        double tv[glide::NP] = {};
        computeTargets (chunk ({{setting::type, c.value}}), tv);
        // The state-variable mix tells the type apart.
        EXPECT_EQ (tv[glide::MH], SMIX[c.type][0]) << c.value;
        EXPECT_EQ (tv[glide::ML], SMIX[c.type][3]) << c.value;
        EXPECT_EQ (tv[glide::M4], LMIX[c.type][1][4]) << c.value;
    }
}

TEST (Circuits, NamedChoicesCoverTheirMenus)
{
    // A menu entry without its name would be clamped away by ChunkSettings::choice.
    struct Case
    {
        int setting;
        int count;
    };
    const auto table = rendax::makeParams();
    // The last enumerator plus one equals the number of names only while the enumerators count up
    // from 0 without gaps.
    const Case cases[] = {
        {setting::circuit, rendax::Circuit::bite + 1},
        {setting::type, rendax::FilterType::peak + 1},
        {setting::slope, rendax::Slope::slope24 + 1},
        {setting::shape, rendax::LfoShape::drift + 1},
        {setting::div, (int) std::size (rendax::modulation::DIVS)},
    };
    for (const auto& c : cases)
        EXPECT_EQ (table[(size_t) c.setting].choices.size(), c.count) << table[(size_t) c.setting].id;
}

TEST (Circuits, TargetsAtTheEndsOfResonanceAndDrive)
{
    double tv[glide::NP] = {};
    computeTargets (chunk ({{setting::res, 100}, {setting::drive, 100}}), tv);
    EXPECT_NEAR (tv[glide::K_], 1.0 / std::sqrt (40.0), 1e-13);
    EXPECT_EQ (tv[glide::LK], 3.9);
    EXPECT_EQ (tv[glide::KIN], 4.0);
    EXPECT_EQ (tv[glide::LGI], 17.0);
    // With a loop gain of 3.9 this is sqrt(1 + 3.9) / sqrt(17), about 0.537.
    EXPECT_NEAR (tv[glide::LGO], std::sqrt (4.9) / std::sqrt (17.0), 1e-15); // low-pass make-up over the drive
    EXPECT_EQ (tv[glide::W24], 1.0);

    // tv is reused, so values such as W24, which was 1 above, must really be written again to
    // pass.
    computeTargets (
        chunk ({{setting::res, 0}, {setting::type, rendax::FilterType::peak}, {setting::slope, rendax::Slope::slope12}}), tv);
    EXPECT_NEAR (tv[glide::K_], std::sqrt (2.0), 1e-13);
    EXPECT_EQ (tv[glide::MB], dampingFromResonance (0.0, rendax::Slope::slope12)); // Peak at 0 %: the band-pass terms cancel
    EXPECT_EQ (tv[glide::LK], 0.0);
    EXPECT_EQ (tv[glide::W24], 0.0);
    EXPECT_EQ (tv[glide::MX], 0.5);
}

TEST (Circuits, LadderKeepsBitesShareAndTheOthersSetIt)
{
    // One array runs through all three circuits, and the order is the point: ladder leaves BT as
    // bite set it, then clean sets it to 0. Clearing tv in between would break the ladder check.
    double tv[glide::NP] = {};
    computeTargets (chunk ({{setting::circuit, rendax::Circuit::bite}}), tv);
    EXPECT_EQ (tv[glide::BT], 1.0);
    EXPECT_EQ (tv[glide::XF], 0.0);
    computeTargets (chunk ({{setting::circuit, rendax::Circuit::ladder}}), tv);
    EXPECT_EQ (tv[glide::BT], 1.0);
    EXPECT_EQ (tv[glide::XF], 1.0);
    computeTargets (chunk ({{setting::circuit, rendax::Circuit::clean}}), tv);
    EXPECT_EQ (tv[glide::BT], 0.0);
    EXPECT_EQ (tv[glide::XF], 0.0);
}

TEST (Circuits, NonFiniteContinuousSettingsTakeTheirDefaults)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    double expected[glide::NP] = {};
    computeTargets (chunk ({}), expected);

    for (int index :
         {setting::freq, setting::res, setting::drive, setting::depth, setting::amount, setting::phase, setting::sens})
        for (double bad : {nan, inf, -inf})
        {
            double tv[glide::NP] = {};
            computeTargets (chunk ({{index, bad}}), tv);
            // Every target is compared, not just the one the setting feeds, and exactly: a bad
            // value must act as if the setting had never been changed.
            for (int j = 0; j < glide::NP; ++j)
                EXPECT_EQ (tv[j], expected[j]) << "setting " << index << " = " << bad << ", value " << j;
        }
}

} // namespace
