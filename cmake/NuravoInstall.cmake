# The installed layout (GNUInstallDirs), with the prefix /usr, in two
# install components, which the package build makes into two packages
# (NuravoPackage.cmake):
#   program:
#   bin/nuravo
#   share/applications/<id>.desktop         the menu entry
#   share/metainfo/<id>.metainfo.xml        the software-centre entry
#   share/icons/hicolor/*/apps/<id>.{svg,png}
#   share/man/man1/nuravo.1.gz
#   share/doc/nuravo/                       README, LICENSE, copyright, changelog, licenses/<credit id>/
#   share/lintian/overrides/nuravo
#   data (the same on every architecture):
#   share/nuravo/...                        the data files read at run time
#   share/doc/nuravo-data/                  copyright, changelog
#   share/lintian/overrides/nuravo-data
# <id> is NURAVO_APP_ID. Everything else the program reads is built into it
# as resources. The program finds share/nuravo from its own bin folder
# (src/core/app/install_layout.cpp).

# Who answers for the package: "Name <address>", set by whoever builds it
# (scripts/package.sh takes it from NURAVO_MAINTAINER or DEBFULLNAME and DEBEMAIL).
set(NURAVO_DEB_MAINTAINER "" CACHE STRING "The Debian package's Maintainer, as Name <address>")
if(NURAVO_DEB_MAINTAINER AND NOT NURAVO_DEB_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
    message(FATAL_ERROR "NURAVO_DEB_MAINTAINER is not Name <address>: ${NURAVO_DEB_MAINTAINER}")
endif()
set(NURAVO_DATA_DEST ${CMAKE_INSTALL_DATADIR}/nuravo)
set(NURAVO_DOC_DEST ${CMAKE_INSTALL_DATADIR}/doc/nuravo)
set(NURAVO_DATA_DOC_DEST ${CMAKE_INSTALL_DATADIR}/doc/nuravo-data)
set(_desktop_src ${CMAKE_SOURCE_DIR}/src/app/desktop)
set(_desktop_out ${CMAKE_BINARY_DIR}/desktop)

install(TARGETS nuravo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)

# The mushaf data, page fonts and their licences, at the paths the display
# package names them by.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/packages/surafolio/assets/
        DESTINATION ${NURAVO_DATA_DEST}/packages/surafolio/assets COMPONENT data)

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
# Without a web site there is nowhere the pictures are published: the entry
# names neither.
if(NURAVO_HOMEPAGE)
    if(NOT NURAVO_HOMEPAGE MATCHES "^https://.+/$")
        message(FATAL_ERROR "NURAVO_HOMEPAGE must be an https address ending in /: ${NURAVO_HOMEPAGE}")
    endif()
    set(NURAVO_METAINFO_URL "  <url type=\"homepage\">${NURAVO_HOMEPAGE}</url>\n")
    set(NURAVO_METAINFO_SCREENSHOTS "  <screenshots>\n${NURAVO_METAINFO_SCREENSHOTS}  </screenshots>\n")
else()
    set(NURAVO_METAINFO_URL "")
    set(NURAVO_METAINFO_SCREENSHOTS "")
endif()
file(WRITE ${_desktop_out}/screenshots.txt "${_screenshot_list}")

