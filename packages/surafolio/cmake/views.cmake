# Views of the display package: page painting, the mode views, the screen,
# theme and style records, and the small shared widgets.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)

file(GLOB_RECURSE surafolio_views_sources CONFIGURE_DEPENDS
    ${SURAFOLIO_DIR}/src/quran/presentation/widgets/*.cpp ${SURAFOLIO_DIR}/src/quran/presentation/widgets/*.h
    ${SURAFOLIO_DIR}/src/pages/*.cpp ${SURAFOLIO_DIR}/src/pages/*.h
    ${SURAFOLIO_DIR}/src/core/theme/*.cpp ${SURAFOLIO_DIR}/src/core/theme/*.h
    ${SURAFOLIO_DIR}/src/core/widgets/*.cpp ${SURAFOLIO_DIR}/src/core/widgets/*.h)
add_library(nuravo_surafolio_views STATIC
    ${surafolio_views_sources}
    ${SURAFOLIO_DIR}/src/quran/presentation/controllers/auto_scroll_ctrl.cpp
    ${SURAFOLIO_DIR}/src/quran/presentation/controllers/auto_scroll_ctrl.h
    ${SURAFOLIO_DIR}/src/quran/presentation/controllers/quran_auto_scroll_host.cpp
    ${SURAFOLIO_DIR}/src/quran/presentation/controllers/quran_auto_scroll_host.h)
target_include_directories(nuravo_surafolio_views PUBLIC ${SURAFOLIO_DIR}/src)
target_link_libraries(nuravo_surafolio_views PUBLIC nuravo_kashida nuravo_keytap nuravo_prefstore Qt6::Core Qt6::Gui
    Qt6::Widgets Qt6::Svg PRIVATE PkgConfig::GUMBO)
if(TARGET nuravo_surafolio_ctrl)
    target_link_libraries(nuravo_surafolio_views PUBLIC nuravo_surafolio_ctrl)
endif()
if(TARGET nuravo_surafolio)
    target_link_libraries(nuravo_surafolio_views PUBLIC nuravo_surafolio)
endif()

# The demo's sample pages, compiled once for the demo, the view tests and the benchmark.
add_library(nuravo_surafolio_sample_pages STATIC ${SURAFOLIO_DIR}/demo/sample_pages.cpp
    ${SURAFOLIO_DIR}/demo/sample_pages.h)
target_include_directories(nuravo_surafolio_sample_pages PUBLIC ${SURAFOLIO_DIR}/demo)
target_link_libraries(nuravo_surafolio_sample_pages PUBLIC nuravo_surafolio_views)

add_executable(surafolio_demo ${SURAFOLIO_DIR}/demo/main.cpp)
target_link_libraries(surafolio_demo PRIVATE nuravo_surafolio_sample_pages)
