# Lists the tests of one GoogleTest executable and writes the CTest entries that
# run them in a few processes: whole test suites in registration order are packed
# into groups of at least GROUP_SIZE tests, one process per group, and each test
# or suite that matches one of the ALONE patterns runs in a process of its own.
# Run after each link by kelvora_add_tests:
#   cmake -DEXE=<path> -DNAME=<short name> -DOUT=<file.cmake> -DGROUP_SIZE=<n>
#         -DCOST=<n> "-DALONE=<Suite.*,Suite.Test>" -DTIMEOUT=<s>
# COST is each entry's CTest COST: higher runs first while CTest has no timings.
#         -P kelvora_test_groups.cmake

string(REPLACE "," ";" ALONE "${ALONE}")

execute_process(
  COMMAND "${EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE rc
  TIMEOUT ${TIMEOUT})
if(NOT rc EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "Listing the tests of ${EXE} failed (${rc}):\n${errors}")
endif()

# Suites in registration order, each with its tests ("Suite." + "Test").
set(suites)
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*" "" line "${line}")
  if(line MATCHES "^([^ ].*\\.)$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(tests_${suite})
  elseif(line MATCHES "^  +([^ ]+)$" AND DEFINED suite)
    list(APPEND tests_${suite} "${suite}${CMAKE_MATCH_1}")
  endif()
endforeach()

# A pattern matches a whole suite ("Suite.*") or one test ("Suite.Test").
function(_kelvora_matches name result)
  set(hit FALSE)
  foreach(pattern IN LISTS ALONE)
    string(REPLACE "." "\\." regex "${pattern}")
    string(REPLACE "*" ".*" regex "${regex}")
    string(REPLACE "/" "\\/" regex "${regex}")
    if(name MATCHES "^${regex}$")
      set(hit TRUE)
    endif()
  endforeach()
  set(${result} ${hit} PARENT_SCOPE)
endfunction()

set(content "# Written by kelvora_test_groups.cmake from `${EXE} --gtest_list_tests`.\n")
function(_kelvora_add entry filter)
  string(REPLACE "\"" "\\\"" filter "${filter}")
  string(APPEND content
    "add_test(\"${entry}\" \"${EXE}\" \"--gtest_filter=${filter}\")\n"
    "set_tests_properties(\"${entry}\" PROPERTIES LABELS ${NAME} TIMEOUT 900 COST ${COST})\n")
  set(content "${content}" PARENT_SCOPE)
endfunction()

set(group_filter)
set(group_names)
set(group_count 0)
set(group_index 1)
set(excluded)
macro(_kelvora_close_group)
  if(group_count GREATER 0)
    list(JOIN group_filter ":" filter)
    if(excluded)
      list(JOIN excluded ":" minus)
      string(APPEND filter "-${minus}")
    endif()
    list(JOIN group_names "," names)
    _kelvora_add("${NAME}.${group_index}:${names}" "${filter}")
    math(EXPR group_index "${group_index} + 1")
  endif()
  set(group_filter)
  set(group_names)
  set(group_count 0)
  set(excluded)
endmacro()

foreach(suite IN LISTS suites)
  _kelvora_matches("${suite}*" whole)
  if(whole)
    _kelvora_add("${NAME}:${suite}*" "${suite}*")
    continue()
  endif()
  set(kept 0)
  foreach(test IN LISTS tests_${suite})
    _kelvora_matches("${test}" alone)
    if(alone)
      _kelvora_add("${NAME}:${test}" "${test}")
      list(APPEND excluded "${test}")
    else()
      math(EXPR kept "${kept} + 1")
    endif()
  endforeach()
  if(kept GREATER 0)
    list(APPEND group_filter "${suite}*")
    string(REGEX REPLACE "\\.$" "" short "${suite}")
    list(APPEND group_names "${short}")
    math(EXPR group_count "${group_count} + ${kept}")
  endif()
  if(group_count GREATER_EQUAL GROUP_SIZE)
    _kelvora_close_group()
  endif()
endforeach()
_kelvora_close_group()

file(WRITE "${OUT}" "${content}")
