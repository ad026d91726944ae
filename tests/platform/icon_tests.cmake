zantrel_gtest(test_lanczos
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_lanczos.cpp
    LIBS zantrel_platform
    LABELS platform)
zantrel_gtest(test_icon
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_icon.cpp
    LIBS zantrel_platform
    LABELS platform)
