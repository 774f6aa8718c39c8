# Small helpers so each folder's CMakeLists says only what is its own.

set(VN_WARNINGS -Wall -Wextra)
# In a unity batch every source but the first is an included file to GCC, so a
# coroutine frame or class there that holds a type of the source's own
# anonymous namespace draws -Wsubobject-linkage, although nothing crosses a
# translation unit. The warning says nothing true of these builds.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND VN_WARNINGS -Wno-subobject-linkage)
endif()

# No precompiled headers: measured on this tree with GCC 12, a header shared by
# every target (standard library, Qt, QCoro, nlohmann) made parallel builds
# slower, not faster, because each compiler loads the 80-230 MB image whole;
# per-target ones cost a build of their own per folder for no gain.

# vn_library(<name> SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# One static library per folder; position independent so it can go into app.so.
function(vn_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  if(NOT VN_BUILD_TESTS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  target_compile_options(${name} PRIVATE ${VN_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_DEPS})
  # The product's libraries compile in batches of up to 8 sources, one
  # compiler run each: a run spends most of its time on the headers (Qt,
  # QCoro, the standard library), which a batch reads once. Names local to
  # one source (anonymous namespaces, statics) must not clash within a folder;
  # a source that cannot share a batch sets SKIP_UNITY_BUILD_INCLUSION.
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT folder MATCHES "^tests(/|$)")
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# vn_test_program(<name>)
# A GoogleTest executable that holds the tests of the areas below it
# (vn_test ... IN <name>) and none of its own.
function(vn_test_program name)
  add_executable(${name} ${PROJECT_SOURCE_DIR}/tests/support/no_tests_of_its_own.cpp)
  vn_test_executable(${name})
endfunction()

# Test sources compile in unity batches of this many files (1: each alone).
# Most of a test file's compile time is the headers it shares with its
# neighbours; measured on the database tests, six files in one batch took a
# third of the time they took one by one.
set(VN_TEST_UNITY_BATCH 8 CACHE STRING "Test source files compiled together in one unity batch (1: none)")
# The tests of the screens, the shell and the composition root change with
# most issues, and a one-line change recompiles the whole batch it sits in
# (up to 70 s of a heavy app batch); their batches are smaller, trading a
# little of the cold build for each edit's rebuild. The tests of the shared
# code, the data and the kit seldom change and keep the full batches.
set(VN_TEST_CHANGING_UNITY_BATCH 4 CACHE STRING
    "Test source files in one unity batch for the often-changed screens, shell and app (1: none)")
set(VN_TEST_CHANGING_FOLDERS "tests/desktop/features" "tests/desktop/shell" "tests/desktop/app")

# vn_test(<name> SOURCES ... [DEPS ...] [LABELS label] [TIMEOUT s] [SPLIT suite...]
#         [TOGETHER [ALONE suite...]] [LOCK resource] [IN program] [UNITY_APART source...])
# The tests of one area. Each of its test suites becomes one CTest test named
# <name>.<suite> (cmake/VnDiscoverTests.cmake says why); the suites named in
# SPLIT get one test per case, <name>.<suite>.<case>. With TOGETHER, the
# suites named neither in SPLIT nor in ALONE run as one test, <name>.Others:
# a program of many short suites starts once instead of once a suite. TIMEOUT
# bounds one such test. LOCK names a resource the area's tests hold one at a
# time: "phone-ports" for every suite that binds the phone server's ports
# 53917 to 53927.
# Without IN, the area is a GoogleTest executable of its own, <name>. With IN,
# the area is an object library <name>, compiled as it would be alone, linked
# into the executable <program> of a folder above (defined before it, with
# vn_test or vn_test_program): areas that link mostly the same libraries then
# link them once, and one program is listed once. Each area's tests keep
# their names, settings and working folder: a suite belongs to the area whose
# source defines it, so no two areas of one program may share a suite name.
# An area's sources compile in unity batches (VN_TEST_UNITY_BATCH); those in
# UNITY_APART compile alone, as they define at file scope a name that a
# neighbour defines too.
function(vn_test name)
  cmake_parse_arguments(A "TOGETHER" "TIMEOUT;LABELS;LOCK;IN" "SOURCES;DEPS;SPLIT;ALONE;UNITY_APART" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  set(sources)
  foreach(source ${A_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND sources ${source})
  endforeach()
  if(A_IN)
    set(program ${A_IN})
    if(NOT TARGET ${program})
      message(FATAL_ERROR "vn_test(${name} IN ${program}): no test program ${program} defined before")
    endif()
    add_library(${name} OBJECT ${sources})
    target_compile_options(${name} PRIVATE ${VN_WARNINGS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS} vn_test_support GTest::gtest GTest::gmock)
    target_link_libraries(${program} PRIVATE ${name})
    set_property(GLOBAL APPEND PROPERTY VN_TEST_LINKED_AREAS ${name})
    set_target_properties(${name} PROPERTIES VN_TEST_PROGRAM ${program})
    vn_test_unity(${name})
  else()
    set(program ${name})
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${A_DEPS})
    vn_test_executable(${name})
    vn_test_unity(${name})
  endif()
  if(A_UNITY_APART)
    set_source_files_properties(${A_UNITY_APART} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  # What the discovery needs of this area, in a file that changes only when
  # the area's settings do, and that the program's link (so its discovery)
  # depends on.
  set(part_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_area.cmake)
  set(part "list(APPEND VN_AREAS [==[${name}]==])\n")
  foreach(key SOURCES SPLIT ALONE TOGETHER TIMEOUT LABELS LOCK)
    if(key STREQUAL "SOURCES")
      set(value "${sources}")
    else()
      set(value "${A_${key}}")
    endif()
    string(APPEND part "set([==[VN_AREA_${name}_${key}]==] [==[${value}]==])\n")
  endforeach()
  string(APPEND part "set([==[VN_AREA_${name}_WORKING_DIR]==] [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n")
  file(GENERATE OUTPUT ${part_file} CONTENT "${part}")
  set_property(TARGET ${program} APPEND PROPERTY VN_TEST_AREAS ${part_file})
  set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS ${part_file})
endfunction()

# What an area linked into a program needs built before its tests run (its
# add_dependencies: helper programs, stand-in libraries) the program needs:
# an object library's dependencies hold back only its own compiles. Called
# once every area is defined.
function(vn_test_forward_dependencies)
  get_property(areas GLOBAL PROPERTY VN_TEST_LINKED_AREAS)
  foreach(area ${areas})
    get_target_property(needs ${area} MANUALLY_ADDED_DEPENDENCIES)
    if(needs)
      get_target_property(program ${area} VN_TEST_PROGRAM)
      add_dependencies(${program} ${needs})
    endif()
  endforeach()
endfunction()

function(vn_test_unity name)
  set(batch ${VN_TEST_UNITY_BATCH})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(changing ${VN_TEST_CHANGING_FOLDERS})
    if(folder MATCHES "^${changing}(/|$)" AND VN_TEST_CHANGING_UNITY_BATCH LESS batch)
      set(batch ${VN_TEST_CHANGING_UNITY_BATCH})
    endif()
  endforeach()
  if(batch GREATER 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
endfunction()

# The test executable around <name>'s sources: the test main and support,
# the stage folder, and the listing of its tests for CTest after each link.
function(vn_test_executable name)
  target_compile_options(${name} PRIVATE ${VN_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE vn_test_support GTest::gtest GTest::gmock)
  if(NOT VN_TEST_DEBUG_INFO)
    target_link_options(${name} PRIVATE -Wl,--strip-debug)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VN_STAGE_DIR}/tests)
  add_dependencies(${name} vn_test_models)
  # The environment tests need comes from the test main (offscreen platform)
  # and from the test support's paths.
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${name}> -D CTEST_FILE=${ctest_file}
            -D BUILD_DIR=${CMAKE_BINARY_DIR} -D SOURCE_DIR=${PROJECT_SOURCE_DIR} "-DAREAS=$<JOIN:$<TARGET_PROPERTY:${name},VN_TEST_AREAS>,|>"
            -P ${PROJECT_SOURCE_DIR}/cmake/VnDiscoverTests.cmake
    BYPRODUCTS ${ctest_file}
    VERBATIM)
  # CTest reads the list once the program is built; before that, it has none.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file} "if(EXISTS [==[${ctest_file}]==])\n  include([==[${ctest_file}]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Adds every folder below <dir> that has a CMakeLists.txt, so a new area joins
# the build without touching a shared list. Area CMakeLists never add
# subdirectories themselves.
function(vn_add_tree dir)
  get_filename_component(base ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ABSOLUTE)
  file(GLOB_RECURSE lists RELATIVE ${base} CONFIGURE_DEPENDS ${base}/CMakeLists.txt)
  list(SORT lists)
  foreach(list ${lists})
    get_filename_component(child ${list} DIRECTORY)
    if(child)
      add_subdirectory(${base}/${child})
    endif()
  endforeach()
endfunction()

# Copies the whisper/ggml/onnxruntime shared libraries into the stage tree so
# staged binaries run the same way installed ones do.
function(vn_stage_runtime_libraries)
  file(GLOB whisper_libs ${VN_WHISPER_PREFIX}/lib/libwhisper.so* ${VN_WHISPER_PREFIX}/lib/libggml*.so*)
  set(ort_libs ${VN_ORT_PREFIX}/lib/libonnxruntime.so.1)
  file(MAKE_DIRECTORY ${VN_STAGE_DIR})
  file(COPY ${whisper_libs} ${ort_libs} DESTINATION ${VN_STAGE_DIR} FOLLOW_SYMLINK_CHAIN)
  set(VN_RUNTIME_LIBS ${whisper_libs} ${ort_libs} PARENT_SCOPE)
  install(FILES ${whisper_libs} ${ort_libs} DESTINATION .)
endfunction()
