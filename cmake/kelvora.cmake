# Helpers shared by the src/, tests/ and bench/ folders.
#
# kelvora_add_library(NAME <name> [DIRS <subdirs>] [DEPS <libraries>] [LINK <other targets>])
#   Builds kelvora_<name> from the .cpp files of the current folder (or of the given
#   subfolders). A folder without sources yet builds nothing. DEPS name other kelvora
#   libraries without the prefix; each must be defined already (a misspelt name stops configuring).
# kelvora_add_tests(NAME <name> [DEPS <libraries>] [LINK <other targets>] [ALONE <patterns>]
#                   [FIXTURES <fixture sources of other folders>])
#   Builds <name>_tests from every *_test.cpp and *_fixture.cpp of the current folder, linked to
#   kelvora_<name> and the DEPS, and registers its tests with CTest in a few
#   processes: after each link the executable lists its tests, and whole suites
#   are packed into groups of about KELVORA_TEST_GROUP_SIZE tests, one CTest
#   entry ("<name>.<n>:<Suite>,<Suite>...") per group. A test or suite named in
#   ALONE ("Suite.Test" or "Suite.*") gets a process of its own ("<name>:<test>"):
#   for tests that need a fresh process (global records, start-up order).

# Tests per process: a process under the sanitizers costs time to start, and
# CTest runs the groups in parallel.
set(KELVORA_TEST_GROUP_SIZE 20 CACHE STRING "Tests packed into one CTest entry")

function(kelvora_add_library)
  cmake_parse_arguments(ARG "" "NAME" "DIRS;DEPS;LINK" ${ARGN})
  # Every DEPS entry must name a library defined before this one (folders come
  # in dependency order), also for a folder without sources yet: a misspelt or
  # missing library stops the configuration instead of being left out.
  foreach(dep IN LISTS ARG_DEPS)
    if(NOT TARGET kelvora_${dep})
      message(FATAL_ERROR "kelvora_${ARG_NAME}: unknown dependency \"${dep}\": no library "
                          "kelvora_${dep} is defined before it")
    endif()
  endforeach()
  set(sources)
  if(ARG_DIRS)
    foreach(d IN LISTS ARG_DIRS)
      file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
      list(APPEND sources ${s})
    endforeach()
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    return()
  endif()
  set(target kelvora_${ARG_NAME})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(${target} PUBLIC kelvora_${dep})
  endforeach()
  if(ARG_LINK)
    target_link_libraries(${target} PUBLIC ${ARG_LINK})
  endif()
  set_property(GLOBAL APPEND PROPERTY KELVORA_LIBRARIES ${target})
endfunction()

function(kelvora_add_tests)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;LINK;ALONE;FIXTURES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  # The folder's fixtures, compiled once instead of in every test file.
  file(GLOB fixtures CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  set(target ${ARG_NAME}_tests)
  add_executable(${target} ${sources} ${fixtures} ${ARG_FIXTURES})
  foreach(dep IN LISTS ARG_NAME ARG_DEPS)
    if(TARGET kelvora_${dep})
      target_link_libraries(${target} PRIVATE kelvora_${dep})
    endif()
  endforeach()
  target_link_libraries(${target} PRIVATE ${ARG_LINK} kelvora_test_support GTest::gtest GTest::gmock
                                          GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # Under the sanitizers the tests' own code is compiled at -O1: their bodies
  # are long runs of assertion macros that -O2 takes far longer to optimise,
  # while the libraries under test keep the preset's optimisation.
  if(KELVORA_SANITIZE)
    target_compile_options(${target} PRIVATE -O1)
  endif()
  kelvora_register_test_groups(${target} ${ARG_NAME} "${ARG_ALONE}")
endfunction()

# Registers the CTest entries of a test executable, written after each link by
# cmake/kelvora_test_groups.cmake and read by CTest when it starts (the same
# scheme as gtest_discover_tests, with groups instead of single tests).
function(kelvora_register_test_groups target name alone)
  set(groups_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  string(REPLACE ";" "," alone_arg "${alone}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DEXE=$<TARGET_FILE:${target}>" "-DNAME=${name}"
            "-DOUT=${groups_file}" "-DGROUP_SIZE=${KELVORA_TEST_GROUP_SIZE}"
            "-DALONE=${alone_arg}" -DTIMEOUT=60
            -P "${CMAKE_SOURCE_DIR}/cmake/kelvora_test_groups.cmake"
    BYPRODUCTS "${groups_file}"
    VERBATIM)
  file(WRITE "${include_file}"
    "if(EXISTS \"${groups_file}\")\n"
    "  include(\"${groups_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
