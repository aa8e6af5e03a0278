# Recitation audio: reciter tables, the libmpv player, the controller with
# its downloads, and archive downloads. Built into the controllers target
# because the facade starts the audio controller and forwards to it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MPV REQUIRED IMPORTED_TARGET mpv)
find_package(QuaZip-Qt6 REQUIRED)
# The libmpv player on its own: the application plays recordings and the azan
# through it too.
# It reads MP3 files that do not tell their encoder padding with FFmpeg.
add_library(nuravo_mpv_player STATIC ${SURAFOLIO_DIR}/src/audio/mpv_player.cpp ${SURAFOLIO_DIR}/src/audio/mpv_player.h
            ${SURAFOLIO_DIR}/src/audio/codec_padding.cpp ${SURAFOLIO_DIR}/src/audio/codec_padding.h)
target_include_directories(nuravo_mpv_player PUBLIC ${SURAFOLIO_DIR}/src)
# libmpv's and FFmpeg's headers only: the libraries are opened on first use.
target_link_libraries(nuravo_mpv_player PUBLIC Qt6::Core Qt6::Concurrent PRIVATE nuravo_latelib nuravo_lateav
                      nuravo_netaccess)
target_include_directories(nuravo_mpv_player PRIVATE $<TARGET_PROPERTY:PkgConfig::MPV,INTERFACE_INCLUDE_DIRECTORIES>)
file(GLOB surafolio_audio_sources CONFIGURE_DEPENDS
    ${SURAFOLIO_DIR}/src/audio/*.cpp ${SURAFOLIO_DIR}/src/audio/*.h)
list(FILTER surafolio_audio_sources EXCLUDE REGEX "/(mpv_player|codec_padding)\\.(cpp|h)$")
target_sources(nuravo_surafolio_ctrl PRIVATE ${surafolio_audio_sources})
target_link_libraries(nuravo_surafolio_ctrl PUBLIC nuravo_mpv_player QuaZip::QuaZip Qt6::Network Qt6::Concurrent
                      QCoro6::Network PRIVATE nuravo_netaccess)
# Builds that carry the test programs may trust the test backend's certificate.
if(NURAVO_BUILD_TESTS)
    target_compile_definitions(nuravo_surafolio_ctrl PUBLIC NURAVO_TLS_TEST_HOOK=1)
endif()
# The built-in reciter tables, the running-number service and the word-audio
# base (tools/recitation_hosts/import_hosts.py brings the file in).
qt_add_resources(nuravo_surafolio_ctrl recitation_hosts PREFIX "/surafolio" BASE ${SURAFOLIO_DIR}/assets
                 FILES ${SURAFOLIO_DIR}/assets/recitation_hosts.json)
