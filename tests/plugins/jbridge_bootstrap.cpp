// Bridging loaders export this name; a host must not scan such a library.
extern "C" void JBridgeBootstrap() {}
