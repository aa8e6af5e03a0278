# Word study: the three downloadable data sets, word audio and the study
# controller join the controllers target (the facade drives them); the study
# sheet joins the views.
file(GLOB surafolio_words_sources CONFIGURE_DEPENDS
    ${SURAFOLIO_DIR}/src/words/*.cpp ${SURAFOLIO_DIR}/src/words/*.h)
target_sources(nuravo_surafolio_ctrl PRIVATE ${surafolio_words_sources})
file(GLOB surafolio_words_view_sources CONFIGURE_DEPENDS
    ${SURAFOLIO_DIR}/src/words/widgets/*.cpp ${SURAFOLIO_DIR}/src/words/widgets/*.h)
target_sources(nuravo_surafolio_views PRIVATE ${surafolio_words_view_sources})
