// One module of each filter, ladder, EQ, saturation, all-pass and comb type id on a 64-sample slice
// of noise, built by the factory with the settings a user would pick and its output connected to a
// sink that takes the block. The target is a few microseconds per slice at most.

#include "ModuleSliceBench.h"

namespace
{
const module_bench::SliceCase moduleCases[] = {
    {33, "Low Pass st 2-pole", {{{"Freq", 800.0f}, {"Q", 1.0f}, {"Type", 1}}}},
    {34, "High Pass st 2-pole", {{{"Freq", 800.0f}, {"Q", 1.0f}, {"Type", 1}}}},
    {35, "Band Pass st 2-pole", {{{"Freq", 800.0f}, {"Width", 400.0f}, {"Type", 1}}}},
    {36, "Notch st 2-pole", {{{"Freq", 800.0f}, {"Width", 400.0f}, {"Type", 1}}}},
    {187, "Allpass RBJ st", {{{"Freq", 800.0f}}}},
    {119, "Multimode Filt st BP", {{{"Filter", 2}, {"Freq", 800.0f}, {"Width", 400.0f}}}},
    {101, "DC filter st", {}},
    {175, "Moog LP mono", {{{"Freq", 2000.0f}, {"Q", 2.0f}}}},
    {176, "Moog LP st", {{{"Freq", 2000.0f}, {"Q", 2.0f}}}},
    {62, "Peak filter st", {{{"Freq", 800.0f}, {"Gain", 6.0f}, {"Q", 2.0f}}}},
    {60, "Low shelf st", {{{"Freq", 200.0f}, {"Gain", 6.0f}}}},
    {28, "Saturation mono", {{{"Amount", 0.5f}}}},
    {28, "Saturation mono oversampled x4 stages", {{{"Amount", 0.5f}, {"Oversample", 1}, {"Stages", 4.0f}}}},
    {40, "Saturation st", {{{"Amount", 0.5f}}}},
    {116, "Allpass st", {{{"Length", 556.0f}}}},
    {141, "Allpass Bank st", {{{"Length0", 556.0f}, {"Length1", 441.0f}, {"Length2", 341.0f}, {"Length3", 225.0f}}}},
    {117, "Comb st", {{{"Length", 1116.0f}, {"Feedback", 0.84f}, {"Damp", 0.2f}}}},
    {143, "Comb Bank st", {{{"Length0", 1116.0f}, {"Length1", 1188.0f}, {"Length2", 1277.0f}, {"Length3", 1356.0f}}}},
};

void moduleSlice (benchmark::State& state)
{
    module_bench::runSlices (state, moduleCases[state.range (0)]);
}
} // namespace

BENCHMARK (moduleSlice)->DenseRange (0, (int) std::size (moduleCases) - 1)->Unit (benchmark::kMicrosecond);
