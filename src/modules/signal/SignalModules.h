#pragma once

class DspModuleFactory;

/**
    Registers the sequencers, the tape stop, the MIDI controller and note modules, the switches,
    the rectifier, the comparator and the dither in the factory. Message thread.
*/
void registerSignalModules (DspModuleFactory& factory);
