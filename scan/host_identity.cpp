#include "scan/host_identity.h"

const char kHostVendor[] = "Rorore Software";
const char kHostProduct[] = "Devoradir";
