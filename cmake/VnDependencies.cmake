# Finds the stack: Qt, QCoro, system libraries, and the two prefixes that
# scripts/setup builds (whisper.cpp + ggml, ONNX Runtime).
set(VN_WHISPER_PREFIX "$ENV{VN_WHISPER_PREFIX}" CACHE PATH "whisper.cpp install prefix")
set(VN_ORT_PREFIX "$ENV{VN_ORT_PREFIX}" CACHE PATH "ONNX Runtime prefix")
# whisper.cpp's own whisper-cli (scripts/setup), staged for the benchmarks only.
set(VN_WHISPER_CLI_PREFIX "$ENV{VN_WHISPER_CLI_PREFIX}" CACHE PATH "whisper-cli folder")
# The same whisper-cli built with whisper.cpp's own defaults, its libraries beside it.
set(VN_WHISPER_CLI_UPSTREAM_PREFIX "$ENV{VN_WHISPER_CLI_UPSTREAM_PREFIX}" CACHE PATH
  "whisper-cli folder, whisper.cpp's default build")
if(NOT EXISTS "${VN_WHISPER_PREFIX}/.complete" OR NOT EXISTS "${VN_ORT_PREFIX}/.complete")
  message(FATAL_ERROR "Dependency prefixes missing; run scripts/setup (VN_WHISPER_PREFIX='${VN_WHISPER_PREFIX}', VN_ORT_PREFIX='${VN_ORT_PREFIX}')")
endif()

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network DBus Svg HttpServer Test)
# Qt Test hands every user its source and build folders as definitions, for
# QFINDTESTDATA, which we do not use; they would tie each test object to the
# folder of its checkout and keep ccache from sharing it.
get_target_property(vn_qt_test_defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER vn_qt_test_defs EXCLUDE REGEX "^QT_TESTCASE_")
set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${vn_qt_test_defs}")
find_package(QCoro6 REQUIRED COMPONENTS Core Network)
find_package(Qt6Keychain REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(GTest REQUIRED)
# zlib is the CRC-32 oracle of the bundle container tests.
find_package(ZLIB REQUIRED)
include(GoogleTest)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(MPV REQUIRED IMPORTED_TARGET mpv)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
pkg_check_modules(AVAHI REQUIRED IMPORTED_TARGET avahi-client)
pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)

# What finding ggml and whisper caches (their _DIR and library paths) points
# into the prefix it was found in; a new prefix (a new key in
# scripts/deps.env) must be searched afresh, or a build folder keeps
# compiling against the old headers and libraries.
if(NOT DEFINED VN_WHISPER_FOUND_IN AND whisper_DIR)
  # A folder configured before this check was kept: whisper_DIR names it.
  string(REGEX REPLACE "/lib/cmake/whisper$" "" VN_WHISPER_FOUND_IN "${whisper_DIR}")
endif()
if(VN_WHISPER_FOUND_IN AND NOT VN_WHISPER_FOUND_IN STREQUAL VN_WHISPER_PREFIX)
  get_cmake_property(vn_cached CACHE_VARIABLES)
  foreach(vn_entry IN LISTS vn_cached)
    string(FIND "${${vn_entry}}" "${VN_WHISPER_FOUND_IN}/" vn_at)
    if(vn_entry MATCHES "^(ggml|whisper|GGML)_" AND vn_at EQUAL 0)
      unset(${vn_entry} CACHE)
    endif()
  endforeach()
endif()
list(PREPEND CMAKE_PREFIX_PATH ${VN_WHISPER_PREFIX})
find_package(ggml REQUIRED CONFIG)
find_package(whisper REQUIRED CONFIG)
set(VN_WHISPER_FOUND_IN "${VN_WHISPER_PREFIX}" CACHE INTERNAL "the prefix ggml and whisper were found in")

add_library(vn_onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(vn_onnxruntime PROPERTIES
  IMPORTED_LOCATION ${VN_ORT_PREFIX}/lib/libonnxruntime.so.1
  IMPORTED_SONAME libonnxruntime.so.1
  INTERFACE_INCLUDE_DIRECTORIES ${VN_ORT_PREFIX}/include/onnxruntime
  INTERFACE_COMPILE_DEFINITIONS "ORT_API_MANUAL_INIT;VN_ORT_API_VERSION=21")

find_program(VN_SYSTEM_PYTHON /usr/bin/python3 NO_DEFAULT_PATH REQUIRED)
