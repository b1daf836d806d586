# Helpers shared by the src/, tests/ and bench/ folders.
#
# kelvora_add_library(NAME <name> [DIRS <subdirs>] [DEPS <libraries>] [LINK <other targets>])
#   Builds kelvora_<name> from the .cpp files of the current folder (or of the given
#   subfolders). A folder without sources yet builds nothing. DEPS name other kelvora
#   libraries without the prefix; those that do not exist yet are skipped.
# kelvora_add_tests(NAME <name> [DEPS <libraries>] [LINK <other targets>])
#   Builds <name>_tests from every *_test.cpp of the current folder, linked to
#   kelvora_<name> and the DEPS, and registers each test with CTest.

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
  cmake_parse_arguments(ARG "" "NAME" "DEPS;LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  set(target ${ARG_NAME}_tests)
  add_executable(${target} ${sources})
  foreach(dep IN LISTS ARG_NAME ARG_DEPS)
    if(TARGET kelvora_${dep})
      target_link_libraries(${target} PRIVATE kelvora_${dep})
    endif()
  endforeach()
  target_link_libraries(${target} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KELVORA_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()
