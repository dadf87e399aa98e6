# Runs a harness over its corpus with a temporary folder of its own and fails
# unless the run passed and removed the scratch folder it made there:
#   cmake -DHARNESS=<program> -DCORPUS=<folder> -DTEMP=<folder> -P ScratchRemoved.cmake
file(REMOVE_RECURSE ${TEMP})
file(MAKE_DIRECTORY ${TEMP})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${TEMP} ${HARNESS} -runs=0 ${CORPUS}
                RESULT_VARIABLE _code OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
if(NOT _code EQUAL 0)
  message(FATAL_ERROR "${HARNESS} ended with ${_code}:\n${_output}")
endif()
file(GLOB _left ${TEMP}/*)
if(_left)
  message(FATAL_ERROR "${HARNESS} left behind: ${_left}")
endif()
file(REMOVE_RECURSE ${TEMP})
