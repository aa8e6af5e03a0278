# The installed layout (GNUInstallDirs), with the prefix /usr:
#   bin/nuravo
#   share/nuravo/...                        the data files read at run time
#   share/applications/<id>.desktop         the menu entry
#   share/metainfo/<id>.metainfo.xml        the software-centre entry
#   share/icons/hicolor/*/apps/<id>.{svg,png}
#   share/doc/nuravo/                       README, LICENSE, copyright, licenses/<credit id>/
# <id> is NURAVO_APP_ID. Everything else the program reads is built into it
# as resources. The program finds share/nuravo from its own bin folder
# (src/core/app/install_layout.cpp).

set(NURAVO_HOMEPAGE "https://nuravo.app/" CACHE STRING
    "The project's web site, named by the software-centre entry; its screenshots/ folder holds the pictures")
set(NURAVO_DATA_DEST ${CMAKE_INSTALL_DATADIR}/nuravo)
set(NURAVO_DOC_DEST ${CMAKE_INSTALL_DATADIR}/doc/nuravo)
set(_desktop_src ${CMAKE_SOURCE_DIR}/src/app/desktop)
set(_desktop_out ${CMAKE_BINARY_DIR}/desktop)

install(TARGETS nuravo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The mushaf data, page fonts and their licences, at the paths the display
# package names them by.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/packages/surafolio/assets/
        DESTINATION ${NURAVO_DATA_DEST}/packages/surafolio/assets)

# Menu entry and software-centre entry. The screenshots are pictures of the
# screen catalogue (scripts/package.sh makes them), published at the web site;
# listed here as: file, screen id, English caption, Arabic caption.
set(_screenshots
    "reader.png|reader|The printed mushaf, page by page|المصحف المطبوع صفحةً صفحة"
    "prayer.png|prayer|Today's prayer times|مواقيت الصلاة لليوم"
    "memorization.png|memorization|Memorisation|الحفظ"
    "adhkar.png|adhkar|Adhkar|الأذكار")
set(NURAVO_METAINFO_SCREENSHOTS "")
set(_screenshot_list "")
set(_default " type=\"default\"")
foreach(row IN LISTS _screenshots)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 file)
    list(GET row 1 screen)
    list(GET row 2 caption_en)
    list(GET row 3 caption_ar)
    string(APPEND NURAVO_METAINFO_SCREENSHOTS
           "    <screenshot${_default}>\n"
           "      <caption>${caption_en}</caption>\n"
           "      <caption xml:lang=\"ar\">${caption_ar}</caption>\n"
           "      <image type=\"source\" width=\"1440\" height=\"900\">${NURAVO_HOMEPAGE}screenshots/${file}</image>\n"
           "    </screenshot>\n")
    string(APPEND _screenshot_list "${file} ${screen}\n")
    set(_default "")
endforeach()
string(STRIP "${NURAVO_METAINFO_SCREENSHOTS}" NURAVO_METAINFO_SCREENSHOTS)
set(NURAVO_METAINFO_SCREENSHOTS "    ${NURAVO_METAINFO_SCREENSHOTS}")
file(WRITE ${_desktop_out}/screenshots.txt "${_screenshot_list}")

configure_file(${_desktop_src}/nuravo.desktop.in ${_desktop_out}/${NURAVO_APP_ID}.desktop @ONLY)
configure_file(${_desktop_src}/nuravo.metainfo.xml.in ${_desktop_out}/${NURAVO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${_desktop_out}/${NURAVO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_desktop_out}/${NURAVO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon: the SVG for every size, and PNGs rendered from it for desktops
# that want a bitmap.
set(_icons ${CMAKE_BINARY_DIR}/icons/hicolor)
set(_icon_svg ${_icons}/scalable/apps/${NURAVO_APP_ID}.svg)
configure_file(${CMAKE_SOURCE_DIR}/src/app/icons/nuravo.svg ${_icon_svg} COPYONLY)
set(_icon_sizes 16 22 24 32 48 64 128 256)
set(_icon_pngs "")
foreach(size IN LISTS _icon_sizes)
    list(APPEND _icon_pngs ${_icons}/${size}x${size}/apps/${NURAVO_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${_icon_pngs}
                   COMMAND nuravo_render_icon ${_icon_svg} ${_icons} ${_icon_sizes}
                   DEPENDS nuravo_render_icon ${_icon_svg}
                   COMMENT "Rendering the application icon")
add_custom_target(nuravo_icons ALL DEPENDS ${_icon_pngs})
install(FILES ${_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN LISTS _icon_sizes)
    install(FILES ${_icons}/${size}x${size}/apps/${NURAVO_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Licences: the program's, and each bundled data set's or font's from the
# credits table, in a folder named after its credit.
configure_file(${CMAKE_SOURCE_DIR}/cmake/copyright.in ${_desktop_out}/copyright @ONLY)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/README.md ${_desktop_out}/copyright
        DESTINATION ${NURAVO_DOC_DEST})
set(_credits_file ${CMAKE_SOURCE_DIR}/src/core/credits/credits.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_credits_file})
file(READ ${_credits_file} _credits)
string(JSON _program_licence GET "${_credits}" program licence_file)
string(JSON _count LENGTH "${_credits}" entries)
math(EXPR _last "${_count} - 1")
foreach(i RANGE ${_last})
    string(JSON _id GET "${_credits}" entries ${i} id)
    string(JSON _file GET "${_credits}" entries ${i} licence_file)
    string(JSON _notice GET "${_credits}" entries ${i} notice)
    # Notices that must travel with the data are named in backquotes.
    string(REGEX MATCHALL "`[^`]+`" _named "${_notice}")
    set(_files "")
    foreach(f IN LISTS _file _named)
        string(REPLACE "`" "" f "${f}")
        if(f STREQUAL "" OR f STREQUAL _program_licence OR NOT EXISTS ${CMAKE_SOURCE_DIR}/${f})
            continue()
        endif()
        list(APPEND _files ${CMAKE_SOURCE_DIR}/${f})
    endforeach()
    if(_file AND NOT _file STREQUAL _program_licence AND NOT EXISTS ${CMAKE_SOURCE_DIR}/${_file})
        message(FATAL_ERROR "credits.json: the licence of ${_id} (${_file}) is missing")
    endif()
    if(_files)
        install(FILES ${_files} DESTINATION ${NURAVO_DOC_DEST}/licenses/${_id})
    endif()
endforeach()
