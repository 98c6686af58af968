#pragma once

class DspModuleFactory;

/** Registers the pad sampler ("KtSampler", id 184) in the factory. Message thread. */
void registerSamplerModules (DspModuleFactory& factory);
