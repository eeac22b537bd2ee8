# Shared build rules: warnings, sanitizers and the one-call helpers that every folder uses.

add_library(qov_build_flags INTERFACE)
# GCC 12 reports false array-bounds, stringop and maybe-uninitialized warnings inside the
# standard library once inlining is on.
# Warnings, sanitizers and -Werror are this tree's own (BUILD_INTERFACE): a game built against
# the installed framework gets the definitions and link options only.
set_target_properties(qov_build_flags PROPERTIES EXPORT_NAME BuildFlags)
target_compile_options(qov_build_flags INTERFACE $<BUILD_INTERFACE:-Wall -Wextra -Wpedantic -Wno-missing-field-initializers
                                                 $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread
                                                 -Wno-maybe-uninitialized>>)
# Asio and Beast are compiled once, in src/async/AsioImpl.cpp.
target_compile_definitions(qov_build_flags INTERFACE BOOST_ASIO_SEPARATE_COMPILATION
                                                     BOOST_BEAST_SEPARATE_COMPILATION
                                                     BOOST_ASIO_NO_DEPRECATED)
# SDL2's compile flags define _REENTRANT (no effect with glibc); every target of the tree defines
# it, so that all of them can reuse one precompiled header (GCC refuses a PCH made without it).
target_compile_definitions(qov_build_flags INTERFACE $<BUILD_INTERFACE:_REENTRANT>)
# Stack listings name functions from the dynamic symbol table.
target_link_options(qov_build_flags INTERFACE -rdynamic)
# lld links this tree's executables (some fifty per build tree, most of them test executables)
# in about half the time GNU ld takes.
option(QOV_LINK_WITH_LLD "Link the tree's executables with lld" ON)
if(QOV_LINK_WITH_LLD)
    find_program(QOV_LLD ld.lld)
    if(NOT QOV_LLD)
        message(FATAL_ERROR "ld.lld not found: run scripts/setup.sh, or configure with -DQOV_LINK_WITH_LLD=OFF")
    endif()
    target_link_options(qov_build_flags INTERFACE $<BUILD_INTERFACE:-fuse-ld=lld>)
endif()
if(QOV_SANITIZE STREQUAL "address")
    target_compile_options(qov_build_flags INTERFACE $<BUILD_INTERFACE:-fsanitize=address,undefined -fno-omit-frame-pointer
                                                     -fno-sanitize-recover=undefined>)
    target_link_options(qov_build_flags INTERFACE $<BUILD_INTERFACE:-fsanitize=address,undefined>)
elseif(QOV_SANITIZE STREQUAL "thread")
    target_compile_options(qov_build_flags INTERFACE $<BUILD_INTERFACE:-fsanitize=thread -fno-omit-frame-pointer>)
    target_link_options(qov_build_flags INTERFACE $<BUILD_INTERFACE:-fsanitize=thread>)
elseif(NOT QOV_SANITIZE STREQUAL "")
    message(FATAL_ERROR "QOV_SANITIZE must be empty, 'address' or 'thread'")
endif()
if(QOV_FUZZ)
    target_compile_options(qov_build_flags INTERFACE $<BUILD_INTERFACE:-fsanitize=fuzzer-no-link,address,undefined>)
    target_link_options(qov_build_flags INTERFACE $<BUILD_INTERFACE:-fsanitize=address,undefined>)
endif()
# clang-14 cannot emit UBSan's function check for C++20 coroutines ("Cannot represent a
# difference across sections"), so that one check is left out of clang UBSan builds (fuzz,
# asan, dev-debugger). It comes last: a later -fsanitize=undefined would turn it on again, and
# CMake keeps only the first of two equal options.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (QOV_FUZZ OR QOV_SANITIZE STREQUAL "address"))
    target_compile_options(qov_build_flags INTERFACE $<BUILD_INTERFACE:-fno-sanitize=function>)
endif()
# Sanitizer builds keep warnings on but not fatal (GCC 12 reports false positives under ASan).
if(QOV_SANITIZE STREQUAL "" AND NOT QOV_FUZZ)
    target_compile_options(qov_build_flags INTERFACE $<BUILD_INTERFACE:-Werror>)
endif()

# Precompiled headers: the heavy headers nearly every file includes. Each build tree compiles
# two, once: qov_pch_libraries for the libraries and qov_pch_tests (the same headers and
# GoogleTest) for the test executables; every target reuses one of them (REUSE_FROM). A PCH of
# its own per target cost about a fifth of a build's compile time and most of its disk.
# A reused PCH needs the compile options it was made with: all come from qov_build_flags and
# the tree's flags, and each PCH has its users' position-independence (-fPIC for libraries,
# -fPIE for executables). Definitions may differ between targets, since none of them changes
# these headers; GCC's -Winvalid-pch (an error under the release tree's -Werror) and clang's
# own check fail the build should that ever stop holding.
option(QOV_PCH "Use precompiled headers" ON)
set(QOV_PCH_COMMON <string> <vector> <memory> <functional> <map> <unordered_map> <optional> <mutex>
                   <algorithm> <chrono> <nlohmann/json.hpp>)
