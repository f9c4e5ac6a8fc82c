ic_bench(vehicle_bench vehicle_bench.cpp)
target_link_libraries(vehicle_bench PRIVATE ic_vehicle)
