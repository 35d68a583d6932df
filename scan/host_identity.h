#pragma once

// Who the server says it is to plug-ins of every format: the host's vendor
// and product, plain ASCII.
extern const char kHostVendor[];
extern const char kHostProduct[];
