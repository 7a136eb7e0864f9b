#include "analyses/annot.h"

// No option of this program builds an annotation object, so there is nothing to free.
void releaseAnnot() {}
