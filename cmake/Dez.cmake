# dez_add_library(name SOURCES ... LIBS ...): one library per folder, with a precompiled Qt header.
# Static, unless DEZ_SHARED_LIBS: the test build shares them so that each of its many programs
# holds only its own code instead of a copy of every library it reaches.
function(dez_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PCH" ${ARGN})
    if(DEZ_SHARED_LIBS)
        add_library(${name} SHARED ${ARG_SOURCES})
    else()
        add_library(${name} STATIC ${ARG_SOURCES})
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC dez_pch ${ARG_LIBS})
    if(ARG_PCH)
        target_precompile_headers(${name} PRIVATE ${ARG_PCH})
    else()
        target_precompile_headers(${name} REUSE_FROM dez_pch)
    endif()
endfunction()

# A small library that only owns the shared precompiled header, so all libraries reuse one.
add_library(dez_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch.cpp)
target_link_libraries(dez_pch PUBLIC Qt6::Core Qt6::Network QCoro6::Core)
target_precompile_headers(dez_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/dez_pch.h)

set(DEZ_TEST_TIMEOUT 120 CACHE STRING "Seconds a test program may run")

# dez_add_test(path/foo_test.cpp LIBS ...): one QtTest program per file, registered with ctest.
function(dez_add_test source)
    if(NOT DEZ_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;SOURCES" ${ARGN})
    get_filename_component(base ${source} NAME_WE)
    set(target ${base})
    add_executable(${target} ${source} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE dez_pch Qt6::Test dez_testing ${ARG_LIBS})
    target_precompile_headers(${target} REUSE_FROM dez_pch)
    set(timeout ${DEZ_TEST_TIMEOUT})
    if(ARG_TIMEOUT)
        set(timeout ${ARG_TIMEOUT})
    endif()
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
        TIMEOUT ${timeout}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1;DEZ_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# dez_folder_library(name LIBS ...): the library of one folder and its area folders. Every .cpp of
# the folder and of its subfolders is a source, except in a subfolder with a CMakeLists.txt of its own
# (another library); every *_test.cpp beside them is a test program of its own, so adding a file or
# an area folder never needs an edit here.
function(dez_folder_library name)
    cmake_parse_arguments(ARG "" "" "LIBS;TEST_LIBS" ${ARGN})
    set(here ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${here}/*.cpp ${here}/*.h)
    file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS RELATIVE ${here} ${here}/*/CMakeLists.txt)
    foreach(list_path IN LISTS own_lists)
        get_filename_component(own_dir ${list_path} DIRECTORY)
        list(FILTER sources EXCLUDE REGEX "^${here}/${own_dir}/")
    endforeach()
    set(tests ${sources})
    list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
    if(tests)
        list(REMOVE_ITEM sources ${tests})
    endif()
    dez_add_library(${name} SOURCES ${sources} LIBS ${ARG_LIBS})
    # moc does not notice a new file by itself: when the list of files changes, its stamp goes.
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_files.txt)
    set(old_list "")
    if(EXISTS ${list_file})
        file(READ ${list_file} old_list)
    endif()
    if(NOT old_list STREQUAL "${sources}")
        file(WRITE ${list_file} "${sources}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    endif()
    foreach(test IN LISTS tests)
        dez_add_test(${test} LIBS ${name} ${ARG_TEST_LIBS})
    endforeach()
endfunction()
