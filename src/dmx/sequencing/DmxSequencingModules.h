#pragma once

class DspModuleFactory;

/** Registers the lighting step sequencer (11003) and the script engine (11004). */
void registerDmxSequencingModules (DspModuleFactory& factory);
