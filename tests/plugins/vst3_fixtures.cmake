# The VST3 fixture modules: builds of vst3_fixture.cpp, each misbehaving in
# one way. Single-file modules land in <build>/fixtures/vst3/<case>.vst3, the
# bundles in <build>/fixtures/vst3/<Bundle>.vst3/Contents/<machine folder>/.
include(${CMAKE_SOURCE_DIR}/cmake/vst3_bundle.cmake)
set(vst3_fixture_folder ${CMAKE_BINARY_DIR}/fixtures/vst3)

# add_vst3_fixture(<case> [ENTRIES all | factory | no_factory]   default all
#                  [FOLDER <folder>]                         default fixtures/vst3
#                  [RESOURCE <file.rc>]
#                  [DEFINITIONS <settings of vst3_fixture.cpp>...])
# makes <folder>/<case>.vst3.
function(add_vst3_fixture case)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ENTRIES;FOLDER;RESOURCE" "DEFINITIONS")
  if(NOT arg_ENTRIES)
    set(arg_ENTRIES all)
  endif()
  if(NOT arg_FOLDER)
    set(arg_FOLDER ${vst3_fixture_folder})
  endif()
  set(target vst3_fixture_${case})
  add_plugin_library(${target} ${arg_FOLDER} vst3_fixture.cpp vst3_entries_${arg_ENTRIES}.def ${arg_RESOURCE})
  target_link_libraries(${target} PRIVATE fixture_support)
  target_compile_definitions(${target} PRIVATE ${arg_DEFINITIONS})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${case} SUFFIX .vst3)
  add_dependencies(fixture_plugins ${target})
endfunction()

add_vst3_fixture(standard)
add_vst3_fixture(first_version RESOURCE version.rc DEFINITIONS VST3_FIXTURE_FACTORY_VERSION=1
  "FIXTURE_PRODUCT_VERSION=3,1,4,1" "FIXTURE_FILE_VERSION=1,0,0,0")
add_vst3_fixture(second_version DEFINITIONS VST3_FIXTURE_FACTORY_VERSION=2)
add_vst3_fixture(unterminated DEFINITIONS VST3_FIXTURE_CLASSES=Unterminated)
add_vst3_fixture(failing_classes DEFINITIONS VST3_FIXTURE_CLASSES=Failing)
add_vst3_fixture(counted_classes DEFINITIONS VST3_FIXTURE_CLASSES=Counted)
add_vst3_fixture(no_classes DEFINITIONS VST3_FIXTURE_CLASSES=None)
add_vst3_fixture(init_refuses DEFINITIONS VST3_FIXTURE_INIT_DLL=Refuses)
add_vst3_fixture(no_factory_export ENTRIES no_factory)
add_vst3_fixture(null_factory DEFINITIONS VST3_FIXTURE_FACTORY=Null)

# Faults: fatal ones end the server, the ones in clean-up calls are swallowed.
add_vst3_fixture(crash_init_dll DEFINITIONS VST3_FIXTURE_FAULT=CrashInInitDll)
add_vst3_fixture(crash_class_info DEFINITIONS VST3_FIXTURE_FAULT=CrashInClassInfo)
add_vst3_fixture(crash_create_instance DEFINITIONS VST3_FIXTURE_FAULT=CrashInCreateInstance)
add_vst3_fixture(crash_initialize DEFINITIONS VST3_FIXTURE_FAULT=CrashInInitialize)
add_vst3_fixture(crash_bus_info_thread DEFINITIONS VST3_FIXTURE_FAULT=CrashInBusInfo VST3_FIXTURE_FAULT_ON_THREAD=1)
add_vst3_fixture(terminate_fault DEFINITIONS VST3_FIXTURE_FAULT=CrashInTerminate)
add_vst3_fixture(release_raise DEFINITIONS VST3_FIXTURE_FAULT=RaiseInRelease)
add_vst3_fixture(exit_dll_overflow DEFINITIONS VST3_FIXTURE_FAULT=OverflowInExitDll)

# A bundle with the binary for this build's machine, exporting only
# GetPluginFactory; and one with binaries for other machines only.
add_vst3_fixture(Bundled ENTRIES factory FOLDER ${vst3_fixture_folder}/Bundled.vst3/Contents/${VST3_BINARY_FOLDER})
foreach(folder ${VST3_OTHER_BINARY_FOLDER} arm64-win)
  add_custom_command(TARGET vst3_fixture_standard POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vst3_fixture_standard>
      ${vst3_fixture_folder}/Foreign.vst3/Contents/${folder}/Foreign.vst3)
endforeach()

# The VST3 chaos module, once per set of exports; the robustness tests copy it
# under a name that carries its seed.
foreach(entries all factory no_factory)
  set(target chaos_vst3_${entries})
  add_plugin_library(${target} ${vst3_fixture_folder} chaos_vst3.cpp chaos_support.cpp
    ${CMAKE_SOURCE_DIR}/tests/robustness/chaos_plan.cpp ${CMAKE_SOURCE_DIR}/tests/robustness/chaos_vst3_plan.cpp vst3_entries_${entries}.def)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME chaos_${entries} SUFFIX .vst3)
  add_dependencies(fixture_plugins ${target})
endforeach()
