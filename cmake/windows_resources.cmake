# Windows resources of zantrel.exe: icon, manifest (long paths, per-monitor DPI awareness,
# common controls 6) and a version resource from the project's version.
#
# packaging/windows/app.ico is the icon file as the program itself writes it, made by
#   zantrel-icon-image ico packaging/windows/app.ico
# (a Linux build's tool; the test imaging_icon_file_tests keeps the two equal).

set(ZANTREL_PUBLISHER "Zantrel developers")
set(ZANTREL_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(ZANTREL_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(ZANTREL_WINDOWS_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/app.ico)

# zantrel_windows_resources(TARGET DESCRIPTION) gives TARGET the icon, the manifest and a
# version resource whose FileDescription is DESCRIPTION.
function(zantrel_windows_resources target description)
    if(NOT WIN32)
        return()
    endif()
    set(out ${CMAKE_BINARY_DIR}/resources/${target})
    set(ZANTREL_FILE_DESCRIPTION "${description}")
    set(ZANTREL_INTERNAL_NAME "${target}")
    set(ZANTREL_ORIGINAL_FILENAME "${target}.exe")
    set(ZANTREL_ICON_FILE ${ZANTREL_WINDOWS_ICON})
    set(ZANTREL_MANIFEST_FILE ${out}/zantrel.manifest)
    set(ZANTREL_VERSION_RC ${out}/version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/zantrel.manifest.in
                   ${ZANTREL_MANIFEST_FILE} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in
                   ${ZANTREL_VERSION_RC} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/zantrel.rc.in
                   ${out}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${out}/${target}.rc)
    set_property(SOURCE ${out}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS
                 ${ZANTREL_WINDOWS_ICON} ${ZANTREL_MANIFEST_FILE} ${ZANTREL_VERSION_RC})
endfunction()
