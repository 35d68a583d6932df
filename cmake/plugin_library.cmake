# A plug-in library as hosts find it: a module (loaded at run time, so no
# import library) under its plain name in `output_folder`, exporting only what
# its .def file lists.
function(add_plugin_library target output_folder)
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${output_folder})
  if(MINGW)
    # GNU ld exports every symbol of a DLL that names no exports of its own.
    target_link_options(${target} PRIVATE -Wl,--exclude-all-symbols)
  endif()
  if(MINGW AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    # On x86 a stdcall function's symbol ends in "@<argument bytes>"; the .def
    # file exports it under its plain name, the one hosts look up.
    target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup)
  endif()
endfunction()
