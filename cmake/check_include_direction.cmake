# cmake -DSOURCE_DIR=<repository> -P check_include_direction.cmake
# Fails when a file of one part includes a header of a part it must not depend on:
#   lang              nothing
#   base              nothing, and no Qt header either
#   imaging           base
#   receiver          base, imaging
#   desktop/platform  base, lang, imaging
#   desktop           all of them
# Every file is read, the other systems' files included, so a wrong-way include is found
# even where this build doesn't compile it.
cmake_minimum_required(VERSION 3.25)
set(parts lang base imaging receiver desktop/platform desktop)
set(allowed_lang lang)
set(allowed_base base)
set(allowed_imaging imaging base)
set(allowed_receiver receiver imaging base)
set(allowed_desktop/platform desktop/platform imaging base lang)
set(allowed_desktop desktop desktop/platform receiver imaging base lang)
# The parts that build without Qt: a Qt header there is refused like a wrong-way include.
set(qt_free lang base)

# The part a path (relative to the repository) belongs to; empty for none.
function(part_of path out)
    set(found "")
    foreach(part ${parts})
        if(path MATCHES "^${part}/" AND NOT found)
            set(found ${part})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

set(violations "")
set(files_read 0)
foreach(part ${parts})
    file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${part}/*.cpp
         ${SOURCE_DIR}/${part}/*.hpp ${SOURCE_DIR}/${part}/*.h ${SOURCE_DIR}/${part}/*.mm)
    foreach(file ${files})
        part_of(${file} owner)
        if(NOT owner STREQUAL part)
            continue()  # desktop/platform's files are read once, as their own part
        endif()
        math(EXPR files_read "${files_read} + 1")
        file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*(include|import)[ \t]*\"")
        get_filename_component(folder ${file} DIRECTORY)
        if(part IN_LIST qt_free)
            file(STRINGS ${SOURCE_DIR}/${file} qt_lines
                 REGEX "^[ \t]*#[ \t]*(include|import)[ \t]*<Q[A-Za-z0-9_]*[/>]")
            foreach(line ${qt_lines})
                string(REGEX REPLACE "^[ \t]*#[ \t]*(include|import)[ \t]*<([^>]*)>.*" "\\2"
                       header "${line}")
                string(APPEND violations "  ${file}: <${header}> (${part} -> Qt)\n")
            endforeach()
        endif()
        foreach(line ${lines})
            string(REGEX REPLACE "^[ \t]*#[ \t]*(include|import)[ \t]*\"([^\"]*)\".*" "\\2"
                   included "${line}")
            # A name next to the including file is read as such, like the compiler does.
            if(EXISTS ${SOURCE_DIR}/${folder}/${included})
                set(included ${folder}/${included})
            endif()
            part_of(${included} target)
            if(target AND NOT target IN_LIST allowed_${part})
                string(APPEND violations "  ${file}: \"${included}\" (${part} -> ${target})\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(files_read EQUAL 0)
    message(FATAL_ERROR "no source files found under ${SOURCE_DIR}")
endif()
if(violations)
    message(FATAL_ERROR "Includes against the direction of dependencies:\n${violations}"
                        "Move the shared piece down (to base, or to imaging for image code) or hand it "
                        "over as a callback.")
endif()
message(STATUS "${files_read} files include only what their part may depend on")
