# The folders of a VST3 bundle's Contents that hold the binary for each
# machine: this build's, and the other build's.
if(VUZI_PLATFORM STREQUAL "x86")
  set(VST3_BINARY_FOLDER x86-win)
  set(VST3_OTHER_BINARY_FOLDER x86_64-win)
else()
  set(VST3_BINARY_FOLDER x86_64-win)
  set(VST3_OTHER_BINARY_FOLDER x86-win)
endif()