set(QOV_PCH_TESTS <gtest/gtest.h> <gmock/gmock.h>)
if(QOV_PCH)
    set(qov_pch_anchor "${PROJECT_BINARY_DIR}/qov_pch/Anchor.cpp")
    file(CONFIGURE OUTPUT "${qov_pch_anchor}" CONTENT "// Compiles the shared precompiled header.\n")
    add_library(qov_pch_libraries OBJECT "${qov_pch_anchor}")
    target_link_libraries(qov_pch_libraries PRIVATE qov_build_flags nlohmann_json::nlohmann_json)
    target_precompile_headers(qov_pch_libraries PRIVATE ${QOV_PCH_COMMON})
    if(TARGET GTest::gtest)
        add_library(qov_pch_tests OBJECT "${qov_pch_anchor}")
        set_target_properties(qov_pch_tests PROPERTIES POSITION_INDEPENDENT_CODE OFF)
        target_compile_options(qov_pch_tests PRIVATE -fPIE)
        target_link_libraries(qov_pch_tests PRIVATE qov_build_flags nlohmann_json::nlohmann_json GTest::gtest
                                                    GTest::gmock)
        target_precompile_headers(qov_pch_tests PRIVATE ${QOV_PCH_COMMON} ${QOV_PCH_TESTS})
    endif()
endif()
# qov_precompile(<target> [TESTS]): <target> reuses the libraries' PCH, or with TESTS (a test
# executable) the tests' PCH.
function(qov_precompile target)
    cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
    if(NOT QOV_PCH)
        return()
    endif()
    if(ARG_TESTS)
        target_precompile_headers(${target} REUSE_FROM qov_pch_tests)
    else()
        target_precompile_headers(${target} REUSE_FROM qov_pch_libraries)
    endif()
endfunction()

# qov_library(<folder> <Alias> [DEPENDS targets...] [PRIVATE_DEPENDS targets...])
# Builds every .cpp of src/<folder> into qov_<folder>, alias Qov::<Alias>.
# Headers are included as "<folder>/Name.h" from src/.
function(qov_library folder alias)
    cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    add_library(qov_${folder} STATIC ${sources})
    add_library(Qov::${alias} ALIAS qov_${folder})
    target_include_directories(qov_${folder} PUBLIC "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>")
    target_link_libraries(qov_${folder} PUBLIC qov_build_flags ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
    qov_precompile(qov_${folder})
    qov_install_library(qov_${folder} ${alias} "${CMAKE_CURRENT_SOURCE_DIR}" "include/qov/${folder}"
                        INCLUDE_ROOT "include/qov")
endfunction()

# qov_install_library(<target> <exported name> <header folder> <header destination> [INCLUDE_ROOT dir])
# Installs a static library as Qov::<exported name> of the QovFramework package, with every .h
# below the header folder (sub-folders kept); INCLUDE_ROOT (default: the header destination)
# is the include directory its users get once installed.
function(qov_install_library target exportName headerFolder destination)
    cmake_parse_arguments(ARG "" "INCLUDE_ROOT" "" ${ARGN})
    if(NOT ARG_INCLUDE_ROOT)
        set(ARG_INCLUDE_ROOT "${destination}")
    endif()
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${exportName})
    target_include_directories(${target} INTERFACE "$<INSTALL_INTERFACE:${ARG_INCLUDE_ROOT}>")
    install(TARGETS ${target} EXPORT QovFrameworkTargets ARCHIVE DESTINATION lib)
    install(DIRECTORY "${headerFolder}/" DESTINATION "${destination}" FILES_MATCHING PATTERN "*.h")
endfunction()

# qov_test(<name> [THREADS] [NO_SANITIZE] [DEPENDS targets...] [SOURCES files...] [TIMEOUT seconds]
#          [COST seconds])
# One GoogleTest executable; defaults to every .cpp of the calling folder. Each test gets one
# label (lists do not survive test discovery): "threads" for executables whose tests cross
# threads (they also run in the TSan build), "no_sanitize" for those that cannot run under
# sanitizers, "unit" otherwise. COST (about a test's seconds) starts an executable's slow tests
# first: a fresh build tree has no timings of earlier runs, and CTest would otherwise start them
# last, leaving the other job slots idle while they finish (see docs/BUILD.md).
function(qov_test name)
    cmake_parse_arguments(ARG "THREADS;NO_SANITIZE" "TIMEOUT;COST" "DEPENDS;SOURCES;LABELS" ${ARGN})
    if(QOV_THREAD_TESTS_ONLY AND NOT ARG_THREADS)
        return()
    endif()
    if(NOT ARG_SOURCES)
        file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set(label unit)
    if(ARG_THREADS)
        set(label threads)
    endif()
    if(ARG_NO_SANITIZE OR "no_sanitize" IN_LIST ARG_LABELS)
        set(label no_sanitize)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qov::TestSupport ${ARG_DEPENDS})
    qov_precompile(${name} TESTS)
    add_dependencies(qov_all_tests ${name})
    set(cost "")
    if(ARG_COST)
        set(cost COST ${ARG_COST})
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS ${label} ${cost})
endfunction()

# qov_fuzzer(<name> <source> [DEPENDS targets...] [SECONDS n])
# A libFuzzer target; CTest runs it for a bounded time on its seed corpus (fuzz/corpus/<name>).
function(qov_fuzzer name source)
    cmake_parse_arguments(ARG "" "SECONDS" "DEPENDS" ${ARGN})
    if(NOT ARG_SECONDS)
        set(ARG_SECONDS 20)
    endif()
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE qov_build_flags ${ARG_DEPENDS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(qov_all_fuzzers ${name})
    set(corpus "${PROJECT_SOURCE_DIR}/fuzz/corpus/${name}")
    set(work "${PROJECT_BINARY_DIR}/fuzz-work/${name}")
    file(MAKE_DIRECTORY "${work}")
    add_test(NAME fuzz.${name}
             COMMAND ${name} -max_total_time=${ARG_SECONDS} -timeout=10 -rss_limit_mb=2048
                     -print_final_stats=1 "${work}" "${corpus}")
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

# qov_benchmark(<name> <sources...> DEPENDS targets...)
function(qov_benchmark name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;SOURCES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE qov_build_flags benchmark::benchmark ${ARG_DEPENDS})
endfunction()
