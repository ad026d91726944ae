# The controller and window: offscreen widgets, a real server on a free port.
zantrel_gtest(desktop_app_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_app_main.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/test_app_startup.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/test_app_window.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/test_app_events.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/test_pairing.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/test_window_icon.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/test_single_instance.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/test_public_network.cpp
    LIBS zantrel_desktop zantrel_test_support Qt6::Test
    LABELS desktop)

# The tray icon, under a private Xvfb with trayer as the tray host.
zantrel_gtest(desktop_tray_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_tray.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/test_x_session.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/private_network.cpp
    LIBS zantrel_desktop zantrel_test_support Qt6::Test
    LABELS desktop x11)
# It also runs the program itself on the application's port, in a network namespace of its
# own where the system allows one; the lock is for systems that don't.
set_tests_properties(desktop_tray_tests PROPERTIES RESOURCE_LOCK port_8765)

# What the window shows of a phone and its photos, under a private Xvfb with a tray host:
# the opened line, the recent arrivals with the real X11 clipboard.
zantrel_gtest(desktop_arrivals_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_arrivals.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/test_x_main.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/test_x_session.cpp
    LIBS zantrel_desktop zantrel_test_support Qt6::Test
    LABELS desktop x11)

# The address list in a network namespace of the test's own with veth pairs (needs root).
zantrel_gtest(desktop_addresses_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_addresses.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/test_x_main.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/test_x_session.cpp
    LIBS zantrel_desktop zantrel_test_support Qt6::Test
    LABELS desktop x11 netns)

# The controller under a private Xvfb whose tray host the tests start and stop: a tray that
# appears late, quitting from outside the window, dialog titles. It also runs the program
# itself on the application's port, in a network namespace of its own where the system allows
# one; the lock is for systems that don't.
zantrel_gtest(desktop_app_x11_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_app_x11.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/test_x_session.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/private_network.cpp
    LIBS zantrel_desktop zantrel_test_support Qt6::Test
    LABELS desktop x11)
set_tests_properties(desktop_app_x11_tests PROPERTIES RESOURCE_LOCK port_8765)
add_dependencies(desktop_app_x11_tests zantrel)
