# The pure part's sources (standard C++ alone, no system calls), for every
# build that compiles it: the programs on each system, and the page.
set(savestate_pure_sources
    ${CMAKE_CURRENT_LIST_DIR}/conversions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/decimal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/edit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fieldmap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/saveplan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stateerror.cpp
)
