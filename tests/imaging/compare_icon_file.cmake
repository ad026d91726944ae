# Writes the icon file with TOOL into OUT and fails unless it equals EXPECTED.
execute_process(COMMAND ${TOOL} ico ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} ico ${OUT} failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED}
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${EXPECTED} is not the icon the program draws; remake it with "
                        "zantrel-icon-image ico ${EXPECTED}")
endif()
