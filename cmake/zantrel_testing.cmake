# zantrel_gtest(name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s])
# One GoogleTest executable, registered as one ctest test (its cases run in one process,
# which keeps start-up cost low; gtest's own output names the failing case).
function(zantrel_gtest name)
    cmake_parse_arguments(Z "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${Z_SOURCES})
    target_link_libraries(${name} PRIVATE ${Z_LIBS} GTest::gtest GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    zantrel_warnings(${name})
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    if(NOT Z_TIMEOUT)
        set(Z_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${Z_TIMEOUT} LABELS "${Z_LABELS}")
endfunction()

# zantrel_qtest(name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s]): a QtTest executable
# on the offscreen platform.
function(zantrel_qtest name)
    cmake_parse_arguments(Z "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${Z_SOURCES})
    target_link_libraries(${name} PRIVATE ${Z_LIBS} Qt6::Test)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests AUTOMOC ON)
    zantrel_warnings(${name})
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    if(NOT Z_TIMEOUT)
        set(Z_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${Z_TIMEOUT} LABELS "${Z_LABELS}"
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
