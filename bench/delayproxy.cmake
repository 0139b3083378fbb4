# sklad-delayproxy: the proxy on loopback that puts a round trip's delay between the benchmark
# and the server.
find_package(Threads REQUIRED)
add_executable(sklad-delayproxy ${CMAKE_CURRENT_LIST_DIR}/delayproxy.cpp)
target_link_libraries(sklad-delayproxy PRIVATE Threads::Threads)
set_target_properties(sklad-delayproxy PROPERTIES AUTOMOC OFF)
