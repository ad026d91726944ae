# The Debian package, built by cpack from the install rules (scripts/package.sh runs it).
if(NOT UNIX OR APPLE)
    return()
endif()

set(ZANTREL_MAINTAINER "Zantrel developers <zantrel@example.org>" CACHE STRING
    "Maintainer field of the Debian package")

# What Debian expects of every package: the copyright file, a compressed changelog and a
# manual page (compressed without a time stamp, so the package is reproducible), and the
# note that keeps lintian from taking the pairing page for documentation.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION share/doc/zantrel COMPONENT app)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION share/lintian/overrides RENAME zantrel COMPONENT app)
find_program(ZANTREL_GZIP gzip)
function(zantrel_install_gzipped source destination name)
    if(NOT ZANTREL_GZIP)
        return()
    endif()
    execute_process(COMMAND ${ZANTREL_GZIP} -9nc ${source}
                    OUTPUT_FILE ${CMAKE_BINARY_DIR}/install/${name})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    install(FILES ${CMAKE_BINARY_DIR}/install/${name} DESTINATION ${destination} COMPONENT app)
endfunction()
zantrel_install_gzipped(${PROJECT_SOURCE_DIR}/packaging/changelog
                        share/doc/zantrel changelog.Debian.gz)
zantrel_install_gzipped(${PROJECT_SOURCE_DIR}/packaging/zantrel.1 share/man/man1 zantrel.1.gz)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZANTREL_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZANTREL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "receive photos from an iPhone over the local network")
# cpack puts the summary above this as the first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The computer shows a QR code with a pairing link. Scanned with the iPhone
camera, it opens a page in Safari from which photos can be taken or picked
and uploaded. Each photo is checked and stored in a folder on the computer
and, if asked for, pasted into the active window.")

# Depends and Recommends are filled in at packaging time from what the built files link
# (packaging/cpack_debian_depends.cmake); these are the relations no linker can see.
set(CPACK_ZANTREL_BINARY_DIR ${CMAKE_BINARY_DIR})
set(built "set(CPACK_ZANTREL_PROGRAM \"$<TARGET_FILE:zantrel>\")\n")
string(APPEND built "set(CPACK_ZANTREL_DECODE_HELPER \"$<TARGET_FILE:zantrel-decode>\")\n")
if(TARGET zantrel_heif)
    string(APPEND built "set(CPACK_ZANTREL_PLUGIN \"$<TARGET_FILE:zantrel_heif>\")\n")
endif()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/install/built_files.cmake CONTENT "${built}")
# The window needs Qt's platform plugins; WebP and TIFF uploads need its image formats.
set(CPACK_ZANTREL_EXTRA_DEPENDS qt6-qpa-plugins qt6-image-formats-plugins)
# Native Wayland windows, and opening the photo folder in the file manager.
set(CPACK_ZANTREL_EXTRA_RECOMMENDS qt6-wayland xdg-utils)
# Auto-paste (X11: xclip and xdotool; Wayland: wl-clipboard and ydotool) and gio, which
# marks the desktop shortcut as trusted.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xclip, xdotool, wl-clipboard, ydotool, libglib2.0-bin")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_debian_depends.cmake)

include(CPack)
