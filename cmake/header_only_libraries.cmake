# nlohmann-json and CLI11 are header-only Debian packages under /usr/include.
# The cross compiler must not see /usr/include as a whole (its C library
# headers would shadow mingw's), so each package's folder is linked into a
# folder of our own and only that folder is put on the include path.
set(header_only_folder ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${header_only_folder})
foreach(package nlohmann CLI)
  if(NOT EXISTS /usr/include/${package})
    message(FATAL_ERROR "/usr/include/${package} is missing: run scripts/setup.sh")
  endif()
  file(CREATE_LINK /usr/include/${package} ${header_only_folder}/${package} SYMBOLIC)
endforeach()

add_library(header_only_libraries INTERFACE)
target_include_directories(header_only_libraries SYSTEM INTERFACE ${header_only_folder})
