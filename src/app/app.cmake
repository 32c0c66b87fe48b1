# SPDX-License-Identifier: GPL-3.0-or-later
# The window: the QML module Nuvato.Organize (one file per block of the dashboard, the palette
# singleton, the icon set and the logo), the C++ it relies on, and the executable nuvato-organize.

find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets DBus)

# Build tool that draws the PNGs from the one SVG source of the logo and application icon.
add_executable(nuvato_render_svg tools/render_svg.cpp)
target_link_libraries(nuvato_render_svg PRIVATE Qt6::Gui Qt6::Svg nuvato_warnings)

set(NUVATO_ICON_SVG ${PROJECT_SOURCE_DIR}/packaging/io.github.nuvato.Organize.svg)
# Cached so the install rules of cmake/NuvatoPackaging.cmake see them.
set(NUVATO_ICON_PNG_SIZES 16 22 24 32 48 64 128 256 512 CACHE INTERNAL "")
set(NUVATO_ICON_PNG_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons CACHE INTERNAL "")
set(render_arguments)
set(NUVATO_ICON_PNGS)
foreach(size IN LISTS NUVATO_ICON_PNG_SIZES)
    list(APPEND render_arguments ${size} ${NUVATO_ICON_PNG_DIR}/${size}.png)
    list(APPEND NUVATO_ICON_PNGS ${NUVATO_ICON_PNG_DIR}/${size}.png)
endforeach()
set(NUVATO_LOGO_PNG ${CMAKE_CURRENT_BINARY_DIR}/resources/NuvatoLogo.png)
add_custom_command(
    OUTPUT ${NUVATO_LOGO_PNG} ${NUVATO_ICON_PNGS}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${NUVATO_ICON_PNG_DIR} ${CMAKE_CURRENT_BINARY_DIR}/resources
    COMMAND nuvato_render_svg ${NUVATO_ICON_SVG} 256 ${NUVATO_LOGO_PNG} ${render_arguments}
    DEPENDS nuvato_render_svg ${NUVATO_ICON_SVG}
    COMMENT "Drawing the logo and icon PNGs"
    VERBATIM)
add_custom_target(nuvato_icon_pngs DEPENDS ${NUVATO_LOGO_PNG} ${NUVATO_ICON_PNGS})

# The app's C++: folder picker, dashboard services, logo chain, symbol icons, screenshot mode.
file(GLOB NUVATO_APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
list(REMOVE_ITEM NUVATO_APP_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
add_library(nuvato_app STATIC ${NUVATO_APP_SOURCES})
target_include_directories(nuvato_app PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(nuvato_app
    PUBLIC nuvato::controller Qt6::Gui Qt6::Qml Qt6::Quick Qt6::QuickControls2 Qt6::Svg
           Qt6::Widgets Qt6::DBus
    PRIVATE nuvato_warnings)
set_target_properties(nuvato_app PROPERTIES AUTOMOC ON)
# With the xcb headers, the window asks X11 window managers for dark decorations.
pkg_check_modules(NUVATO_XCB QUIET IMPORTED_TARGET xcb)
if(NUVATO_XCB_FOUND)
    target_link_libraries(nuvato_app PRIVATE PkgConfig::NUVATO_XCB)
    target_compile_definitions(nuvato_app PRIVATE NUVATO_HAVE_XCB)
endif()

# The controller's types are declared to QML here (qml_singletons.h); their description comes from
# the controller's own meta-types.
qt_extract_metatypes(nuvato_controller)
# A build tree made before this holds the controller's moc output without them, and automoc does
# not notice the new option: start its cache afresh once.
set(controller_autogen ${PROJECT_BINARY_DIR}/src/nuvato_controller_autogen)
file(GLOB controller_mocs ${controller_autogen}/*/moc_file_scanner.cpp)
file(GLOB controller_moc_json ${controller_autogen}/*/moc_file_scanner.cpp.json)
if(controller_mocs AND NOT controller_moc_json)
    file(REMOVE_RECURSE ${controller_autogen})
    file(REMOVE ${PROJECT_BINARY_DIR}/src/CMakeFiles/nuvato_controller_autogen.dir/ParseCache.txt)
endif()

file(GLOB NUVATO_APP_QML CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
     ${CMAKE_CURRENT_SOURCE_DIR}/qml/*.qml)
foreach(qml IN LISTS NUVATO_APP_QML)
    get_filename_component(name ${qml} NAME)
    # Each file sits at the module's root, where its qmldir entry names it.
    set_source_files_properties(${qml} PROPERTIES QT_RESOURCE_ALIAS ${name})
endforeach()
set_source_files_properties(qml/NuvatoTheme.qml qml/SystemStyle.qml
    PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
file(GLOB NUVATO_APP_ICONS CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
     ${CMAKE_CURRENT_SOURCE_DIR}/icons/*.svg ${CMAKE_CURRENT_SOURCE_DIR}/fonts/*.otf)

qt_add_qml_module(nuvato_app
    URI Nuvato.Organize
    VERSION 1.0
    RESOURCE_PREFIX /
    OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/Nuvato/Organize
    QML_FILES ${NUVATO_APP_QML}
    # The list models' base types, for the tools that read the module's type description.
    DEPENDENCIES QtQml.Models
    RESOURCES ${NUVATO_APP_ICONS}
    NO_PLUGIN_OPTIONAL)
# The QML compiler's generated C++ is built with the module's own options: its functions give their
# lambdas parameters of their own names and narrow Qt's sizes to int, and its cache loader trips a
# false null-dereference warning inside Qt's headers. Those are exempted for the generated files
# only, looked up once the folder is read (deferred), so every page added later is covered.
function(nuvato_quiet_generated_qml)
    get_target_property(sources nuvato_app SOURCES)
    list(FILTER sources INCLUDE REGEX "/\\.rcc/qmlcache/")
    if(sources)
        set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS "-Wno-shadow;-Wno-conversion")
    endif()
    if(TARGET nuvato_app_qmlcache)
        target_compile_options(nuvato_app_qmlcache PRIVATE -Wno-shadow -Wno-null-dereference)
    endif()
endfunction()
cmake_language(DEFER CALL nuvato_quiet_generated_qml)

# The program's own resources, looked up by the logo chain and for the application icon.
set_source_files_properties(${NUVATO_LOGO_PNG} PROPERTIES QT_RESOURCE_ALIAS NuvatoLogo.png
                                                          GENERATED TRUE)
set_source_files_properties(${NUVATO_ICON_SVG} PROPERTIES QT_RESOURCE_ALIAS AppIcon.svg)
qt_add_resources(nuvato_app nuvato_app_resources
    PREFIX /Nuvato/Organize/resources
    FILES ${NUVATO_LOGO_PNG} ${NUVATO_ICON_SVG})
add_dependencies(nuvato_app nuvato_icon_pngs)

add_executable(nuvato-organize main.cpp)
target_link_libraries(nuvato-organize PRIVATE nuvato_appplugin nuvato_app nuvato_warnings)
install(TARGETS nuvato-organize RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
