#pragma once

class DspModuleFactory;

/**
    The engine's factory knows the table of every type id but builds only the engine's own classes.
    The libraries above the engine bring the rest, and this is where they are handed to the factory:
    the plug-in, the tests and the tools that build modules call it once at start-up, before an
    algorithm is loaded.
*/

/**
    Registers the processing, control and lighting module classes with the given factory, and
    installs what the lighting modules hook into the engine (the reader of a show's DMX
    configuration). Message thread.
*/
void registerModuleClasses (DspModuleFactory& factory);

/**
    Registers them with the process-wide factory (DspModuleFactory::getInstance()) on the first call;
    later calls do nothing. Message thread.
*/
void registerModuleClasses();
