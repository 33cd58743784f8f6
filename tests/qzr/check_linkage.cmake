# The tool must call the shipped library, not a copy of the core linked into
# it: every TQ_ function it uses is undefined in the program itself.
execute_process(COMMAND ${NM} ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE symbols)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "[^\n]* [A-TV-Z] TQ_[A-Za-z]+" defined "${symbols}")
if(defined)
  message(FATAL_ERROR "the program defines exports of its own: ${defined}")
endif()
if(NOT symbols MATCHES " U TQ_ConnectNet")
  message(FATAL_ERROR "the program does not call TQ_ConnectNet from the library")
endif()
