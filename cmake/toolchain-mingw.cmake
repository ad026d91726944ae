# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads) and a Qt, libheif,
# qrcodegen and GoogleTest built for Windows with the same compiler.
#
# The Windows libraries are found in the folder named by ZANTREL_MINGW_QT (environment or
# cache), else in the cache folder where scripts/mingw-toolchain.sh unpacks or builds them.
# Nothing of the Linux host is searched for libraries or headers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(DEFINED ENV{ZANTREL_MINGW_QT} AND NOT "$ENV{ZANTREL_MINGW_QT}" STREQUAL "")
    set(ZANTREL_MINGW_QT "$ENV{ZANTREL_MINGW_QT}")
elseif(NOT ZANTREL_MINGW_QT)
    if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
        set(cache_home "$ENV{XDG_CACHE_HOME}")
    else()
        set(cache_home "$ENV{HOME}/.cache")
    endif()
    set(ZANTREL_MINGW_QT "${cache_home}/zantrel/mingw-qt-6.4.2/zantrel-mingw-qt6")
endif()
if(NOT EXISTS "${ZANTREL_MINGW_QT}/lib/cmake/Qt6/Qt6Config.cmake")
    message(FATAL_ERROR "No Qt for Windows at '${ZANTREL_MINGW_QT}'. Run scripts/mingw-toolchain.sh "
                        "first, or set ZANTREL_MINGW_QT to an unpacked toolchain folder.")
endif()
set(ZANTREL_MINGW_QT "${ZANTREL_MINGW_QT}" CACHE PATH "Unpacked Qt and libraries for Windows")
# try_compile projects run this file again; hand them the folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZANTREL_MINGW_QT)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${ZANTREL_MINGW_QT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The .pc files name the folder the libraries were built in; --define-prefix makes them name
# wherever they were unpacked. Only the Windows .pc files are seen.
set(ENV{PKG_CONFIG_LIBDIR} "${ZANTREL_MINGW_QT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --define-prefix)

# Qt's host tools (moc, rcc, uic) are the Linux ones of the same version.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")

# The MinGW runtime DLLs that a deployed program needs beside it.
set(ZANTREL_MINGW_RUNTIME_DLLS
    /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libstdc++-6.dll
    /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libgcc_s_seh-1.dll
    /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)

# ctest runs the Windows test programs under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh ${ZANTREL_MINGW_QT})
