#include "test.h"

int runSelfTests() { return 0; }
