ic_bench(render_bench render_bench.cpp)
target_link_libraries(render_bench PRIVATE ic_kit ic_render ic_window)
