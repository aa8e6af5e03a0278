# The tafsir sheet and its hook in the ayah menu.
file(GLOB surafolio_tafsir_view_sources CONFIGURE_DEPENDS
    ${SURAFOLIO_DIR}/src/tafsir/widgets/*.cpp ${SURAFOLIO_DIR}/src/tafsir/widgets/*.h)
add_library(nuravo_surafolio_tafsir_views STATIC ${surafolio_tafsir_view_sources})
set_target_properties(nuravo_surafolio_tafsir_views PROPERTIES AUTOMOC ON)
target_link_libraries(nuravo_surafolio_tafsir_views PUBLIC nuravo_surafolio_tafsir nuravo_surafolio_views
    Qt6::Widgets)
