# split_debug_symbols(<target>) moves a program's symbols into a file of their
# own beside it (<file>.debug), which the stripped image names, so debuggers
# still find them. Wine reads an image's sections into the process: without
# the symbols a program starts sooner and holds tens of MiB less.
function(split_debug_symbols target)
  if(NOT CMAKE_OBJCOPY)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug
            $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
