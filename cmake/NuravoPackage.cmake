# The Debian packages: `cpack -G DEB` in the build folder (scripts/package.sh)
# makes nuravo_<version>_<arch>.deb of the program and nuravo-data_<version>_all.deb
# of the data that is the same on every architecture, each of its install
# component (NuravoInstall.cmake) under /usr. The shared libraries the program
# needs are read from the executable by dpkg-shlibdeps; what it loads by name
# or by family is listed by hand.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nuravo)
set(CPACK_PACKAGE_VENDOR "The Nuravo developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program data)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME nuravo)
set(CPACK_DEBIAN_DATA_PACKAGE_NAME nuravo-data)
set(CPACK_DEBIAN_DATA_PACKAGE_ARCHITECTURE all)
# Each package's summary is the first line of its description (no
# CPACK_PACKAGE_DESCRIPTION_SUMMARY, which CPack would put before both), and
# its lines are of at most 80 characters, as the description is shown. The
# description names only what this build does; what it leaves out, and why,
# is in the README's "What it does not do".
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
    "Quran companion: read, listen, memorize
A bilingual (Arabic first, English second) desktop companion for reading,
hearing, reciting and memorising the Quran: the 604-page printed mushaf with
tajweed colours, tafsir and translations downloaded when asked for,
recitations streamed from public hosts, recordings of your own recitation,
memorisation progress and khatma plans, prayer times with reminders,
adhkar, hadith and the names of Allah.

What this build leaves out, and what each part would need, is listed in the
README (/usr/share/doc/nuravo/README.md), section 'What it does not do'.")
set(CPACK_DEBIAN_DATA_DESCRIPTION
    "Quran companion: mushaf data and page fonts
The data of Nuravo that is the same on every architecture: the Quran text,
the layout of the 604 printed pages, one glyph font per page with its tajweed
colour layers, the English translation and the tables of recitation and
content hosts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NURAVO_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${NURAVO_HOMEPAGE}")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
# Faces named by family (the interface's Noto, the Quran's Amiri), the
# SQLite driver of the preference store, which Qt loads as a plug-in, and
# xdg-open, through which every link and map opens.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS
    "nuravo-data (= ${PROJECT_VERSION}), fonts-noto-core, fonts-noto-color-emoji, fonts-hosny-amiri, libqt6sql6-sqlite, xdg-utils")
# libmpv, FFmpeg and PortAudio are opened on first use, not linked: their
# packages are named after the ABI versions the headers were built for
# (libmpv.so.2 in libmpv2; PortAudio v19 is libportaudio.so.2).
find_package(PkgConfig REQUIRED)
pkg_check_modules(NURAVO_LATE_MEDIA REQUIRED mpv libavformat libavcodec libswresample libavutil)
foreach(_module mpv avformat avcodec swresample avutil)
    set(_pc ${_module})
    if(NOT _module STREQUAL "mpv")
        set(_pc lib${_module})
    endif()
    string(REGEX MATCH "^[0-9]+" _major "${NURAVO_LATE_MEDIA_${_pc}_VERSION}")
    string(APPEND CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS ", lib${_module}${_major}")
endforeach()
string(APPEND CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS ", libportaudio2")
# The device position (GeoClue) and Qt's own dialogs in Arabic.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "libqt6positioning6-plugins, qt6-translations-l10n")

include(CPack)
