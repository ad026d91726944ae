zantrel_gtest(test_settings
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_settings_locations.cpp
    LIBS zantrel_platform
    LABELS desktop)
