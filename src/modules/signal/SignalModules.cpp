/*
 * Passes one factory to the registration function of each signal module family in turn, so that a
 * single call makes them all available.
 */
#include "modules/signal/SignalModules.h"

#include "modules/signal/MidiModules.h"
#include "modules/signal/Sequencers.h"
#include "modules/signal/ShapeModules.h"
#include "modules/signal/Switches.h"
#include "modules/signal/TapeStop.h"

void registerSignalModules (DspModuleFactory& factory)
{
    registerSequencerModules (factory);
    registerTapeStopModule (factory);
    registerMidiModules (factory);
    registerSwitchModules (factory);
    registerShapeModules (factory);
}
