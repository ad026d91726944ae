# Install layout. The program finds its page files in web/ and our HEIF plugin in
# plugins/imageformats/, both beside its own executable (resolved through symbolic links),
# so everything it needs lives in one folder:
#
#   Linux    <prefix>/lib/zantrel/zantrel                        the program
#            <prefix>/lib/zantrel/zantrel-decode                 its decode helper
#            <prefix>/lib/zantrel/web/                           the pairing page
#            <prefix>/lib/zantrel/plugins/imageformats/          the HEIF plugin
#            <prefix>/bin/zantrel -> ../lib/zantrel/zantrel      for the shell and menus
#            <prefix>/share/applications/Zantrel.desktop         the menu entry
#            <prefix>/share/icons/hicolor/<n>x<n>/apps/zantrel.png
#   Windows  <prefix>/zantrel.exe, zantrel-decode.exe, web/, plugins/imageformats/
#            (then windeployqt)
#   macOS    zantrel.app/Contents/MacOS/{zantrel,zantrel-decode,web,plugins}
#            (then macdeployqt)
#
# Start at sign-in and the desktop shortcut record the program's real path, so on Linux
# they name lib/zantrel/zantrel, which is what a link in bin/ resolves to.

set(ZANTREL_WEB_FILES
    ${PROJECT_SOURCE_DIR}/web/index.html
    ${PROJECT_SOURCE_DIR}/web/app.js
    ${PROJECT_SOURCE_DIR}/web/style.css
    ${PROJECT_SOURCE_DIR}/web/icon.png)

if(APPLE)
    set(ZANTREL_APP_DIR "zantrel.app/Contents/MacOS")
    install(TARGETS zantrel BUNDLE DESTINATION . COMPONENT app)
elseif(WIN32)
    set(ZANTREL_APP_DIR ".")
    install(TARGETS zantrel RUNTIME DESTINATION . COMPONENT app)
else()
    set(ZANTREL_APP_DIR "lib/zantrel" CACHE STRING
        "Folder under the prefix that holds the program with its web/ and plugins/")
    install(TARGETS zantrel RUNTIME DESTINATION ${ZANTREL_APP_DIR} COMPONENT app)
endif()

# The decode helper, which only the program starts, sits beside it in every layout.
install(TARGETS zantrel-decode RUNTIME DESTINATION ${ZANTREL_APP_DIR} COMPONENT app)

install(FILES ${ZANTREL_WEB_FILES} DESTINATION ${ZANTREL_APP_DIR}/web COMPONENT app)

# Without libheif at build time there is no plugin, and the program runs without HEIF.
if(TARGET zantrel_heif)
    install(TARGETS zantrel_heif
        LIBRARY DESTINATION ${ZANTREL_APP_DIR}/plugins/imageformats COMPONENT app
        RUNTIME DESTINATION ${ZANTREL_APP_DIR}/plugins/imageformats COMPONENT app)
endif()

if(UNIX AND NOT APPLE)
    # bin/zantrel: a relative link, so the tree can be moved or unpacked anywhere.
    file(RELATIVE_PATH ZANTREL_BIN_TO_APP /bin /${ZANTREL_APP_DIR}/zantrel)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install)
    file(CREATE_LINK ${ZANTREL_BIN_TO_APP} ${CMAKE_BINARY_DIR}/install/zantrel SYMBOLIC)
    install(FILES ${CMAKE_BINARY_DIR}/install/zantrel DESTINATION bin COMPONENT app)

    install(FILES ${PROJECT_SOURCE_DIR}/packaging/Zantrel.desktop
            DESTINATION share/applications COMPONENT app)

    # The theme icons are drawn at build time by the same code that draws the window and
    # tray icon, so they always match it.
    add_executable(zantrel-icon-image ${PROJECT_SOURCE_DIR}/tools/icon_image_main.cpp)
    target_link_libraries(zantrel-icon-image PRIVATE zantrel_imaging)
    zantrel_warnings(zantrel-icon-image)
    set(ZANTREL_ICON_SIZES 16 22 24 32 48 64 128 256)
    set(icon_files)
    foreach(size IN LISTS ZANTREL_ICON_SIZES)
        set(dir ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps)
        add_custom_command(OUTPUT ${dir}/zantrel.png
            COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
            COMMAND zantrel-icon-image ${size} ${dir}/zantrel.png
            DEPENDS zantrel-icon-image
            VERBATIM)
        list(APPEND icon_files ${dir}/zantrel.png)
        install(FILES ${dir}/zantrel.png
                DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT app)
    endforeach()
    add_custom_target(zantrel_theme_icons ALL DEPENDS ${icon_files})
endif()

include(package)
include(deploy_windows)
include(windows_installer)
