/*
 * Passes one factory to the compressor, envelope and meter registrations in turn, so a single call
 * registers all three groups.
 */
#include "modules/dynamics/DynamicsModules.h"

#include "engine/graph/DspModuleFactory.h"
#include "modules/dynamics/CompressorModules.h"
#include "modules/dynamics/EnvelopeModules.h"
#include "modules/dynamics/Meters.h"

void registerDynamicsModules (DspModuleFactory& factory)
{
    registerCompressorModules (factory);
    registerEnvelopeModules (factory);
    registerMeterModules (factory);
}
