# The settings logic is free of widgets: its tests build it on its own, without the window.
zantrel_gtest(desktop_settings_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_settings.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/test_settings_locations.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/test_settings_migrate.cpp
            ${PROJECT_SOURCE_DIR}/desktop/settings.cpp
    LIBS zantrel_platform
    LABELS desktop)
