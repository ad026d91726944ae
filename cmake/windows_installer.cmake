# The Windows installer (NSIS) and the portable zip, from the deployed folder (deploy_windows):
#
#   cmake --build --preset windows-mingw --target installer     ->  zantrel-setup.exe
#   cmake --build --preset windows-mingw --target portable_zip  ->  zantrel-windows-x64.zip
#
# makensis comes from Debian's nsis package (scripts/install-deps.sh test).
if(NOT WIN32 OR NOT ZANTREL_MINGW_QT)
    return()
endif()

find_program(ZANTREL_MAKENSIS makensis)
set(work ${CMAKE_BINARY_DIR}/installer)
set(ZANTREL_INSTALLER_FILE ${CMAKE_BINARY_DIR}/zantrel-setup.exe)
set(ZANTREL_UNINSTALL_LIST ${work}/uninstall_files.nsh)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi.in ${work}/zantrel.nsi @ONLY)

if(ZANTREL_MAKENSIS)
    set(makensis ${ZANTREL_MAKENSIS} -V2 -INPUTCHARSET UTF8 ${work}/zantrel.nsi)
else()
    set(makensis ${CMAKE_COMMAND} -E echo "makensis is missing: apt-get install nsis" COMMAND false)
endif()
add_custom_target(installer
    COMMAND ${CMAKE_COMMAND} -DDEPLOY=${ZANTREL_DEPLOY_DIR} -DOUT=${ZANTREL_UNINSTALL_LIST}
            -P ${PROJECT_SOURCE_DIR}/cmake/nsis_uninstall_list.cmake
    COMMAND ${makensis}
    COMMENT "Making ${ZANTREL_INSTALLER_FILE}"
    VERBATIM)
add_dependencies(installer deploy)

# The deployed folder as Zantrel/, for running without installing.
set(stage ${work}/portable)
add_custom_target(portable_zip
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZANTREL_DEPLOY_DIR} ${stage}/Zantrel
    COMMAND ${CMAKE_COMMAND} -E rm -f ${CMAKE_BINARY_DIR}/zantrel-windows-x64.zip
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage}
            ${CMAKE_COMMAND} -E tar cf ${CMAKE_BINARY_DIR}/zantrel-windows-x64.zip --format=zip Zantrel
    COMMENT "Making ${CMAKE_BINARY_DIR}/zantrel-windows-x64.zip"
    VERBATIM)
add_dependencies(portable_zip deploy)
