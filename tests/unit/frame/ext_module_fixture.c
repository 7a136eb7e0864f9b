/* A shared object for the tests of the external-module loader: loading it
   and releasing it each leave a mark in the environment. */
#include <stdlib.h>

__attribute__((constructor)) static void moduleLoaded(void) { setenv("TESSIR_TEST_MODULE", "loaded", 1); }
__attribute__((destructor)) static void moduleReleased(void) { setenv("TESSIR_TEST_MODULE", "released", 1); }
