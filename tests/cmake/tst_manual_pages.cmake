# The manual pages against the programs: every command `zarvendo-admin --help` lists and
# every option `zarvendo --help` lists has its entry in the page, and man formats both pages
# without a warning.
#   cmake -DADMIN=... -DPROGRAM=... -DPAGES=<folder> -P tst_manual_pages.cmake
cmake_minimum_required(VERSION 3.25)

set(failed 0)

# Group 1 of `pattern` in each of `lines` it matches.
function(matches lines pattern out)
    set(found "")
    foreach(line IN LISTS lines)
        if(line MATCHES "${pattern}")
            list(APPEND found "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The entries of a page: the first word of each .B/.BI/.BR line, "\-" read as "-".
function(page_entries page out)
    file(STRINGS ${page} lines ENCODING UTF-8)
    list(TRANSFORM lines REPLACE "\\\\-" "-")
    matches("${lines}" "^\\.B[IR]? +([a-z-][a-z=-]*)" entries)
    set(${out} "${entries}" PARENT_SCOPE)
endfunction()

# What `--help` of `program` lists: words at the start of lines indented by two blanks.
function(help_entries program pattern out)
    execute_process(COMMAND ${program} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(SEND_ERROR "${program} --help ended with ${status}")
    endif()
    string(REPLACE "\n" ";" lines "${help}")
    matches("${lines}" "${pattern}" entries)
    set(${out} "${entries}" PARENT_SCOPE)
endfunction()

foreach(check IN ITEMS "${ADMIN}!zarvendo-admin.1!^  ([a-z][a-z-]*)( |$)"
                       "${PROGRAM}!zarvendo.1!^  (--[a-z]+)")
    string(REPLACE "!" ";" parts "${check}")
    list(GET parts 0 program)
    list(GET parts 1 page)
    list(GET parts 2 pattern)
    help_entries(${program} "${pattern}" listed)
    page_entries(${PAGES}/${page} documented)
    list(LENGTH listed count)
    if(count EQUAL 0)
        message(SEND_ERROR "nothing read from ${program} --help")
        set(failed 1)
    endif()
    foreach(entry IN LISTS listed)
        list(FIND documented "${entry}" at)
        if(at EQUAL -1)
            message(SEND_ERROR "${page} has no entry for ${entry}")
            set(failed 1)
        endif()
    endforeach()

    find_program(MAN man)
    if(MAN)
        execute_process(COMMAND ${MAN} --warnings -E UTF-8 -l -Tutf8 -Z ${PAGES}/${page}
            OUTPUT_QUIET ERROR_VARIABLE warnings RESULT_VARIABLE status)
        if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
            message(SEND_ERROR "man on ${page}: ${warnings}")
            set(failed 1)
        endif()
    endif()
endforeach()

if(failed)
    message(FATAL_ERROR "the manual pages do not match the programs")
endif()
