# zantrel_warnings(target): the project's warning set on one target.
function(zantrel_warnings target)
    if(MSVC)
        # Sources are UTF-8 and hold Vietnamese texts: without /utf-8 MSVC reads them in the
        # system's code page, garbling the texts (and warning C4819 fails the build with /WX).
        target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8)
        if(ZANTREL_WERROR)
            target_compile_options(${target} PRIVATE /WX)
        endif()
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                               -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual)
        if(ZANTREL_WERROR)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
        # The lock annotations (base/thread_annotations.hpp): a lock not held where the
        # declarations ask for it is a fault, whatever the preset.
        if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
            target_compile_options(${target} PRIVATE -Wthread-safety -Werror=thread-safety)
        endif()
    endif()
endfunction()
