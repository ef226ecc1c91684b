# tellora_add_test(<name> SOURCES ... LIBS ... LABELS unit|gui|system [TIMEOUT s] [ENV k=v ...]
#                  [CASES function ...] [COST s] [SILENT])
# Registers a QtTest executable with CTest with a pinned time zone and locale; offscreen unless it is
# a system test. CASES (system tests that wait long on the clock) registers each test function as a
# test of its own, <name>.<function>, so they run side by side. COST: about how many seconds each
# takes, so that CTest starts the longest first even without the times of an earlier run. SILENT: a
# system test that records no sound, which needs no second processor.
function(tellora_add_test name)
    cmake_parse_arguments(T "SILENT" "TIMEOUT;COST" "SOURCES;LIBS;LABELS;ENV;CASES" ${ARGN})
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
    set(env "TZ=Europe/London;LANG=en_GB.UTF-8;LC_ALL=en_GB.UTF-8;QTEST_FUNCTION_TIMEOUT=120000")
    set(tests ${name})
    if("system" IN_LIST T_LABELS)
        # Each system test has a private desktop of its own (real X display, tray host, sound
        # server) from tests/system/with-desktop, so none sees another's windows or sound. Two
        # processors each unless SILENT: real sound stutters when the processors are all busy with
        # other tests.
        set(command ${PROJECT_SOURCE_DIR}/tests/system/with-desktop --private $<TARGET_FILE:${name}>)
        if(T_CASES)
            set(tests "")
            foreach(case ${T_CASES})
                add_test(NAME ${name}.${case} COMMAND ${command} ${case})
                list(APPEND tests ${name}.${case})
            endforeach()
        else()
            add_test(NAME ${name} COMMAND ${command})
        endif()
        if(NOT T_SILENT)
            set_tests_properties(${tests} PROPERTIES PROCESSORS 2)
        endif()
    else()
        add_test(NAME ${name} COMMAND ${name})
        list(PREPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    set_tests_properties(${tests} PROPERTIES
        LABELS "${T_LABELS}"
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "${env};${T_ENV}")
    if(T_COST)
        set_tests_properties(${tests} PROPERTIES COST ${T_COST})
    endif()
endfunction()
