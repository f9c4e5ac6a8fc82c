ic_bench(draw_bench draw_bench.cpp)
target_link_libraries(draw_bench PRIVATE ic_app)
