#pragma once

class DspModuleFactory;

/**
    Registers the control and modulation sources: the user, tempo, frequency and note controls, the
    range display, the math and chaos modules, the three oscillators, the noise generator and the
    sample-and-hold.
*/
void registerModulationModules (DspModuleFactory& factory);
