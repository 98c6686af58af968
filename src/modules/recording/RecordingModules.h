#pragma once

class DspModuleFactory;

/**
    Registers the recorders, the transport, the multitrack console and its labels in the factory.
    Message thread.
*/
void registerRecordingModules (DspModuleFactory& factory);
