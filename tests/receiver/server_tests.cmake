# The HTTP/1.0 layer and the photo server, over real loopback sockets.
zantrel_gtest(zantrel_http_tests
    SOURCES test_http_parsing.cpp test_http_server.cpp
    LIBS zantrel_receiver zantrel_test_support
    LABELS receiver)

zantrel_gtest(zantrel_photo_server_tests
    SOURCES test_photo_server_pages.cpp test_photo_server_upload.cpp
            test_photo_server_opened.cpp
    LIBS zantrel_receiver zantrel_test_support Qt6::Gui
    LABELS receiver)

zantrel_gtest(zantrel_photo_server_tool_tests
    SOURCES test_photo_server_tool.cpp
    LIBS zantrel_test_support
    LABELS receiver)
add_dependencies(zantrel_photo_server_tool_tests zantrel-photo-server)
