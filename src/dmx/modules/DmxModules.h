#pragma once

class DspModuleFactory;

/** Registers the lighting modules: the DMX channel, the global fade and the DMX universe. */
void registerDmxModules (DspModuleFactory& factory);
