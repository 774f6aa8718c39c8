# Run after each test program is linked: lists its GoogleTest cases and
# writes one CTest test per test suite, so each suite runs in one process.
# Starting a process costs far more than most cases here (a QApplication,
# fonts, the session bus), so a process per case would spend the test run
# starting programs. Suites named in SPLIT hold long, independent cases
# (real programs waiting on real timers, real ffmpeg and whisper runs over
# generated audio) and get a test per case, so they run side by side; CTest
# starts the longest first from the times of the run before.
#
# A program whose suites are mostly short says TOGETHER: those not in SPLIT
# or ALONE then run in one process, as the test <program>.Others.
#
# In: TEST_EXECUTABLE, TEST_TARGET, CTEST_FILE, WORKING_DIR, TIMEOUT, LABELS,
#     SPLIT (a ;-list of suite names), LOCK (a resource held while a test
#     runs, or empty), TOGETHER (true or false), ALONE (suite names
#     separated by commas).
cmake_minimum_required(VERSION 3.25)
execute_process(
  COMMAND ${TEST_EXECUTABLE} --gtest_list_tests
  WORKING_DIRECTORY ${WORKING_DIR}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_err
  RESULT_VARIABLE rc
  TIMEOUT 60)
if(NOT rc EQUAL 0)
  file(REMOVE ${CTEST_FILE})
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${rc}):\n${listing}${listing_err}")
endif()

string(REPLACE "," ";" ALONE "${ALONE}")
set(script "")
set(lock "")
if(NOT "${LOCK}" STREQUAL "")
  set(lock " RESOURCE_LOCK ${LOCK}")
endif()
macro(vn_emit name filter)
  string(APPEND script
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==] "
    "TIMEOUT ${TIMEOUT} LABELS ${LABELS} SKIP_RETURN_CODE 77${lock})\n")
endmacro()

string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
# The suites kept out of <program>.Others, as a negative filter.
set(apart "")
foreach(line IN LISTS lines)
  # Parameterised cases carry their parameter after a "#".
  string(REGEX REPLACE "[ ]*#.*$" "" line "${line}")
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^  ")
    string(REGEX REPLACE "\\.$" "" suite "${line}")
    if(TOGETHER AND NOT suite IN_LIST SPLIT AND NOT suite IN_LIST ALONE)
      continue()
    endif()
    string(APPEND apart ":${suite}.*")
    if(NOT suite IN_LIST SPLIT AND NOT suite MATCHES "^DISABLED_")
      vn_emit("${TEST_TARGET}.${suite}" "${suite}.*")
    endif()
    continue()
  endif()
  string(STRIP "${line}" case)
  if(suite IN_LIST SPLIT AND NOT case MATCHES "^DISABLED_")
    vn_emit("${TEST_TARGET}.${suite}.${case}" "${suite}.${case}")
  endif()
endforeach()

if(TOGETHER)
  string(REGEX REPLACE "^:" "" apart "${apart}")
  vn_emit("${TEST_TARGET}.Others" "-${apart}")
endif()

file(WRITE ${CTEST_FILE} "${script}")
