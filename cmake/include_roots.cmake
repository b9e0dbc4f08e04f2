# Where each target finds the headers it includes, all named from the source tree's root
# ("plugin/command_relay.h"). Module code sees only the module's own folders: its include root,
# made in the build folder, holds links to those alone, so a module source that includes a header
# of the tools, their platform layer, the stand-in runtime library or the tests fails to compile.
# Everything else (tools, tests, benchmarks, fuzzers, the stand-in runtime library) sees the whole
# tree. Each target links one of the two:
#   tavrel_module_headers   the module's folders
#   tavrel_tree_headers     the whole source tree
set(TAVREL_MODULE_FOLDERS host plugin connect console math runtime platform/module)
set(TAVREL_MODULE_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/module-include)
foreach(folder IN LISTS TAVREL_MODULE_FOLDERS)
    get_filename_component(parent ${TAVREL_MODULE_INCLUDE_ROOT}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${TAVREL_MODULE_INCLUDE_ROOT}/${folder}
        SYMBOLIC)
endforeach()

add_library(tavrel_module_headers INTERFACE)
target_include_directories(tavrel_module_headers INTERFACE ${TAVREL_MODULE_INCLUDE_ROOT})
add_library(tavrel_tree_headers INTERFACE)
target_include_directories(tavrel_tree_headers INTERFACE ${PROJECT_SOURCE_DIR})

# Release builds record paths relative to the source tree: headers reached through the links are
# recorded as the source files they are. (GCC applies the last matching map first.)
if(TAVREL_RELEASE)
    add_compile_options(
        "$<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${TAVREL_MODULE_INCLUDE_ROOT}=.>")
endif()
