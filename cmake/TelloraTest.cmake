# tellora_add_test(<name> SOURCES ... LIBS ... LABELS unit|gui|system [TIMEOUT s] [ENV k=v ...])
# Registers a QtTest executable with CTest with a pinned time zone and locale; offscreen unless it is
# a system test.
function(tellora_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    tellora_warnings(${name})
    add_test(NAME ${name} COMMAND ${name})
    set(env "TZ=Europe/London;LANG=en_GB.UTF-8;LC_ALL=en_GB.UTF-8;QTEST_FUNCTION_TIMEOUT=120000")
    if("system" IN_LIST T_LABELS)
        # System tests use the shared desktop of tests/system/with-desktop (real X display, tray
        # host, sound server), one at a time, and with the machine to themselves: real sound
        # stutters when the processors are busy with other tests.
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK desktop PROCESSORS 2)
    else()
        list(PREPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS "${T_LABELS}"
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "${env};${T_ENV}")
endfunction()
