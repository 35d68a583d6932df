#pragma once

// Dispatches every message waiting in this thread's queue, untranslated.
void PumpWaitingMessages();
