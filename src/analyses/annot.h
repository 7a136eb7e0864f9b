// Gene annotation: only its release is reached by this program.
#pragma once

// Deletes the annotation object when one was created; no option of this
// program creates one.
void releaseAnnot();
