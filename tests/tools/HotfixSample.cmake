# Rebuilds the sample hot-fix assembly and compares it with the committed content files.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${BUILDER}" --source "${SOURCE}" --output "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "hotfix_builder failed (${rc}): ${out}${err}")
endif()
foreach(name HotUpdateScripts.dll.bytes HotUpdateScripts.pdb.bytes)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/${name}" "${COMMITTED}/${name}" RESULT_VARIABLE diff)
    if(NOT diff EQUAL 0)
        message(FATAL_ERROR "${COMMITTED}/${name} is stale: rebuild it with hotfix_builder --source sample/hotfix "
                            "--output sample/content/Assets/Bundles/TextAsset/DLL")
    endif()
endforeach()
