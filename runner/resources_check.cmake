# Compiles the runner's resource script with the MinGW resource compiler, reads the compiled
# resources back and fails unless the manifest is stored as type 24 with the manifest's text.
# Arguments: WINDRES, SCRIPT (the configured .rc), MANIFEST, OUT (a path without extension).
find_path(mingw_include winver.h PATHS /usr/share/mingw-w64/include /usr/x86_64-w64-mingw32/include NO_DEFAULT_PATH)
if(NOT mingw_include)
    message(FATAL_ERROR "the MinGW headers (winver.h) are missing: run scripts/setup")
endif()
# The host's preprocessor with the Windows headers: the cross compiler is not needed for this.
execute_process(
    COMMAND ${WINDRES} --preprocessor=cpp --preprocessor-arg=-I${mingw_include} --preprocessor-arg=-DRC_INVOKED
        --preprocessor-arg=-D_WIN32 -i ${SCRIPT} -O res -o ${OUT}.res
    RESULT_VARIABLE compiled ERROR_VARIABLE errors)
if(NOT compiled EQUAL 0)
    message(FATAL_ERROR "the resource script does not compile:\n${errors}")
endif()
execute_process(COMMAND ${WINDRES} -J res -i ${OUT}.res -O rc RESULT_VARIABLE read OUTPUT_VARIABLE resources ERROR_VARIABLE errors)
if(NOT read EQUAL 0)
    message(FATAL_ERROR "the compiled resources cannot be read back:\n${errors}")
endif()
string(REGEX MATCH "\n1 24 [^\n]*\nBEGIN\n([^\n]*\n)?[^\n]*<assembly " manifest "${resources}")
if(NOT manifest)
    string(REGEX MATCHALL "\n1 [^\n]*" stored "${resources}")
    message(FATAL_ERROR "the manifest is not stored as resource 1 of type 24; resources named 1:${stored}")
endif()
file(READ ${MANIFEST} text)
string(REGEX MATCH "requestedExecutionLevel level=\"[a-zA-Z]+\"" level "${text}")
string(REPLACE "\"" "\"\"" quoted "${level}")
string(FIND "${resources}" "${quoted}" at)
if(level STREQUAL "" OR at EQUAL -1)
    message(FATAL_ERROR "the stored manifest is not kelvaro_dez.manifest")
endif()
message(STATUS "manifest stored as type 24")
