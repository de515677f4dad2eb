# The layer rule of the build, case by case: cmake -P tst_layers.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Layers.cmake)

# target | links (comma-separated) | faults expected
set(cases
    "store|core,dl|0"
    "store|club|1"
    "core|Qt6::Core|1"
    "club|store,core|0"
    "club|meeting|1"
    "meeting|club,store|0"
    "tournament|meeting,club|0"
    "meeting|Qt6::Widgets|1"
    "reports|club,Qt6::Gui|0"
    "meeting|meeting_dialogs|1"
    "meeting|$<LINK_ONLY:ui>|1"
    "ui|store,Qt6::Widgets|0"
    "ui|shell|1"
    "meeting_dialogs|meeting,ui,Qt6::Widgets|0"
    "shell|ui,meeting_dialogs,club|0"
    "shell|zarvendo|1"
    "zarvendo-admin|meeting,club,store,pictures|0"
    "zarvendo-admin|shell|1"
    "zarvendo-admin|Qt6::Widgets|1"
    "zarvendo|shell|0"
    "testsupport|shell|0")
set(failed 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 target)
    list(GET parts 1 links)
    list(GET parts 2 expected)
    string(REPLACE "," ";" links "${links}")
    zarvendo_layer_faults(${target} "${links}" faults)
    list(LENGTH faults found)
    if(NOT found EQUAL expected)
        message(SEND_ERROR "${target} linking ${links}: ${found} faults, expected ${expected} (${faults})")
        set(failed 1)
    endif()
endforeach()
if(failed)
    message(FATAL_ERROR "layer rule cases failed")
endif()
