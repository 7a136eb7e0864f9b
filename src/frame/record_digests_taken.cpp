// The program takes the digests of its record; the build that measures
// their cost links a definition of its own in place of this file's
// (bench/tools/record_digests_off.cpp), which is why it stands alone.
#include "frame/record_digests.h"

bool recordDigests() { return true; }
