# Mushaf data engine: data files and their cache, text model, page layout,
# page fonts and the package's small utilities.
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
file(GLOB surafolio_data_sources CONFIGURE_DEPENDS
    ${SURAFOLIO_DIR}/src/service/*.cpp ${SURAFOLIO_DIR}/src/service/*.h
    ${SURAFOLIO_DIR}/src/quran/data/*.cpp ${SURAFOLIO_DIR}/src/quran/data/*.h
    ${SURAFOLIO_DIR}/src/quran/core/*.cpp ${SURAFOLIO_DIR}/src/quran/core/*.h
    ${SURAFOLIO_DIR}/src/core/utils/*.cpp ${SURAFOLIO_DIR}/src/core/utils/*.h)
add_library(nuravo_surafolio STATIC ${surafolio_data_sources})
target_include_directories(nuravo_surafolio PUBLIC ${SURAFOLIO_DIR}/src)
# Programs of the build tree find the data in the sources; a package's
# program is given its installed data folder and names no build path.
if(NOT NURAVO_DEB_BUILDFLAGS)
    target_compile_definitions(nuravo_surafolio PRIVATE NURAVO_SURAFOLIO_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
endif()
target_link_libraries(nuravo_surafolio PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Concurrent
                      nuravo_prefstore nuravo_jsonnum nuravo_wholefile PRIVATE nuravo_transfercause nuravo_gunzip ZLIB::ZLIB PkgConfig::HARFBUZZ
                      PkgConfig::FREETYPE)
