# Run by cpack before it builds the Debian package: the package relations come from the
# libraries the built program and plugin actually link, as dpkg-shlibdeps reports them, so
# the package names and versions always fit the system the package was built on.
#
#   Depends     what the program and its decode helper link, plus Qt's platform and
#               image-format plugins
#   Recommends  what only the HEIF plugin links (libheif): without it the plugin doesn't
#               load and the program runs without HEIF
cmake_policy(VERSION 3.25)
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

# Where the build put the program and the HEIF plugin.
include("${CPACK_ZANTREL_BINARY_DIR}/install/built_files.cmake")

# "shlibs:Depends=a (>= 1), b" for one or more ELF files (a list) -> list of "a (>= 1)"
# entries, merged.
function(zantrel_shlibdeps files out_var)
    set(options)
    foreach(file IN LISTS files)
        list(APPEND options "-e${file}")
    endforeach()
    set(work "${CPACK_ZANTREL_BINARY_DIR}/shlibdeps")
    file(MAKE_DIRECTORY "${work}/debian")
    file(WRITE "${work}/debian/control" "")
    execute_process(
        COMMAND dpkg-shlibdeps -O ${options}
        WORKING_DIRECTORY "${work}"
        OUTPUT_VARIABLE out
        ERROR_VARIABLE err
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT out MATCHES "shlibs:Depends=([^\n]*)")
        message(FATAL_ERROR "dpkg-shlibdeps failed for ${files}:\n${err}")
    endif()
    string(REPLACE ", " ";" entries "${CMAKE_MATCH_1}")
    set(${out_var} ${entries} PARENT_SCOPE)
endfunction()

# Package name of a relation entry: "libheif1 (>= 1.3.2)" -> "libheif1".
function(zantrel_relation_name entry out_var)
    string(REGEX REPLACE "[ (].*" "" name "${entry}")
    set(${out_var} ${name} PARENT_SCOPE)
endfunction()

# The program and its decode helper, which opens the photos (ISA-L's deflate, for one).
zantrel_shlibdeps("${CPACK_ZANTREL_PROGRAM};${CPACK_ZANTREL_DECODE_HELPER}" program_depends)
set(depends ${program_depends} ${CPACK_ZANTREL_EXTRA_DEPENDS})
set(recommends)
if(CPACK_ZANTREL_PLUGIN AND EXISTS "${CPACK_ZANTREL_PLUGIN}")
    set(program_names)
    foreach(entry IN LISTS program_depends)
        zantrel_relation_name("${entry}" name)
        list(APPEND program_names ${name})
    endforeach()
    zantrel_shlibdeps("${CPACK_ZANTREL_PLUGIN}" plugin_depends)
    foreach(entry IN LISTS plugin_depends)
        zantrel_relation_name("${entry}" name)
        if(NOT name IN_LIST program_names)
            list(APPEND recommends "${entry}")
        endif()
    endforeach()
endif()
list(APPEND recommends ${CPACK_ZANTREL_EXTRA_RECOMMENDS})

list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
list(JOIN recommends ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
