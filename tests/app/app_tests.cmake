# SPDX-License-Identifier: GPL-3.0-or-later
# The window's tests: Qt Quick tests (tst_*.qml, one ctest entry per file) over a controller whose
# state each test sets, run offscreen with HOME and the Trash in a folder of their own.

# Only the home isolation of the shared fixtures is needed here.
set(NUVATO_APP_TEST_SUPPORT ${PROJECT_SOURCE_DIR}/tests/support/isolated_home.cpp)

add_executable(app_quick_tests quick_test_main.cpp quick_test_bridge.cpp quick_test_bridge.h
                               fake_folder_picker.h ${NUVATO_APP_TEST_SUPPORT})
target_include_directories(app_quick_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                                   ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(app_quick_tests PRIVATE nuvato_appplugin nuvato_app Qt6::QuickTest
                                              nuvato_warnings)
set_target_properties(app_quick_tests PROPERTIES AUTOMOC ON)

set(NUVATO_APP_TEST_HOME ${CMAKE_CURRENT_BINARY_DIR}/test-home)
# Under AddressSanitizer these check memory errors only: leaks need the full stack of every
# allocation for lsan.supp to name Qt's own caches, which makes each file ten times slower (up to
# two minutes), and the whole-window test below checks leaks over the same QML with every page.
file(GLOB quick_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.qml)
foreach(test_file IN LISTS quick_tests)
    get_filename_component(stem ${test_file} NAME_WE)
    string(REPLACE "tst_" "" topic ${stem})
    add_test(NAME app.quick.${topic} COMMAND app_quick_tests -input ${test_file})
    set_tests_properties(app.quick.${topic} PROPERTIES
        LABELS app
        TIMEOUT 120
        ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1;QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;HOME=${NUVATO_APP_TEST_HOME};XDG_DATA_HOME=${NUVATO_APP_TEST_HOME}/.local/share")
endforeach()

# The window's C++ pieces, with widgets for the folder dialog.
add_executable(app_window_pieces test_window_pieces.cpp ${NUVATO_APP_TEST_SUPPORT})
target_include_directories(app_window_pieces PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(app_window_pieces PRIVATE nuvato_app Qt6::Test nuvato_warnings)
set_target_properties(app_window_pieces PROPERTIES AUTOMOC ON)
add_test(NAME app.window_pieces COMMAND app_window_pieces)
set_tests_properties(app.window_pieces PROPERTIES
    LABELS app
    TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${NUVATO_APP_TEST_HOME};XDG_DATA_HOME=${NUVATO_APP_TEST_HOME}/.local/share")

# Both programs run from an installed tree.
add_test(NAME app.install
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
                 -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install-check -DVERSION=${PROJECT_VERSION}
                 -P ${PROJECT_SOURCE_DIR}/packaging/check_install_tree.cmake)
set_tests_properties(app.install PROPERTIES
    LABELS app
    TIMEOUT 300
    RUN_SERIAL TRUE
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp")

# The portal chooser, against a stand-in portal on a private session bus.
find_program(NUVATO_DBUS_RUN_SESSION dbus-run-session)
add_executable(app_portal_picker test_portal_picker.cpp ${NUVATO_APP_TEST_SUPPORT})
target_include_directories(app_portal_picker PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(app_portal_picker PRIVATE nuvato_app Qt6::Test nuvato_warnings)
set_target_properties(app_portal_picker PROPERTIES AUTOMOC ON)
if(NUVATO_DBUS_RUN_SESSION)
    add_test(NAME app.portal_picker COMMAND ${NUVATO_DBUS_RUN_SESSION} -- $<TARGET_FILE:app_portal_picker>)
    set_tests_properties(app.portal_picker PROPERTIES LABELS app TIMEOUT 60)
endif()

# The whole window as the program loads it: its accessibility tree and its shortcuts.
add_executable(app_window test_window.cpp fake_folder_picker.h ${NUVATO_APP_TEST_SUPPORT})
target_include_directories(app_window PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(app_window PRIVATE nuvato_appplugin nuvato_app Qt6::Test nuvato_warnings)
set_target_properties(app_window PROPERTIES AUTOMOC ON)
add_test(NAME app.window COMMAND app_window)
# The whole window with every page: under AddressSanitizer, with the exact unwinding of every
# allocation that lsan.supp needs, it takes about two minutes on an idle machine (seconds without).
set_tests_properties(app.window PROPERTIES
    LABELS app
    TIMEOUT 600
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp;QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;HOME=${NUVATO_APP_TEST_HOME};XDG_DATA_HOME=${NUVATO_APP_TEST_HOME}/.local/share")

add_test(NAME app.desktop_entry
         COMMAND ${CMAKE_COMMAND} -DENTRY=${PROJECT_SOURCE_DIR}/packaging/io.github.nuvato.Organize.desktop
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/check_desktop_entry.cmake)
set_tests_properties(app.desktop_entry PROPERTIES LABELS app TIMEOUT 30)

# One window per user, on a private session bus.
add_executable(app_single_instance test_single_instance.cpp ${NUVATO_APP_TEST_SUPPORT})
target_include_directories(app_single_instance PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(app_single_instance PRIVATE nuvato_app Qt6::Test nuvato_warnings)
target_compile_definitions(app_single_instance
    PRIVATE NUVATO_WINDOW_PROGRAM="$<TARGET_FILE:nuvato-organize>")
set_target_properties(app_single_instance PROPERTIES AUTOMOC ON)
add_dependencies(app_single_instance nuvato-organize)
if(NUVATO_DBUS_RUN_SESSION)
    add_test(NAME app.single_instance
             COMMAND ${NUVATO_DBUS_RUN_SESSION} -- $<TARGET_FILE:app_single_instance>)
    set_tests_properties(app.single_instance PROPERTIES
        LABELS app
        TIMEOUT 120
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${NUVATO_APP_TEST_HOME};XDG_DATA_HOME=${NUVATO_APP_TEST_HOME}/.local/share")
endif()

# Show in folder, against a stand-in file manager on a private session bus.
add_executable(app_show_in_folder test_show_in_folder.cpp ${NUVATO_APP_TEST_SUPPORT})
target_include_directories(app_show_in_folder PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(app_show_in_folder PRIVATE nuvato_app Qt6::Test nuvato_warnings)
set_target_properties(app_show_in_folder PROPERTIES AUTOMOC ON)
if(NUVATO_DBUS_RUN_SESSION)
    add_test(NAME app.show_in_folder
             COMMAND ${NUVATO_DBUS_RUN_SESSION} -- $<TARGET_FILE:app_show_in_folder>)
    set_tests_properties(app.show_in_folder PROPERTIES
        LABELS app
        TIMEOUT 60
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${NUVATO_APP_TEST_HOME};XDG_DATA_HOME=${NUVATO_APP_TEST_HOME}/.local/share")
endif()

# The window tests measure against the offscreen screen as Qt makes it: a desktop's own scaling and
# font resolution, set in the caller's environment, would change every size they compare.
get_property(app_tests DIRECTORY PROPERTY TESTS)
foreach(test IN LISTS app_tests)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION
        QT_SCALE_FACTOR=unset: QT_SCREEN_SCALE_FACTORS=unset: QT_FONT_DPI=unset:
        QT_ENABLE_HIGHDPI_SCALING=unset: QT_USE_PHYSICAL_DPI=unset:
        QT_SCALE_FACTOR_ROUNDING_POLICY=unset:)
endforeach()
set_property(TEST app.quick.high_dpi APPEND PROPERTY ENVIRONMENT_MODIFICATION QT_SCALE_FACTOR=set:2)
