# Small helpers so each folder's CMakeLists says only what is its own.

set(VN_WARNINGS -Wall -Wextra)

# vn_library(<name> SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# One static library per folder; position independent so it can go into app.so.
function(vn_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${VN_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_DEPS})
  target_precompile_headers(${name} PRIVATE ${VN_COMMON_PCH})
endfunction()

# Headers nearly every file includes; each target precompiles them once.
set(VN_COMMON_PCH <memory> <string> <vector> <optional> <functional> <map>)

# vn_test(<name> SOURCES ... [DEPS ...] [LABELS label] [TIMEOUT s])
# One GoogleTest executable per area, its cases registered with CTest.
function(vn_test name)
  cmake_parse_arguments(A "" "TIMEOUT;LABELS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${VN_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} vn_test_support GTest::gtest GTest::gmock)
  target_precompile_headers(${name} PRIVATE ${VN_COMMON_PCH} <gtest/gtest.h>)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VN_STAGE_DIR}/tests)
  add_dependencies(${name} vn_test_models)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  # One label per suite: gtest_discover_tests drops the escaping of list-valued
  # properties. The environment tests need comes from the test main
  # (offscreen platform) and from compile definitions (fixture folders).
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS ${A_LABELS})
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
