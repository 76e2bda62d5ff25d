# Builds kelm.mjs and kelm.wasm with Emscripten in a build folder of their own:
#   cmake -DBINARY_DIR=build/wasm [-DTARGETS=a;b] -P web/BuildWasm.cmake
# The native builds and scripts/web all call this, so several of them may share one folder; a lock
# keeps them one at a time. Configures on the first run, then only builds what changed.
cmake_minimum_required(VERSION 3.25)
get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR}/wasm ABSOLUTE)
if(NOT BINARY_DIR)
    get_filename_component(BINARY_DIR ${CMAKE_CURRENT_LIST_DIR}/../build/wasm ABSOLUTE)
endif()
get_filename_component(BINARY_DIR ${BINARY_DIR} ABSOLUTE)

find_program(EMCMAKE emcmake)
find_program(NINJA ninja)
if(NOT EMCMAKE)
    message(FATAL_ERROR "Emscripten is missing: scripts/install-deps web installs it")
endif()
# Debian's Emscripten finds its JavaScript helpers (acorn) there, which a node of another origin
# first on the PATH does not search.
if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "")
    set(ENV{NODE_PATH} "/usr/share/nodejs:$ENV{NODE_PATH}")
else()
    set(ENV{NODE_PATH} "/usr/share/nodejs")
endif()

file(MAKE_DIRECTORY ${BINARY_DIR})
file(LOCK ${BINARY_DIR}.lock GUARD PROCESS TIMEOUT 600)
if(NOT EXISTS ${BINARY_DIR}/CMakeCache.txt)
    set(generator)
    if(NINJA)
        set(generator -G Ninja)
    endif()
    execute_process(COMMAND ${EMCMAKE} ${CMAKE_COMMAND} -Wno-dev -S ${source_dir} -B ${BINARY_DIR} ${generator}
                            -DCMAKE_BUILD_TYPE=Release
                    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE failed)
    if(failed)
        file(REMOVE ${BINARY_DIR}/CMakeCache.txt)
        message(FATAL_ERROR "configuring the WebAssembly build failed:\n${out}")
    endif()
endif()
# A clean of a native build deletes these two (its byproducts), and this build, finding kelm.js
# up to date, would never make them again.
if(NOT EXISTS ${BINARY_DIR}/kelm.mjs OR NOT EXISTS ${BINARY_DIR}/kelm.wasm)
    file(REMOVE ${BINARY_DIR}/kelm.js)
endif()
set(targets)
if(TARGETS)
    set(targets --target ${TARGETS})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} ${targets} RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "the WebAssembly build failed")
endif()
