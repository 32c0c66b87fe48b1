# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a fresh prefix and runs both programs from there: `nuvato --version`, a
# short `nuvato scan-organize`, and the window's screenshot mode (the QML module must come with the
# binary, not from the build tree). Checks the desktop files and validates them where the tools
# exist.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DVERSION=... -P check_install_tree.cmake

foreach(variable BUILD_DIR WORK_DIR VERSION)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(home ${WORK_DIR}/home)
set(folder ${WORK_DIR}/folder)
file(MAKE_DIRECTORY ${home}/.local/share ${folder})

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# Every folder of the user's own that the programs write to, so a caller's XDG_* settings never
# lead the check's run into their real journal, settings or caches.
set(environment ${CMAKE_COMMAND} -E env HOME=${home} XDG_DATA_HOME=${home}/.local/share
                XDG_STATE_HOME=${home}/.local/state XDG_CONFIG_HOME=${home}/.config
                XDG_CACHE_HOME=${home}/.cache QT_QPA_PLATFORM=offscreen)

if(NOT EXISTS ${prefix}/share/doc/nuvato-organize/copyright)
    message(FATAL_ERROR "not installed: the copyright file")
endif()

run(${environment} ${prefix}/bin/nuvato --version)
if(NOT run_output MATCHES "${VERSION}")
    message(FATAL_ERROR "nuvato --version printed: ${run_output}")
endif()

file(WRITE ${folder}/report.pdf "a report")
file(WRITE ${folder}/photo.jpg "a photo")
run(${environment} ${prefix}/bin/nuvato scan-organize ${folder})
foreach(moved "Nuvato Organized/Documents/report.pdf" "Nuvato Organized/Images/photo.jpg")
    if(NOT EXISTS "${folder}/${moved}")
        message(FATAL_ERROR "scan-organize from the install tree did not make ${moved}")
    endif()
endforeach()

if(EXISTS ${prefix}/bin/nuvato-organize)
    run(${environment} ${prefix}/bin/nuvato-organize --screenshot ${WORK_DIR}/window.png)
    if(NOT EXISTS ${WORK_DIR}/window.png)
        message(FATAL_ERROR "the installed window drew no screenshot")
    endif()
    set(id io.github.nuvato.Organize)
    set(desktop ${prefix}/share/applications/${id}.desktop)
    set(metainfo ${prefix}/share/metainfo/${id}.metainfo.xml)
    foreach(file ${desktop} ${metainfo} ${prefix}/share/icons/hicolor/scalable/apps/${id}.svg
                 ${prefix}/share/icons/hicolor/48x48/apps/${id}.png
                 ${prefix}/share/icons/hicolor/256x256/apps/${id}.png)
        if(NOT EXISTS ${file})
            message(FATAL_ERROR "not installed: ${file}")
        endif()
    endforeach()
    find_program(desktop_file_validate desktop-file-validate)
    if(desktop_file_validate)
        run(${desktop_file_validate} ${desktop})
    endif()
    find_program(appstreamcli appstreamcli)
    if(appstreamcli)
        run(${appstreamcli} validate --no-net ${metainfo})
    endif()
endif()
message(STATUS "installed tree works: ${prefix}")
