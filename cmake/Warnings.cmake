# Project-wide warning and sanitizer flags, applied to our own targets only.
function(tellora_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wold-style-cast)
    if(TELLORA_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

if(TELLORA_ASAN)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
