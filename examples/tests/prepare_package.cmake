# Copies the demo package SOURCE to TARGET and generates its payload there,
# so tests never write into the source tree.
file(REMOVE_RECURSE ${TARGET})
file(COPY ${SOURCE}/ DESTINATION ${TARGET} PATTERN Payload EXCLUDE PATTERN .payload.* EXCLUDE)
execute_process(COMMAND sh ${TARGET}/make-payload.sh ${TARGET} RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "make-payload.sh failed: ${result}")
endif()
