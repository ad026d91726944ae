zantrel_gtest(test_icon
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_icon.cpp
    LIBS zantrel_platform
    LABELS platform)
# The icon built into zantrel.exe is the program's own icon file, byte for byte: a change
# of the drawing must come with `zantrel-icon-image ico packaging/windows/app.ico`.
if(TARGET zantrel-icon-image)
    add_test(NAME icon_file_matches_drawing
        COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:zantrel-icon-image>
                -DEXPECTED=${PROJECT_SOURCE_DIR}/packaging/windows/app.ico
                -DOUT=${CMAKE_BINARY_DIR}/tests/app.ico
                -P ${CMAKE_CURRENT_SOURCE_DIR}/compare_icon_file.cmake)
    set_tests_properties(icon_file_matches_drawing PROPERTIES LABELS platform)
endif()
