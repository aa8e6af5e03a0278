# Tafsir and translations: catalogue, file formats and the controller.
file(GLOB surafolio_tafsir_sources CONFIGURE_DEPENDS
    ${SURAFOLIO_DIR}/src/tafsir/*.cpp ${SURAFOLIO_DIR}/src/tafsir/*.h)
add_library(nuravo_surafolio_tafsir STATIC ${surafolio_tafsir_sources})
set_target_properties(nuravo_surafolio_tafsir PROPERTIES AUTOMOC ON)
target_include_directories(nuravo_surafolio_tafsir PUBLIC ${SURAFOLIO_DIR}/src)
target_link_libraries(nuravo_surafolio_tafsir PUBLIC nuravo_surafolio nuravo_surafolio_ctrl nuravo_prefstore
    Qt6::Core Qt6::Network Qt6::Concurrent QCoro6::Core QCoro6::Network PRIVATE nuravo_gunzip nuravo_netaccess)

# Which catalogue rows the content host carries, with their edition keys.
qt_add_resources(nuravo_surafolio_tafsir content_hosts PREFIX "/surafolio" BASE ${SURAFOLIO_DIR}/assets
                 FILES ${SURAFOLIO_DIR}/assets/content_hosts.json)
