#pragma once

// Makes the server's thread a single-threaded COM apartment, as hosts make
// the thread they load VST3 modules on, and as some modules rely on. Done
// once, at the first VST3 request, and kept for the server's life: the
// apartment outlives every module, and every later request of any format runs
// in it. When the thread cannot enter one (a plug-in made it multithreaded
// and left it so), logs a warning and tries again at the next VST3 request.
void EnterComApartment();
