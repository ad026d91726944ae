# Writes the icon with TOOL into OUT (SIZE: "ico" for the Windows icon file, or a size in
# pixels) and fails unless it equals EXPECTED.
if(NOT DEFINED SIZE)
    set(SIZE ico)
endif()
execute_process(COMMAND ${TOOL} ${SIZE} ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${SIZE} ${OUT} failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED}
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${EXPECTED} is not the icon the program draws; remake it with "
                        "zantrel-icon-image ${SIZE} ${EXPECTED}")
endif()
