#pragma once

class DspModuleFactory;

/** Registers the mixing, routing, filter and effect modules in the factory. Message thread. */
void registerProcessingModules (DspModuleFactory& factory);
