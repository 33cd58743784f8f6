# The links reach the network through Winsock, the random source through
# the crypto API and the serial-port table through the registry.
if(WIN32)
  target_link_libraries(qzr_core PUBLIC ws2_32 advapi32)
endif()
