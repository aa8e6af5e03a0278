# Precompiled headers: most of a translation unit's time goes into parsing
# Qt, QCoro and GoogleTest headers. Three shared headers (core, widgets,
# tests) are compiled once and every target that links Qt reuses one of them,
# chosen by what it links; nothing to do when adding a target. Only clang
# gains from it (GCC's precompiled headers load too slowly to pay here).
# A target opts out with set_target_properties(<t> PROPERTIES NURAVO_PCH OFF).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(_nuravo_pch_default ON)
else()
    set(_nuravo_pch_default OFF)
endif()
option(NURAVO_PCH "Share precompiled Qt, QCoro and GoogleTest headers between targets" ${_nuravo_pch_default})
# Thread support must match between a header and its users; some libraries
# (PortAudio, GoogleTest) bring -pthread, so every target gets it.
if(NURAVO_PCH AND UNIX)
    add_compile_options(-pthread)
endif()

set(NURAVO_PCH_CORE_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <functional> <limits> <map> <memory> <optional>
    <stdexcept> <utility> <vector>
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QFuture>
    <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue> <QList> <QLocale> <QLoggingCategory>
    <QMap> <QObject> <QPointer> <QPromise> <QRegularExpression> <QSaveFile> <QSet> <QStandardPaths>
    <QString> <QStringList> <QTemporaryDir> <QTimeZone> <QTimer> <QUrl> <QVariant>
    <QNetworkAccessManager> <QNetworkReply> <QNetworkRequest> <QtConcurrent/QtConcurrentRun>
    <qcoro/qcorotask.h> <qcoro/qcorofuture.h> <qcoro/qcorotimer.h> <qcoro/qcorosignal.h>
    <qcoro/qcoronetworkreply.h>)
set(NURAVO_PCH_WIDGETS_HEADERS ${NURAVO_PCH_CORE_HEADERS}
    <QColor> <QFont> <QGuiApplication> <QIcon> <QImage> <QKeyEvent> <QMouseEvent> <QPainter>
    <QPainterPath> <QPixmap> <QResizeEvent>
    <QAbstractButton> <QApplication> <QCheckBox> <QComboBox> <QFrame> <QGridLayout> <QHBoxLayout>
    <QLabel> <QLineEdit> <QMenu> <QProgressBar> <QPushButton> <QScrollArea> <QScrollBar> <QSlider>
    <QStackedLayout> <QStackedWidget> <QToolButton> <QVBoxLayout> <QWidget>)
set(NURAVO_PCH_TEST_HEADERS ${NURAVO_PCH_WIDGETS_HEADERS} <gtest/gtest.h> <gmock/gmock.h> <QTest> <QSignalSpy>)

# A precompiled header carries the macros it was built with into every user,
# and clang refuses one whose macros or options differ from the user's. So the
# donors take their include folders from the Qt modules but their macros and
# options only from Qt6::Core, which every user links too.
function(_nuravo_pch_donor name headers)
    set(src ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
    if(NOT EXISTS ${src})
        file(WRITE ${src} "// Builds the shared precompiled header.\n")
    endif()
    add_library(${name} STATIC ${src})
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF NURAVO_PCH OFF)
    target_link_libraries(${name} PRIVATE Qt6::Core)
    foreach(module IN LISTS ARGN)
        target_include_directories(${name} SYSTEM PRIVATE $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    # Reproducible bytes, so ccache can reuse what depends on it.
    target_compile_options(${name} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# The targets a target's headers see: its own links and, through them, the
# usage requirements of each (link-only dependencies left out).
function(_nuravo_pch_closure target out)
    set(seen "")
    set(queue "")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
        list(APPEND queue ${direct})
    endif()
    while(queue)
        list(POP_FRONT queue item)
        if(item MATCHES "^::@" OR item MATCHES "\\$<" OR NOT TARGET "${item}")
            continue()
        endif()
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
            set(item ${aliased})
        endif()
        if(item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${item})
        get_target_property(next ${item} INTERFACE_LINK_LIBRARIES)
        if(next)
            list(APPEND queue ${next})
        endif()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Runs once every directory has been read (deferred from the top level).
function(nuravo_apply_pch)
    if(NOT NURAVO_PCH)
        return()
    endif()
    _nuravo_pch_donor(nuravo_pch_core "${NURAVO_PCH_CORE_HEADERS}"
                      Qt6::Core Qt6::Network Qt6::Concurrent QCoro6::Core QCoro6::Network)
    _nuravo_pch_donor(nuravo_pch_widgets "${NURAVO_PCH_WIDGETS_HEADERS}"
                      Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Concurrent QCoro6::Core QCoro6::Network)
    if(TARGET GTest::gtest)
        find_package(Qt6 REQUIRED COMPONENTS Test)
        _nuravo_pch_donor(nuravo_pch_test "${NURAVO_PCH_TEST_HEADERS}"
                          Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Concurrent Qt6::Test
                          QCoro6::Core QCoro6::Network GTest::gtest GTest::gmock)
        # The GUI half of QTest is declared only with these; gtest's own
        # options come with its target.
        target_compile_definitions(nuravo_pch_test PRIVATE QT_GUI_LIB QT_WIDGETS_LIB QT_TESTLIB_LIB)
        target_link_libraries(nuravo_pch_test PRIVATE GTest::gtest)
    endif()

    nuravo_targets_below(${CMAKE_SOURCE_DIR} targets)
    foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        get_target_property(wanted ${t} NURAVO_PCH)
        get_target_property(own ${t} PRECOMPILE_HEADERS)
        get_target_property(reuse ${t} PRECOMPILE_HEADERS_REUSE_FROM)
        if((NOT wanted STREQUAL "wanted-NOTFOUND" AND NOT wanted) OR own OR reuse)
            continue()
        endif()
        get_target_property(sources ${t} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
        if(NOT sources)
            continue()
        endif()
        _nuravo_pch_closure(${t} deps)
        if(NOT "Qt6::Core" IN_LIST deps)
            continue()
        endif()
        if(TARGET nuravo_pch_test AND ("GTest::gtest" IN_LIST deps OR "GTest::gmock" IN_LIST deps))
            set(donor nuravo_pch_test)
        elseif("Qt6::Widgets" IN_LIST deps OR "Qt6::Gui" IN_LIST deps)
            set(donor nuravo_pch_widgets)
        else()
            set(donor nuravo_pch_core)
        endif()
        target_precompile_headers(${t} REUSE_FROM ${donor})
    endforeach()
endfunction()
