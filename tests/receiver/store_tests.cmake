# Photo checks and storage. HEIF test images come from libheif's encoder when it is there.
set(PHOTO_TEST_IMAGES ${CMAKE_CURRENT_SOURCE_DIR}/test_photo_store_images.cpp)

foreach(suite photo_store image_check)
    if(suite STREQUAL photo_store)
        set(sources test_photo_store.cpp test_photo_store_mounts.cpp)
    else()
        set(sources test_image_check.cpp test_heif_canvas.cpp
                    ${PROJECT_SOURCE_DIR}/receiver/heif/heif_canvas.cpp)
    endif()
    zantrel_gtest(zantrel_${suite}_tests
        SOURCES ${sources} ${PHOTO_TEST_IMAGES}
        LIBS zantrel_receiver
        LABELS receiver)
    if(TARGET PkgConfig::LIBHEIF)
        target_link_libraries(zantrel_${suite}_tests PRIVATE PkgConfig::LIBHEIF)
        target_compile_definitions(zantrel_${suite}_tests PRIVATE ZANTREL_TEST_HEIF)
    endif()
    if(TARGET zantrel_heif)
        add_dependencies(zantrel_${suite}_tests zantrel_heif)
    endif()
endforeach()
