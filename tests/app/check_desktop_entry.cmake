# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop entry: valid, and never a handler for folders (a desktop would otherwise open every
# folder the user double-clicks in this program instead of the file manager).
# Run as a script (cmake -P) by the test app.desktop_entry; the test folder's include of every
# .cmake file passes over it.
if(NOT CMAKE_SCRIPT_MODE_FILE)
    return()
endif()
file(READ ${ENTRY} entry)
if(entry MATCHES "inode/directory")
    message(FATAL_ERROR "${ENTRY} offers to open folders (inode/directory)")
endif()
find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
    execute_process(COMMAND ${VALIDATE} ${ENTRY} RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR NOT output STREQUAL "")
        message(FATAL_ERROR "desktop-file-validate: ${output}")
    endif()
endif()
