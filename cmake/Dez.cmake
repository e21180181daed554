# moc reads the same with or without the compiler's predefined macros here, and without them it runs
# several times faster.
set(CMAKE_AUTOMOC_COMPILER_PREDEFINES OFF)
# No step generates a header that another library's moc needs, so a library's moc (and with it its
# compiling) need not wait until the libraries it links are built.
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)

include(${CMAKE_CURRENT_LIST_DIR}/unity_alone.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/test_batches.cmake)

# moc follows every #include, and walking the standard library behind each Qt header took a third of
# its time with no change to what it writes; every target's moc leaves the compiler's own folders out.
get_target_property(DEZ_MOC Qt6::moc LOCATION)
list(TRANSFORM CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES PREPEND "-I" OUTPUT_VARIABLE dez_moc_dropped)
list(JOIN dez_moc_dropped "|" DEZ_MOC_DROPPED_INCLUDES)
configure_file(${CMAKE_CURRENT_LIST_DIR}/moc_without_system_headers.in
    ${CMAKE_BINARY_DIR}/moc_without_system_headers @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/moc_for_tests.in
    ${CMAKE_BINARY_DIR}/moc_for_tests @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
function(dez_moc_without_system_headers dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(automoc ${target} AUTOMOC)
        get_target_property(test_moc ${target} DEZ_TEST_MOC)
        if(automoc AND test_moc)
            set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${CMAKE_BINARY_DIR}/moc_for_tests)
        elseif(automoc)
            set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${CMAKE_BINARY_DIR}/moc_without_system_headers)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        dez_moc_without_system_headers(${subdir})
    endforeach()
