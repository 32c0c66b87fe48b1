# SPDX-License-Identifier: GPL-3.0-or-later
# Warnings for the project's own code; linked privately, so generated code of consumers (the QML
# cache, Qt's headers) is unaffected. The set follows the modern CMake project template.
add_library(nuvato_warnings INTERFACE)
target_compile_options(nuvato_warnings INTERFACE
    -Wall -Wextra -Wpedantic
    -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual
    -Wconversion -Wsign-conversion -Wnull-dereference -Wdouble-promotion -Wformat=2
    -Wimplicit-fallthrough)
if(NUVATO_WARNINGS_AS_ERRORS)
    target_compile_options(nuvato_warnings INTERFACE -Werror)
endif()
