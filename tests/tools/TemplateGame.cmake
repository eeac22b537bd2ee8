# The framework installed into a temporary prefix, the game template copied out of the tree,
# built against the installed package alone, and its client run headless to its first screen
# and its own quit. Inputs: BUILD_DIR (the framework's build tree), TEMPLATE, WORK, CXX, CC.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
set(game "${WORK}/my-game")

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
    endif()
endfunction()

run("install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
file(COPY "${TEMPLATE}/" DESTINATION "${game}")
run("configure" "${CMAKE_COMMAND}" -S "${game}" -B "${game}/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_C_COMPILER=${CC}")
run("build" "${CMAKE_COMMAND}" --build "${game}/build" -j 2)

execute_process(COMMAND "${game}/build/my_game" --yes --seconds 60 --data "${WORK}/data"
                INPUT_FILE /dev/null RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 90)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "my_game exited with ${rc}\n${out}\n${err}")
endif()
set(from 0)
foreach(expected "加载完成正在启动..." "game: Startup" "--- screen ---" "Title/Line1: My Game"
                 "Title/Line2: made with the QOV framework" "game: quitting" "game: OnAppQuit")
    string(SUBSTRING "${out}" ${from} -1 rest)
    string(FIND "${rest}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "my_game's output lacks '${expected}' (in this place):\n${out}\n${err}")
    endif()
    math(EXPR from "${from} + ${at}")
endforeach()
if(NOT err STREQUAL "")
    message(FATAL_ERROR "my_game wrote to stderr:\n${err}")
endif()
file(REMOVE_RECURSE "${WORK}")
