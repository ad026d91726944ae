# Desktop integration: paste, start at sign-in, shortcut, their texts and child processes,
# the IPv4 address parser and lookups.
foreach(name launch_texts paste_steps process paste_linux autostart shortcut ipv4)
    zantrel_gtest(platform_${name}_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_${name}.cpp
        LIBS zantrel_platform zantrel_test_support
        LABELS platform)
endforeach()

# The real clipboards: X11 under a private Xvfb, Wayland in a weston nested in one.
zantrel_gtest(platform_paste_x11_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_paste_x11.cpp
    LIBS zantrel_platform zantrel_test_support LABELS platform x11 TIMEOUT 120)
zantrel_gtest(platform_paste_wayland_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_paste_wayland.cpp
    LIBS zantrel_platform zantrel_test_support LABELS platform wayland TIMEOUT 120)

# The running application under Xvfb: an upload with auto-paste on. It binds the real port.
zantrel_gtest(platform_paste_app_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_paste_app.cpp
    LIBS zantrel_platform zantrel_test_support LABELS platform x11 TIMEOUT 180)
target_compile_definitions(platform_paste_app_tests PRIVATE ZANTREL_APP="$<TARGET_FILE:zantrel>")
add_dependencies(platform_paste_app_tests zantrel)
set_tests_properties(platform_paste_app_tests PROPERTIES RESOURCE_LOCK port_8765)

# A program that prints its own launch command, run by the autostart tests as a copy that they
# replace while it runs, as a package upgrade does.
add_executable(platform_launcher_probe ${CMAKE_CURRENT_LIST_DIR}/launcher_probe.cpp)
target_link_libraries(platform_launcher_probe PRIVATE zantrel_platform)
target_include_directories(platform_launcher_probe PRIVATE ${PROJECT_SOURCE_DIR})
zantrel_warnings(platform_launcher_probe)
target_compile_definitions(platform_autostart_tests
    PRIVATE ZANTREL_LAUNCHER_PROBE="$<TARGET_FILE:platform_launcher_probe>")
add_dependencies(platform_autostart_tests platform_launcher_probe)
