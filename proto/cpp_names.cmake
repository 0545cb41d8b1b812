# cmake -DIN=<proto> -DOUT=<proto> -P cpp_names.cmake
# Writes the protocol definitions for the C++ generator: the same file, but with the messages of
# GetMetadata named ProviderMetadata. Every C++ message class has a GetMetadata() member, so a
# message class of that name does not compile. Message names never reach the wire (a call's path
# is the service and the RPC, which keep their names), so the C++ stubs speak the same protocol.
file(READ "${IN}" text)
string(REGEX REPLACE "\nmessage GetMetadata {" "\nmessage ProviderMetadata {" text "${text}")
string(REGEX REPLACE "\\(GetMetadata\\.(Request|Response)\\)" "(ProviderMetadata.\\1)" text "${text}")
string(REGEX MATCH "GetMetadata\\.[A-Za-z]" left "${text}")
if(left)
  message(FATAL_ERROR "${IN}: a use of the GetMetadata messages that cpp_names.cmake does not rename")
endif()
# Written only when it changed, so that an unchanged copy does not make protoc run again.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${text}")
