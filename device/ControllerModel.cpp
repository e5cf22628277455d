/*
 * Keeps one constant table of controls per controller model and hands out a view of the one asked
 * for. The tables live as long as the program, so callers may hold on to the returned span.
 */
#include "device/ControllerModel.h"

#include "support/TvFourCC.h"

namespace {

constexpr std::uint32_t kButtons = TvFourCC("BTNS");

constexpr ControlDescriptor kDravikControls[] = {
    {11, "Function 1", kButtons, TvFourCC("FNC1")}, {12, "Function 2", kButtons, TvFourCC("FNC2")},
    {1, "Bank Up", kButtons, TvFourCC("BNKU")},     {0, "Bank Down", kButtons, TvFourCC("BNKD")},
    {2, "A", kButtons, TvFourCC("BTNA")},           {3, "B", kButtons, TvFourCC("BTNB")},
    {4, "C", kButtons, TvFourCC("BTNC")},           {5, "D", kButtons, TvFourCC("BTND")},
    {9, "Tap", kButtons, TvFourCC("TAP_")},         {10, "Stomp", kButtons, TvFourCC("STMP")},
    {7, "Modulation", kButtons, TvFourCC("MOD_")},  {8, "Delay", kButtons, TvFourCC("DLAY")},
    {6, "Reverb", kButtons, TvFourCC("RVRB")},      {16, "Toe Switch", kButtons, TvFourCC("TOE_")},
    {13, "Pedal Wah", kButtons, TvFourCC("PWAH")},  {14, "Pedal Vol", kButtons, TvFourCC("PVOL")},
    {15, "Pedal 2", kButtons, TvFourCC("PDL2")},
};

// Control numbers are the same as in the Dravik's table, but a row index is not a control number:
// the fifth row here is control 13.
constexpr ControlDescriptor kPellorControls[] = {
    {2, "A", kButtons, TvFourCC("BTNA")},           {3, "B", kButtons, TvFourCC("BTNB")},
    {4, "C", kButtons, TvFourCC("BTNC")},           {5, "D", kButtons, TvFourCC("BTND")},
    {13, "Pedal Wah", kButtons, TvFourCC("PWAH")},  {14, "Pedal Vol", kButtons, TvFourCC("PVOL")},
    {16, "Toe Switch", kButtons, TvFourCC("TOE_")},
};

// A row added or dropped without changing its count in the header stops the build here.
static_assert(std::size(kDravikControls) == kDravikControlCount);
static_assert(std::size(kPellorControls) == kPellorControlCount);

} // namespace

std::span<const ControlDescriptor> ControlsOfModel(ControllerModel model) {
    if (model == kModelPellor)
        return kPellorControls;
    return kDravikControls;
}
