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
# One program may hold several areas (vn_test ... IN): each suite then
# belongs to the area whose source file defines it, and takes that area's
# name, settings and working folder.
#
# In: TEST_EXECUTABLE, CTEST_FILE, BUILD_DIR (where the compiler ran, for the
#     relative source paths it was given), SOURCE_DIR (the checkout, which
#     file names starting "./" are relative to under ccache), AREAS (the
#     areas' files written by vn_test, separated by "|"). Each area's file sets, for VN_AREA_<area>_:
#     SOURCES, SPLIT (suite names), ALONE, TOGETHER (true or false), TIMEOUT,
#     LABELS, LOCK (a resource held while a test runs, or empty), WORKING_DIR.
cmake_minimum_required(VERSION 3.25)
set(VN_AREAS)
string(REPLACE "|" ";" AREAS "${AREAS}")
foreach(area_file IN LISTS AREAS)
  include(${area_file})
endforeach()
list(LENGTH VN_AREAS area_count)
if(area_count EQUAL 0)
  message(FATAL_ERROR "No test areas given for ${TEST_EXECUTABLE}")
endif()
list(GET VN_AREAS 0 only_area)

set(listing_json ${CTEST_FILE}.listing.json)
file(REMOVE ${listing_json})
set(json_arg)
if(area_count GREATER 1)
  set(json_arg --gtest_output=json:${listing_json})
endif()
execute_process(
  COMMAND ${TEST_EXECUTABLE} --gtest_list_tests ${json_arg}
  WORKING_DIRECTORY ${VN_AREA_${only_area}_WORKING_DIR}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_err
  RESULT_VARIABLE rc
  TIMEOUT 60)
if(NOT rc EQUAL 0)
  file(REMOVE ${CTEST_FILE})
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${rc}):\n${listing}${listing_err}")
endif()

# The area of each suite, from the file its cases are defined in.
if(area_count GREATER 1)
  foreach(area_name IN LISTS VN_AREAS)
    foreach(source IN LISTS VN_AREA_${area_name}_SOURCES)
      set(area_of_${source} ${area_name})
    endforeach()
  endforeach()
  file(READ ${listing_json} json)
  file(REMOVE ${listing_json})
  string(JSON suite_count LENGTH "${json}" testsuites)
  math(EXPR last "${suite_count} - 1")
  foreach(i RANGE ${last})
    string(JSON suite_name GET "${json}" testsuites ${i} name)
    string(JSON case_count LENGTH "${json}" testsuites ${i} testsuite)
    math(EXPR last_case "${case_count} - 1")
    set(area "")
    foreach(j RANGE ${last_case})
      string(JSON file GET "${json}" testsuites ${i} testsuite ${j} file)
      if(file MATCHES "^\\./")
        get_filename_component(file "${file}" ABSOLUTE BASE_DIR ${SOURCE_DIR})
      else()
        get_filename_component(file "${file}" ABSOLUTE BASE_DIR ${BUILD_DIR})
      endif()
      set(case_area "${area_of_${file}}")
      if(case_area STREQUAL "")
        message(FATAL_ERROR "${TEST_EXECUTABLE}: suite ${suite_name} is defined in ${file}, a file of none of its areas")
      endif()
      if(NOT area STREQUAL "" AND NOT area STREQUAL case_area)
        message(FATAL_ERROR "${TEST_EXECUTABLE}: suite ${suite_name} has cases in two areas, ${area} and ${case_area}")
      endif()
      set(area ${case_area})
    endforeach()
    set(suite_area_${suite_name} ${area})
  endforeach()
endif()

set(script "")
macro(vn_emit area name filter)
  set(lock "")
  if(NOT "${VN_AREA_${area}_LOCK}" STREQUAL "")
    set(lock " RESOURCE_LOCK ${VN_AREA_${area}_LOCK}")
  endif()
  string(APPEND script
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${VN_AREA_${area}_WORKING_DIR}]==] "
    "TIMEOUT ${VN_AREA_${area}_TIMEOUT} LABELS ${VN_AREA_${area}_LABELS} SKIP_RETURN_CODE 77${lock})\n")
endmacro()

string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(area "")
foreach(area_name IN LISTS VN_AREAS)
  # The suites kept out of <area>.Others, as a negative filter (the
  # program's only area), or those in it, as a positive one.
  set(apart_${area_name} "")
  set(others_${area_name} "")
endforeach()
foreach(line IN LISTS lines)
  # Parameterised cases carry their parameter after a "#".
  string(REGEX REPLACE "[ ]*#.*$" "" line "${line}")
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^  ")
    string(REGEX REPLACE "\\.$" "" suite "${line}")
    if(area_count GREATER 1)
      set(area ${suite_area_${suite}})
    else()
      set(area ${only_area})
    endif()
    set(split "${VN_AREA_${area}_SPLIT}")
    set(alone "${VN_AREA_${area}_ALONE}")
    if(VN_AREA_${area}_TOGETHER AND NOT suite IN_LIST split AND NOT suite IN_LIST alone)
      string(APPEND others_${area} ":${suite}.*")
      continue()
    endif()
    string(APPEND apart_${area} ":${suite}.*")
    if(NOT suite IN_LIST split AND NOT suite MATCHES "^DISABLED_")
      vn_emit(${area} "${area}.${suite}" "${suite}.*")
    endif()
    continue()
  endif()
  string(STRIP "${line}" case)
  if(suite IN_LIST split AND NOT case MATCHES "^DISABLED_")
    vn_emit(${area} "${area}.${suite}.${case}" "${suite}.${case}")
  endif()
endforeach()

foreach(area_name IN LISTS VN_AREAS)
  if(VN_AREA_${area_name}_TOGETHER)
    if(area_count GREATER 1)
      string(REGEX REPLACE "^:" "" others "${others_${area_name}}")
      if(others STREQUAL "")
        set(others "-*")
      endif()
      vn_emit(${area_name} "${area_name}.Others" "${others}")
    else()
      string(REGEX REPLACE "^:" "" apart "${apart_${area_name}}")
      vn_emit(${area_name} "${area_name}.Others" "-${apart}")
    endif()
  endif()
endforeach()

file(WRITE ${CTEST_FILE} "${script}")
