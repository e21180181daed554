# Test files compiled in batches: a batch includes several test files, each inside a namespace of
# its own so that their file-local helpers (and even their class names) never meet. The headers a
# file includes are included first, outside that namespace, so the file's own includes find them
# already read. A file whose text must stay at the top level is compiled alone.

# Test files compiled alone in a batched build besides those the rules below find: a header that a
# neighbour in the batch includes makes one of their names ambiguous. Paths from the top of the tree.
set(DEZ_TEST_BATCH_ALONE
    kelvaro_dez_next/terminal/chart_models_test.cpp
    kelvaro_workspace/ui/feed/feed_open_test.cpp
    kelvaro_workspace/ui/feed/feed_post_lists_test.cpp
    kelvaro_workspace/ui/feed/feed_share_choice_test.cpp
    kelvaro_workspace/ui/feed/feed_thread_test.cpp
    kelvaro_workspace/ui/feed/kelvaro_feed_reply_media_test.cpp
)
set(DEZ_TEST_BATCH_SIZE 8 CACHE STRING "Test files in one batch of a unity test build")

# A metatype declaration moves out of the file's namespace when it names only the project's own
# (qualified) types, the standard library's, Qt's and the built-in ones.
function(dez_hoistable_metatype type out)
    set(rest "${type}")
    string(REGEX REPLACE "(dez|std)::[A-Za-z0-9_:]+" "" rest "${rest}")
    string(REGEX REPLACE "Q[A-Za-z0-9]+" "" rest "${rest}")
    string(REGEX REPLACE "(^|[^A-Za-z0-9_])(qint64|quint64|qint32|quint32|qreal|int|double|bool|float|unsigned|long|char|const)([^A-Za-z0-9_]|$)" "\\1\\3" rest "${rest}")
    string(REGEX REPLACE "[<>,*& ]" "" rest "${rest}")
    if(rest STREQUAL "")
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# dez_batch_test_sources(target sources out_compiled out_batched [macros...]): writes the target's
# batch files and returns what the target compiles (batches and lone files) and the batched files,
# which the target keeps as sources only for moc. The macros named after them (such as a program's
# own main) mean nothing inside a batch.
function(dez_batch_test_sources target sources out_compiled out_batched)
    set(silenced Q_DECLARE_METATYPE ${ARGN})
    set(silence "")
    set(restore "")
    foreach(macro IN LISTS silenced)
        string(APPEND silence "#pragma push_macro(\"${macro}\")\n#undef ${macro}\n#define ${macro}(...)\n")
        string(APPEND restore "#pragma pop_macro(\"${macro}\")\n")
    endforeach()
    set(compiled "")
    set(batched "")
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
    set(groups "")
    foreach(source IN LISTS sources)
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
        set(alone FALSE)
        if(relative IN_LIST DEZ_TEST_BATCH_ALONE OR relative MATCHES "^\\.\\.")
            set(alone TRUE)
        endif()
        file(STRINGS ${source} lines)
        set(includes "")
        set(metatypes "")
        foreach(line IN LISTS lines)
            if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"][^>\"]+[>\"])")
                set(header "${CMAKE_MATCH_1}")
                if(NOT header MATCHES "\\.moc\"$")
                    list(APPEND includes "#include ${header}")
                endif()
            elseif(line MATCHES "^[ \t]*#")
                # A macro or a condition would reach the files after it.
                set(alone TRUE)
            elseif(line MATCHES "^[ \t]*Q_DECLARE_METATYPE\\((.*)\\)[ \t;]*$")
                set(type "${CMAKE_MATCH_1}")
                dez_hoistable_metatype("${type}" hoistable)
                if(hoistable)
                    list(APPEND metatypes "${type}")
                else()
                    set(alone TRUE)
                endif()
            elseif(line MATCHES "^[ \t]*(namespace[ \t]+(dez|std|QTest|Qt)([ \t:{]|$)|template[ \t]*<[ \t]*>|extern[ \t]+\"|QT_BEGIN_NAMESPACE|Q_DECLARE_[A-Z]+\\()")
                # Code that must stand in a namespace of its own name.
                set(alone TRUE)
            elseif(line MATCHES "(^|[^A-Za-z0-9_:>)])::[A-Za-z_]")
                # A name asked for at the top level, which the file's own namespace would move.
                set(alone TRUE)
            endif()
        endforeach()
        if(alone)
            list(APPEND compiled ${source})
            continue()
        endif()
        get_filename_component(area ${relative} DIRECTORY)
        string(MAKE_C_IDENTIFIER "${area}" group)
        if(NOT group IN_LIST groups)
            list(APPEND groups ${group})
            set(members_${group} "")
        endif()
        list(APPEND members_${group} ${source})
        set(includes_${source} "${includes}")
        set(metatypes_${source} "${metatypes}")
    endforeach()

    # Batches are cut within one folder, so a new file moves only its own folder's batches.
    foreach(group IN LISTS groups)
        set(index 0)
        set(count 0)
        set(text "")
        set(declared "")
        list(LENGTH members_${group} total)
        set(seen 0)
        foreach(source IN LISTS members_${group})
            math(EXPR seen "${seen} + 1")
            file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
            get_filename_component(stem ${source} NAME_WE)
            list(JOIN includes_${source} "\n" includes)
            string(APPEND text "${includes}\n")
            foreach(type IN LISTS metatypes_${source})
                if(NOT type IN_LIST declared)
                    list(APPEND declared "${type}")
                    string(APPEND text "Q_DECLARE_METATYPE(${type})\n")
                endif()
            endforeach()
            string(APPEND text "namespace dez_batched_${stem} {\n${silence}"
                "#include \"${relative}\"\n${restore}"
                "} // namespace dez_batched_${stem}\n\n")
            list(APPEND batched ${source})
            math(EXPR count "${count} + 1")
            if(count EQUAL DEZ_TEST_BATCH_SIZE OR seen EQUAL total)
                set(batch ${dir}/${group}_${index}.cpp)
                # Written only when it changes, so a new configure recompiles nothing.
                file(WRITE ${batch}.new "// Written by the build: a batch of test files.\n${text}")
                configure_file(${batch}.new ${batch} COPYONLY)
                list(APPEND compiled ${batch})
                math(EXPR index "${index} + 1")
                set(count 0)
                set(text "")
                set(declared "")
            endif()
        endforeach()
    endforeach()
    if(batched)
        # A changed include list must reach the batch before it compiles.
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${batched})
    endif()
    set(${out_compiled} ${compiled} PARENT_SCOPE)
    set(${out_batched} ${batched} PARENT_SCOPE)
endfunction()
