# zantrel_include_root(target folder): `target` exports an include root that holds its own
# `folder` (e.g. "desktop/platform") and nothing else, so that its files and its users
# include "folder/x.hpp" as before, while a header of a part that `target` doesn't link
# is not found and the wrong-way include fails to compile.
# The root is a folder in the build tree with a link to the sources; where no link can be
# made (Windows without developer mode) the whole source tree is the root instead, and the
# include-direction check (test structure_include_direction_tests) still catches such includes.
function(zantrel_include_root target folder)
    set(root ${CMAKE_BINARY_DIR}/include_roots/${target})
    set(link ${root}/${folder})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(IS_SYMLINK ${link})
        file(REMOVE ${link})
    endif()
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} RESULT result SYMBOLIC)
    if(result EQUAL 0)
        target_include_directories(${target} PUBLIC ${root})
    else()
        target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    endif()
endfunction()
