# The controller and window: offscreen widgets, a real server on a free port.
zantrel_gtest(test_app
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_app_main.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/test_app_startup.cpp
    LIBS zantrel_desktop Qt6::Test
    LABELS desktop)
