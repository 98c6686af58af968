#pragma once

class DspModuleFactory;

/** Registers the user control modules (the X-Y pad). */
void registerControlModules (DspModuleFactory& factory);
