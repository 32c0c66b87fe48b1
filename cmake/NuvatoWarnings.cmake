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
    # Not yet errors while the tree is brought clean under them, one folder at a time.
    target_compile_options(nuvato_warnings INTERFACE
        -Wno-error=shadow -Wno-error=non-virtual-dtor -Wno-error=old-style-cast
        -Wno-error=cast-align -Wno-error=overloaded-virtual -Wno-error=conversion
        -Wno-error=sign-conversion -Wno-error=null-dereference -Wno-error=double-promotion
        -Wno-error=format-nonliteral -Wno-error=format-security -Wno-error=format-y2k
        -Wno-error=implicit-fallthrough)
endif()
