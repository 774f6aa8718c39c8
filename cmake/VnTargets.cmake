# Small helpers so each folder's CMakeLists says only what is its own.

set(VN_WARNINGS -Wall -Wextra)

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

# vn_test(<name> SOURCES ... [DEPS ...] [LABELS label] [TIMEOUT s] [SPLIT suite...]
#         [TOGETHER [ALONE suite...]] [LOCK resource])
# One GoogleTest executable per area. Each of its test suites becomes one CTest
# test (cmake/VnDiscoverTests.cmake says why); the suites named in SPLIT get
# one test per case. With TOGETHER, the suites named neither in SPLIT nor in
# ALONE run as one test, <name>.Others: a program of many short suites starts
# once instead of once a suite. TIMEOUT bounds one such test. LOCK names a
# resource the program's tests hold one at a time: "phone-ports" for every
# suite that binds the phone server's ports 53917 to 53927.
function(vn_test name)
  cmake_parse_arguments(A "TOGETHER" "TIMEOUT;LABELS;LOCK" "SOURCES;DEPS;SPLIT;ALONE" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${VN_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} vn_test_support GTest::gtest GTest::gmock)
  if(NOT VN_TEST_DEBUG_INFO)
    target_link_options(${name} PRIVATE -Wl,--strip-debug)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VN_STAGE_DIR}/tests)
  add_dependencies(${name} vn_test_models)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  # The environment tests need comes from the test main (offscreen platform)
  # and from the test support's paths.
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake)
  # Only a program that asks gets the arguments, so the others' commands stay as they were.
  set(together)
  if(A_TOGETHER)
    string(REPLACE ";" "," alone "${A_ALONE}")
    set(together -D TOGETHER=ON -D ALONE=${alone})
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${name}> -D TEST_TARGET=${name}
            -D CTEST_FILE=${ctest_file} -D WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}
            -D TIMEOUT=${A_TIMEOUT} -D LABELS=${A_LABELS} "-DSPLIT=${A_SPLIT}" "-DLOCK=${A_LOCK}" ${together}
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
