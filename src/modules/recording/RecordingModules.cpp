/*
 * Hands one factory to the registration functions of the recorders, the transport and the
 * multitracker, in that order.
 */
#include "modules/recording/RecordingModules.h"

#include "modules/recording/Multitracker.h"
#include "modules/recording/Recorder.h"
#include "modules/recording/Transport.h"

void registerRecordingModules (DspModuleFactory& factory)
{
    registerRecorderModules (factory);
    registerTransportModule (factory);
    registerMultitrackerModules (factory);
}
