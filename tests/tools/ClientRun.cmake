# Runs the client on its embedded defaults (sample content, local content and game servers):
# the start-up sequence (patch flow, hot-fix assembly, store SDK, entry), a config load and a
# login round trip, then a clean quit through the quit hooks.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${CLIENT}" --seconds 30 --data "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "client exited with ${rc}\n${out}\n${err}")
endif()
foreach(expected "当前使用环境:inner_test" "补丁流程更新完毕！" "TextAsset/Config/Hero has" "demo: login answered" "demo: chat filter: 你这个**, play fair!" "quit hook ran" "game: Startup" "game: config Hero row 1001 is Knight" "game: protobuf round trip 1001 Knight" "game: quitting" "game: OnAppQuit")
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "client output lacks '${expected}':\n${out}")
    endif()
endforeach()
# Warnings go to stderr: the store SDK's start-up line shows the sequence reached its SDK step.
string(FIND "${err}" "初始化成功QOVSDK" at)
if(at EQUAL -1)
    message(FATAL_ERROR "the start-up sequence did not initialise the store SDK:\n${err}")
endif()
file(READ "${WORK}/Log.txt" log)
string(FIND "${log}" "应用程序结束" at)
if(at EQUAL -1)
    message(FATAL_ERROR "the log file lacks the quit record:\n${log}")
endif()
