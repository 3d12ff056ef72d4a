# cmake -DMAKEDB=<quarvelon-makedb> -DHOME=<folder> -P MakeMasters.cmake : makes the databases of a
# data home in an empty folder (the masters the tests copy: <folder>/Data).
file(REMOVE_RECURSE ${HOME})
execute_process(COMMAND ${MAKEDB} ${HOME} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${MAKEDB} ${HOME} failed: ${status}")
endif()
