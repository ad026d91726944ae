# Desktop integration: paste, start at sign-in, shortcut, their texts and child processes.
foreach(name launch_texts paste_image png_stored paste_steps process paste_linux autostart shortcut)
    zantrel_gtest(platform_${name}_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_${name}.cpp
        LIBS zantrel_platform zantrel_test_support
        LABELS platform)
endforeach()
# The stored PNG is checked with the receiver's own PNG check.
target_link_libraries(platform_png_stored_tests PRIVATE zantrel_receiver)

# The real clipboards: X11 under a private Xvfb, Wayland in a weston nested in one.
zantrel_gtest(platform_paste_x11_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_paste_x11.cpp
    LIBS zantrel_platform zantrel_test_support LABELS platform x11 TIMEOUT 120)
zantrel_gtest(platform_paste_wayland_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_paste_wayland.cpp
    LIBS zantrel_platform zantrel_test_support LABELS platform wayland TIMEOUT 120)

# The Windows-only files that need no Qt, compiled with the mingw-w64 cross compiler.
add_test(NAME platform_windows_cross_compile
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -P ${CMAKE_CURRENT_LIST_DIR}/cross_compile_windows.cmake)
set_tests_properties(platform_windows_cross_compile PROPERTIES LABELS "platform;cross" TIMEOUT 600)

# The running application under Xvfb: an upload with auto-paste on. It binds the real port.
zantrel_gtest(platform_paste_app_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_paste_app.cpp
    LIBS zantrel_platform zantrel_test_support LABELS platform x11 TIMEOUT 180)
target_compile_definitions(platform_paste_app_tests PRIVATE ZANTREL_APP="$<TARGET_FILE:zantrel>")
add_dependencies(platform_paste_app_tests zantrel)
set_tests_properties(platform_paste_app_tests PROPERTIES RESOURCE_LOCK port_8765)
