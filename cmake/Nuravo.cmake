# Adds every listed folder (globs allowed) that holds a CMakeLists.txt.
function(nuravo_add_subdirs)
    foreach(pattern IN LISTS ARGN)
        file(GLOB candidates LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/${pattern}")
        list(SORT candidates)
        foreach(dir IN LISTS candidates)
            if(IS_DIRECTORY "${dir}" AND EXISTS "${dir}/CMakeLists.txt")
                add_subdirectory("${dir}")
            endif()
        endforeach()
    endforeach()
endfunction()

# nuravo_add_test(<name> [GUI] SOURCES ... LIBS ... [ENV k=v ...] [TIMEOUT s])
# One GoogleTest program, registered as one CTest test. GUI programs get a
# QApplication (offscreen in the test command), others a QCoreApplication.
function(nuravo_add_test name)
    cmake_parse_arguments(T "GUI" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    if(T_GUI)
        target_link_libraries(${name} PRIVATE nuravo_test_main_gui)
    else()
        target_link_libraries(${name} PRIVATE nuravo_test_main)
    endif()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
    target_compile_definitions(${name} PRIVATE NURAVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               NURAVO_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
    add_test(NAME ${name} COMMAND ${name})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=*.debug=false;${T_ENV}")
endfunction()

# nuravo_add_bench(<name> SOURCES ... LIBS ...)
function(nuravo_add_bench name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
    target_compile_definitions(${name} PRIVATE NURAVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

# nuravo_add_screens(SOURCES ... LIBS ...)
# Registers a feature's screens in the screen catalogue (tools/screens): the
# sources, each registering its entries with a ScreenRegistrar, are compiled
# into the nuravo_screens program only, linked with LIBS.
function(nuravo_add_screens)
    cmake_parse_arguments(S "" "" "SOURCES;LIBS" ${ARGN})
    foreach(src IN LISTS S_SOURCES)
        get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        set_property(GLOBAL APPEND PROPERTY NURAVO_SCREEN_SOURCES "${abs}")
    endforeach()
    set_property(GLOBAL APPEND PROPERTY NURAVO_SCREEN_LIBS ${S_LIBS})
endfunction()
