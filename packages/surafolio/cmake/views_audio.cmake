# The recitation views: the ayah audio bar, its seek bar, the reciter picker
# and the ayah download manager sheet. Part of the views target, whose
# screen places the bar over the mushaf.
file(GLOB surafolio_audio_view_sources CONFIGURE_DEPENDS
    ${SURAFOLIO_DIR}/src/audio/views/*.cpp ${SURAFOLIO_DIR}/src/audio/views/*.h)
target_sources(nuravo_surafolio_views PRIVATE ${surafolio_audio_view_sources})
