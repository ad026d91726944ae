# What a Windows user gets, laid out as windeployqt would beside the install rules of
# install.cmake (zantrel.exe, zantrel-decode.exe, web/, plugins/imageformats/zantrel_heif.dll): the Qt DLLs and
# plugins, libheif with libde265 for the HEIF plugin, and the MinGW runtime. Only for the
# mingw-w64 cross build, whose Windows libraries live in one folder (ZANTREL_MINGW_QT).
#
#   cmake --build --preset windows-mingw --target deploy  ->  build/windows-mingw/deploy/
if(NOT WIN32 OR NOT ZANTREL_MINGW_QT)
    return()
endif()

set(qt ${ZANTREL_MINGW_QT})
install(FILES ${qt}/bin/Qt6Core.dll ${qt}/bin/Qt6Gui.dll ${qt}/bin/Qt6Widgets.dll
              ${qt}/bin/libheif.dll ${qt}/bin/libde265.dll ${ZANTREL_MINGW_RUNTIME_DLLS}
        DESTINATION . COMPONENT app)
install(FILES ${qt}/plugins/platforms/qwindows.dll DESTINATION platforms COMPONENT app)
install(DIRECTORY ${qt}/plugins/styles/ DESTINATION styles COMPONENT app)
install(DIRECTORY ${qt}/plugins/imageformats/ DESTINATION imageformats COMPONENT app)

set(ZANTREL_DEPLOY_DIR ${CMAKE_BINARY_DIR}/deploy)
add_custom_target(deploy
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZANTREL_DEPLOY_DIR}
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --component app
            --prefix ${ZANTREL_DEPLOY_DIR}
    DEPENDS zantrel zantrel-decode
    COMMENT "Laying out the Windows program in ${ZANTREL_DEPLOY_DIR}"
    VERBATIM)
if(TARGET zantrel_heif)
    add_dependencies(deploy zantrel_heif)
endif()
