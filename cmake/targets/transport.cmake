# The links reach the network through Winsock, the random source through
# the crypto API and USB serial devices through the setup API.
if(WIN32)
  target_link_libraries(qzr_core PUBLIC ws2_32 advapi32 setupapi)
endif()
