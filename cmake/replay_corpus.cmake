# Runs a fuzz target's replayer over every file of its seed corpus.
file(GLOB inputs "${CORPUS}/*")
if(NOT inputs)
  message(FATAL_ERROR "empty corpus: ${CORPUS}")
endif()
execute_process(COMMAND ${FUZZER} ${inputs} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "replay failed: ${rc}")
endif()
