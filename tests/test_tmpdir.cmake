# The temporary folder (TMPDIR) of the tests of a ctest run, a folder of the
# build tree:
#   -D DIR=<folder> -D STEP=prepare   empties it: what an earlier run left goes
#   -D DIR=<folder> -D STEP=check     fails, naming them, when the tests left
#                                     anything in it
if(STEP STREQUAL "prepare")
  file(REMOVE_RECURSE "${DIR}")
  file(MAKE_DIRECTORY "${DIR}")
elseif(STEP STREQUAL "check")
  file(GLOB L_left LIST_DIRECTORIES true "${DIR}/*" "${DIR}/.[!.]*")
  if(L_left)
    list(JOIN L_left "\n  " S_left)
    message(FATAL_ERROR "The tests left behind in their temporary folder ${DIR}:\n  ${S_left}")
  endif()
else()
  message(FATAL_ERROR "STEP must be prepare or check")
endif()
