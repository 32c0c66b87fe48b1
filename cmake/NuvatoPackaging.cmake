# SPDX-License-Identifier: GPL-3.0-or-later
# Desktop integration and the Debian package: the desktop entry, the AppStream metainfo and the
# application icon (scalable and PNG sizes drawn from the one SVG) for nuvato-organize, then CPack's
# DEB generator over everything installed (`cpack -G DEB` in the build folder).

set(NUVATO_APP_ID io.github.nuvato.Organize)

if(NUVATO_BUILD_APP)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/${NUVATO_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/${NUVATO_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/${NUVATO_APP_ID}.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    foreach(size IN LISTS NUVATO_ICON_PNG_SIZES)
        install(FILES ${NUVATO_ICON_PNG_DIR}/${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME ${NUVATO_APP_ID}.png)
    endforeach()
endif()

# The licences of the program and of the icon set and font it bundles, where Debian looks for them.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/nuvato-organize)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nuvato-organize)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Nuvato Organize developers")
set(CPACK_PACKAGE_CONTACT "The Nuvato Organize developers <nuvato-organize@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop file organizer: sort folders, remove exact duplicates")
# Wrapped by hand: the package's long description is shown as it is written.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Nuvato Organize sorts the loose files of the folders you choose into"
    "category folders, groups them by type and name family, merges old"
    "application builds and duplicate folders, removes exact duplicate files"
    "and keeps only the latest revision of each bill. Nothing is deleted"
    "outright: removed items go to the desktop's Trash, and no move overwrites"
    "a file. It comes as a window (nuvato-organize) and a command line (nuvato).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries the binaries link are found by dpkg-shlibdeps; the QML modules and Qt plugins the window
# loads at run time are not, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(NUVATO_BUILD_APP)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, \
qml6-module-qtquick-templates, qml6-module-qtquick-window, qml6-module-qtquick-shapes, \
qml6-module-qtqml-workerscript")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, xdg-desktop-portal")
endif()

include(CPack)
