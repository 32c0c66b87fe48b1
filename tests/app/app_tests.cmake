# The window's tests: Qt Quick tests (tst_*.qml, one ctest entry per file) over a controller whose
# state each test sets, run offscreen with HOME and the Trash in a folder of their own.

add_executable(app_quick_tests quick_test_main.cpp quick_test_bridge.cpp quick_test_bridge.h
                               fake_folder_picker.h)
target_include_directories(app_quick_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_quick_tests PRIVATE nuvato_appplugin nuvato_app nuvato_test_support
                                              Qt6::QuickTest nuvato_warnings)
set_target_properties(app_quick_tests PROPERTIES AUTOMOC ON)

set(NUVATO_APP_TEST_HOME ${CMAKE_CURRENT_BINARY_DIR}/test-home)
file(GLOB quick_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.qml)
foreach(test_file IN LISTS quick_tests)
    get_filename_component(stem ${test_file} NAME_WE)
    string(REPLACE "tst_" "" topic ${stem})
    add_test(NAME app.quick.${topic} COMMAND app_quick_tests -input ${test_file})
    set_tests_properties(app.quick.${topic} PROPERTIES
        LABELS app
        TIMEOUT 120
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;HOME=${NUVATO_APP_TEST_HOME};XDG_DATA_HOME=${NUVATO_APP_TEST_HOME}/.local/share;XDG_RUNTIME_DIR=${NUVATO_APP_TEST_HOME}/run")
endforeach()
