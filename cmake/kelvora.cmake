# Helpers shared by the src/, tests/ and bench/ folders.
#
# kelvora_add_library(NAME <name> [DIRS <subdirs> | LAYERS <subdirs> [NO_CIRCLES]]
#                     [DEPS <libraries>] [LINK <other targets>])
#   Builds kelvora_<name> from the .cpp files of the current folder (or of the given
#   subfolders). A folder without sources yet builds nothing. DEPS name other kelvora
#   libraries without the prefix; each must be defined already (a misspelt name stops configuring).
#   LAYERS lists sub-folders from the lowest up: each becomes a target of its own,
#   kelvora_<name>_<subdir> (an object library), and the build checks before
#   compiling it that none of its files includes "<name>/<later subdir>/...".
#   With NO_CIRCLES it also checks that the includes between the files of each
#   sub-folder form no circle (cmake/kelvora_layer_check.cmake).
# kelvora_add_tests(NAME <name> [SLOW] [DIRS <subdirs>] [DEPS <libraries>] [LINK <other targets>]
#                   [ALONE <patterns>] [FIXTURES <fixture sources of other folders>])
#   Builds <name>_tests from every *_test.cpp and *_fixture.cpp of the current folder (and of
#   the sub-folders named in DIRS), linked to
#   kelvora_<name> and the DEPS, and registers its tests with CTest in a few
#   processes: after each link the executable lists its tests, and whole suites
#   are packed into groups of about KELVORA_TEST_GROUP_SIZE tests, one CTest
#   entry ("<name>.<n>:<Suite>,<Suite>...") per group. A test or suite named in
#   ALONE ("Suite.Test" or "Suite.*") gets a process of its own ("<name>:<test>"):
#   for tests that need a fresh process (global records, start-up order).
#   SLOW marks an executable whose tests take seconds each (they run the
#   program): its groups are smaller (KELVORA_TEST_SLOW_GROUP_SIZE) and CTest
#   starts them first, so that on few CPUs no long group is left to run alone
#   at the end (CTest orders by its own timings once it has some).

# Tests per process: a process under the sanitizers costs time to start, and
# CTest runs the groups in parallel.
set(KELVORA_TEST_GROUP_SIZE 20 CACHE STRING "Tests packed into one CTest entry")
set(KELVORA_TEST_SLOW_GROUP_SIZE 8 CACHE STRING "Tests packed into one CTest entry of a SLOW executable")

# Build speed of the test executables. Every test file parses GoogleTest, much
# of the standard library and the headers under test, and emits their inline
# code again: the test files are compiled in unity batches of
# KELVORA_TEST_UNITY_BATCH files (CMake's UNITY_BUILD: one compiler run per
# batch, each file included in turn, in the order of the folder). The files of
# a batch share one translation unit, so two test files of one folder must not
# define the same name at namespace scope, in an anonymous namespace or as a
# static function: give such helpers names of their own (or share one helper
# through a header or fixture file). A file that cannot share (it defines a
# macro the others must not see, or includes a header that must come first, or
# its helpers' names are those of another file) is named, by its file name
# alone, in KELVORA_TESTS_APART, set in its folder's CMakeLists.txt before
# kelvora_add_tests:
#   set(KELVORA_TESTS_APART odd_test.cpp other_test.cpp)
# and is then compiled alone. Moving the file into a sub-folder keeps it apart.
# Batches shift whenever a file comes or goes, so a clash must be found across
# the whole folder, not only in today's batch: configure a second build folder
# with -DKELVORA_TEST_UNITY_BATCH=1000 (one batch per executable) and compile
# its Unity/unity_0_cxx.cxx files with -fsyntax-only; every clash shows at once.
set(KELVORA_TEST_UNITY_BATCH 8 CACHE STRING "Test files compiled in one unity batch (0: no unity build)")
# A precompiled header of GoogleTest and the standard library per test
# executable: measured on eight speechfiles tests, it cost its own compile
# (13 s) and saved nothing per batch (25.7 s with it, 25.1 s without) nor per
# single file; so it is off, kept for compilers where it pays.
set(KELVORA_TEST_PCH OFF CACHE BOOL "Precompile GoogleTest and the standard library for the tests")
set(KELVORA_TEST_PCH_HEADERS
    <gtest/gtest.h> <gmock/gmock.h> <algorithm> <atomic> <chrono> <cmath> <complex> <cstdint>
    <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional> <map> <memory> <mutex>
    <numbers> <optional> <random> <set> <sstream> <string> <string_view> <thread> <utility>
    <vector>)

