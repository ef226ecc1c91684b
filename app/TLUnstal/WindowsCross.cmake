# tellora_mingw_executable(<target> <output.exe> SOURCES ... [DEPENDS ...] [GUI])
# Compiles and links a 32-bit Windows program with the MinGW-w64 cross compiler in one step, static,
# so the .exe needs no MinGW runtime DLLs, and adds <target> (in ALL) that builds it. Our usual
# warnings apply, -Werror with TELLORA_WERROR.
function(tellora_mingw_executable target output)
    cmake_parse_arguments(W "GUI" "" "SOURCES;DEPENDS" ${ARGN})
    set(flags -std=c++20 -O2 -s
        -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wold-style-cast
        -static -static-libgcc -static-libstdc++)
    if(TELLORA_WERROR)
        list(APPEND flags -Werror)
    endif()
    if(W_GUI)
        list(APPEND flags -mwindows)
    endif()
    get_filename_component(dir ${output} DIRECTORY)
    get_filename_component(name ${output} NAME)
    # The rule's output is a stamp: CMake would take a dependency on "<name>.exe" for one on the
    # native target <name>.
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
    add_custom_command(OUTPUT ${stamp}
        BYPRODUCTS ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${TELLORA_MINGW_CXX} ${flags} -I${PROJECT_SOURCE_DIR} ${W_SOURCES} -o ${output}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${W_SOURCES} ${W_DEPENDS}
        COMMENT "Cross-compiling ${name} for 32-bit Windows"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${stamp})
endfunction()
