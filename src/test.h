// Self-test hook of start-up.
#pragma once

// Runs the self-tests that the options select; none of this program's options
// selects one, so the result is 0 and start-up goes on.
int runSelfTests();