# Applies the settings above to a test executable (or another target of test
# files) once it exists; it does not matter which files the target holds.
function(kelvora_speed_up_tests target)
  if(KELVORA_TEST_PCH)
    target_precompile_headers(${target} PRIVATE ${KELVORA_TEST_PCH_HEADERS})
  endif()
  if(KELVORA_TEST_UNITY_BATCH GREATER 0)
    # Batched test files give GCC 12 longer runs of inlined std::string code, in
    # which it reports the copies of its bug 105651 also as -Warray-bounds and
    # -Wstringop-overflow (see the top CMakeLists.txt).
    if(KELVORA_GCC12)
      target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                                               UNITY_BUILD_BATCH_SIZE ${KELVORA_TEST_UNITY_BATCH})
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      get_filename_component(name "${source}" NAME)
      if(name IN_LIST KELVORA_TESTS_APART)
        set_source_files_properties("${source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
endfunction()

function(kelvora_add_library)
  cmake_parse_arguments(ARG "NO_CIRCLES" "NAME" "DIRS;LAYERS;DEPS;LINK" ${ARGN})
  # Every DEPS entry must name a library defined before this one (folders come
  # in dependency order), also for a folder without sources yet: a misspelt or
  # missing library stops the configuration instead of being left out.
  foreach(dep IN LISTS ARG_DEPS)
    if(NOT TARGET kelvora_${dep})
      message(FATAL_ERROR "kelvora_${ARG_NAME}: unknown dependency \"${dep}\": no library "
                          "kelvora_${dep} is defined before it")
    endif()
  endforeach()
  if(ARG_LAYERS)
    kelvora_add_layers(${ARG_NAME} "${ARG_LAYERS}" "${ARG_DEPS}" "${ARG_LINK}"
                       ${ARG_NO_CIRCLES})
    return()
  endif()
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

# The layered form of kelvora_add_library: one object library per sub-folder,
# each after an include-order check of its files, joined into kelvora_<name>.
function(kelvora_add_layers name layers deps link no_circles)
  set(target kelvora_${name})
  set(objects)
  set(higher ${layers})
  foreach(layer IN LISTS layers)
    list(REMOVE_AT higher 0)
    set(folder ${CMAKE_CURRENT_SOURCE_DIR}/${layer})
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h)
    if(NOT sources)
      continue()
    endif()
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${layer}.order)
    string(REPLACE ";" "," higher_arg "${higher}")
    add_custom_command(OUTPUT ${stamp}
      COMMAND "${CMAKE_COMMAND}" -DLIBRARY=${name} -DLAYER=${layer} "-DHIGHER=${higher_arg}"
              "-DFOLDER=${folder}" "-DNO_CIRCLES=${no_circles}" "-DSTAMP=${stamp}"
              -P "${CMAKE_SOURCE_DIR}/cmake/kelvora_layer_check.cmake"
      DEPENDS ${sources} ${headers} ${CMAKE_SOURCE_DIR}/cmake/kelvora_layer_check.cmake
      COMMENT "Checking the include order of ${name}/${layer}"
      VERBATIM)
    set(layer_target ${target}_${layer})
    add_custom_target(${layer_target}_order DEPENDS ${stamp})
    add_library(${layer_target} OBJECT ${sources})
    add_dependencies(${layer_target} ${layer_target}_order)
    target_include_directories(${layer_target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    foreach(dep IN LISTS deps)
      target_link_libraries(${layer_target} PUBLIC kelvora_${dep})
    endforeach()
    if(link)
      target_link_libraries(${layer_target} PUBLIC ${link})
    endif()
    list(APPEND objects $<TARGET_OBJECTS:${layer_target}>)
  endforeach()
  if(NOT objects)
    return()
  endif()
  add_library(${target} STATIC ${objects})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  foreach(dep IN LISTS deps)
    target_link_libraries(${target} PUBLIC kelvora_${dep})
  endforeach()
  if(link)
    target_link_libraries(${target} PUBLIC ${link})
  endif()
  set_property(GLOBAL APPEND PROPERTY KELVORA_LIBRARIES ${target})
endfunction()

function(kelvora_add_tests)
  cmake_parse_arguments(ARG "SLOW" "NAME" "DIRS;DEPS;LINK;ALONE;FIXTURES" ${ARGN})
  # The folder's tests and fixtures (compiled once instead of in every test
  # file), and those of the sub-folders named in DIRS.
  set(folders ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(d IN LISTS ARG_DIRS)
    list(APPEND folders ${CMAKE_CURRENT_SOURCE_DIR}/${d})
  endforeach()
  set(sources)
  set(fixtures)
  foreach(folder IN LISTS folders)
    file(GLOB s CONFIGURE_DEPENDS ${folder}/*_test.cpp)
    file(GLOB f CONFIGURE_DEPENDS ${folder}/*_fixture.cpp)
    list(APPEND sources ${s})
    list(APPEND fixtures ${f})
  endforeach()
  if(NOT sources)
    return()
  endif()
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
  kelvora_speed_up_tests(${target})
  if(KELVORA_PARSE_ONLY)
    target_compile_options(${target} PRIVATE -fsyntax-only)
  endif()
  # Under the sanitizers the tests' own code is not optimised (-O0): their
  # bodies are long runs of assertion macros, which -O1 took twice as long to
  # compile (a unity batch of view tests: 19 s at -O1, 10 s at -O0), while the
  # libraries under test keep the preset's optimisation and do the work. The
  # tests' own code keeps AddressSanitizer but not UndefinedBehaviorSanitizer,
  # whose checks on every assertion macro doubled its compile time; the
  # libraries under test keep both, so every call into the product is still
  # checked.
  if(KELVORA_SANITIZE)
    target_compile_options(${target} PRIVATE -O0 -fno-sanitize=undefined)
  endif()
  kelvora_register_test_groups(${target} ${ARG_NAME} "${ARG_ALONE}" ${ARG_SLOW})
endfunction()

# Registers the CTest entries of a test executable, written after each link by
# cmake/kelvora_test_groups.cmake and read by CTest when it starts (the same
# scheme as gtest_discover_tests, with groups instead of single tests).
function(kelvora_register_test_groups target name alone slow)
  set(group_size ${KELVORA_TEST_GROUP_SIZE})
  set(cost 0)
  if(slow)
    set(group_size ${KELVORA_TEST_SLOW_GROUP_SIZE})
    set(cost 100)
  endif()
  set(groups_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  string(REPLACE ";" "," alone_arg "${alone}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DEXE=$<TARGET_FILE:${target}>" "-DNAME=${name}"
            "-DOUT=${groups_file}" "-DGROUP_SIZE=${group_size}"
            "-DCOST=${cost}" "-DALONE=${alone_arg}" -DTIMEOUT=60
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
