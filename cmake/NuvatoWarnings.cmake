# Warnings for the project's own code; linked privately so generated code of consumers is unaffected.
add_library(nuvato_warnings INTERFACE)
target_compile_options(nuvato_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(NUVATO_WARNINGS_AS_ERRORS)
    target_compile_options(nuvato_warnings INTERFACE -Werror)
endif()
