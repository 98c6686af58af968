#pragma once

class DspModuleFactory;

/**
    Registers the FFT module, the FFT collector, the oscilloscope module and the pitch detector in
    the factory. Message thread.
*/
void registerAnalysisModules (DspModuleFactory& factory);
