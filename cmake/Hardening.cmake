# Debian's hardening flags, as dpkg-buildflags gives them with hardening=+all: fortified string and
# memory functions, stack protector, format checks, read-only relocations and immediate binding.
# The optimised builds (the package's included) get them; a Debug, sanitizer or fuzzer build does
# not, since fortification needs optimisation and gets in the sanitizers' way.
option(TELLORA_HARDENING "Build with Debian's hardening flags from dpkg-buildflags" ON)
find_program(TELLORA_DPKG_BUILDFLAGS dpkg-buildflags)

if(TELLORA_HARDENING AND TELLORA_DPKG_BUILDFLAGS AND NOT TELLORA_ASAN AND NOT TELLORA_FUZZ
   AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${TELLORA_DPKG_BUILDFLAGS} --get ${kind}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
        endif()
        separate_arguments(flags UNIX_COMMAND "${flags}")
        # The build type sets optimisation and debug information; file-prefix maps would turn the
        # source paths that tests find their data by into relative ones.
        list(FILTER flags EXCLUDE REGEX "^-O|^-g$|prefix-map=")
        if(kind STREQUAL "LDFLAGS")
            add_link_options(${flags})
        else()
            add_compile_options(${flags})
        endif()
        set(TELLORA_HARDENING_${kind} "${flags}")
    endforeach()
    message(STATUS "Hardening flags: ${TELLORA_HARDENING_CPPFLAGS} ${TELLORA_HARDENING_CXXFLAGS} ${TELLORA_HARDENING_LDFLAGS}")
endif()
