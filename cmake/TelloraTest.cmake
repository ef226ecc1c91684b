# tellora_add_test(<name> SOURCES ... LIBS ... LABELS unit|gui|system [TIMEOUT s] [ENV k=v ...])
# Registers a QtTest executable with CTest, offscreen, with a pinned time zone and locale.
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
    set_tests_properties(${name} PROPERTIES
        LABELS "${T_LABELS}"
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Europe/London;LANG=en_GB.UTF-8;LC_ALL=en_GB.UTF-8;QTEST_FUNCTION_TIMEOUT=60000;${T_ENV}")
endfunction()
