# Compiles the Windows-only sources of the desktop integration, and the steps they plug into,
# with the mingw-w64 cross compiler, so that they at least build where Windows can't run.
find_program(MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++ REQUIRED)
file(GLOB sources ${SOURCE_DIR}/desktop/platform/*_windows.cpp)
list(APPEND sources ${SOURCE_DIR}/desktop/platform/paste_steps.cpp
                    ${SOURCE_DIR}/desktop/platform/autostart_registry.cpp
                    ${SOURCE_DIR}/receiver/failures.cpp)
foreach(source ${sources})
    execute_process(
        COMMAND ${MINGW_CXX} -std=c++20 -Wall -Wextra -Wpedantic -Wshadow -Werror -fsyntax-only
                -I${SOURCE_DIR} ${source}
        RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${source} does not compile for Windows:\n${errors}")
    endif()
    message(STATUS "compiles for Windows: ${source}")
endforeach()
