# Run after a test binary is built (cmake -P): lists its GoogleTest cases and
# writes the ctest file that runs them. Without EACH_CASE, whole suites in
# one process each, neighbouring small suites packed together into one
# ctest test named by its filter ("A.*:B.*:C.*"), a packed test costing at
# most BUDGET seconds and holding at most SUITES suites; a suite costing more
# than BUDGET runs in parts ("Suite.*/1of3"...). With EACH_CASE, one ctest
# test per case.
#
# Every process start of an instrumented test binary costs about a second
# of CPU (the sanitizers' set-up and the leak check at exit), which for
# thousands of short cases was most of the suite's time; cases share a
# start. Long cases keep a process each, so that they run side by side,
# and parts keep a long suite from running alone at the end or past the
# time limit of a test.
#
# Every test runs with LW_REDRAW_CHECK set: the graphics device then draws
# each frame it would leave out as unchanged and fails when the picture
# differs from the one kept.
#
# With NO_SKIPS, a test whose output tells of a skipped case fails.
#
# In: EXE, OUT, WORKDIR, ENV (one NAME=value), EACH_CASE (ON/OFF), NO_SKIPS (ON/OFF), BUDGET,
#     SUITES, WEIGHT (seconds one case is taken to cost),
#     COSTS (Suite=seconds for the cases of the slow suites, comma-separated).
# ctest starts the costliest tests first (COST), so that on a fresh clone,
# which has no timings yet, the long ones do not end the run alone.

execute_process(COMMAND "${EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKDIR}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE result
                TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${listing}")
endif()

string(REPLACE "," ";" COSTS "${COSTS}")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites "")
set(disabled "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Running main\\(\\)" OR line STREQUAL "")
    continue()
  endif()
  # Comments after the names (a parameter's or a type's value) are dropped.
  string(REGEX REPLACE "  #.*$" "" line "${line}")
  if(line MATCHES "^  ([^ ]+)$")
    set(case "${CMAKE_MATCH_1}")
    # A disabled case is listed as a disabled test of its own: GoogleTest
    # would pass over it silently.
    if(case MATCHES "^DISABLED_" OR suite MATCHES "^DISABLED_|/DISABLED_")
      list(APPEND disabled "${suite}.${case}")
    else()
      list(APPEND "cases_${suite}" "${suite}.${case}")
    endif()
  elseif(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set("cases_${suite}" "")
  endif()
endforeach()

# Each test is labelled with its binary's name, so that a run can take the
# tests of some binaries (ctest -L, the tsan test preset).
get_filename_component(binary "${EXE}" NAME)

# A test's time limit grows with its cost: the long whole-game tests run
# side by side, each a process of two busy threads, and on a machine with
# fewer cores than ctest's jobs (or busy with other work) one of them took
# fifteen times its time alone. The preset's limit (600 s) holds for the rest;
# a long test that hangs is still stopped, its own runs by their alarm.
# A whole-game run's alarm (LW_E2E_ALARM) rings half a minute before its
# test's limit, so that it grows with the limit: the road's one run, at 480 s
# under a load of 40 on 8 cores, was stopped by a fixed alarm two thirds of
# the way through, far inside its test's limit.
set(script "")
macro(add_one name filter cost)
  math(EXPR limit "${cost} * 15")
  if(limit LESS 600)
    set(limit 600)
  endif()
  math(EXPR alarm "${limit} - 30")
  string(APPEND script
    "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
    " ENVIRONMENT [==[${ENV};LW_REDRAW_CHECK=1;LW_E2E_ALARM=${alarm}]==] COST ${cost} TIMEOUT ${limit}"
    " LABELS [==[${binary}]==])\n")
  if(NO_SKIPS)
    # ctest still fails a test whose process fails.
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES FAIL_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
  endif()
endmacro()

foreach(case IN LISTS disabled)
  add_one("${case}" "${case}" 0)
  string(APPEND script "set_tests_properties([==[${case}]==] PROPERTIES DISABLED TRUE)\n")
endforeach()

set(pack_filter "")
set(pack_cost 0)
set(pack_suites 0)
macro(flush_pack)
  if(pack_suites GREATER 0)
    add_one("${pack_filter}" "${pack_filter}" "${pack_cost}")
  endif()
  set(pack_filter "")
  set(pack_cost 0)
  set(pack_suites 0)
endmacro()

foreach(suite IN LISTS suites)
  list(LENGTH "cases_${suite}" count)
  if(count EQUAL 0)
    continue()
  endif()
  set(each "${WEIGHT}")
  foreach(entry IN LISTS COSTS)
    if(entry MATCHES "^(.*)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL suite)
      set(each "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  math(EXPR cost "${each} * ${count}")
  if(EACH_CASE)
    foreach(case IN LISTS "cases_${suite}")
      add_one("${case}" "${case}" "${each}")
    endforeach()
  elseif(cost LESS_EQUAL BUDGET)
    if(pack_suites GREATER_EQUAL SUITES)
      flush_pack()
    else()
      math(EXPR total "${pack_cost} + ${cost}")
      if(total GREATER BUDGET)
        flush_pack()
      endif()
    endif()
    if(pack_filter)
      string(APPEND pack_filter ":")
    endif()
    string(APPEND pack_filter "${suite}.*")
    math(EXPR pack_cost "${pack_cost} + ${cost}")
    math(EXPR pack_suites "${pack_suites} + 1")
  else()
    # Parts of nearly equal size, each within the budget.
    math(EXPR size "${BUDGET} / ${each}")
    if(size LESS 1)
      set(size 1)
    endif()
    math(EXPR parts "(${count} + ${size} - 1) / ${size}")
    set(part 0)
    set(index 0)
    while(part LESS parts)
      math(EXPR part "${part} + 1")
      math(EXPR end "${count} * ${part} / ${parts}")
      set(filter "")
      set(size 0)
      while(index LESS end)
        list(GET "cases_${suite}" ${index} case)
        if(filter)
          string(APPEND filter ":")
        endif()
        string(APPEND filter "${case}")
        math(EXPR index "${index} + 1")
        math(EXPR size "${size} + 1")
      endwhile()
      math(EXPR cost "${each} * ${size}")
      add_one("${suite}.*/${part}of${parts}" "${filter}" "${cost}")
    endwhile()
  endif()
endforeach()
flush_pack()

file(WRITE "${OUT}" "${script}")
