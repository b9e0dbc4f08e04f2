# Reads a built Linux binary's header, dynamic section and dynamic symbols with readelf and nm,
# running nothing, and fails unless they hold what the host relies on and nothing more:
#   module           defines exactly CreateInterface, cvar and g_pCVar; takes from the runtime
#                    library (its only unversioned names) no more than its four names,
#                    g_pMemAlloc among them; needs libtier0.so and, besides it, only the C
#                    library, libm and libdl
#   runtime_library  defines the four names the module imports
#   client           needs no library but the C library
#   floor_host       needs no library but the C library and libdl
#   program          a tool: needs no library but the system's C and C++ run time
# The module, the client and the floor host run on the oldest systems we support: no name they
# take from a system library may need a glibc newer than 2.17, nor any C++ run time or libgcc_s.
# Every kind is of the expected class and machine (CLASS and MACHINE, as readelf names them) and
# searches for libraries nowhere but in its own folder.
# Usage: cmake -DREADELF=<readelf> -DNM=<nm> -DBINARY=<file> -DCLASS=ELF32|ELF64
#              -DMACHINE=<readelf's machine name> -DKIND=<kind above> -P <this file>
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/binary_checks.cmake)

function(run_tool output)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE listing ERROR_VARIABLE errors
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed: ${errors}")
    endif()
    set(${output} "${listing}" PARENT_SCOPE)
endfunction()

# Names from nm's "<address> <type> <name>" lines; versioned ones keep their "@VERSION".
function(symbol_names output listing type_pattern)
    set(names "")
    string(REGEX MATCHALL "[^\n]+" lines "${listing}")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[0-9a-f ]* (${type_pattern}) ([^ ]+)$")
            list(APPEND names "${CMAKE_MATCH_2}")
        endif()
    endforeach()
    list(SORT names)
    set(${output} "${names}" PARENT_SCOPE)
endfunction()

run_tool(header "${READELF}" -h -d -W "${BINARY}")
run_tool(defined "${NM}" -D --defined-only "${BINARY}")
run_tool(undefined "${NM}" -D --undefined-only "${BINARY}")

set(failures "")
tavrel_expect_field("${header}" "Class:" "${CLASS}")
tavrel_expect_field("${header}" "Machine:" "${MACHINE}")

string(REGEX MATCHALL "\\(NEEDED\\) +Shared library: \\[[^]]+\\]" needed_lines "${header}")
set(needed "")
foreach(line IN LISTS needed_lines)
    string(REGEX REPLACE ".*\\[(.+)\\]$" "\\1" library "${line}")
    list(APPEND needed "${library}")
endforeach()
set(floor_kinds module client floor_host)
if(KIND STREQUAL "module")
    set(allowed_libraries libtier0.so libc.so.6 libm.so.6 libdl.so.2)
elseif(KIND STREQUAL "client")
    set(allowed_libraries libc.so.6)
elseif(KIND STREQUAL "floor_host")
    set(allowed_libraries libc.so.6 libdl.so.2)
else()
    set(allowed_libraries "")
endif()
list(JOIN allowed_libraries ", " allowed_text)
foreach(library IN LISTS needed)
    if(KIND IN_LIST floor_kinds)
        if(NOT library IN_LIST allowed_libraries)
            list(APPEND failures "needs ${library}, but may need only ${allowed_text}")
        endif()
    elseif(NOT library MATCHES "^lib(c|m|dl|pthread|gcc_s|stdc\\+\\+)\\.so\\.[0-9]+$")
        list(APPEND failures "needs ${library}")
    endif()
endforeach()

# A search path may name only the file's own folder: an empty entry means the current folder,
# where anyone could put a library of that name, and an absolute one a folder of the build machine.
string(REGEX MATCHALL "\\((RUNPATH|RPATH)\\)[^[]*\\[[^]]*\\]" search_path_lines "${header}")
foreach(line IN LISTS search_path_lines)
    string(REGEX REPLACE ".*\\[(.*)\\]$" "\\1" search_path "${line}")
    if(NOT search_path STREQUAL "$ORIGIN")
        list(APPEND failures "searches '${search_path}' for libraries (only $ORIGIN is safe)")
    endif()
endforeach()

symbol_names(exports "${defined}" "[A-Za-z]")
# Unversioned strong imports: the system's libraries version every name they export.
symbol_names(imports "${undefined}" "U")
list(FILTER imports EXCLUDE REGEX "@")

tavrel_expect_exports("${exports}")
if(KIND IN_LIST floor_kinds)
    symbol_names(versioned_imports "${undefined}" "[UwvV]")
    list(FILTER versioned_imports INCLUDE REGEX "@")
    foreach(name IN LISTS versioned_imports)
        string(REGEX MATCH "^(.*)@+([A-Z_]+)_([0-9.]+)$" parsed "${name}")
        if(NOT parsed)
            list(APPEND failures "takes ${name}, of a version this check does not know")
        elseif(NOT CMAKE_MATCH_2 STREQUAL "GLIBC")
            list(APPEND failures "takes ${name} from a C++ or compiler run time")
        elseif(CMAKE_MATCH_3 VERSION_GREATER TAVREL_GLIBC_FLOOR_VERSION)
            list(APPEND failures
                "takes ${name}, newer than the oldest supported glibc ${TAVREL_GLIBC_FLOOR_VERSION}")
        endif()
    endforeach()
endif()
if(KIND STREQUAL "module")
    foreach(name IN LISTS imports)
        if(NOT name IN_LIST TAVREL_RUNTIME_LIBRARY_NAMES)
            list(APPEND failures "takes ${name} from outside the system's libraries")
        endif()
    endforeach()
    if(NOT "g_pMemAlloc" IN_LIST imports)
        list(APPEND failures "does not import g_pMemAlloc")
    endif()
    if(NOT "libtier0.so" IN_LIST needed)
        list(APPEND failures "does not need libtier0.so")
    endif()
endif()
tavrel_report_failures()