endfunction()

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
    # Sources whose file-local names clash with a neighbour's are compiled alone in a unity build.
    foreach(source IN LISTS ARG_SOURCES)
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
        if(relative IN_LIST DEZ_UNITY_ALONE)
            set_source_files_properties(${source} TARGET_DIRECTORY ${name} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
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

# The test programs' precompiled header, built once for all of them: each program building its own
# took ten seconds of a core apiece. It is built with the least that every test program defines.
if(DEZ_BUILD_TESTS)
    add_library(dez_test_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch.cpp)
    # Qt's test library only for its headers: linking it would define the folder of the header's own
    # target as every program's test folder (which no test reads).
    target_include_directories(dez_test_pch PRIVATE ${PROJECT_SOURCE_DIR}
        $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(dez_test_pch PRIVATE QT_TESTLIB_LIB)
    target_link_libraries(dez_test_pch PUBLIC dez_pch Qt6::Widgets)
    target_precompile_headers(dez_test_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/dez_test_pch.h)
endif()

set(DEZ_TEST_TIMEOUT 300 CACHE STRING "Seconds a test class may run")

# dez_whole_program_test(test ...): a test that runs the whole program (the sanitizer build, its
# server double, a display server, the browser engine's processes) takes about two cores, which at
# scripts/test's two tests per core are four of ctest's slots. Declaring them keeps ctest from
# starting more whole programs than the machine holds, and from giving their cores to other tests
# meanwhile: at ctest -j 2N, at most N/2 whole programs run at once, and with fewer than four
# slots (one core) a whole program runs alone.
set(DEZ_WHOLE_PROGRAM_PROCESSORS 4)
# Their limit only catches a hang: on two cores shared with other work a whole front door run
# took past the class limit while every step was within its own.
set(DEZ_WHOLE_PROGRAM_TIMEOUT 900)
function(dez_whole_program_test)
    foreach(test IN LISTS ARGN)
        get_test_property(${test} TIMEOUT limit)
        if(NOT limit OR limit LESS DEZ_WHOLE_PROGRAM_TIMEOUT)
            set(limit ${DEZ_WHOLE_PROGRAM_TIMEOUT})
        endif()
        set_tests_properties(${test} PROPERTIES PROCESSORS ${DEZ_WHOLE_PROGRAM_PROCESSORS} TIMEOUT ${limit})
        # QtTest ends a test function after 5 minutes of its own; the same hang limit applies.
        math(EXPR function_ms "${limit} * 1000")
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=${function_ms}")
    endforeach()
endfunction()
set(DEZ_TEST_ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1;DEZ_SOURCE_DIR=${PROJECT_SOURCE_DIR}")

# dez_add_test_program(target SOURCES ... LIBS ... [HEADER_MOC]): a program of test classes that ctest
# does not yet run, for a test that needs its own command (a display server, a session bus).
# HEADER_MOC: moc reads the headers, for a test class whose slots or signals take such types as
# D-Bus messages, which moc registers only when it has seen their declarations.
function(dez_add_test_program target)
    cmake_parse_arguments(ARG "HEADER_MOC" "" "SOURCES;LIBS" ${ARGN})
    set(compiled ${ARG_SOURCES})
    set(batched "")
    if(DEZ_UNITY)
        dez_batch_test_sources(${target} "${ARG_SOURCES}" compiled batched)
    endif()
    add_executable(${target} ${compiled} ${batched} ${PROJECT_SOURCE_DIR}/cmake/test_group_main.cpp)
    if(batched)
        # Read by moc; compiled through their batches.
        set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    endif()
    target_link_libraries(${target} PRIVATE dez_pch Qt6::Test dez_testing ${ARG_LIBS})
    target_precompile_headers(${target} REUSE_FROM dez_test_pch)
    # CMake's own unity batches would let the test files' helpers meet; the batches above keep them apart.
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    if(NOT ARG_HEADER_MOC)
        set_target_properties(${target} PROPERTIES DEZ_TEST_MOC ON)
    endif()
endfunction()

# dez_add_tests(group SOURCES a_test.cpp ... LIBS ...): the test classes of one library linked into one
# program, `group_tests`, which runs a class by the name of its file; each class is a ctest test of
# that name with its own timeout, so the build grows with the code and not with the number of tests.
# moc does not notice a new file of a target by itself: when the target's list of files changes,
# its stamp goes, so the next build runs moc on the new file too.
function(dez_forget_moc_stamp target files)
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_files.txt)
    set(old_list "")
    if(EXISTS ${list_file})
        file(READ ${list_file} old_list)
    endif()
    if(NOT old_list STREQUAL "${files}")
        file(WRITE ${list_file} "${files}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
endfunction()

function(dez_add_tests group)
    if(NOT DEZ_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_SOURCES)
        return()
    endif()
    set(target ${group}_tests)
    dez_add_test_program(${target} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
    dez_forget_moc_stamp(${target} "${ARG_SOURCES}")
    foreach(source IN LISTS ARG_SOURCES)
        get_filename_component(name ${source} NAME_WE)
        add_test(NAME ${name} COMMAND ${target} ${name})
        set_tests_properties(${name} PROPERTIES TIMEOUT ${DEZ_TEST_TIMEOUT} ENVIRONMENT "${DEZ_TEST_ENVIRONMENT}")
        # A cold build has no timings of earlier runs: the longest classes start first, so the run
        # does not end waiting on one that was started last.
        if(name IN_LIST DEZ_LONG_TESTS)
            set_tests_properties(${name} PROPERTIES COST 1000)
        endif()
    endforeach()
endfunction()

set(DEZ_LONG_TESTS
    video_convert_test workspace_terminal_page_test native_tools_test trader_profile_page_test front_door_test
    native_setup_page_test workspace_terminal_controls_test terminal_page_test flow_linked_charts_test
    kelvaro_feed_page_test tools_billing_test account_workspace_test feed_shop_dialog_test
    chat_thread_view_test flow_studio_bars_test)

# dez_folder_library(name LIBS ...): the library of one folder and its area folders. Every .cpp of
# the folder and of its subfolders is a source, except in a subfolder with a CMakeLists.txt of its own
# (another library); every *_test.cpp beside them is a test class of the library's test program, so
# adding a file or an area folder never needs an edit here.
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
    dez_forget_moc_stamp(${name} "${sources}")
    dez_add_tests(${name} SOURCES ${tests} LIBS ${name} ${ARG_TEST_LIBS})
endfunction()
