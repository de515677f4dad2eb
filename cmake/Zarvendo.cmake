# Helpers shared by every CMakeLists of the project.

# zarvendo_library(<name> [SOURCES ...] [LINKS ...])
# A layer's library. Until a layer has code it is an interface target, so that
# the targets the others link against exist from the start.
function(zarvendo_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    if(ARG_SOURCES)
        add_library(${name} STATIC ${ARG_SOURCES})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} PUBLIC ${ARG_LINKS})
        if("${ARG_LINKS}" MATCHES "Qt6::")
            set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
        endif()
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    endif()
endfunction()

# zarvendo_test(<name> SOURCES ... [LINKS ...] [QT])
# One test executable, registered with ctest. GoogleTest unless QT is given,
# in which case the file uses ZARVENDO_QTEST_MAIN (Qt Test). Either way the
# test's main fixes the locale and the offscreen platform itself.
function(zarvendo_test name)
    cmake_parse_arguments(ARG "QT" "TIMEOUT" "SOURCES;LINKS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_QT)
        target_link_libraries(${name} PRIVATE testsupport_qt ${ARG_LINKS})
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
    else()
        target_link_libraries(${name} PRIVATE testsupport_main ${ARG_LINKS})
    endif()
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZARVENDO_FIXTURES=${ZARVENDO_FIXTURES_DIR}")
endfunction()

# zarvendo_benchmark(<name> SOURCES ... [LINKS ...])
# Built only by `make bench` (target `benchmarks`), never by the test build.
function(zarvendo_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LINKS})
    add_dependencies(benchmarks ${name})
    set_property(GLOBAL APPEND PROPERTY ZARVENDO_BENCHMARKS ${name})
endfunction()
