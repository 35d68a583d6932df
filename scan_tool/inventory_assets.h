#pragma once

// The inventory page's own style sheet and script, written into the page so
// that it needs nothing beside it.
extern const char kInventoryStyle[];
extern const char kInventoryScript[];
