#pragma once

class DspModuleFactory;

/** Registers the dynamics, envelope, meter and panel modules in the factory. Message thread. */
void registerDynamicsModules (DspModuleFactory& factory);
