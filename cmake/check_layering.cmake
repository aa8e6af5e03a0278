# Fails when code includes a header of a floor it must not reach:
# nothing in src/ includes tools/, tests/ or src/app (except src/app itself),
# and no package includes src/. Run by ctest as "layering_includes":
#   cmake -DNURAVO_ROOT=<source dir> -P check_layering.cmake
# Includes are matched by path from a root and, for the short form, by file
# name, so both "app/nuravo_app.h" and "nuravo_app.h" are caught.
cmake_policy(VERSION 3.25)
if(NOT NURAVO_ROOT)
    message(FATAL_ERROR "NURAVO_ROOT is not set")
endif()

function(_headers_below out)
    set(all)
    foreach(dir IN LISTS ARGN)
        file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${NURAVO_ROOT} ${NURAVO_ROOT}/${dir}/*.h
             ${NURAVO_ROOT}/${dir}/*.h.in)
        list(APPEND all ${found})
    endforeach()
    set(${out} ${all} PARENT_SCOPE)
endfunction()

function(_names out)
    set(names)
    foreach(path IN LISTS ARGN)
        get_filename_component(name ${path} NAME)
        string(REGEX REPLACE "\\.in$" "" name ${name})
        list(APPEND names ${name})
    endforeach()
    set(${out} ${names} PARENT_SCOPE)
endfunction()

# The headers each floor may reach, by file name.
_headers_below(src_headers src)
set(lower_headers ${src_headers})
list(FILTER lower_headers EXCLUDE REGEX "^src/app/")
_headers_below(package_headers packages)
_names(lower_names ${lower_headers} ${package_headers})
_names(package_names ${package_headers})

_headers_below(upper_headers tools tests src/app)
_names(upper_names ${upper_headers})
_names(src_names ${src_headers})

set(failures)
# Checks every quoted include of the files below `dir` (minus `skip`): an
# include is refused when it names a forbidden root or a header found only
# among `forbidden` names (not among `allowed`).
function(_check dir skip forbidden_roots forbidden allowed)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${NURAVO_ROOT} ${NURAVO_ROOT}/${dir}/*.h
         ${NURAVO_ROOT}/${dir}/*.cpp)
    foreach(file IN LISTS files)
        if(skip AND file MATCHES "${skip}")
            continue()
        endif()
        file(STRINGS ${NURAVO_ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" inc "${line}")
            get_filename_component(name ${inc} NAME)
            set(bad FALSE)
            foreach(root IN LISTS forbidden_roots)
                if(inc MATCHES "^${root}/")
                    set(bad TRUE)
                endif()
            endforeach()
            if(NOT bad AND name IN_LIST ${forbidden} AND NOT name IN_LIST ${allowed})
                set(bad TRUE)
            endif()
            if(bad)
                list(APPEND failures "${file}: #include \"${inc}\"")
            endif()
        endforeach()
    endforeach()
    set(failures ${failures} PARENT_SCOPE)
endfunction()

_check(src "^src/app/" "app;tools;tests;support" upper_names lower_names)
_check(packages "" "src;features;widgets;app" src_names package_names)

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "Includes across floors:\n  ${text}")
endif()
message(STATUS "layering: no include crosses a floor")
