# Controllers, lookups, masks, bookmarks and the facade.
set(SURAFOLIO_CTRL_DIR ${SURAFOLIO_DIR}/src/quran/presentation/controllers)
add_library(nuravo_surafolio_ctrl STATIC
    ${SURAFOLIO_CTRL_DIR}/ayah_search_index.cpp
    ${SURAFOLIO_CTRL_DIR}/ayah_search_index.h
    ${SURAFOLIO_CTRL_DIR}/bookmark_model.cpp
    ${SURAFOLIO_CTRL_DIR}/bookmark_model.h
    ${SURAFOLIO_CTRL_DIR}/bookmarks_ctrl.cpp
    ${SURAFOLIO_CTRL_DIR}/bookmarks_ctrl.h
    ${SURAFOLIO_CTRL_DIR}/controller_ports.h
    ${SURAFOLIO_CTRL_DIR}/controller_registry.cpp
    ${SURAFOLIO_CTRL_DIR}/controller_registry.h
    ${SURAFOLIO_CTRL_DIR}/observable.h
    ${SURAFOLIO_CTRL_DIR}/page_controller.h
    ${SURAFOLIO_CTRL_DIR}/quran_ctrl.cpp
    ${SURAFOLIO_CTRL_DIR}/quran_ctrl.h
    ${SURAFOLIO_CTRL_DIR}/quran_display_mode.h
    ${SURAFOLIO_CTRL_DIR}/quran_getters.cpp
    ${SURAFOLIO_CTRL_DIR}/quran_hifz.cpp
    ${SURAFOLIO_CTRL_DIR}/quran_state.h
    ${SURAFOLIO_CTRL_DIR}/quran_text_search.cpp
    ${SURAFOLIO_CTRL_DIR}/quran_text_search.h
    ${SURAFOLIO_CTRL_DIR}/quran_text_source.h
    ${SURAFOLIO_CTRL_DIR}/quran_ranges.h
    ${SURAFOLIO_CTRL_DIR}/reading_prefs.cpp
    ${SURAFOLIO_CTRL_DIR}/reading_prefs.h
    ${SURAFOLIO_DIR}/src/surafolio_facade.cpp
    ${SURAFOLIO_DIR}/src/surafolio_facade.h
)
set_target_properties(nuravo_surafolio_ctrl PROPERTIES AUTOMOC ON)
target_include_directories(nuravo_surafolio_ctrl PUBLIC ${SURAFOLIO_DIR}/src ${SURAFOLIO_CTRL_DIR})
target_link_libraries(nuravo_surafolio_ctrl PUBLIC
    nuravo_surafolio
    nuravo_prefstore Qt6::Core Qt6::Gui QCoro6::Core)
