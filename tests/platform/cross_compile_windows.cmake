# Compiles the Windows-only sources of the desktop integration, the steps they plug into and
# the other sources that need no Qt with the mingw-w64 cross compiler, so that they at least
# build where Windows can't run.
find_program(MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++ REQUIRED)
file(GLOB sources ${SOURCE_DIR}/desktop/platform/*_windows.cpp)
list(APPEND sources ${SOURCE_DIR}/desktop/platform/paste_steps.cpp
                    ${SOURCE_DIR}/desktop/platform/autostart_registry.cpp
                    ${SOURCE_DIR}/desktop/platform/locations.cpp
                    ${SOURCE_DIR}/desktop/settings.cpp
                    ${SOURCE_DIR}/lang/lang.cpp)
# The receiver's sockets, HTTP layer, storage and format checks; the files that reach for Qt
# (HEIF loading, format identification) need a Qt built for Windows and are left out.
file(GLOB receiver_sources ${SOURCE_DIR}/receiver/*.cpp ${SOURCE_DIR}/receiver/image_check/*.cpp)
list(FILTER receiver_sources EXCLUDE REGEX "_posix\\.cpp$")
foreach(source ${receiver_sources})
    file(STRINGS ${source} qt_includes REGEX "^#include <Q")
    if(NOT qt_includes)
        list(APPEND sources ${source})
    endif()
endforeach()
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
