# The notices page's files: every package the program ships, links, loads or
# runs, with its own licence text, written beside the staged program once it
# is linked (cmake/VnNotices.cmake) and installed with it as data/notices.
find_library(VN_NOTICES_MPV NAMES libmpv.so.2 mpv REQUIRED)
find_program(VN_NOTICES_FFMPEG ffmpeg)
find_program(VN_NOTICES_FFPROBE ffprobe)
find_file(VN_NOTICES_JSON_HEADER nlohmann/json.hpp PATHS ${nlohmann_json_DIR}/../../../include /usr/include REQUIRED)
find_file(VN_NOTICES_BEAST_HEADER boost/beast/http/parser.hpp REQUIRED)
# The plug-ins the toolkit loads for this program: the X11 window system and
# its GL integration, TLS over OpenSSL, the picture formats and SVG icons.
get_target_property(vn_qt_core_location Qt6::Core LOCATION)
get_filename_component(vn_qt_lib_dir ${vn_qt_core_location} DIRECTORY)
set(vn_qt_plugins_dir ${vn_qt_lib_dir}/qt6/plugins)
file(GLOB vn_qt_plugins ${vn_qt_plugins_dir}/platforms/libqxcb.so ${vn_qt_plugins_dir}/xcbglintegrations/*.so
     ${vn_qt_plugins_dir}/tls/libqopensslbackend.so ${vn_qt_plugins_dir}/imageformats/*.so
     ${vn_qt_plugins_dir}/iconengines/*.so)

string(REGEX MATCH "onnxruntime-([0-9.]+)" vn_ort_match "${VN_ORT_PREFIX}")
set(vn_ort_version "${CMAKE_MATCH_1}")
string(REGEX MATCH "whisper-([0-9.]+)" vn_whisper_match "${VN_WHISPER_PREFIX}")
set(vn_whisper_version "${CMAKE_MATCH_1}")

set(VN_NOTICES_DIR ${VN_STAGE_DIR}/data/notices)
set(vn_notices_stamp ${CMAKE_BINARY_DIR}/notices.stamp)
set(vn_notices_args ${CMAKE_BINARY_DIR}/notices-args.cmake)
file(GENERATE OUTPUT ${vn_notices_args} CONTENT "\
set(OUT_DIR [==[${VN_NOTICES_DIR}]==])
set(PROGRAMS [==[$<TARGET_FILE:varnolet_desktop>;$<TARGET_FILE:app>;$<TARGET_FILE:varnolet>;$<TARGET_FILE:varnolet_probe>]==])
set(BUNDLED [==[whisper.cpp and ggml|${vn_whisper_version}|${VN_WHISPER_PREFIX}/LICENSE.whisper.cpp|${VN_STAGE_DIR}|libwhisper*,libggml*;\
ONNX Runtime|${vn_ort_version}|${VN_ORT_PREFIX}/LICENSE.onnxruntime|${VN_STAGE_DIR}|libonnxruntime*]==])
set(LOADED [==[${VN_NOTICES_MPV};${vn_qt_plugins}]==])
set(RUNS [==[${VN_NOTICES_FFMPEG};${VN_NOTICES_FFPROBE}]==])
set(HEADERS [==[${VN_NOTICES_JSON_HEADER};${VN_NOTICES_BEAST_HEADER}]==])
set(FONTS [==[${VN_STAGE_DIR}/data/fonts]==])
")
add_custom_command(OUTPUT ${vn_notices_stamp}
  COMMAND ${CMAKE_COMMAND} -D ARGS_FILE=${vn_notices_args} -P ${PROJECT_SOURCE_DIR}/cmake/VnNotices.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${vn_notices_stamp}
  DEPENDS varnolet_desktop app varnolet varnolet_probe ${vn_notices_args} ${PROJECT_SOURCE_DIR}/cmake/VnNotices.cmake
  COMMENT "Writing the notices of the packages the program uses"
  VERBATIM)
add_custom_target(vn_notices ALL DEPENDS ${vn_notices_stamp})
install(DIRECTORY ${VN_NOTICES_DIR}/ DESTINATION data/notices)
