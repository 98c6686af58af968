#pragma once

class DspModuleFactory;

/**
    Registers the routing modules in the factory: crossfaders, the solo router, the channel
    converters and mid/side, the side-chain buses, the delay lines and the stereo feedback delay.
    Message thread.
*/
void registerRoutingModules (DspModuleFactory& factory);