configure_file(${_desktop_src}/nuravo.desktop.in ${_desktop_out}/${NURAVO_APP_ID}.desktop @ONLY)
configure_file(${_desktop_src}/nuravo.metainfo.xml.in ${_desktop_out}/${NURAVO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${_desktop_out}/${NURAVO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT program)
install(FILES ${_desktop_out}/${NURAVO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT program)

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
install(FILES ${_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT program)
foreach(size IN LISTS _icon_sizes)
    install(FILES ${_icons}/${size}x${size}/apps/${NURAVO_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT program)
endforeach()

# The manual page, made from the program's own --help and --version, with the
# network sources, files and environment of packaging/nuravo.h2m.
find_program(NURAVO_HELP2MAN help2man REQUIRED)
set(_man ${CMAKE_BINARY_DIR}/man/nuravo.1)
set(_man_include ${CMAKE_SOURCE_DIR}/packaging/nuravo.h2m)
# Dated by the release, not the day of the build.
execute_process(COMMAND date -u -d ${NURAVO_RELEASE_DATE} +%s OUTPUT_VARIABLE _release_epoch
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
add_custom_command(OUTPUT ${_man}.gz
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                   COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${_release_epoch}
                           ${NURAVO_HELP2MAN} --no-info --section=1 --locale=C.UTF-8
                           "--version-string=nuravo ${PROJECT_VERSION}" "--name=Quran companion: read, listen, memorise"
                           --include=${_man_include} --output=${_man} $<TARGET_FILE:nuravo>
                   COMMAND gzip -9nf ${_man}
                   DEPENDS nuravo ${_man_include}
                   COMMENT "Writing the manual page from nuravo --help")
add_custom_target(nuravo_manpage ALL DEPENDS ${_man}.gz)
install(FILES ${_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)

# The package's change log, its newest entry this version, signed by the
# maintainer the build names.
set(_changelog_src ${CMAKE_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_changelog_src})
file(STRINGS ${_changelog_src} _changelog_top LIMIT_COUNT 1)
if(NOT _changelog_top MATCHES "^nuravo \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog: its newest entry is not version ${PROJECT_VERSION}")
endif()
configure_file(${_changelog_src} ${_desktop_out}/changelog @ONLY)
set(_changelog_gz ${_desktop_out}/changelog.gz)
add_custom_command(OUTPUT ${_changelog_gz}
                   COMMAND gzip -9nc ${_desktop_out}/changelog > ${_changelog_gz}
                   DEPENDS ${_desktop_out}/changelog)
add_custom_target(nuravo_changelog ALL DEPENDS ${_changelog_gz})

# Licences: the program's, and each bundled data set's or font's from the
# credits table, in a folder named after its credit.
# The machine-readable copyright file, made from the credits table and the
# licence files it names.
find_program(NURAVO_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
file(READ ${CMAKE_SOURCE_DIR}/src/core/credits/credits.json _credits)
string(REGEX MATCHALL "\"licence_file\": \"[^\"]+\"" _licence_refs "${_credits}")
set(_licence_inputs "")
foreach(ref IN LISTS _licence_refs)
    string(REGEX REPLACE ".*: \"([^\"]+)\"" "\\1" ref "${ref}")
    list(APPEND _licence_inputs ${CMAKE_SOURCE_DIR}/${ref})
endforeach()
add_custom_command(OUTPUT ${_desktop_out}/copyright
                   COMMAND ${NURAVO_PYTHON3} ${CMAKE_SOURCE_DIR}/packaging/make_copyright.py ${CMAKE_SOURCE_DIR}
                           ${_desktop_out}/copyright ${NURAVO_HOMEPAGE}
                   DEPENDS ${CMAKE_SOURCE_DIR}/packaging/make_copyright.py
                           ${CMAKE_SOURCE_DIR}/src/core/credits/credits.json ${_licence_inputs}
                           ${CMAKE_SOURCE_DIR}/packages/surafolio/assets/imlaei/TANZIL-TERMS.txt
                   COMMENT "Writing the copyright file from the credits table")
add_custom_target(nuravo_copyright ALL DEPENDS ${_desktop_out}/copyright)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/README.md ${_desktop_out}/copyright ${_changelog_gz}
        DESTINATION ${NURAVO_DOC_DEST} COMPONENT program)
# The data's package carries its own: the same copyright file covers its files.
install(FILES ${_desktop_out}/copyright ${_changelog_gz} DESTINATION ${NURAVO_DATA_DOC_DEST} COMPONENT data)
# What lintian reports of each package that is as it must be.
foreach(_component_package program:nuravo data:nuravo-data)
    string(REPLACE ":" ";" _component_package ${_component_package})
    list(GET _component_package 0 _component)
    list(GET _component_package 1 _package)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
            RENAME ${_package} COMPONENT ${_component})
endforeach()
set(_credits_file ${CMAKE_SOURCE_DIR}/src/core/credits/credits.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_credits_file})
file(READ ${_credits_file} _credits)
string(JSON _program_licence GET "${_credits}" program licence_file)
string(JSON _count LENGTH "${_credits}" entries)
math(EXPR _last "${_count} - 1")
# A licence that several credits share (GeoNames' for both city tables) is
# installed once, with the first of them.
set(_installed_licences "")
foreach(i RANGE ${_last})
    string(JSON _id GET "${_credits}" entries ${i} id)
    string(JSON _file GET "${_credits}" entries ${i} licence_file)
    string(JSON _notice GET "${_credits}" entries ${i} notice)
    # Notices that must travel with the data are named in backquotes.
    string(REGEX MATCHALL "`[^`]+`" _named "${_notice}")
    set(_files "")
    foreach(f IN LISTS _file _named)
        string(REPLACE "`" "" f "${f}")
        if(f STREQUAL "" OR f STREQUAL _program_licence OR NOT EXISTS ${CMAKE_SOURCE_DIR}/${f}
           OR f IN_LIST _installed_licences)
            continue()
        endif()
        list(APPEND _files ${CMAKE_SOURCE_DIR}/${f})
        list(APPEND _installed_licences ${f})
    endforeach()
    if(_file AND NOT _file STREQUAL _program_licence AND NOT EXISTS ${CMAKE_SOURCE_DIR}/${_file})
        message(FATAL_ERROR "credits.json: the licence of ${_id} (${_file}) is missing")
    endif()
    if(_files)
        install(FILES ${_files} DESTINATION ${NURAVO_DOC_DEST}/licenses/${_id} COMPONENT program)
    endif()
endforeach()

# Everything the install step copies, and nothing else: the package build makes
# this target, and installing (CPack included) builds nothing more.
add_custom_target(nuravo_installed)
add_dependencies(nuravo_installed nuravo nuravo_icons nuravo_manpage nuravo_changelog nuravo_copyright)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
